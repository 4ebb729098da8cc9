/// \file
/// The QOBIPLMComponent interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"

/// A PLM component: a reference, instance, representation or folder. The
/// library only casts to it and passes its pointer on.
class QOBPLATFORM_EXPORT QOBIPLMComponent : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMComponent;

 protected:
  ~QOBIPLMComponent() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMComponent);
