/// \file
/// The QOBINavigateObject interface and its handle.
#pragma once

#include "QOBInterfaceMacros.h"
#include "QOBListValQOBBaseUnknown_var.h"

/// A tree object that can list its children.
class QOBPLATFORM_EXPORT QOBINavigateObject : public QOBBaseUnknown {
 public:
  /// The identifier that casts to this interface ask for.
  static constexpr const IID& ClassIID = IID_QOBINavigateObject;

  /// Returns a newly allocated list of the object's children (positions from 1, entries possibly
  /// null), or null. The caller deletes the list.
  virtual QOBListValQOBBaseUnknown_var* GetChildrenList() = 0;

 protected:
  ~QOBINavigateObject() = default;
};

QOB_DECLARE_HANDLE(QOBINavigateObject);
