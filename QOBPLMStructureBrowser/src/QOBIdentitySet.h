// A set of object identities, behind the deeper levels of a walk's path.
// Private to the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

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

}  // namespace QOBBrowserSupport
