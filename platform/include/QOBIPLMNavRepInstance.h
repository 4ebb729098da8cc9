/// \file
/// The QOBIPLMNavRepInstance interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBIPLMNavRepReference.h"

/// An instance of a representation.
class QOBPLATFORM_EXPORT QOBIPLMNavRepInstance : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavRepInstance;

  /// Yields the representation reference the instance instantiates, with one reference, or leaves
  /// `oRepReference` untouched.
  virtual HRESULT GetRepReferenceOfRepInstance(QOBIPLMNavRepReference*& oRepReference) = 0;

 protected:
  ~QOBIPLMNavRepInstance() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavRepInstance);
