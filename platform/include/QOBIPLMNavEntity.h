/// \file
/// The QOBIPLMNavEntity interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"

/// Any navigation entity.
class QOBPLATFORM_EXPORT QOBIPLMNavEntity : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavEntity;

 protected:
  ~QOBIPLMNavEntity() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavEntity);
