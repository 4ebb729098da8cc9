#include "QOBSafeText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

/// One character of the text: a valid UTF-8 sequence, or a single byte
/// that is none.
struct Character {
  std::size_t offset;
  std::size_t length;
  /// The code point; meaningless for an invalid byte.
  char32_t codePoint;
  bool valid;
};

/// The character that starts at `iOffset`.
Character Decode(std::string_view iText, std::size_t iOffset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(iText[iOffset + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {iOffset, 1, lead, true};
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t least = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, codePoint = lead & 0x1f, least = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, codePoint = lead & 0x0f, least = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, codePoint = lead & 0x07, least = 0x10000;
  } else {
    return {iOffset, 1, lead, false};
  }
  if (iOffset + length > iText.size()) return {iOffset, 1, lead, false};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return {iOffset, 1, lead, false};
    codePoint = (codePoint << 6) | (byte(i) & 0x3f);
  }
  // Overlong forms, surrogates and code points past Unicode are not UTF-8.
  if (codePoint < least || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
    return {iOffset, 1, lead, false};
  return {iOffset, length, codePoint, true};
}

/// The C0 controls, DEL and the C1 controls (U+0085, the next line, among
/// them; U+009B starts a control sequence on some terminals), and the line
/// and paragraph separators, which break a line as a newline does.
bool IsControl(char32_t iCodePoint) {
  return iCodePoint < 0x20 || (iCodePoint >= 0x7f && iCodePoint <= 0x9f) || iCodePoint == 0x2028 ||
         iCodePoint == 0x2029;
}

/// The embeddings, overrides and isolates, and the three marks (left-to-right,
/// right-to-left, Arabic letter), which can reorder what a terminal shows.
bool IsBidirectionalControl(char32_t iCodePoint) {
  return (iCodePoint >= 0x202a && iCodePoint <= 0x202e) || (iCodePoint >= 0x2066 && iCodePoint <= 0x2069) ||
         iCodePoint == 0x200e || iCodePoint == 0x200f || iCodePoint == 0x061c;
}

constexpr char kHex[] = "0123456789abcdef";

void AppendEscaped(std::string& oOut, std::string_view iText, const Character& iCharacter, bool iQuoted) {
  if (!iCharacter.valid) {
    const auto byte = static_cast<unsigned char>(iText[iCharacter.offset]);
    oOut += "\\x";
    oOut += kHex[byte >> 4];
    oOut += kHex[byte & 0xf];
  } else if (IsControl(iCharacter.codePoint) || IsBidirectionalControl(iCharacter.codePoint)) {
    oOut += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) oOut += kHex[(iCharacter.codePoint >> shift) & 0xf];
  } else if (iQuoted && (iCharacter.codePoint == '"' || iCharacter.codePoint == '\\')) {
    oOut += '\\';
    oOut += static_cast<char>(iCharacter.codePoint);
  } else {
    oOut.append(iText.substr(iCharacter.offset, iCharacter.length));
  }
}

/// Calls `iVisit` with each character of the text, in order.
template <class Visit>
void ForEachCharacter(std::string_view iText, Visit&& iVisit) {
  for (std::size_t offset = 0; offset < iText.size();) {
    const Character character = Decode(iText, offset);
    iVisit(character);
    offset += character.length;
  }
}

std::string Safe(std::string_view iText, std::size_t iMaxChars, bool iQuoted) {
  // Most names need nothing: copied as they are, without decoding.
  if (QOBSafeTextIsPlain(iText, iMaxChars) && (!iQuoted || iText.find_first_of("\"\\") == std::string_view::npos))
    return iQuoted ? '"' + std::string(iText) + '"' : std::string(iText);
  std::size_t count = 0;
  ForEachCharacter(iText, [&](const Character&) { ++count; });
  // Cut in the middle: the first half and the last half of what fits
  // besides the three dots.
  std::size_t keepFront = count;
  std::size_t dropUntil = count;
  if (iMaxChars > 3 && count > iMaxChars) {
    keepFront = (iMaxChars - 3 + 1) / 2;
    dropUntil = count - (iMaxChars - 3 - keepFront);
  }
  std::string out;
  out.reserve(std::min(iText.size(), 4 * iMaxChars) + 2);
  if (iQuoted) out += '"';
  std::size_t index = 0;
  ForEachCharacter(iText, [&](const Character& iCharacter) {
    if (index < keepFront || index >= dropUntil) AppendEscaped(out, iText, iCharacter, iQuoted);
    if (index + 1 == keepFront && keepFront < count) out += "...";
    ++index;
  });
  if (iQuoted) out += '"';
  return out;
}

}  // namespace

std::string QOBSafeText(std::string_view iText, std::size_t iMaxChars) { return Safe(iText, iMaxChars, false); }

std::string QOBSafeQuote(std::string_view iText, std::size_t iMaxChars) { return Safe(iText, iMaxChars, true); }

namespace {
/// Whether a byte of the word at `iBytes` lies outside U+0020 to U+007E: a
/// byte below 0x20 sets its top bit in the first term, one above 0x7E in
/// the second.
template <class Word>
bool HasUnprintable(const char* iBytes) {
  Word word;
  std::memcpy(&word, iBytes, sizeof word);
  constexpr Word ones = static_cast<Word>(~Word{0}) / 0xff, tops = ones * 0x80;
  return (((word - ones * 0x20) & ~word) | ((word + ones * (0x7f - 0x7e)) | word)) & tops;
}
}  // namespace

bool QOBSafeTextIsPlain(std::string_view iText, std::size_t iMaxChars) noexcept {
  // A text of at most three characters is never cut (see Safe).
  if (iMaxChars > 3 && iText.size() > iMaxChars) return false;
  // Words of eight bytes, the last one ending with the text (it may overlap
  // the one before); two words of four for four to seven bytes; the rest
  // one by one.
  const char* const bytes = iText.data();
  const std::size_t size = iText.size();
  if (size >= 8) {
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8)
      if (HasUnprintable<std::uint64_t>(bytes + offset)) return false;
    return !HasUnprintable<std::uint64_t>(bytes + size - 8);
  }
  if (size >= 4) return !HasUnprintable<std::uint32_t>(bytes) && !HasUnprintable<std::uint32_t>(bytes + size - 4);
  for (std::size_t offset = 0; offset < size; ++offset)
    if (static_cast<unsigned char>(bytes[offset]) - 0x20u >= 0x5fu) return false;
  return true;
}
