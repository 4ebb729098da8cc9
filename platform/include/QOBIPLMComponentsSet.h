/// \file
/// The QOBIPLMComponentsSet interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBListPtr.h"

/// A set of PLM components.
class QOBPLATFORM_EXPORT QOBIPLMComponentsSet : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMComponentsSet;

  /// Appends the components of the set, one reference each for the caller.
  virtual HRESULT ListComponents(QOBListPtrQOBIPLMComponent& oComponents) = 0;

 protected:
  ~QOBIPLMComponentsSet() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMComponentsSet);
