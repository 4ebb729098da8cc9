// Nothrow array allocations that fail on purpose, to show how code copes
// when the memory is not there.
#pragma once

#include <cstdint>

/// While it lives, the `iFailFrom`-th nothrow array allocation of the
/// process (counted from its construction) and every one after it yield
/// null; with 0, none fails. Only allocations that this program's own
/// operator new[] serves are affected: where a library brings its own
/// runtime (a Windows DLL with a static one), Seen() tells.
class QOBFailingAllocations {
 public:
  explicit QOBFailingAllocations(int iFailFrom) noexcept;
  ~QOBFailingAllocations();
  QOBFailingAllocations(const QOBFailingAllocations&) = delete;
  QOBFailingAllocations& operator=(const QOBFailingAllocations&) = delete;

  /// The nothrow array allocations asked for since construction.
  static std::uint64_t Seen() noexcept;
};
