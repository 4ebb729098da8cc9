// Counts the heap memory that the process allocates through operator new,
// to tell what a walk needs beyond its outputs.
#pragma once

#include <cstdint>

namespace qobbench {

/// The allocations made between construction and Stop(), and the highest
/// number of bytes live at once above what was live at construction.
class AllocationWindow {
 public:
  AllocationWindow() noexcept;
  /// Ends the window; the figures below are those of the window.
  void Stop() noexcept;

  /// operator new calls in the window.
  std::int64_t allocations = 0;
  /// The peak of live bytes above the start.
  std::int64_t peakBytes = 0;
  /// Live bytes at the end above the start: what the window left allocated
  /// (the outputs' storage, for a walk).
  std::int64_t keptBytes = 0;

 private:
  std::int64_t _startLive;
  std::int64_t _startCount;
};

}  // namespace qobbench
