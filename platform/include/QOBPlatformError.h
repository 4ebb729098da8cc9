/// \file
/// The error that platform operations raise.
#pragma once

#include <stdexcept>
#include <string>

#include "QOBPlatformExport.h"

/// The platform's error. Platform operations raise it; the library lets it
/// pass to its caller.
class QOBPLATFORM_EXPORT QOBPlatformError : public std::runtime_error {
 public:
  /// An error whose what() is `iMessage`.
  explicit QOBPlatformError(const std::string& iMessage);
  ~QOBPlatformError() override;
};

/// Raised when a null handle is dereferenced.
class QOBPLATFORM_EXPORT QOBNullVarError : public QOBPlatformError {
 public:
  QOBNullVarError();
  ~QOBNullVarError() override;
};

/// Raises QOBNullVarError.
[[noreturn]] QOBPLATFORM_EXPORT void ThrowErrorNullVar();
