/// \file
/// The QOBIPLMNavInstance interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBIPLMNavReference.h"

/// An instance of a product reference.
class QOBPLATFORM_EXPORT QOBIPLMNavInstance : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavInstance;

  /// Yields the instance's reference with one reference, or leaves `oReference` untouched.
  virtual HRESULT GetReferenceOfInstance(QOBIPLMNavReference*& oReference) = 0;

 protected:
  ~QOBIPLMNavInstance() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavInstance);
