// The objects on the current path of one recursive walk, so that an object
// met again below itself is not walked again. Private to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "QOBBrowserSupport.h"

namespace QOBBrowserSupport {

/// A set of object identities (non-null pointers) in one open-addressed
/// table with linear probing. Erasing shifts the entries behind back, so
/// the table never holds tombstones and a walk that goes up and down many
/// times keeps its lookups short. Every allocation is nothrow: a table
/// that cannot grow says so and changes nothing.
class QOBIdentitySet {
 public:
  QOBIdentitySet() noexcept = default;
  QOBIdentitySet(const QOBIdentitySet&) = delete;
  QOBIdentitySet& operator=(const QOBIdentitySet&) = delete;
  ~QOBIdentitySet() { delete[] _slots; }

  enum class Insertion { Inserted, Present, OutOfMemory };

  /// Inserts `iIdentity` unless it is there already.
  Insertion Insert(const void* iIdentity) noexcept {
    if ((_count + 1) * 2 > _capacity && !_Grow()) return Insertion::OutOfMemory;
    std::size_t slot = _Home(iIdentity);
    while (_slots[slot]) {
      if (_slots[slot] == iIdentity) return Insertion::Present;
      slot = (slot + 1) & _mask;
    }
    _slots[slot] = iIdentity;
    ++_count;
    return Insertion::Inserted;
  }

  /// Whether `iIdentity` is in the set.
  bool Contains(const void* iIdentity) const noexcept {
    if (_count == 0) return false;
    for (std::size_t slot = _Home(iIdentity); _slots[slot]; slot = (slot + 1) & _mask)
      if (_slots[slot] == iIdentity) return true;
    return false;
  }

  /// Erases `iIdentity`, which must be in the set.
  void Erase(const void* iIdentity) noexcept {
    std::size_t hole = _Home(iIdentity);
    while (_slots[hole] != iIdentity) hole = (hole + 1) & _mask;
    // Move back every entry of the run behind the hole whose home lies at
    // or before the hole (cyclically), so that no lookup stops short.
    for (std::size_t next = (hole + 1) & _mask; _slots[next]; next = (next + 1) & _mask) {
      const std::size_t home = _Home(_slots[next]);
      if (((next - home) & _mask) >= ((next - hole) & _mask)) {
        _slots[hole] = _slots[next];
        hole = next;
      }
    }
    _slots[hole] = nullptr;
    --_count;
  }

  /// Empties the set and gives its table back.
  void Clear() noexcept {
    delete[] std::exchange(_slots, nullptr);
    _capacity = _count = 0;
    _mask = 0;
    _shift = 64;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 64;

  /// Fibonacci hashing: the high bits of the product spread neighbouring
  /// addresses over the table.
  std::size_t _Home(const void* iIdentity) const noexcept {
    const std::uint64_t bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(iIdentity));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> _shift);
  }

  /// Doubles the table (or makes the first one); false when the memory is
  /// not there, and then nothing has changed.
  bool _Grow() noexcept {
    const std::size_t capacity = _capacity ? _capacity * 2 : kFirstCapacity;
    const void** slots = new (std::nothrow) const void*[capacity]();
    if (!slots) return false;
    const void** old = std::exchange(_slots, slots);
    const std::size_t oldCapacity = std::exchange(_capacity, capacity);
    _mask = capacity - 1;
    _shift = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --_shift;
    _count = 0;
    for (std::size_t slot = 0; slot < oldCapacity; ++slot)
      if (old[slot]) Insert(old[slot]);
    delete[] old;
    return true;
  }

  const void** _slots = nullptr;
  std::size_t _capacity = 0;
  std::size_t _count = 0;
  std::size_t _mask = 0;
  unsigned _shift = 64;
};

class QOBWalkStep;

/// The path of one walk: the identities of the objects whose levels are
/// running, from the walk's start down to the current level. Each call of a
/// public operation makes one and hands it down the levels, so that a call
/// made from inside a platform call starts a path of its own.
///
/// Finding an object on the path costs the same at every depth: the first
/// levels sit in a small array that is scanned, the deeper ones in an
/// identity set that they share. A shallow walk allocates nothing. If the
/// set cannot get its memory, the deeper levels are found by going up the
/// chain of their steps instead, slower but as sound.
class QOBWalkPath {
 public:
  QOBWalkPath() noexcept = default;
  QOBWalkPath(const QOBWalkPath&) = delete;
  QOBWalkPath& operator=(const QOBWalkPath&) = delete;

 private:
  friend class QOBWalkStep;
  /// Levels kept in the scanned array.
  static constexpr std::size_t kScanned = 8;
  /// The scanned levels' objects are also counted in 256 buckets: an
  /// object whose bucket is empty is not among them, which spares the scan
  /// on nearly every level.
  static constexpr std::size_t kBuckets = 256;
  static std::size_t _Bucket(const void* iIdentity) noexcept {
    return static_cast<std::size_t>(
        (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(iIdentity)) * 0x9E3779B97F4A7C15ull) >> 56);
  }
  /// Whether `iIdentity` is among the scanned levels.
  bool _Scanned(const void* iIdentity, std::size_t iBucket, std::size_t iLevels) const noexcept {
    if (_inBucket[iBucket] == 0) return false;
    for (std::size_t level = 0; level < iLevels; ++level)
      if (_scanned[level] == iIdentity) return true;
    return false;
  }

  /// The deeper levels' lookup when the set has no memory.
  bool _ChainHolds(const void* iIdentity) const noexcept;

  std::size_t _depth = 0;
  const void* _scanned[kScanned];
  std::uint8_t _inBucket[kBuckets] = {};
  /// The innermost step below the scanned levels.
  const QOBWalkStep* _deepest = nullptr;
  QOBIdentitySet _deeper;
  bool _setFailed = false;
};

/// One level of a walk on its path: Enter() puts the level's object on the
/// path, and the step takes it off again when the level ends, also when an
/// error passes through. A step enters at most one object.
class QOBWalkStep {
 public:
  explicit QOBWalkStep(QOBWalkPath& ioPath) noexcept : _path(&ioPath) {}
  QOBWalkStep(const QOBWalkStep&) = delete;
  QOBWalkStep& operator=(const QOBWalkStep&) = delete;
  ~QOBWalkStep() {
    if (_identity) _Leave();
  }

  /// Puts the object known by `iIdentity` on the path. False, and nothing
  /// changes, when it is on the path already: its level is running further
  /// up. A null identity (an object that cannot lead the walk further down)
  /// is never on the path and is not recorded.
  bool Enter(const void* iIdentity) noexcept {
    if (!iIdentity) return true;
    QOBWalkPath& path = *_path;
    const std::size_t depth = path._depth;
    if (depth < QOBWalkPath::kScanned) {
      const std::size_t bucket = QOBWalkPath::_Bucket(iIdentity);
      if (path._Scanned(iIdentity, bucket, depth)) return false;
      ++path._inBucket[bucket];
      path._scanned[depth] = iIdentity;
    } else if (!_EnterDeep(iIdentity)) {
      return false;
    }
    _identity = iIdentity;
    path._depth = depth + 1;
    return true;
  }

 private:
  friend class QOBWalkPath;

  /// Enter() below the scanned levels: out of line, since shallow walks
  /// never need it.
  bool _EnterDeep(const void* iIdentity) noexcept;
  void _Leave() noexcept {
    QOBWalkPath& path = *_path;
    const std::size_t depth = --path._depth;
    if (depth < QOBWalkPath::kScanned) {
      --path._inBucket[QOBWalkPath::_Bucket(_identity)];
      return;
    }
    path._deepest = _up;
    if (!path._setFailed) path._deeper.Erase(_identity);
  }

  QOBWalkPath* _path;
  /// The object entered; null until one is.
  const void* _identity = nullptr;
  /// The step of the level above, when this one is below the scanned levels.
  const QOBWalkStep* _up = nullptr;
};

inline bool QOBWalkPath::_ChainHolds(const void* iIdentity) const noexcept {
  for (const QOBWalkStep* step = _deepest; step; step = step->_up)
    if (step->_identity == iIdentity) return true;
  return false;
}

QOB_OUTSIDE_WALK_FRAME inline bool QOBWalkStep::_EnterDeep(const void* iIdentity) noexcept {
  QOBWalkPath& path = *_path;
  if (path._Scanned(iIdentity, QOBWalkPath::_Bucket(iIdentity), QOBWalkPath::kScanned)) return false;
  if (!path._setFailed) {
    switch (path._deeper.Insert(iIdentity)) {
      case QOBIdentitySet::Insertion::Inserted: break;
      case QOBIdentitySet::Insertion::Present: return false;
      case QOBIdentitySet::Insertion::OutOfMemory:
        // From here on the chain of steps is the record of the deeper
        // levels; it holds every one of them already.
        path._setFailed = true;
        path._deeper.Clear();
        break;
    }
  }
  if (path._setFailed && path._ChainHolds(iIdentity)) return false;
  _up = path._deepest;
  path._deepest = this;
  return true;
}

}  // namespace QOBBrowserSupport
