// A list of raw pointers.
#pragma once

#include <vector>

#include "QOBPlatformExport.h"

/// How RemoveAll treats the list's storage.
namespace QOBCollec {
enum MemoryHandling : int {
  /// Keeps the storage for later appends.
  KeepAllocatedMemory = 0,
  /// Gives the storage back.
  ReleaseAllocatedMemory = 1,
};
}  // namespace QOBCollec

/// A list of raw pointers, positions from 1 to Size(). It never adds or
/// releases a reference: whoever fills it hands one reference per non-null
/// element to the list's owner.
class QOBPLATFORM_EXPORT QOBRawCollPV {
 public:
  /// An empty list with room for `iInitialSize` elements.
  explicit QOBRawCollPV(int iInitialSize = 0);
  QOBRawCollPV(const QOBRawCollPV&) = default;
  QOBRawCollPV& operator=(const QOBRawCollPV&) = default;
  virtual ~QOBRawCollPV();

  /// Appends `iPointer`; returns the new size.
  int Append(void* iPointer) {
    _elements.push_back(iPointer);
    return Size();
  }
  /// The number of elements.
  int Size() const noexcept { return static_cast<int>(_elements.size()); }
  /// The stored pointer at `iPosition` (1 to Size()); the platform's error outside.
  void*& operator[](int iPosition) {
    if (iPosition < 1 || iPosition > Size()) _ThrowOutOfRange(iPosition);
    return _elements[static_cast<std::size_t>(iPosition - 1)];
  }
  /// Empties the list.
  void RemoveAll(QOBCollec::MemoryHandling iHandling);

 private:
  [[noreturn]] void _ThrowOutOfRange(int iPosition) const;

  std::vector<void*> _elements;
};
