/// \file
/// The platform's unicode string.
#pragma once

#include <string>

#include "QOBPlatformExport.h"

/// How SearchSubString looks for its text.
enum QOBSearchMode : int {
  /// From the end towards the start position.
  QOBSearchBackward = 0,
  /// From the start position towards the end.
  QOBSearchForward = 1,
};

/// The platform's unicode string, held as UTF-8.
class QOBPLATFORM_EXPORT QOBUnicodeString {
 public:
  QOBUnicodeString() = default;
  /// A string with the text of `iText` (UTF-8; null reads as empty).
  QOBUnicodeString(const char* iText);

  /// The text as narrow characters, valid while the string lives unchanged.
  const char* CastToCharPtr() const noexcept { return _text.c_str(); }
  /// The position (from 0) at which `iText` occurs at or after `iStart`,
  /// searching in `iMode`; negative exactly when it does not occur there.
  int SearchSubString(const QOBUnicodeString& iText, int iStart, QOBSearchMode iMode) const;

  /// Same text, same string.
  friend bool operator==(const QOBUnicodeString&, const QOBUnicodeString&) = default;

 private:
  std::string _text;
};
