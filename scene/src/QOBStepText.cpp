#include "QOBStepText.h"

#include <Resource_FormatType.hxx>
#include <Resource_Unicode.hxx>
#include <TCollection_ExtendedString.hxx>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <memory>

#include "QOBSafeText.h"
#include "QOBSceneFile.h"
#include "QOBStepFile.h"

namespace QOBStep {
namespace {

bool IsSpace(char iChar) noexcept { return iChar == ' ' || iChar == '\t' || iChar == '\n' || iChar == '\r'; }
bool IsDigit(char iChar) noexcept { return iChar >= '0' && iChar <= '9'; }

// What Open CASCADE reads: the scan refuses a file beyond it, naming the
// place, before the STEP library fails on it without one, overflows its
// stack or takes hours.

/// It reads nested parameters recursively: thousands of levels overflow its
/// stack. Files nest a few.
constexpr int kDeepestNesting = 64;
/// Its scanner takes a token (a string with the white space after it, a
/// word, a number, a line of a comment) into a buffer of 16 KiB, and gives
/// up the whole file on a longer one.
constexpr std::size_t kLongestToken = 16'000;
/// It appends each element of a list after walking those before it: a list
/// of n elements costs n²/2 steps, seconds for 100,000.
constexpr std::size_t kMostElements = 100'000;
/// It keeps entity numbers as 32-bit integers.
constexpr std::uint64_t kLargestNumber = std::numeric_limits<std::int32_t>::max();

/// "a word longer than the STEP library reads in one piece (16000 bytes)".
std::string LongerThanRead(std::string_view iWhat, std::string_view iCounted = "") {
  return std::string(iWhat) + " longer than the STEP library reads in one piece (" + std::to_string(kLongestToken) +
         " bytes" + std::string(iCounted) + ")";
}

/// Whether a character ends the token before it.
bool EndsToken(char iChar) noexcept {
  return IsSpace(iChar) || iChar == '(' || iChar == ')' || iChar == ',' || iChar == ';' || iChar == '=';
}

/// Reads a STEP file's text from its start, keeping count of the lines as an
/// editor counts them (LF, CRLF and a lone CR each end one). A refusal names
/// its line, and the statement it is in (`line 12, #40: ...`).
class Scanner {
 public:
  Scanner(std::string_view iText, const Text& iFile) : _text(iText), _file(iFile) {}

  std::size_t Position() const noexcept { return _at; }
  std::uint32_t Line() const noexcept { return _line; }
  bool AtEnd() const noexcept { return _at >= _text.size(); }
  char Peek() const noexcept { return AtEnd() ? '\0' : _text[_at]; }

  /// Moves past one character.
  void Step() {
    const char c = _text[_at++];
    if (c == '\n' || (c == '\r' && Peek() != '\n')) ++_line;
    if (c == '\0') Refuse("a NUL byte, which a STEP file holds nowhere");
  }

  /// Moves past white space and comments.
  void SkipSpace() {
    while (!AtEnd()) {
      if (IsSpace(Peek())) {
        Step();
      } else if (Peek() == '/' && _at + 1 < _text.size() && _text[_at + 1] == '*') {
        SkipComment();
      } else {
        return;
      }
    }
  }

  /// Moves past `iWord` when the text is at it.
  bool Take(std::string_view iWord) {
    if (_text.substr(_at, iWord.size()) != iWord) return false;
    for (std::size_t i = 0; i < iWord.size(); ++i) Step();
    return true;
  }

  /// Moves past `;`, or refuses saying what was expected.
  void Expect(char iChar, std::string_view iAfter) {
    SkipSpace();
    if (Peek() == iChar) return Step();
    Refuse(std::string("expected ") + iChar + " after " + std::string(iAfter) + Found());
  }

  /// Moves past `iChar` right after `iAfter`, with nothing between them: the
  /// STEP library reads `HEADER;` and `ENDSEC;` as one word.
  void ExpectRightAfter(char iChar, std::string_view iAfter) {
    if (Peek() == iChar) return Step();
    Refuse(std::string("expected ") + iChar + " right after " + std::string(iAfter) + Found());
  }

  /// Moves past the parameters of a statement and its `;`. `iFirstLine` is
  /// where the statement began; `iWhat` names it in refusals (`#40`,
  /// `FILE_NAME`).
  void SkipStatement(std::uint32_t iFirstLine, std::string_view iWhat) {
    _statement = iWhat;
    SkipParameters(iFirstLine);
    SkipSpace();
    if (AtEnd()) RefuseAt(iFirstLine, "the statement does not end: the file is cut short");
    if (Peek() != ';') Refuse("expected ; after the parameters" + Found());
    Step();
    _statement.clear();
  }

  /// Moves past a list of parameters in parentheses, from its `(`, with the
  /// lists nested in it: strings and comments are followed, so that a `)`
  /// inside them does not end it.
  void SkipParameters(std::uint32_t iFirstLine) {
    // The elements of the list open at each depth, and the length of the
    // token being read.
    std::array<std::size_t, kDeepestNesting + 1> elements{};
    int depth = 0;
    std::size_t token = 0;
    do {
      if (AtEnd()) RefuseAt(iFirstLine, "the statement does not end: the file is cut short");
      const char c = Peek();
      token = EndsToken(c) ? 0 : token + 1;
      if (c == '\'') {
        SkipString();
      } else if (c == '/' && _at + 1 < _text.size() && _text[_at + 1] == '*') {
        SkipComment();
      } else if (c == '#') {
        SkipReference();
      } else {
        if (token > kLongestToken) Refuse(LongerThanRead("a word"));
        if (c == ';') Refuse(std::to_string(depth) + " ( left open before its ;");
        if (c == '(' && ++depth > kDeepestNesting)
          Refuse("parameters nested deeper than " + std::to_string(kDeepestNesting) +
                 " levels, which the STEP library does not read");
        if (c == '(') elements[depth] = 1;
        if (c == ',' && ++elements[depth] > kMostElements)
          Refuse("a list of more than " + std::to_string(kMostElements) +
                 " elements, more than the STEP library reads in a reasonable time");
        if (c == ')') --depth;
        Step();
        continue;
      }
      token = 0;
    } while (depth > 0);
  }

  /// A word of letters, digits, `_` and `-` (a keyword), possibly empty.
  std::string_view Word() {
    const std::size_t from = _at;
    while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_' || Peek() == '-')) Step();
    if (_at - from > kLongestToken) Refuse(LongerThanRead("a word"));
    return _text.substr(from, _at - from);
  }

  /// An entity number after its `#`.
  std::uint64_t Number() {
    if (!IsDigit(Peek())) Refuse("a # not followed by an entity number" + Found());
    std::uint64_t number = 0;
    std::size_t digits = 0;
    while (IsDigit(Peek())) {
      number = number * 10 + static_cast<std::uint64_t>(Peek() - '0');
      if (number > kLargestNumber)
        Refuse("an entity number larger than " + std::to_string(kLargestNumber) +
               ", the largest that the STEP library reads");
      if (++digits > kLongestToken) Refuse(LongerThanRead("an entity number"));
      Step();
    }
    return number;
  }

  /// ", found X" for messages: what the text holds here.
  std::string Found() const {
    if (AtEnd()) return ": the file is cut short";
    std::string_view rest = _text.substr(_at, 24);
    rest = rest.substr(0, std::min(rest.find_first_of("\r\n"), rest.size()));
    return rest.empty() ? ", found the end of the line" : ", found " + QOBSafeQuote(rest);
  }

  [[noreturn]] void Refuse(std::string_view iWhat) const { RefuseAt(_line, iWhat); }
  [[noreturn]] void RefuseAt(std::uint32_t iLine, std::string_view iWhat) const {
    const std::string in = _statement.empty() ? std::string() : ", " + _statement;
    throw QOBSceneError(_file.About("line " + std::to_string(iLine) + in + ": " + std::string(iWhat)));
  }

  /// Names the statement that refusals are in from now on (`#40`); empty
  /// for none.
  void In(std::string_view iStatement) { _statement = iStatement; }

 private:
  /// Moves past a string and the white space after it, to the `,` or `)`
  /// that must follow: the STEP library ends a string at the first quote
  /// that spaces, line ends and a `,` or `)` follow, a doubled one too, and
  /// reads a quote that none follow as more of the string.
  void SkipString() {
    const std::uint32_t line = _line;
    const std::size_t from = _at;
    Step();
    for (;;) {
      if (AtEnd()) RefuseAt(line, "a string that does not end: the file is cut short");
      const char c = Peek();
      Step();
      if (c != '\'') continue;
      if (Peek() != '\'') break;
      Step();
      if (EndsStringForTheLibrary(_at))
        Refuse("a string with '' before , or ), which the STEP library takes for the end of the string");
    }
    while (Peek() == ' ' || Peek() == '\r' || Peek() == '\n') Step();
    if (_at - from > kLongestToken) RefuseAt(line, LongerThanRead("a string", ", with the white space after it"));
    if (Peek() != ',' && Peek() != ')')
      Refuse("expected , or ) after a string, with only spaces and line ends between them" + Found());
  }

  /// Whether the STEP library ends a string at a quote before `iAt`: what
  /// follows it is spaces, line ends and `"`, then `,` or `)`.
  bool EndsStringForTheLibrary(std::size_t iAt) const noexcept {
    while (iAt < _text.size() && (_text[iAt] == ' ' || _text[iAt] == '\r' || _text[iAt] == '\n' || _text[iAt] == '"'))
      ++iAt;
    return iAt < _text.size() && (_text[iAt] == ',' || _text[iAt] == ')');
  }

  /// Moves past a reference to an entity (`#12`) among parameters. The STEP
  /// library reads `#12 =` anywhere as the start of an entity instance.
  void SkipReference() {
    Step();
    if (!IsDigit(Peek())) return;
    const std::uint64_t number = Number();
    std::size_t at = _at;
    while (at < _text.size() && (_text[at] == ' ' || _text[at] == '\t')) ++at;
    if (at < _text.size() && _text[at] == '=')
      Refuse("#" + std::to_string(number) +
             " = among the parameters, which the STEP library reads as another entity: a ) or ; is missing before it");
  }

  /// Moves past a comment.
  void SkipComment() {
    const std::uint32_t line = _line;
    Step();
    Step();
    std::size_t lineStart = _at;
    while (!AtEnd() && !(Peek() == '*' && _at + 1 < _text.size() && _text[_at + 1] == '/')) {
      if (Peek() == '\n' || Peek() == '\r') lineStart = _at + 1;
      Step();
      if (_at - lineStart > kLongestToken) Refuse(LongerThanRead("a line of a comment"));
    }
    if (AtEnd()) RefuseAt(line, "a comment that does not end: the file is cut short");
    Step();
    Step();
  }

  std::string_view _text;
  const Text& _file;
  std::size_t _at = 0;
  std::uint32_t _line = 1;
  std::string _statement;
};

/// Moves past the type of a simple entity instance or a header entity
/// (`PRODUCT`, or `!USER` for one of the writer's own) to the `(` of its
/// parameters; returns the type. `iExpected` says what is expected when
/// there is none.
std::string ExpectType(Scanner& ioScanner, std::string_view iExpected) {
  if (ioScanner.Peek() == '!') ioScanner.Step();
  const std::string type(ioScanner.Word());
  if (type.empty()) ioScanner.Refuse("expected " + std::string(iExpected) + ioScanner.Found());
  ioScanner.SkipSpace();
  if (ioScanner.Peek() != '(') ioScanner.Refuse("expected ( after " + type + ioScanner.Found());
  return type;
}

/// Skips the statements of a header section, up to and with its ENDSEC.
void SkipHeaderSection(Scanner& ioScanner) {
  for (;;) {
    ioScanner.SkipSpace();
    if (ioScanner.AtEnd()) ioScanner.Refuse("the file ends inside its HEADER section: it is cut short");
    if (ioScanner.Take("ENDSEC")) return ioScanner.ExpectRightAfter(';', "ENDSEC");
    const std::uint32_t line = ioScanner.Line();
    const std::string keyword = ExpectType(ioScanner, "a header entity or ENDSEC;");
    ioScanner.SkipStatement(line, keyword);
  }
}


/// Reads the entity instances of a DATA section, up to and with its ENDSEC.
void ReadDataSection(Scanner& ioScanner, std::vector<Statement>& oStatements) {
  for (;;) {
    ioScanner.SkipSpace();
    if (ioScanner.AtEnd()) ioScanner.Refuse("the file ends inside its DATA section: it is cut short");
    if (ioScanner.Take("ENDSEC")) return ioScanner.ExpectRightAfter(';', "ENDSEC");
    if (ioScanner.Peek() != '#')
      ioScanner.Refuse("expected an entity instance such as #12 = ..., or ENDSEC" + ioScanner.Found());
    const std::uint32_t line = ioScanner.Line();
    const std::size_t begin = ioScanner.Position();
    ioScanner.Step();
    const std::uint64_t id = ioScanner.Number();
    const std::string name = "#" + std::to_string(id);
    ioScanner.In(name);
    if (id == 0) ioScanner.Refuse("the STEP library reads no entity numbered 0");
    // The STEP library reads `#12 =` as one word, with only spaces between.
    while (ioScanner.Peek() == ' ' || ioScanner.Peek() == '\t') ioScanner.Step();
    ioScanner.ExpectRightAfter('=', "the entity number and spaces");
    ioScanner.SkipSpace();
    if (ioScanner.Peek() != '(') ExpectType(ioScanner, "an entity type after =");
    ioScanner.SkipStatement(line, name);
    oStatements.push_back({id, line, begin, ioScanner.Position()});
  }
}

/// Moves past an optional UTF-8 byte order mark and white space.
std::size_t StartOfContent(std::string_view iText) noexcept {
  std::size_t at = iText.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (at < iText.size() && IsSpace(iText[at])) ++at;
  return at;
}

}  // namespace

Text::Text(std::string_view iText, std::string_view iSource) : _text(iText), _source(QOBSafeText(iSource)) {
  Scanner scanner(iText, *this);
  while (scanner.Position() < StartOfContent(iText)) scanner.Step();
  if (!scanner.Take("ISO-10303-21;")) scanner.Refuse("not a STEP file: it does not start with ISO-10303-21;");
  bool header = false, data = false;
  for (;;) {
    scanner.SkipSpace();
    if (scanner.AtEnd()) scanner.Refuse("the file ends before END-ISO-10303-21;: it is cut short");
    if (scanner.Take("END-ISO-10303-21")) {
      scanner.ExpectRightAfter(';', "END-ISO-10303-21");
      break;
    }
    const std::string found = scanner.Found();
    const std::string_view section = scanner.Word();
    if (section == "HEADER" && !header && !data) {
      header = true;
      scanner.ExpectRightAfter(';', "HEADER");
      SkipHeaderSection(scanner);
    } else if (section == "DATA" && header) {
      data = true;
      // A DATA section may carry a name and schemas in parentheses, which
      // the STEP library does not read.
      if (scanner.Peek() == '(')
        scanner.Refuse("a DATA section with a name or schemas, which the STEP library does not read");
      scanner.ExpectRightAfter(';', "DATA");
      ReadDataSection(scanner, _statements);
    } else if (section == "ANCHOR" || section == "REFERENCE" || section == "SIGNATURE") {
      scanner.Expect(';', section);
      SkipHeaderSection(scanner);
    } else {
      scanner.Refuse(
          std::string(header ? "expected a DATA section or END-ISO-10303-21;" : "expected the HEADER section") + found);
    }
  }
  if (!data) scanner.Refuse("the file has no DATA section");
  if (!std::is_sorted(_statements.begin(), _statements.end(),
                      [](const Statement& a, const Statement& b) { return a.id < b.id; }))
    std::stable_sort(_statements.begin(), _statements.end(),
                     [](const Statement& a, const Statement& b) { return a.id < b.id; });
  const auto twice = std::adjacent_find(_statements.begin(), _statements.end(),
                                        [](const Statement& a, const Statement& b) { return a.id == b.id; });
  if (twice != _statements.end())
    throw QOBSceneError(About("line " + std::to_string((twice + 1)->line) + ", #" + std::to_string(twice->id) +
                              ": a second entity of this number (the first is on line " +
                              std::to_string(twice->line) + ")"));
}

const Statement* Text::Find(std::uint64_t iId) const noexcept {
  const auto at = std::lower_bound(_statements.begin(), _statements.end(), iId,
                                   [](const Statement& s, std::uint64_t id) { return s.id < id; });
  return at != _statements.end() && at->id == iId ? &*at : nullptr;
}

namespace {
/// Moves `ioAt` past a string, a comment or one other character of a
/// statement's text.
void SkipToken(std::string_view iText, std::size_t& ioAt) noexcept {
  if (iText[ioAt] == '\'') {
    for (++ioAt; ioAt < iText.size(); ++ioAt)
      if (iText[ioAt] == '\'') {
        if (ioAt + 1 < iText.size() && iText[ioAt + 1] == '\'')
          ++ioAt;
        else
          break;
      }
  } else if (iText[ioAt] == '/' && ioAt + 1 < iText.size() && iText[ioAt + 1] == '*') {
    const std::size_t end = iText.find("*/", ioAt + 2);
    ioAt = end == std::string_view::npos ? iText.size() - 1 : end + 1;
  }
  ++ioAt;
}

std::string_view Trimmed(std::string_view iText) noexcept {
  while (!iText.empty() && IsSpace(iText.front())) iText.remove_prefix(1);
  while (!iText.empty() && IsSpace(iText.back())) iText.remove_suffix(1);
  return iText;
}
}  // namespace

std::string_view Text::Parameter(const Statement& iStatement, std::size_t iIndex) const noexcept {
  const std::string_view text = Of(iStatement);
  std::size_t at = text.find('=');
  if (at == std::string_view::npos) return {};
  ++at;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at >= text.size() || text[at] == '(') return {};
  at = text.find('(', at);
  if (at == std::string_view::npos) return {};
  std::size_t from = ++at;
  std::size_t index = 0;
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (depth == 0 && (c == ',' || c == ')')) {
      if (index == iIndex) return Trimmed(text.substr(from, at - from));
      if (c == ')') return {};
      ++index;
      from = ++at;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    SkipToken(text, at);
  }
  return {};
}

std::vector<std::uint64_t> Text::References(const Statement& iStatement) const {
  const std::string_view text = Of(iStatement);
  std::vector<std::uint64_t> references;
  std::size_t at = text.find('=');
  while (at != std::string_view::npos && at < text.size()) {
    if (text[at] != '#') {
      SkipToken(text, at);
      continue;
    }
    std::uint64_t number = 0;
    bool digits = false;
    for (++at; at < text.size() && IsDigit(text[at]); ++at) {
      number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
      digits = true;
    }
    if (digits) references.push_back(number);
  }
  return references;
}

std::string Text::About(std::uint64_t iId, std::string_view iWhat) const {
  const Statement* statement = Find(iId);
  std::string place = statement ? "line " + std::to_string(statement->line) + ", " : std::string();
  return About(place + "#" + std::to_string(iId) + ": " + std::string(iWhat));
}

std::string Text::About(std::string_view iWhat) const { return _source + ": " + std::string(iWhat); }

// ---------------------------------------------------------------------------
// Strings

namespace {
struct NamedCodePage {
  std::string_view name;
  Resource_FormatType format;
};

constexpr NamedCodePage kCodePages[] = {
    {"cp1250", Resource_FormatType_CP1250},       {"cp1251", Resource_FormatType_CP1251},
    {"cp1252", Resource_FormatType_CP1252},       {"cp1253", Resource_FormatType_CP1253},
    {"cp1254", Resource_FormatType_CP1254},       {"cp1255", Resource_FormatType_CP1255},
    {"cp1256", Resource_FormatType_CP1256},       {"cp1257", Resource_FormatType_CP1257},
    {"cp1258", Resource_FormatType_CP1258},       {"iso8859-1", Resource_FormatType_iso8859_1},
    {"iso8859-2", Resource_FormatType_iso8859_2}, {"iso8859-3", Resource_FormatType_iso8859_3},
    {"iso8859-4", Resource_FormatType_iso8859_4}, {"iso8859-5", Resource_FormatType_iso8859_5},
    {"iso8859-6", Resource_FormatType_iso8859_6}, {"iso8859-7", Resource_FormatType_iso8859_7},
    {"iso8859-8", Resource_FormatType_iso8859_8}, {"iso8859-9", Resource_FormatType_iso8859_9},
    {"cp850", Resource_FormatType_CP850},         {"sjis", Resource_FormatType_SJIS},
    {"euc", Resource_FormatType_EUC},             {"gb", Resource_FormatType_GB},
    {"gbk", Resource_FormatType_GBK},             {"big5", Resource_FormatType_Big5},
};

/// The UTF-8 of code point `iCode` (a replacement character for one that
/// is none).
void AppendCodePoint(std::uint32_t iCode, std::string& ioText) {
  if (iCode > 0x10FFFF || (iCode >= 0xD800 && iCode <= 0xDFFF) || iCode == 0) iCode = 0xFFFD;
  if (iCode < 0x80) {
    ioText += static_cast<char>(iCode);
  } else if (iCode < 0x800) {
    ioText += static_cast<char>(0xC0 | (iCode >> 6));
    ioText += static_cast<char>(0x80 | (iCode & 0x3F));
  } else if (iCode < 0x10000) {
    ioText += static_cast<char>(0xE0 | (iCode >> 12));
    ioText += static_cast<char>(0x80 | ((iCode >> 6) & 0x3F));
    ioText += static_cast<char>(0x80 | (iCode & 0x3F));
  } else {
    ioText += static_cast<char>(0xF0 | (iCode >> 18));
    ioText += static_cast<char>(0x80 | ((iCode >> 12) & 0x3F));
    ioText += static_cast<char>(0x80 | ((iCode >> 6) & 0x3F));
    ioText += static_cast<char>(0x80 | (iCode & 0x3F));
  }
}

/// The length of the valid UTF-8 sequence at the start of `iBytes`, or 0.
std::size_t Utf8Length(std::string_view iBytes) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(iBytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || iBytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
  if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
  if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
  if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

int HexDigit(char iChar) noexcept {
  if (IsDigit(iChar)) return iChar - '0';
  if (iChar >= 'A' && iChar <= 'F') return iChar - 'A' + 10;
  if (iChar >= 'a' && iChar <= 'f') return iChar - 'a' + 10;
  return -1;
}

/// The number that the `iDigits` hex digits at `iAt` make, or -1.
long long Hex(std::string_view iText, std::size_t iAt, std::size_t iDigits) noexcept {
  if (iAt + iDigits > iText.size()) return -1;
  long long value = 0;
  for (std::size_t i = 0; i < iDigits; ++i) {
    const int digit = HexDigit(iText[iAt + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

/// The code points of a `\X2\` (4 hex digits each, UTF-16) or `\X4\` (8,
/// UTF-32) run from `ioAt`, up to and with its `\X0\`. False when it is not
/// one.
bool DecodeWideRun(std::string_view iText, std::size_t& ioAt, std::size_t iDigits, std::string& ioOut) {
  std::size_t at = ioAt;
  std::string out;
  std::uint32_t pendingHigh = 0;
  while (iText.substr(at, 4) != "\\X0\\") {
    const long long unit = Hex(iText, at, iDigits);
    if (unit < 0) return false;
    at += iDigits;
    auto code = static_cast<std::uint32_t>(unit);
    if (iDigits == 4 && code >= 0xD800 && code < 0xDC00) {
      pendingHigh = code;
      continue;
    }
    if (iDigits == 4 && code >= 0xDC00 && code < 0xE000 && pendingHigh) {
      code = 0x10000 + ((pendingHigh - 0xD800) << 10) + (code - 0xDC00);
    }
    pendingHigh = 0;
    AppendCodePoint(code, out);
  }
  ioAt = at + 4;
  ioOut += out;
  return true;
}

/// The code point of byte `iByte` with its high bit set, in the ISO 8859
/// part that `\P?\` chose (`iPart`, 1 to 9).
void AppendLatin(unsigned char iByte, int iPart, std::string& ioOut) {
  if (iPart <= 1) return AppendCodePoint(iByte, ioOut);
  static constexpr Resource_FormatType kParts[] = {
      Resource_FormatType_iso8859_1, Resource_FormatType_iso8859_2, Resource_FormatType_iso8859_3,
      Resource_FormatType_iso8859_4, Resource_FormatType_iso8859_5, Resource_FormatType_iso8859_6,
      Resource_FormatType_iso8859_7, Resource_FormatType_iso8859_8, Resource_FormatType_iso8859_9};
  const char bytes[2] = {static_cast<char>(iByte), '\0'};
  TCollection_ExtendedString wide;
  Resource_Unicode::ConvertFormatToUnicode(kParts[iPart - 1], bytes, wide);
  if (wide.Length() == 1) return AppendCodePoint(wide.Value(1), ioOut);
  AppendCodePoint(0xFFFD, ioOut);
}

/// Appends valid UTF-8 as it is, and any other byte as safe text shows it;
/// false when there was such a byte.
bool DecodeUtf8(std::string_view iBytes, std::string& ioText) {
  bool decoded = true;
  for (std::size_t at = 0; at < iBytes.size();) {
    const auto byte = static_cast<unsigned char>(iBytes[at]);
    const std::size_t length = byte < 0x80 ? 1 : Utf8Length(iBytes.substr(at));
    if (length) {
      ioText.append(iBytes.substr(at, length));
      at += length;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    ioText += "\\x";
    ioText += kHex[byte >> 4];
    ioText += kHex[byte & 0xF];
    decoded = false;
    ++at;
  }
  return decoded;
}
}  // namespace

const std::vector<std::string_view>& CodePageNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all{"utf8"};
    for (const NamedCodePage& page : kCodePages) all.push_back(page.name);
    return all;
  }();
  return names;
}

CodePage::CodePage(std::string_view iName) {
  std::string name(iName);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "utf8" || name == "utf-8") return;
  for (const NamedCodePage& page : kCodePages)
    if (page.name == name) {
      _format = static_cast<int>(page.format);
      return;
    }
  std::string names;
  for (std::string_view known : CodePageNames()) names += (names.empty() ? "" : ", ") + std::string(known);
  throw QOBSceneError("--step-codepage: " + QOBSafeQuote(iName) + " is no code page this build knows (" + names + ")");
}

bool CodePage::TakesNext(unsigned char iByte) const noexcept {
  switch (_format) {
    case Resource_FormatType_SJIS: return (iByte >= 0x81 && iByte <= 0x9F) || (iByte >= 0xE0 && iByte <= 0xFC);
    case Resource_FormatType_GBK:
    case Resource_FormatType_Big5: return iByte >= 0x81 && iByte <= 0xFE;
    default: return false;
  }
}

bool CodePage::Decode(std::string_view iBytes, std::string& ioText) const {
  if (_format < 0) return DecodeUtf8(iBytes, ioText);
  // Open CASCADE's converters of double-byte code pages take the byte after
  // a lead byte without looking for the end of the text, and go on after
  // it: a second NUL stops them there.
  std::string bytes(iBytes);
  bytes.push_back('\0');
  TCollection_ExtendedString wide;
  Resource_Unicode::ConvertFormatToUnicode(static_cast<Resource_FormatType>(_format), bytes.c_str(), wide);
  for (int i = 1; i <= wide.Length(); ++i) {
    std::uint32_t code = wide.Value(i);
    if (code >= 0xD800 && code < 0xDC00 && i < wide.Length()) {
      const std::uint32_t low = wide.Value(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendCodePoint(code, ioText);
  }
  return true;
}

namespace {
/// Decodes the text of a string parameter. An escape gives its code points;
/// the bytes between escapes gather into a run that the code page reads
/// whole, since a character of a double-byte code page may end in an ASCII
/// byte (`\x83\x41` is one in Shift JIS).
class StringDecoder {
 public:
  StringDecoder(std::string_view iText, const CodePage& iCodePage) : _text(iText), _codePage(iCodePage) {}

  std::string Decode() {
    while (_at < _text.size())
      if (_text[_at] != '\\' || !Escape()) Plain();
    Flush();
    return std::move(_out);
  }

  /// Whether Decode() showed a byte that is no UTF-8 as `\xff`.
  bool ShownAsBytes() const noexcept { return _shownAsBytes; }

 private:
  /// Reads the escape at a backslash; false when there is none.
  bool Escape() {
    const std::string_view rest = _text.substr(_at);
    if (rest.substr(0, 2) == "\\\\") {
      _run += '\\';
      _at += 2;
    } else if (rest.size() >= 4 && rest.substr(0, 3) == "\\S\\") {
      Flush();
      AppendLatin(static_cast<unsigned char>(rest[3]) | 0x80, _part, _out);
      _at += 4;
    } else if (rest.size() >= 4 && rest[1] == 'P' && rest[3] == '\\' && rest[2] >= 'A' && rest[2] <= 'I') {
      _part = rest[2] - 'A' + 1;
      _at += 4;
    } else if (rest.substr(0, 3) == "\\X\\" && Hex(rest, 3, 2) >= 0) {
      Flush();
      AppendCodePoint(static_cast<std::uint32_t>(Hex(rest, 3, 2)), _out);
      _at += 5;
    } else if (rest.substr(0, 4) == "\\X2\\" || rest.substr(0, 4) == "\\X4\\") {
      Flush();
      std::size_t from = _at + 4;
      if (!DecodeWideRun(_text, from, rest[2] == '2' ? 4 : 8, _out)) return false;
      _at = from;
    } else {
      return false;
    }
    return true;
  }

  /// Moves a byte that is no escape into the run: a doubled quote as one,
  /// the lead byte of a double-byte character with the byte after it.
  void Plain() {
    const auto byte = static_cast<unsigned char>(_text[_at]);
    if (_codePage.TakesNext(byte) && _at + 1 == _text.size()) {
      // A character cut short.
      Flush();
      AppendCodePoint(0xFFFD, _out);
      ++_at;
      return;
    }
    const bool pair = _at + 1 < _text.size() && ((byte == '\'' && _text[_at + 1] == '\'') || _codePage.TakesNext(byte));
    _run.append(_text.substr(_at, byte == '\'' && pair ? 1 : pair ? 2 : 1));
    _at += pair ? 2 : 1;
  }

  void Flush() {
    if (!_codePage.Decode(_run, _out)) _shownAsBytes = true;
    _run.clear();
  }

  std::string_view _text;
  const CodePage& _codePage;
  std::size_t _at = 0;
  /// The part of ISO 8859 that `\S\` reads in, which `\P?\` chooses.
  int _part = 1;
  std::string _run;
  std::string _out;
  bool _shownAsBytes = false;
};
}  // namespace

std::string DecodeString(std::string_view iParameter, const CodePage& iCodePage, bool* oShownAsBytes) {
  if (iParameter.size() < 2 || iParameter.front() != '\'' || iParameter.back() != '\'') return {};
  StringDecoder decoder(iParameter.substr(1, iParameter.size() - 2), iCodePage);
  std::string text = decoder.Decode();
  if (oShownAsBytes && decoder.ShownAsBytes()) *oShownAsBytes = true;
  return text;
}

}  // namespace QOBStep
