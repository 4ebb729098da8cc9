/// \file
/// The QOBIType interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"

/// A knowledge type.
class QOBPLATFORM_EXPORT QOBIType : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIType;

 protected:
  ~QOBIType() = default;
};

QOB_DECLARE_HANDLE(QOBIType);
