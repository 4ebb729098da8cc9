// Replaces the global operator new and delete of the benchmark process (the
// library and the platform allocate through them too) with counting ones.
#include "QOBBenchAllocations.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {
// The benchmarks run on one thread; the counters are plain.
std::int64_t gLive = 0;
std::int64_t gPeak = 0;
std::int64_t gCount = 0;

void* Allocate(std::size_t iSize) {
  void* pointer = std::malloc(iSize ? iSize : 1);
  if (!pointer) throw std::bad_alloc();
  gLive += static_cast<std::int64_t>(malloc_usable_size(pointer));
  if (gLive > gPeak) gPeak = gLive;
  ++gCount;
  return pointer;
}

void Free(void* iPointer) noexcept {
  if (!iPointer) return;
  gLive -= static_cast<std::int64_t>(malloc_usable_size(iPointer));
  std::free(iPointer);
}
}  // namespace

void* operator new(std::size_t iSize) { return Allocate(iSize); }
void* operator new[](std::size_t iSize) { return Allocate(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(iSize);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  try {
    return Allocate(iSize);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* iPointer) noexcept { Free(iPointer); }
void operator delete[](void* iPointer) noexcept { Free(iPointer); }
void operator delete(void* iPointer, std::size_t) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, std::size_t) noexcept { Free(iPointer); }
void operator delete(void* iPointer, const std::nothrow_t&) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, const std::nothrow_t&) noexcept { Free(iPointer); }

namespace qobbench {

AllocationWindow::AllocationWindow() noexcept : _startLive(gLive), _startCount(gCount) { gPeak = gLive; }

void AllocationWindow::Stop() noexcept {
  allocations = gCount - _startCount;
  peakBytes = gPeak - _startLive;
  keptBytes = gLive - _startLive;
}

}  // namespace qobbench
