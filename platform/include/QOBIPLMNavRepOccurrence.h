/// \file
/// The QOBIPLMNavRepOccurrence interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBIPLMNavRepInstance.h"

/// An occurrence of a representation.
class QOBPLATFORM_EXPORT QOBIPLMNavRepOccurrence : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavRepOccurrence;

  /// Yields the representation instance of the occurrence, with one reference, or leaves
  /// `oRepInstance` untouched.
  virtual HRESULT GetRepInstanceOfRepOccurrence(QOBIPLMNavRepInstance*& oRepInstance) = 0;

 protected:
  ~QOBIPLMNavRepOccurrence() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavRepOccurrence);
