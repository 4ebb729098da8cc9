/// \file
/// The QOBIImmOccurrenceNavigate interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBListPtr.h"

/// Occurrence navigation of a session object.
class QOBPLATFORM_EXPORT QOBIImmOccurrenceNavigate : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIImmOccurrenceNavigate;

  /// Appends the occurrence-navigation objects of the children, one reference each for the caller.
  /// The meaning of `iMode` is the platform's.
  virtual HRESULT GetChildNavigations(QOBListPtrQOBIImmOccurrenceNavigate& oChildren, int iMode) = 0;

 protected:
  ~QOBIImmOccurrenceNavigate() = default;
};

QOB_DECLARE_HANDLE(QOBIImmOccurrenceNavigate);
