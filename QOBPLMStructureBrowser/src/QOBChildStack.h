// The children that the levels of one walk are walking, kept off the
// stack. Private to the library.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "QOBBrowserSupport.h"

namespace QOBBrowserSupport {

/// A stack of slots that the levels of one walk push what they hold onto,
/// instead of their frames: the children they list, or the levels
/// themselves. The first `kInlineSlots` sit in the stack object itself;
/// the rest go into chunks on the heap, which are kept once made and never
/// moved, so that a level's slots stay where they are while the levels
/// below it push and pop theirs. Every allocation is nothrow: a push that
/// cannot get its memory says so and changes nothing. `Slot` is trivial:
/// what a slot holds is its pusher's to make and end.
template <class Slot, std::size_t kInlineSlots, std::size_t kChunkSlots>
class QOBChunkStack {
  static_assert(std::is_trivial_v<Slot>, "the stack neither makes nor ends what its slots hold");

 public:
  QOBChunkStack() noexcept = default;
  QOBChunkStack(const QOBChunkStack&) = delete;
  QOBChunkStack& operator=(const QOBChunkStack&) = delete;
  ~QOBChunkStack() { _FreeChunks(); }

  /// Room for `iCount` (at least 1) slots on top of the stack, one after
  /// the other; null, and nothing changes, when the memory cannot be had.
  Slot* Push(std::size_t iCount) noexcept {
    if (iCount <= static_cast<std::size_t>(_chunk->end - _top)) {
      Slot* const slots = _top;
      _top += iCount;
      return slots;
    }
    return _PushInNextChunk(iCount);
  }

  /// Takes the slots from `iSlots` (what a Push returned) up off the
  /// stack.
  void Pop(Slot* iSlots) noexcept {
    if (!_InChunk(iSlots, *_chunk)) _ReturnToChunkOf(iSlots);
    _top = iSlots;
  }

 private:
  /// A run of slots. The inline one is first; the others follow it in the
  /// order they were made.
  struct Chunk {
    Slot* begin;
    Slot* end;
    Chunk* previous;
    Chunk* next;
  };

  static bool _InChunk(Slot* iSlot, const Chunk& iChunk) noexcept {
    return std::less_equal<Slot*>()(iChunk.begin, iSlot) && std::less<Slot*>()(iSlot, iChunk.end);
  }

  /// A push that does not fit in the current chunk: in the next one, made
  /// with at least `kChunkSlots` unless one was made before that is big
  /// enough.
  QOB_OUTSIDE_WALK_FRAME Slot* _PushInNextChunk(std::size_t iCount) noexcept {
    Chunk* next = _chunk->next;
    if (!next || static_cast<std::size_t>(next->end - next->begin) < iCount) {
      next = _NewChunk(iCount < kChunkSlots ? kChunkSlots : iCount);
      if (!next) return nullptr;
      // Spliced in after the current chunk; a smaller one made before
      // stays behind it until the walk ends.
      next->previous = _chunk;
      next->next = _chunk->next;
      if (next->next) next->next->previous = next;
      _chunk->next = next;
    }
    _chunk = next;
    _top = next->begin + iCount;
    return next->begin;
  }

  /// Goes back down the chunks to the one that holds `iSlots`: the levels
  /// above the popping one pushed theirs there.
  QOB_OUTSIDE_WALK_FRAME void _ReturnToChunkOf(Slot* iSlots) noexcept {
    while (!_InChunk(iSlots, *_chunk)) _chunk = _chunk->previous;
  }

  static Chunk* _NewChunk(std::size_t iSlots) noexcept {
    Chunk* const chunk = new (std::nothrow) Chunk{};
    if (!chunk) return nullptr;
    chunk->begin = new (std::nothrow) Slot[iSlots];
    if (!chunk->begin) {
      delete chunk;
      return nullptr;
    }
    chunk->end = chunk->begin + iSlots;
    return chunk;
  }

  void _FreeChunks() noexcept {
    for (Chunk* chunk = _firstChunk.next; chunk;) {
      Chunk* const next = chunk->next;
      delete[] chunk->begin;
      delete chunk;
      chunk = next;
    }
  }

  Slot _inlineSlots[kInlineSlots];
  Chunk _firstChunk{_inlineSlots, _inlineSlots + kInlineSlots, nullptr, nullptr};
  Chunk* _chunk = &_firstChunk;
  Slot* _top = _inlineSlots;
};

/// The children that the occurrence levels of one walk hold while they walk
/// them. The inline slots take the children along a shallow walk's path.
using QOBChildStack = QOBChunkStack<void*, 64, 4096>;

/// The children of one walk level, moved from the list that the platform
/// filled onto the walk's child stack: each non-null one carries the
/// reference the listing handed over, until Release(), or the destructor
/// should an error pass through first, releases them in list order and
/// takes them off the stack. `Element` is the list's element type.
template <class Element>
class HeldChildren {
 public:
  explicit HeldChildren(QOBChildStack& ioStack) noexcept : _stack(ioStack) {}
  HeldChildren(const HeldChildren&) = delete;
  HeldChildren& operator=(const HeldChildren&) = delete;
  ~HeldChildren() { Release(); }

  /// Moves the `iSize` (at least 1) elements of `ioListed` onto the stack
  /// and empties the list. False, and nothing changes, when the stack
  /// cannot get the memory.
  template <class List>
  bool Take(FilledList<List>& ioListed, int iSize) noexcept {
    static_assert(std::is_same_v<typename List::Element, Element>, "the children are the list's elements");
    void** const slots = _stack.Push(static_cast<std::size_t>(iSize));
    if (!slots) return false;
    void** const elements = ioListed->Elements();
    for (int offset = 0; offset < iSize; ++offset) slots[offset] = elements[offset];
    ioListed->RemoveAll(QOBCollec::ReleaseAllocatedMemory);
    _slots = slots;
    _size = iSize;
    return true;
  }

  /// Takes over the children that `ioOther` holds, which holds none after.
  void TakeOver(HeldChildren& ioOther) noexcept {
    Release();
    _slots = std::exchange(ioOther._slots, nullptr);
    _size = std::exchange(ioOther._size, 0);
  }

  /// How many children the level holds: 0 until Take() and after Release().
  int Size() const noexcept { return _size; }

  /// The children, Size() of them, from the first.
  Element* const* Elements() const noexcept { return reinterpret_cast<Element* const*>(_slots); }

  /// The child at `iPosition`, 1 to the size taken.
  Element* At(int iPosition) const noexcept {
    return static_cast<Element*>(_slots[iPosition - 1]);
  }

  /// Releases the non-null children in order and takes them off the stack.
  void Release() noexcept {
    if (!_slots) return;
    for (int offset = 0; offset < _size; ++offset)
      if (Element* const child = At(offset + 1)) child->Release();
    _stack.Pop(_slots);
    _slots = nullptr;
    _size = 0;
  }

 private:
  QOBChildStack& _stack;
  void** _slots = nullptr;
  int _size = 0;
};

}  // namespace QOBBrowserSupport
