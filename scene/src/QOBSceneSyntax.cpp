// What is likely wrong where a scene's JSON text stops parsing
// (QOBSceneSyntax.h).
#include "QOBSceneSyntax.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "QOBSafeText.h"

namespace {
constexpr std::size_t kNone = std::string_view::npos;

/// How much of a token a message quotes, in characters.
constexpr std::size_t kExcerptChars = 60;

/// What the parser was reading when it stopped.
enum class Context : std::uint8_t { Value, Key, Colon, Object, Array, Unknown };

/// The parser's message taken apart: what it was reading, and either the
/// token it met ("string literal", "'}'", "end of input") or what its
/// reader of tokens could not read ("invalid literal").
struct Stopped {
  Context context = Context::Unknown;
  std::string_view token;
  std::string_view invalid;
};

Stopped TakeApart(std::string_view iMessage) {
  static constexpr std::pair<std::string_view, Context> kContexts[] = {
      {"object key", Context::Key}, {"object separator", Context::Colon}, {"object", Context::Object},
      {"array", Context::Array},    {"value", Context::Value}};
  static constexpr std::string_view kWhile = "syntax error while parsing ";
  Stopped stopped;
  if (!iMessage.starts_with(kWhile)) return stopped;
  iMessage.remove_prefix(kWhile.size());
  for (const auto& [name, context] : kContexts) {
    if (!iMessage.starts_with(std::string(name) + " - ")) continue;
    stopped.context = context;
    iMessage.remove_prefix(name.size() + 3);
    break;
  }
  if (stopped.context == Context::Unknown) return stopped;
  static constexpr std::string_view kUnexpected = "unexpected ";
  if (iMessage.starts_with(kUnexpected)) {
    iMessage.remove_prefix(kUnexpected.size());
    stopped.token = iMessage.substr(0, iMessage.find("; "));
  } else {
    stopped.invalid = iMessage.substr(0, iMessage.find("; last read: '"));
  }
  return stopped;
}

bool IsBlank(int iByte) noexcept { return iByte == ' ' || iByte == '\t' || iByte == '\n' || iByte == '\r'; }
bool IsLetter(int iByte) noexcept { return iByte >= 0 && iByte < 0x80 && std::isalpha(iByte) != 0; }
/// A byte of a number or of true, false and null, as the parser reads them.
bool IsWordByte(int iByte) noexcept {
  return iByte >= 0 && iByte < 0x80 && (std::isalnum(iByte) != 0 || iByte == '.' || iByte == '+' || iByte == '-');
}
/// A byte of an unquoted word that a writer means as a name.
bool IsNameByte(int iByte) noexcept {
  return iByte >= 0 && iByte < 0x80 && (std::isalnum(iByte) != 0 || iByte == '_' || iByte == '$' || iByte == '-');
}

/// The window, read through offsets of the whole text: a byte outside it
/// reads as -1.
class Text {
 public:
  explicit Text(const QOBSyntaxWindow& iWindow) : _bytes(iWindow.bytes), _start(iWindow.start) {}

  int At(std::size_t iOffset) const noexcept {
    return Holds(iOffset) ? static_cast<unsigned char>(_bytes[iOffset - _start]) : -1;
  }
  bool Holds(std::size_t iOffset) const noexcept { return iOffset >= _start && iOffset - _start < _bytes.size(); }
  /// The bytes from `iFrom` up to `iTo`, both cut to the window.
  std::string_view Between(std::size_t iFrom, std::size_t iTo) const noexcept {
    const std::size_t from = std::clamp(iFrom, _start, _start + _bytes.size());
    const std::size_t to = std::clamp(iTo, from, _start + _bytes.size());
    return _bytes.substr(from - _start, to - from);
  }
  /// The last byte before `iOffset` that is no white space; kNone when the
  /// window holds none.
  std::size_t NonBlankBefore(std::size_t iOffset) const noexcept {
    for (std::size_t at = iOffset; at > _start && Holds(at - 1);) {
      if (!IsBlank(At(--at))) return at;
    }
    return kNone;
  }
  /// The opening quote of the string whose bytes run up to `iEnd` (its
  /// closing quote, or where it was cut short): the first quote before it
  /// that no backslash escapes, as the bytes between hold no other. kNone
  /// when the window does not reach it.
  std::size_t StringStart(std::size_t iEnd) const noexcept {
    for (std::size_t at = iEnd; at > _start && Holds(at - 1);) {
      const int byte = At(--at);
      if (byte >= 0 && byte < 0x20) return kNone;
      if (byte != '"') continue;
      std::size_t backslashes = 0;
      while (at - backslashes > _start && At(at - backslashes - 1) == '\\') ++backslashes;
      if (backslashes % 2 == 0) return at;
    }
    return kNone;
  }
  /// The first byte of the token whose last byte is at `iEnd`.
  std::size_t TokenStart(std::size_t iEnd) const noexcept {
    const int last = At(iEnd);
    if (last == '"') return StringStart(iEnd);
    if (!IsWordByte(last)) return Holds(iEnd) ? iEnd : kNone;
    std::size_t start = iEnd;
    while (start > _start && IsWordByte(At(start - 1))) --start;
    return start;
  }
  /// The token from `iStart` to `iEnd` as a message shows it.
  std::string Excerpt(std::size_t iStart, std::size_t iEnd) const {
    return QOBSafeText(Between(iStart, iEnd + 1), kExcerptChars);
  }
  /// The token whose last byte is at `iEnd`, as a message shows it; empty
  /// when the window does not hold all of it.
  std::string TokenEndingAt(std::size_t iEnd) const {
    const std::size_t start = TokenStart(iEnd);
    return start == kNone ? std::string() : Excerpt(start, iEnd);
  }

 private:
  std::string_view _bytes;
  std::size_t _start;
};

/// A fault said about what the parser met.
struct Diagnosis {
  const QOBSyntaxStop& stop;
  const Stopped& stopped;
  const Text& text;

  QOBSyntaxFault operator()() const;

 private:
  QOBSyntaxFault _AfterTheValue() const;
  QOBSyntaxFault _Invalid() const;
  QOBSyntaxFault _InvalidLiteral() const;
  QOBSyntaxFault _Unquoted(std::size_t iStart) const;
  QOBSyntaxFault _String(std::string_view iWhat) const;
  QOBSyntaxFault _Unexpected() const;
  QOBSyntaxFault _EndOfText(Context iContext) const;
  QOBSyntaxFault _AfterAValue(std::size_t iStart, std::size_t iBefore) const;
  QOBSyntaxFault _AtAKey(std::size_t iStart, std::size_t iBefore) const;
  QOBSyntaxFault _AtAValue(std::size_t iStart, std::size_t iBefore) const;
  QOBSyntaxFault _Expected(std::size_t iStart, std::string_view iMet) const;
  std::size_t _TokenStart() const;
  std::string _Met(std::size_t iStart) const;
  std::string _KeyBefore(std::size_t iColon) const;
};

/// What the parser expected, said for people.
std::string_view Expected(Context iContext) {
  switch (iContext) {
    case Context::Value:
      return "a value";
    case Context::Key:
      return "a key in double quotes";
    case Context::Colon:
      return "a colon";
    case Context::Object:
      return "a comma or }";
    case Context::Array:
      return "a comma or ]";
    case Context::Unknown:
      break;
  }
  return "JSON";
}

bool IsValueToken(std::string_view iToken) {
  return iToken == "string literal" || iToken == "number literal" || iToken == "true literal" ||
         iToken == "false literal" || iToken == "null literal" || iToken == "'['" || iToken == "'{'";
}

/// The character that starts at `iAt`, whole if the window holds it (up to
/// four bytes of UTF-8), as a message shows it.
std::string CharacterAt(const Text& iText, std::size_t iAt) {
  const int lead = iText.At(iAt);
  std::size_t length = lead >= 0xC2 && lead <= 0xF4 ? (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2) : 1;
  for (std::size_t i = 1; i < length; ++i)
    if (iText.At(iAt + i) < 0x80 || iText.At(iAt + i) >= 0xC0) length = 1;
  return QOBSafeQuote(iText.Between(iAt, iAt + length));
}

/// Where the UTF-8 character starts that the byte at `iAt` breaks: at its
/// first byte when `iAt` cuts it short, else at `iAt`.
std::size_t CharacterStart(const Text& iText, std::size_t iAt) {
  for (std::size_t back = 1; back <= 3 && back <= iAt; ++back) {
    const int byte = iText.At(iAt - back);
    if (byte < 0x80) break;
    if (byte < 0xC0) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    return back < length ? iAt - back : iAt;
  }
  return iAt;
}

QOBSyntaxFault Diagnosis::operator()() const {
  if (stop.afterTheValue) return _AfterTheValue();
  if (!stopped.invalid.empty()) return _Invalid();
  if (!stopped.token.empty()) return _Unexpected();
  return {stop.offset, "this is not JSON"};
}

/// Text after the document: a bracket too many, or anything else.
QOBSyntaxFault Diagnosis::_AfterTheValue() const {
  const std::size_t at = stopped.token.empty() ? stop.offset : _TokenStart();
  if (at == kNone) return {stop.offset, "text after the end of the scene"};
  if (stopped.token == "'}'" || stopped.token == "']'")
    return {at, "one " + text.Excerpt(at, at) + " too many: the scene has ended before it"};
  if (stopped.token.empty()) return {at, "text after the end of the scene: " + CharacterAt(text, at)};
  return {at, "text after the end of the scene: " + _Met(at)};
}

/// What the reader of tokens could not read.
QOBSyntaxFault Diagnosis::_Invalid() const {
  const std::string_view invalid = stopped.invalid;
  if (invalid == "invalid literal") return _InvalidLiteral();
  static constexpr std::string_view kString = "invalid string: ";
  if (invalid.starts_with(kString)) return _String(invalid.substr(kString.size()));
  static constexpr std::string_view kNumber = "invalid number; expected digit after ";
  if (invalid.starts_with(kNumber))
    return {stop.offset, "a number cut short: a digit must follow " + std::string(invalid.substr(kNumber.size()))};
  if (invalid.starts_with("invalid BOM")) return {0, "the text starts with a broken byte-order mark"};
  return {stop.offset, "this is not JSON"};
}

/// A byte that starts no JSON token: single quotes, a comment, an
/// unquoted word, or a stray character.
QOBSyntaxFault Diagnosis::_InvalidLiteral() const {
  // The parser stops within true, false or null at the first byte that
  // does not fit; a word it has read part of starts before the stop.
  std::size_t start = stop.offset;
  while (start > 0 && IsLetter(text.At(start - 1))) --start;
  const std::string_view read = text.Between(start, stop.offset);
  const bool partOfALiteral = !read.empty() && (std::string_view("true").starts_with(read) ||
                                                std::string_view("false").starts_with(read) ||
                                                std::string_view("null").starts_with(read));
  if (!partOfALiteral) start = stop.offset;
  if (!text.Holds(stop.offset) && stop.atEnd) return _EndOfText(Context::Value);
  const int first = text.At(start);
  if (first == '\'') {
    std::size_t end = start + 1;
    while (end - start <= QOBSyntaxBytesAfter && text.Holds(end) && text.At(end) != '\'' && text.At(end) != '\n' &&
           text.At(end) != '\r')
      ++end;
    if (text.At(end) != '\'') return {start, "a single quote; JSON strings are in double quotes"};
    return {start, "single quotes around " + text.Excerpt(start, end) + "; JSON strings are in double quotes: " +
                       QOBSafeQuote(text.Between(start + 1, end), kExcerptChars)};
  }
  if (first == '/' && (text.At(start + 1) == '/' || text.At(start + 1) == '*'))
    return {start, std::string(text.At(start + 1) == '/' ? "a // comment" : "a /* comment */") +
                       ", which JSON does not allow"};
  if (IsNameByte(first) && first != '-') return _Unquoted(start);
  if (stopped.context == Context::Colon) return _Expected(start, CharacterAt(text, start));
  return {start, "a stray " + CharacterAt(text, start) + " where " + std::string(Expected(stopped.context)) +
                     " is expected"};
}

/// A word without quotes: true, false or null in other letters, a key, a
/// value.
QOBSyntaxFault Diagnosis::_Unquoted(std::size_t iStart) const {
  std::size_t end = iStart;
  while (end - iStart < QOBSyntaxBytesAfter && IsNameByte(text.At(end))) ++end;
  const std::string_view word = text.Between(iStart, end);
  std::string lower(word);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string shown = QOBSafeText(word, kExcerptChars);
  if (stopped.context != Context::Key && (lower == "true" || lower == "false" || lower == "null"))
    return {iStart, shown + " is written " + lower + " in JSON, in lower case"};
  for (const std::string_view literal : {"true", "false", "null"})
    if (stopped.context != Context::Key && literal.starts_with(lower))
      return {iStart, shown + " is no JSON value; did you mean " + std::string(literal) + "?"};
  const std::string quoted = QOBSafeQuote(word, kExcerptChars);
  switch (stopped.context) {
    case Context::Key:
      return {iStart, "the key " + shown + " is not in double quotes: write " + quoted};
    case Context::Value:
      return {iStart, "the text " + shown + " is not in double quotes: a string is written " + quoted};
    default:
      return _Expected(iStart, shown);
  }
}

/// What the reader of a string could not read: a string left open, a
/// control character, a bad escape or byte.
QOBSyntaxFault Diagnosis::_String(std::string_view iWhat) const {
  const std::size_t at = stop.offset;
  const int byte = text.At(at);
  if (iWhat == "missing closing quote" || byte == '\n' || byte == '\r') {
    const std::size_t start = text.StringStart(at);
    const std::string where = byte < 0 ? "before the end of the text" : "on its line";
    if (start == kNone) {
      // A string longer than the window is shown by its end.
      const std::string end = QOBSafeText(text.Between(at - std::min(at, kExcerptChars / 2), at), 0);
      return {at, "the string that ends in ..." + end + " is not closed " + where + ": no closing quote"};
    }
    return {start, "the string " + QOBSafeText(text.Between(start, at), kExcerptChars) + " is not closed " + where +
                       ": no closing quote"};
  }
  static constexpr std::string_view kControl = "control character ";
  if (iWhat.starts_with(kControl)) {
    const std::size_t escaped = iWhat.find(" must be escaped to ");
    const std::string_view character = iWhat.substr(kControl.size(), escaped - kControl.size());
    const std::string_view escape = escaped == kNone ? std::string_view() : iWhat.substr(escaped + 20);
    return {at, "a control character, " + std::string(character) + ", in a string; write it as " +
                    std::string(escape)};
  }
  if (iWhat == "ill-formed UTF-8 byte") {
    const std::size_t start = CharacterStart(text, at);
    return {start, "text that is not UTF-8 in a string: " + QOBSafeText(text.Between(start, std::max(at, start + 1))) +
                       "; a scene is UTF-8 text"};
  }
  if (iWhat == "forbidden character after backslash")
    return {at == 0 ? at : at - 1, "\\" + QOBSafeText(text.Between(at, at + 1)) +
                                       " is no escape in a JSON string (a backslash is written \\\\)"};
  if (iWhat.starts_with("'\\u' must be followed by 4 hex digits"))
    return {at, "\\u in a string must be followed by 4 hexadecimal digits"};
  if (iWhat.starts_with("surrogate"))
    return {at, "a \\u escape of half a character: " + std::string(iWhat)};
  return {at, "a string that is not JSON"};
}

/// A token the parser did not expect where it met it.
QOBSyntaxFault Diagnosis::_Unexpected() const {
  if (stopped.token == "end of input") return _EndOfText(stopped.context);
  const std::size_t start = _TokenStart();
  if (start == kNone) return {stop.offset, "expected " + std::string(Expected(stopped.context))};
  const std::size_t before = text.NonBlankBefore(start);
  switch (stopped.context) {
    case Context::Object:
    case Context::Array:
      return _AfterAValue(start, before);
    case Context::Key:
    case Context::Colon:
      return _AtAKey(start, before);
    case Context::Value:
      return _AtAValue(start, before);
    case Context::Unknown:
      break;
  }
  return _Expected(start, _Met(start));
}

QOBSyntaxFault Diagnosis::_EndOfText(Context iContext) const {
  if (stop.closers.empty()) return {stop.offset, "the text ends where a value is expected"};
  const std::string_view what = iContext == Context::Value   ? "where a value is expected"
                                : iContext == Context::Colon ? "after a key"
                                                             : "before the scene is closed";
  return {stop.offset, "the text ends " + std::string(what) + " (missing " + stop.closers + ")"};
}

/// After a value in an object or an array, where a comma or the closing
/// bracket comes.
QOBSyntaxFault Diagnosis::_AfterAValue(std::size_t iStart, std::size_t iBefore) const {
  const bool inObject = stopped.context == Context::Object;
  const std::string previous = iBefore == kNone ? std::string() : text.TokenEndingAt(iBefore);
  const std::string_view token = stopped.token;
  // 01 reads as 0 and then 1, which the start of the token takes in.
  const std::string met = _Met(iStart);
  if (token == "number literal" && met.size() > 1 && met[met[0] == '-' ? 1 : 0] == '0')
    return {iStart, "a number may not begin with 0: " + met};
  if (!previous.empty() && (inObject ? token == "string literal" : IsValueToken(token)))
    return {iBefore + 1, "missing comma after " + previous + ", before " + met};
  if (token == (inObject ? "']'" : "'}'"))
    return {iStart, "mismatched bracket: " + text.Excerpt(iStart, iStart) + " where the open " +
                        (inObject ? "object needs } or a comma" : "array needs ] or a comma")};
  return _Expected(iStart, _Met(iStart));
}

/// After { or a comma, where a key comes, or after a key, where its colon
/// comes.
QOBSyntaxFault Diagnosis::_AtAKey(std::size_t iStart, std::size_t iBefore) const {
  const std::string_view token = stopped.token;
  const int before = iBefore == kNone ? -1 : text.At(iBefore);
  if (stopped.context == Context::Colon) {
    const std::string key = _KeyBefore(iStart);
    if (key.empty()) return _Expected(iStart, _Met(iStart));
    if (IsValueToken(token)) return {iBefore + 1, "missing colon after the key " + key};
    if (token == "','" || token == "'}'") return {iBefore + 1, "the key " + key + " has no colon and no value"};
    return _Expected(iStart, _Met(iStart));
  }
  if (before == ',' && token == "'}'") return {iBefore, "a comma before }: the last member takes none"};
  if (token == "']'") return {iStart, "mismatched bracket: ] where the open object needs a key or }"};
  if (before == ',' && token == "','") return {iStart, "two commas in a row"};
  if (before == '{' && token == "','") return {iStart, "a comma before the first key"};
  return _Expected(iStart, _Met(iStart));
}

/// Where a value comes: after a colon, [ or a comma in an array.
QOBSyntaxFault Diagnosis::_AtAValue(std::size_t iStart, std::size_t iBefore) const {
  const std::string_view token = stopped.token;
  const int before = iBefore == kNone ? -1 : text.At(iBefore);
  if (before == ',' && token == "']'") return {iBefore, "a comma before ]: the last element takes none"};
  if (before == ':' && (token == "'}'" || token == "','")) {
    const std::string key = _KeyBefore(iBefore);
    return {iBefore + 1, (key.empty() ? std::string("a key") : "the key " + key) + " has no value"};
  }
  if (before == ',' && token == "','") return {iStart, "two commas in a row"};
  if (before == '[' && token == "','") return {iStart, "a comma before the first element"};
  return _Expected(iStart, _Met(iStart));
}

/// The fault said as what was expected and what came instead.
QOBSyntaxFault Diagnosis::_Expected(std::size_t iStart, std::string_view iMet) const {
  std::string what = "expected " + std::string(Expected(stopped.context));
  if (stopped.context == Context::Colon) {
    if (const std::string key = _KeyBefore(iStart); !key.empty()) what += " after the key " + key;
  } else if (stopped.context == Context::Object || stopped.context == Context::Array) {
    const std::size_t before = text.NonBlankBefore(iStart);
    if (const std::string previous = before == kNone ? std::string() : text.TokenEndingAt(before); !previous.empty())
      what += " after " + previous;
  }
  return {iStart, what + ", not " + std::string(iMet)};
}

/// Where the token the parser met starts; its last byte is at the stop.
std::size_t Diagnosis::_TokenStart() const {
  if (stopped.token == "string literal") return text.StringStart(stop.offset);
  if (stopped.token.ends_with("literal")) return text.TokenStart(stop.offset);
  return text.Holds(stop.offset) ? stop.offset : kNone;
}

/// The token the parser met, as a message shows it.
std::string Diagnosis::_Met(std::size_t iStart) const { return text.Excerpt(iStart, stop.offset); }

/// The key whose closing quote comes last before `iEnd`, quoted as written;
/// empty when the window does not hold it.
std::string Diagnosis::_KeyBefore(std::size_t iEnd) const {
  const std::size_t close = text.NonBlankBefore(iEnd);
  if (close == kNone || text.At(close) != '"') return {};
  return text.TokenEndingAt(close);
}
}  // namespace

QOBSyntaxFault QOBExplainSyntaxError(const QOBSyntaxStop& iStop, const QOBSyntaxWindow& iWindow) {
  const Stopped stopped = TakeApart(iStop.message);
  const Text text(iWindow);
  return Diagnosis{iStop, stopped, text}();
}
