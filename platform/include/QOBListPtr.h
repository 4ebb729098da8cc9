/// \file
/// The typed raw-pointer lists.
#pragma once

#include "QOBRawCollPV.h"

class QOBBaseUnknown;
class QOBIPLMComponent;
class QOBIPLMNavEntity;
class QOBIPLMNavOccurrence;
class QOBIPLMNavRepOccurrence;
class QOBIImmOccurrenceNavigate;

/// A stored element of a typed pointer list: reads as a `T*` and can be
/// overwritten (with null, typically).
template <class T>
class QOBListPtrSlot {
 public:
  /// The element stored in `iSlot`.
  explicit QOBListPtrSlot(void*& iSlot) noexcept : _slot(iSlot) {}
  /// The element; no reference is taken.
  operator T*() const noexcept { return static_cast<T*>(_slot); }
  /// Stores `iPointer` in place of the element; no reference is taken or
  /// released.
  QOBListPtrSlot& operator=(T* iPointer) noexcept {
    _slot = iPointer;
    return *this;
  }

 private:
  void*& _slot;
};

/// A QOBRawCollPV whose elements are `T` pointers.
template <class T>
class QOBListPtrOf : public QOBRawCollPV {
 public:
  /// The pointed-to type of the elements.
  using Element = T;

  using QOBRawCollPV::QOBRawCollPV;

  /// Appends `iPointer`; returns the new size.
  int Append(T* iPointer) { return QOBRawCollPV::Append(iPointer); }
  /// The element at `iPosition` (1 to Size()).
  QOBListPtrSlot<T> operator[](int iPosition) {
    return QOBListPtrSlot<T>(QOBRawCollPV::operator[](iPosition));
  }
};

/// Declares the platform's named list of `T` pointers.
#define QOB_DECLARE_LISTPTR(T)                     \
  class QOBListPtr##T : public QOBListPtrOf<T> {   \
   public:                                         \
    using QOBListPtrOf<T>::QOBListPtrOf;           \
  }

QOB_DECLARE_LISTPTR(QOBBaseUnknown);
QOB_DECLARE_LISTPTR(QOBIPLMComponent);
QOB_DECLARE_LISTPTR(QOBIPLMNavEntity);
QOB_DECLARE_LISTPTR(QOBIPLMNavOccurrence);
QOB_DECLARE_LISTPTR(QOBIPLMNavRepOccurrence);
QOB_DECLARE_LISTPTR(QOBIImmOccurrenceNavigate);
