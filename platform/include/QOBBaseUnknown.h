/// \file
/// The root of every platform object and interface.
#pragma once

#include "QOBIID.h"
#include "QOBPlatformExport.h"
#include "QOBResult.h"

/// Root of every platform object and interface. Its first three virtual
/// operations are QueryInterface, AddRef and Release, in this order.
class QOBPLATFORM_EXPORT QOBBaseUnknown {
 public:
  /// Asks the object for an interface. On success `oPtr` receives the
  /// interface pointer carrying one new reference; otherwise it is set to
  /// null and a negative code is returned.
  virtual HRESULT QueryInterface(const IID& iIID, void** oPtr) = 0;
  /// Adds one reference; returns the new count.
  virtual ULONG AddRef() = 0;
  /// Drops one reference; the object goes with the last. Returns the new count.
  virtual ULONG Release() = 0;

 protected:
  QOBBaseUnknown() = default;
  /// Copying is for the implementations; it copies no reference count.
  QOBBaseUnknown(const QOBBaseUnknown&) = default;
  /// Copying is for the implementations; it copies no reference count.
  QOBBaseUnknown& operator=(const QOBBaseUnknown&) = default;
  ~QOBBaseUnknown() = default;
};
