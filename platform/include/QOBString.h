/// \file
/// The platform's narrow string.
#pragma once

#include <string>

#include "QOBPlatformExport.h"

/// The platform's narrow string.
class QOBPLATFORM_EXPORT QOBString {
 public:
  QOBString() = default;
  /// A string with the text of `iText` (null reads as empty).
  QOBString(const char* iText);

  /// The text, valid while the string lives unchanged.
  const char* CastToCharPtr() const noexcept { return _text.c_str(); }

  /// Same text, same string.
  friend bool operator==(const QOBString&, const QOBString&) = default;

 private:
  std::string _text;
};
