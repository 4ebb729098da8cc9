/// \file
/// The layout of the application frame.
#pragma once

#include "QOBFrmWindow.h"

/// The layout of the application frame.
class QOBPLATFORM_EXPORT QOBFrmLayout {
 public:
  /// The current layout, or null. Lent.
  static QOBFrmLayout* GetCurrentLayout();
  /// The layout's current window, or null. Lent.
  virtual QOBFrmWindow* GetCurrentWindow() = 0;

 protected:
  ~QOBFrmLayout() = default;
};
