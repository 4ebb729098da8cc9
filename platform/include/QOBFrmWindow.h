/// \file
/// A window of the application frame.
#pragma once

#include "QOBBaseUnknown.h"

/// A window of the application frame.
class QOBPLATFORM_EXPORT QOBFrmWindow {
 public:
  /// The object the window presents, or null. Lent: no reference is handed over.
  virtual QOBBaseUnknown* GetContentObject() = 0;

 protected:
  ~QOBFrmWindow() = default;
};
