// The text of a STEP file as this project reads it beside Open CASCADE: the
// framing of its sections, where each entity's statement is and on which
// line, and the parameters of a statement. It gives messages their lines
// and entities, and names their exact text. Private to the scene library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QOBStep {

/// One entity instance of a DATA section: `#id = ...;`.
struct Statement {
  std::uint64_t id;
  /// The line it starts on, from 1.
  std::uint32_t line;
  /// Where its text begins (at `#`) and ends (after `;`) in the file.
  std::size_t begin;
  std::size_t end;
};

/// The statements of a STEP file. Refuses (QOBSceneError, one line naming
/// the source and the line) a file that is cut short, one whose sections are
/// not framed as the exchange format has them, a statement that is no
/// entity instance, an entity number given twice, and a NUL byte.
class Text {
 public:
  Text(std::string_view iText, std::string_view iSource);

  /// The statement of entity `#iId`, or null when the file holds none.
  const Statement* Find(std::uint64_t iId) const noexcept;
  /// The statements in the order of their entity numbers.
  const std::vector<Statement>& Statements() const noexcept { return _statements; }
  /// The text of a statement.
  std::string_view Of(const Statement& iStatement) const noexcept {
    return _text.substr(iStatement.begin, iStatement.end - iStatement.begin);
  }

  /// The `iIndex`-th parameter (from 0) of a simple entity's statement, as
  /// it is written (`'name'`, `#12`, `$`, `(#1,#2)`), or empty when the
  /// statement is complex or has fewer parameters.
  std::string_view Parameter(const Statement& iStatement, std::size_t iIndex) const noexcept;
  /// The entity references (`#12`) that the statement's parameters make.
  std::vector<std::uint64_t> References(const Statement& iStatement) const;

  /// The one line of a refusal about entity `#iId` (with its line when the
  /// file holds it): `SOURCE: line 812, #466: WHAT`.
  std::string About(std::uint64_t iId, std::string_view iWhat) const;
  /// The one line of a refusal about the file as a whole.
  std::string About(std::string_view iWhat) const;

 private:
  std::string_view _text;
  std::string _source;
  std::vector<Statement> _statements;
};

/// How the bytes of a string that are no escape are read.
class CodePage {
 public:
  /// None: valid UTF-8 stays, other bytes are shown as `\xff`.
  CodePage() = default;
  /// One of QOBStepCodePages() (any case); raises QOBSceneError for another.
  explicit CodePage(std::string_view iName);

  /// Appends to `ioText` the UTF-8 of the bytes `iBytes`; false when it
  /// showed a byte as `\xff`, which only happens without a code page.
  bool Decode(std::string_view iBytes, std::string& ioText) const;
  /// Whether `iByte` leads a character of two bytes whose second may be any
  /// byte (Shift JIS, GBK, Big5), a backslash or an ASCII letter among them.
  bool TakesNext(unsigned char iByte) const noexcept;

 private:
  /// The Open CASCADE format of the code page; -1 for none.
  int _format = -1;
};

/// The names CodePage takes, in lower case.
const std::vector<std::string_view>& CodePageNames();

/// The text of a string parameter (`'...'` as written, with its escapes:
/// `''`, `\\`, `\S\`, `\P?\`, `\X\`, `\X2\`, `\X4\`) in UTF-8; empty for
/// `$` or anything that is no string. `oShownAsBytes`, when given, is set
/// when a byte that is no UTF-8 was shown as `\xff`.
std::string DecodeString(std::string_view iParameter, const CodePage& iCodePage, bool* oShownAsBytes = nullptr);

}  // namespace QOBStep
