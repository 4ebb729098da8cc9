/// \file
/// Reference-holding handles on platform objects.
#pragma once

#include <cstddef>
#include <utility>

#include "QOBBaseUnknown.h"
#include "QOBPlatformError.h"

/// A handle holding no object or one reference on one. Copies add a
/// reference, destruction releases it. Assigning a handle or a pointer to a
/// QOBBaseUnknown_var copies it without any query.
class QOBBaseUnknown_var {
 public:
  QOBBaseUnknown_var() noexcept = default;
  /// Takes a new reference on `iPtr` (if non-null).
  QOBBaseUnknown_var(QOBBaseUnknown* iPtr) noexcept : _ptr(iPtr) { _AddRef(); }
  /// A null handle.
  QOBBaseUnknown_var(std::nullptr_t) noexcept {}
  /// Takes a new reference on the object of `iOther`.
  QOBBaseUnknown_var(const QOBBaseUnknown_var& iOther) noexcept : _ptr(iOther._ptr) { _AddRef(); }
  /// Takes over the reference of `iOther`, which is left null.
  QOBBaseUnknown_var(QOBBaseUnknown_var&& iOther) noexcept : _ptr(std::exchange(iOther._ptr, nullptr)) {}
  ~QOBBaseUnknown_var() { _Release(); }

  /// Takes a new reference on the object of `iOther`, then releases the old one.
  QOBBaseUnknown_var& operator=(const QOBBaseUnknown_var& iOther) noexcept {
    _Replace(iOther._ptr);
    return *this;
  }
  /// Releases the old reference and takes over the one of `iOther`, which is
  /// left null.
  QOBBaseUnknown_var& operator=(QOBBaseUnknown_var&& iOther) noexcept {
    if (this != &iOther) {
      _Release();
      _ptr = std::exchange(iOther._ptr, nullptr);
    }
    return *this;
  }
  /// Takes a new reference on `iPtr` (if non-null), then releases the old one.
  QOBBaseUnknown_var& operator=(QOBBaseUnknown* iPtr) noexcept {
    _Replace(iPtr);
    return *this;
  }

  /// Non-zero for a null handle.
  int operator!() const noexcept { return _ptr == nullptr; }
  /// The object, or ThrowErrorNullVar() for a null handle.
  QOBBaseUnknown* operator->() const {
    if (!_ptr) ThrowErrorNullVar();
    return _ptr;
  }
  /// The object pointer, possibly null. The handle keeps its reference.
  QOBBaseUnknown* Get() const noexcept { return _ptr; }

 protected:
  /// Stores `iPtr`, which already carries the reference this handle owns.
  void _Adopt(QOBBaseUnknown* iPtr) noexcept {
    _Release();
    _ptr = iPtr;
  }

  /// The object, or null; the handle owns one reference on it.
  QOBBaseUnknown* _ptr = nullptr;

 private:
  void _AddRef() const noexcept {
    if (_ptr) _ptr->AddRef();
  }
  void _Release() noexcept {
    if (QOBBaseUnknown* old = std::exchange(_ptr, nullptr)) old->Release();
  }
  void _Replace(QOBBaseUnknown* iPtr) noexcept {
    if (iPtr) iPtr->AddRef();
    _Release();
    _ptr = iPtr;
  }
};

/// Compares the object pointers of two handles.
inline bool equal_to(const QOBBaseUnknown_var& iLeft, const QOBBaseUnknown_var& iRight) noexcept {
  return iLeft.Get() == iRight.Get();
}

/// A handle on interface `I`. Assigning anything but a handle of the same
/// interface is a cast (`__CastTo`): the old reference is released and the
/// handle takes the QueryInterface result for `I`, null when the object
/// lacks the interface or the source is null.
template <class I>
class QOBInterface_var : public QOBBaseUnknown_var {
 public:
  QOBInterface_var() noexcept = default;
  /// A null handle.
  QOBInterface_var(std::nullptr_t) noexcept {}
  /// Takes a new reference on an `I` pointer; no query.
  QOBInterface_var(I* iPtr) noexcept : QOBBaseUnknown_var(iPtr) {}
  /// Casts any other pointer.
  QOBInterface_var(QOBBaseUnknown* iPtr) { __CastTo(iPtr); }
  /// Takes a new reference on the interface of `iOther`; no query.
  QOBInterface_var(const QOBInterface_var& iOther) noexcept = default;
  /// Takes over the reference of `iOther`, which is left null; no query.
  QOBInterface_var(QOBInterface_var&& iOther) noexcept = default;
  /// Casts a handle of another interface.
  QOBInterface_var(const QOBBaseUnknown_var& iOther) { __CastTo(iOther.Get()); }

  /// Takes a new reference on the interface of `iOther`; no query.
  QOBInterface_var& operator=(const QOBInterface_var& iOther) noexcept = default;
  /// Takes over the reference of `iOther`, which is left null; no query.
  QOBInterface_var& operator=(QOBInterface_var&& iOther) noexcept = default;
  /// Casts a handle of another interface.
  QOBInterface_var& operator=(const QOBBaseUnknown_var& iOther) {
    __CastTo(iOther.Get());
    return *this;
  }
  /// Takes a new reference on an `I` pointer; no query.
  QOBInterface_var& operator=(I* iPtr) noexcept {
    QOBBaseUnknown_var::operator=(iPtr);
    return *this;
  }
  /// Casts any other pointer.
  QOBInterface_var& operator=(QOBBaseUnknown* iPtr) {
    __CastTo(iPtr);
    return *this;
  }
  /// Releases the reference; the handle is null.
  QOBInterface_var& operator=(std::nullptr_t) noexcept {
    _Adopt(nullptr);
    return *this;
  }

  /// The interface, or ThrowErrorNullVar() for a null handle.
  I* operator->() const {
    if (!_ptr) ThrowErrorNullVar();
    return static_cast<I*>(_ptr);
  }
  /// The interface pointer, possibly null. The handle keeps its reference.
  I* Get() const noexcept { return static_cast<I*>(_ptr); }

 private:
  void __CastTo(QOBBaseUnknown* iSource) {
    void* result = nullptr;
    if (iSource && iSource->QueryInterface(I::ClassIID, &result) < 0) result = nullptr;
    _Adopt(static_cast<QOBBaseUnknown*>(static_cast<I*>(result)));
  }
};
