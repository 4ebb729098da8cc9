// Counts the heap of the whole process through malloc and its kin, for the
// benchmark of the STEP read: Open CASCADE allocates with malloc (through
// Standard_MMgrRaw), the project with operator new, which allocates with
// malloc in turn, so that both are seen alike.
#pragma once

#include <cstdint>

namespace qobbench {

/// Whether this build counts the heap: a build under a sanitizer, whose
/// runtime keeps malloc for itself, does not.
bool CountsHeap() noexcept;

/// Counts the process's heap from now on (until the process ends): the
/// live bytes (as malloc_usable_size gives them) and the allocations. Off
/// at first, so that timed runs pay nothing for it; a process whose
/// figures must be exact starts it first thing, as a block allocated
/// before and freed after counts against the live bytes.
void StartCountingHeap() noexcept;

/// The highest number of heap bytes live at once between construction and
/// Stop(), above what was live at construction; windows may nest. All 0
/// while the heap is not counted.
class HeapWindow {
 public:
  HeapWindow() noexcept;
  /// Ends the window; the figures below are those of the window.
  void Stop() noexcept;

  /// The peak of live bytes above the start.
  std::int64_t peakBytes = 0;
  /// Live bytes at the end above the start: what the window left
  /// allocated.
  std::int64_t keptBytes = 0;
  /// malloc (and calloc, realloc, ...) calls in the window.
  std::int64_t allocations = 0;

 private:
  std::int64_t _startLive;
  std::int64_t _startCount;
  /// The peak of the window this one is nested in, to give back at Stop().
  std::int64_t _outerPeak;
};

}  // namespace qobbench
