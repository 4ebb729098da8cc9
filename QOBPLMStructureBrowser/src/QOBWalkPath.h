// The objects on the current path of one recursive walk, so that an object
// met again below itself is not walked again. Private to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "QOBBrowserSupport.h"
#include "QOBIdentitySet.h"

namespace QOBBrowserSupport {

class QOBWalkStep;

/// The path of one walk: the identities of the objects whose levels are
/// walking below them, from the walk's start down to the current level. Each call of a
/// public operation makes one and hands it down the levels, so that a call
/// made from inside a platform call starts a path of its own.
///
/// A level puts one identity on the path, or two for an object known by two
/// pointers. Finding an identity costs the same at every depth: the first
/// entries sit in a small array that is scanned, the deeper ones in an
/// identity set that they share. A shallow walk allocates nothing. If the
/// set cannot get its memory, the deeper entries are found by going up the
/// chain of the steps that made them instead, slower but as sound.
class QOBWalkPath {
 public:
  QOBWalkPath() noexcept = default;
  QOBWalkPath(const QOBWalkPath&) = delete;
  QOBWalkPath& operator=(const QOBWalkPath&) = delete;

  /// How many entries the path holds: at least one per level walking below
  /// its object.
  std::size_t Depth() const noexcept { return _count; }

 private:
  friend class QOBWalkStep;
  /// Entries kept in the scanned array.
  static constexpr std::size_t kScanned = 8;
  /// The scanned entries are also counted in 256 buckets: an identity whose
  /// bucket is empty is not among them, which spares the scan on nearly
  /// every level.
  static std::uint8_t _Bucket(const void* iIdentity) noexcept {
    // Fibonacci hashing of the address's low half: its high byte spreads
    // neighbouring objects over the buckets.
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(iIdentity));
    return static_cast<std::uint8_t>((low * 0x9E3779B1u) >> 24);
  }

  /// Whether `iIdentity`, of bucket `iBucket`, is among the scanned entries.
  bool _Scanned(const void* iIdentity, std::uint8_t iBucket) const noexcept {
    if (_inBucket[iBucket] == 0) return false;
    const std::size_t scanned = _count < kScanned ? _count : kScanned;
    for (std::size_t entry = 0; entry < scanned; ++entry)
      if (_scanned[entry] == iIdentity) return true;
    return false;
  }
  /// Whether `iIdentity` is on the path.
  bool _Holds(const void* iIdentity) const noexcept {
    return _Scanned(iIdentity, _Bucket(iIdentity)) || (_count > kScanned && _HoldsDeeper(iIdentity));
  }
  /// Whether `iIdentity` is among the entries below the scanned ones.
  bool _HoldsDeeper(const void* iIdentity) const noexcept;
  /// Whether one of the steps that made deeper entries holds `iIdentity`.
  bool _ChainHolds(const void* iIdentity) const noexcept;

  /// Records `iIdentity`, which is not on the path, as its next entry, one
  /// of those of `ioStep` (its first, then its second).
  void _Push(const void* iIdentity, QOBWalkStep& ioStep) noexcept;
  /// _Push below the scanned entries: out of line, since shallow walks
  /// never need it.
  void _PushDeeper(const void* iIdentity, QOBWalkStep& ioStep) noexcept;
  /// Takes the entries of `iStep`, the last ones, off the path.
  void _Pop(const QOBWalkStep& iStep) noexcept;
  void _PopDeeper(const QOBWalkStep& iStep) noexcept;

  std::size_t _count = 0;
  const void* _scanned[kScanned];
  std::uint8_t _scannedBuckets[kScanned];
  std::uint8_t _inBucket[256] = {};
  /// The innermost step that made entries below the scanned ones.
  const QOBWalkStep* _deepest = nullptr;
  QOBIdentitySet _deeper;
  bool _setFailed = false;
};

/// One level of a walk on its path. Meet() looks the level's object up on
/// the path; Descend() puts it there before the level walks anything below
/// it, and the step takes it off again when the level ends, also when an
/// error passes through. A level that walks nothing below its object (a
/// leaf, the most common level) only looks it up: the path stays as it was
/// from the lookup to the first descent, since no level runs in between.
/// Enter() does both at once. A step meets at most one object.
class QOBWalkStep {
 public:
  explicit QOBWalkStep(QOBWalkPath& ioPath) noexcept : _path(ioPath) {}
  QOBWalkStep(const QOBWalkStep&) = delete;
  QOBWalkStep& operator=(const QOBWalkStep&) = delete;
  ~QOBWalkStep() {
    if (_entered) _path._Pop(*this);
  }

  /// Looks up the object known by `iIdentity`. False, and nothing changes,
  /// when it is on the path already: its level is running further up.
  /// Otherwise the step keeps it for Descend(). A null identity (an object
  /// that cannot lead the walk further down) is never on the path and is
  /// not kept.
  bool Meet(const void* iIdentity) noexcept {
    if (!iIdentity) return true;
    if (_path._Holds(iIdentity)) return false;
    _first = iIdentity;
    return true;
  }

  /// Looks up an object known by two pointers: it is on the path already
  /// when either is. Either may be null, or both the same.
  bool Meet(const void* iFirst, const void* iSecond) noexcept {
    if (!iFirst || !iSecond || iFirst == iSecond) return Meet(iFirst ? iFirst : iSecond);
    if (_path._Holds(iFirst) || _path._Holds(iSecond)) return false;
    _first = iFirst;
    _second = iSecond;
    return true;
  }

  /// Puts the object met on the path, unless it is there already or none
  /// was kept. Made before each walk below the level; all but the first
  /// cost a test.
  void Descend() noexcept {
    if (_entered || !_first) return;
    _entered = true;
    _path._Push(_first, *this);
    if (_second) _path._Push(_second, *this);
  }

  /// Takes over what `ioOther`, a step of the same path, met and put on the
  /// path, if it did; `ioOther` keeps nothing. For a level that goes on in
  /// another place than the one it started in: no level below `ioOther` is
  /// running, so that `ioOther` is the innermost step with entries, if it
  /// has any.
  void TakeOver(QOBWalkStep& ioOther) noexcept {
    _first = std::exchange(ioOther._first, nullptr);
    _second = std::exchange(ioOther._second, nullptr);
    _entered = std::exchange(ioOther._entered, false);
    if (_path._deepest != &ioOther) return;
    // Its deeper entries are on the chain of steps through it.
    _up = ioOther._up;
    _path._deepest = this;
  }

  /// Meet(), then Descend() when the object is not on the path.
  bool Enter(const void* iIdentity) noexcept {
    if (!Meet(iIdentity)) return false;
    Descend();
    return true;
  }
  /// Meet() of two pointers, then Descend() when the object is not on the
  /// path.
  bool Enter(const void* iFirst, const void* iSecond) noexcept {
    if (!Meet(iFirst, iSecond)) return false;
    Descend();
    return true;
  }

 private:
  friend class QOBWalkPath;

  /// How many entries the step made.
  std::size_t _Entries() const noexcept { return _entered ? (_second ? 2 : 1) : 0; }

  QOBWalkPath& _path;
  /// The identities met, in order; null until met.
  const void* _first = nullptr;
  const void* _second = nullptr;
  /// Whether they are on the path.
  bool _entered = false;
  /// While the step holds entries below the scanned ones, the step above
  /// in the chain of the steps that do.
  const QOBWalkStep* _up;
};

inline void QOBWalkPath::_Push(const void* iIdentity, QOBWalkStep& ioStep) noexcept {
  const std::size_t entry = _count;
  if (entry >= kScanned) return _PushDeeper(iIdentity, ioStep);
  const std::uint8_t bucket = _Bucket(iIdentity);
  ++_inBucket[bucket];
  _scanned[entry] = iIdentity;
  _scannedBuckets[entry] = bucket;
  _count = entry + 1;
}

inline void QOBWalkPath::_Pop(const QOBWalkStep& iStep) noexcept {
  if (!iStep._second && _count <= kScanned) {
    --_inBucket[_scannedBuckets[--_count]];
    return;
  }
  _PopDeeper(iStep);
}

inline bool QOBWalkPath::_ChainHolds(const void* iIdentity) const noexcept {
  for (const QOBWalkStep* step = _deepest; step; step = step->_up)
    if (step->_first == iIdentity || step->_second == iIdentity) return true;
  return false;
}

inline bool QOBWalkPath::_HoldsDeeper(const void* iIdentity) const noexcept {
  return _setFailed ? _ChainHolds(iIdentity) : _deeper.Contains(iIdentity);
}

QOB_OUTSIDE_WALK_FRAME inline void QOBWalkPath::_PushDeeper(const void* iIdentity, QOBWalkStep& ioStep) noexcept {
  // Every step with deeper entries is on the chain, so that the chain holds
  // them all should the set run out of memory later. A step joins it with
  // its first such entry: its first of all, or its second when its first
  // was the last scanned one.
  if (iIdentity == ioStep._first || _count == kScanned) {
    ioStep._up = _deepest;
    _deepest = &ioStep;
  }
  ++_count;
  if (_setFailed) return;
  if (_deeper.Insert(iIdentity) == QOBIdentitySet::Insertion::OutOfMemory) {
    // From here on the chain of steps is the record of the deeper entries;
    // it holds every one of them already.
    _setFailed = true;
    _deeper.Clear();
  }
}

/// Takes a step's entries off the path when some are below the scanned
/// ones, or when it made two.
QOB_OUTSIDE_WALK_FRAME inline void QOBWalkPath::_PopDeeper(const QOBWalkStep& iStep) noexcept {
  const void* entries[2] = {iStep._first, iStep._second};
  bool chained = false;
  for (std::size_t entry = iStep._Entries(); entry > 0; --entry) {
    if (--_count < kScanned) {
      --_inBucket[_scannedBuckets[_count]];
      continue;
    }
    chained = true;
    if (!_setFailed) _deeper.Erase(entries[entry - 1]);
  }
  if (chained) _deepest = iStep._up;
}

}  // namespace QOBBrowserSupport
