/// \file
/// Representation characteristics.
#pragma once

#include "QOBIPLMComponent.h"

/// Characteristics of representations.
class QOBPLATFORM_EXPORT QOBPLMRepCharacteristicServices {
 public:
  /// Sets `oOnce` non-zero when the representation `iComponent` stands for
  /// may be instantiated only once, else to zero.
  static HRESULT IsOnceInstanciable(QOBIPLMComponent*& iComponent, unsigned char& oOnce);
};
