/// \file
/// The QOBIAlias interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBUnicodeString.h"

/// An object with a display name.
class QOBPLATFORM_EXPORT QOBIAlias : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBIAlias;

  /// The object's alias, its display name.
  virtual QOBUnicodeString GetAliasText() = 0;

 protected:
  ~QOBIAlias() = default;
};

QOB_DECLARE_HANDLE(QOBIAlias);
