/// \file
/// A list of raw pointers.
#pragma once

#include "QOBPlatformExport.h"

/// Settings of the platform's collections.
namespace QOBCollec {
/// How RemoveAll treats the list's storage.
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
///
/// The first elements live in the list object itself: the short lists that
/// navigation fills for each level of a walk take no heap memory.
class QOBPLATFORM_EXPORT QOBRawCollPV {
 public:
  /// An empty list with room for `iInitialSize` elements.
  explicit QOBRawCollPV(int iInitialSize = 0) {
    if (iInitialSize > kInlineCapacity) _Grow(iInitialSize);
  }
  /// A list of the same pointers; no reference is taken.
  QOBRawCollPV(const QOBRawCollPV& iOther);
  /// Makes the list hold the same pointers as `iOther`; no reference is
  /// taken or released.
  QOBRawCollPV& operator=(const QOBRawCollPV& iOther);
  /// Inline, so that the lists a walk keeps on its stack cost a comparison
  /// when they go.
  virtual ~QOBRawCollPV() {
    if (_OnHeap()) _ReleaseHeapStorage();
  }

  /// Appends `iPointer`; returns the new size.
  int Append(void* iPointer) {
    if (_size == _capacity) _Grow(_capacity * 2);
    _data[_size] = iPointer;
    return ++_size;
  }
  /// Appends `iCount` elements at once and returns where they go, for a
  /// filler that knows its count: it stores exactly `iCount` pointers there
  /// before it uses the list again.
  void** AppendSlots(int iCount) {
    if (iCount > _capacity - _size) _Grow(_size + iCount > 2 * _capacity ? _size + iCount : 2 * _capacity);
    return TryAppendSlots(iCount);
  }
  /// Whether the list holds `iCount` more elements without growing.
  bool HasRoomFor(int iCount) const noexcept { return iCount <= _capacity - _size; }
  /// AppendSlots without growing: null, the list unchanged, when there is
  /// no room for `iCount` more elements.
  void** TryAppendSlots(int iCount) noexcept {
    if (!HasRoomFor(iCount)) return nullptr;
    void** slots = _data + _size;
    _size += iCount;
    return slots;
  }
  /// The number of elements.
  int Size() const noexcept { return _size; }
  /// The stored pointers: position `p` (1 to Size()) at `Elements()[p - 1]`,
  /// until the list next grows or gives its storage back. For a pass over
  /// positions that the caller has bounded by Size(): it reads and
  /// overwrites them without a bounds check each.
  void** Elements() noexcept { return _data; }
  /// The stored pointer at `iPosition` (1 to Size()); the platform's error outside.
  void*& operator[](int iPosition) {
    if (iPosition < 1 || iPosition > _size) _ThrowOutOfRange(iPosition);
    return _data[iPosition - 1];
  }
  /// Empties the list.
  void RemoveAll(QOBCollec::MemoryHandling iHandling) noexcept {
    _size = 0;
    if (iHandling == QOBCollec::ReleaseAllocatedMemory && _OnHeap()) _ReleaseHeapStorage();
  }

 private:
  static constexpr int kInlineCapacity = 16;

  /// Out of line, so that the list's vtable and type information live in the
  /// platform library alone while the destructor is inline.
  virtual void _Anchor();

  /// Whether the elements are in heap storage: it is made only for more
  /// elements than the inline slots hold, so the capacity tells, in one
  /// comparison with a constant.
  bool _OnHeap() const noexcept { return _capacity > kInlineCapacity; }
  /// Moves the elements to heap storage for `iCapacity` elements, more than
  /// the inline slots hold.
  void _Grow(int iCapacity);
  /// Gives the heap storage back and returns to the inline storage.
  void _ReleaseHeapStorage() noexcept;
  [[noreturn]] void _ThrowOutOfRange(int iPosition) const;

  void** _data = _inlineSlots;
  int _size = 0;
  int _capacity = kInlineCapacity;
  void* _inlineSlots[kInlineCapacity];
};
