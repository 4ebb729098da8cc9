// What is likely wrong where a scene's JSON text stops parsing: a missing
// or trailing comma, single quotes, a comment, an unquoted key, a string or
// a bracket left open, a stray character. The parser says what it expected
// and which token it met; the bytes around the place say what the writer
// likely did. Only a bounded window of the text is looked at, so that the
// diagnosis costs the same however large the scene.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Where the parser stopped and what the loader knew of the document there.
struct QOBSyntaxStop {
  /// The parser's message, after its "parse error at line L, column C: ".
  std::string_view message;
  /// The offset of the last byte the parser read; the size of the text
  /// when it read to the end.
  std::size_t offset = 0;
  /// Whether the parser read to the end of the text.
  bool atEnd = false;
  /// Whether the document's value had ended before: what follows is more
  /// text.
  bool afterTheValue = false;
  /// The brackets that would close what is open, innermost first ("]}").
  std::string closers;
};

/// The bytes of the text still at hand around the stop, and the offset of
/// the first: what the diagnosis may look at.
struct QOBSyntaxWindow {
  std::string_view bytes;
  std::size_t start = 0;
};

/// How many bytes before and after the stop a window should hold.
inline constexpr std::size_t QOBSyntaxBytesBefore = 4096;
inline constexpr std::size_t QOBSyntaxBytesAfter = 256;

/// The place of a syntax error and what it says.
struct QOBSyntaxFault {
  /// The offset of the byte the message is about.
  std::size_t offset = 0;
  /// What is likely wrong, in one line of safe text.
  std::string what;
};

/// Says what is likely wrong at `iStop`, looking at the bytes of `iWindow`
/// only, and where.
QOBSyntaxFault QOBExplainSyntaxError(const QOBSyntaxStop& iStop, const QOBSyntaxWindow& iWindow);
