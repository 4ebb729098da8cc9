/// \file
/// The QOBIPLMNavRepReference interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"

/// A representation reference.
class QOBPLATFORM_EXPORT QOBIPLMNavRepReference : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavRepReference;

 protected:
  ~QOBIPLMNavRepReference() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavRepReference);
