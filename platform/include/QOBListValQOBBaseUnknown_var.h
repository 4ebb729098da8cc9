/// \file
/// A list of handles held by value.
#pragma once

#include <vector>

#include "QOBBaseUnknown_var.h"
#include "QOBPlatformExport.h"

/// A list of handles by value; each element holds its own reference.
/// Positions run from 1 to Size().
class QOBPLATFORM_EXPORT QOBListValQOBBaseUnknown_var {
 public:
  QOBListValQOBBaseUnknown_var() = default;
  /// A copy: each element takes a reference of its own.
  QOBListValQOBBaseUnknown_var(const QOBListValQOBBaseUnknown_var&) = default;
  /// A copy: each element takes a reference of its own, the old ones are
  /// released.
  QOBListValQOBBaseUnknown_var& operator=(const QOBListValQOBBaseUnknown_var&) = default;
  /// Inline, so that a list a walk keeps on its stack goes without a call
  /// when it is empty.
  virtual ~QOBListValQOBBaseUnknown_var() = default;

  /// The number of elements.
  int Size() const noexcept { return static_cast<int>(_elements.size()); }
  /// The element at `iPosition` (1 to Size()); the platform's error outside.
  QOBBaseUnknown_var& operator[](int iPosition) { return _elements[_Index(iPosition)]; }
  /// The element at `iPosition` (1 to Size()); the platform's error outside.
  const QOBBaseUnknown_var& operator[](int iPosition) const { return _elements[_Index(iPosition)]; }
  /// Appends a copy of `iElement`.
  void Append(const QOBBaseUnknown_var& iElement) { _elements.push_back(iElement); }

 protected:
  /// Makes room for `iCount` elements, for a list whose size is known before
  /// it is filled.
  void _Reserve(int iCount) { _elements.reserve(static_cast<std::size_t>(iCount)); }

 private:
  std::size_t _Index(int iPosition) const {
    if (iPosition < 1 || iPosition > Size()) _ThrowOutOfRange(iPosition);
    return static_cast<std::size_t>(iPosition - 1);
  }
  [[noreturn]] void _ThrowOutOfRange(int iPosition) const;
  /// Out of line, so that the list's vtable and type information live in the
  /// platform library alone while the destructor is inline.
  virtual void _Anchor();

  std::vector<QOBBaseUnknown_var> _elements;
};
