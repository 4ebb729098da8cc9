/// \file
/// The QOBILomObject interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"

/// The knowledge object of a component.
class QOBPLATFORM_EXPORT QOBILomObject : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBILomObject;

 protected:
  ~QOBILomObject() = default;
};

QOB_DECLARE_HANDLE(QOBILomObject);
