/// \file
/// A navigator window.
#pragma once

#include "QOBBaseUnknown_var.h"

/// A navigator window of the application frame.
class QOBPLATFORM_EXPORT QOBVyoFrmWindow {
 public:
  /// The current navigator window, or null. Lent.
  static QOBVyoFrmWindow* GetCurrentWindow();
  /// The window's root object, possibly null.
  virtual QOBBaseUnknown_var GetRoot() = 0;

 protected:
  ~QOBVyoFrmWindow() = default;
};
