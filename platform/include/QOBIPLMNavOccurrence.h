/// \file
/// The QOBIPLMNavOccurrence interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBIPLMNavInstance.h"
#include "QOBIPLMNavReference.h"
#include "QOBListPtr.h"

/// An occurrence in the product structure.
class QOBPLATFORM_EXPORT QOBIPLMNavOccurrence : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIPLMNavOccurrence;

  /// Appends the direct child occurrences, one reference each for the caller.
  virtual HRESULT GetChildOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavOccurrence& oChildren) = 0;

  /// Yields the occurrence's instance with one reference, or leaves `oInstance` untouched.
  virtual HRESULT GetInstanceOfOccurrence(QOBIPLMNavInstance*& oInstance) = 0;

  /// Yields the occurrence's reference with one reference, or leaves `oReference` untouched.
  virtual HRESULT GetReferenceOfOccurrence(QOBIPLMNavReference*& oReference) = 0;

  /// Appends the representation occurrences, one reference each for the caller. A negative code
  /// means that nothing in the list is to be used.
  virtual HRESULT GetRepOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavRepOccurrence& oRepOccurrences) = 0;

 protected:
  ~QOBIPLMNavOccurrence() = default;
};

QOB_DECLARE_HANDLE(QOBIPLMNavOccurrence);
