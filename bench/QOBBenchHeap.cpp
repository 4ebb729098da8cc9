// Stands in for malloc, calloc, realloc, free and the aligned allocations of
// the benchmark process (the libraries it loads call these too) and counts
// the live bytes, forwarding to the C library's own allocator. Counting is a
// branch until StartCountingHeap(); a block allocated before it and freed
// after counts against the live bytes, so that a process counts from its
// start when its figures must be exact. The counters are atomic, as a
// library may allocate on threads of its own.
#include "QOBBenchHeap.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QOB_BENCH_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOB_BENCH_SANITIZED 1
#endif

namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};
std::atomic<std::int64_t> gCount{0};

void Raise(std::int64_t iPeak) noexcept {
  std::int64_t peak = gPeak.load(std::memory_order_relaxed);
  while (iPeak > peak && !gPeak.compare_exchange_weak(peak, iPeak, std::memory_order_relaxed)) {
  }
}
}  // namespace

#ifndef QOB_BENCH_SANITIZED
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
void __libc_free(void*);
}

namespace {
void* Counted(void* iPointer) noexcept {
  if (iPointer && gCounting.load(std::memory_order_relaxed)) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(iPointer));
    Raise(gLive.fetch_add(size, std::memory_order_relaxed) + size);
    gCount.fetch_add(1, std::memory_order_relaxed);
  }
  return iPointer;
}

void Uncount(void* iPointer) noexcept {
  if (iPointer && gCounting.load(std::memory_order_relaxed))
    gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(iPointer)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t iSize) { return Counted(__libc_malloc(iSize)); }
void* calloc(std::size_t iCount, std::size_t iSize) { return Counted(__libc_calloc(iCount, iSize)); }
void free(void* iPointer) {
  Uncount(iPointer);
  __libc_free(iPointer);
}
void* realloc(void* iPointer, std::size_t iSize) {
  // The old block is gone once the call succeeds, and kept when it fails.
  const std::size_t old = iPointer ? malloc_usable_size(iPointer) : 0;
  void* moved = __libc_realloc(iPointer, iSize);
  if ((moved || iSize == 0) && gCounting.load(std::memory_order_relaxed))
    gLive.fetch_sub(static_cast<std::int64_t>(old), std::memory_order_relaxed);
  return Counted(moved);
}
void* memalign(std::size_t iAlignment, std::size_t iSize) { return Counted(__libc_memalign(iAlignment, iSize)); }
void* aligned_alloc(std::size_t iAlignment, std::size_t iSize) { return Counted(__libc_memalign(iAlignment, iSize)); }
int posix_memalign(void** oPointer, std::size_t iAlignment, std::size_t iSize) {
  if (iAlignment < sizeof(void*) || (iAlignment & (iAlignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(iAlignment, iSize);
  if (!pointer) return ENOMEM;
  *oPointer = Counted(pointer);
  return 0;
}
void* valloc(std::size_t iSize) { return Counted(__libc_valloc(iSize)); }
void* pvalloc(std::size_t iSize) { return Counted(__libc_pvalloc(iSize)); }
}
#endif

namespace qobbench {

bool CountsHeap() noexcept {
#ifdef QOB_BENCH_SANITIZED
  return false;
#else
  return true;
#endif
}

void StartCountingHeap() noexcept { gCounting.store(CountsHeap(), std::memory_order_relaxed); }

HeapWindow::HeapWindow() noexcept
    : _startLive(gLive.load(std::memory_order_relaxed)),
      _startCount(gCount.load(std::memory_order_relaxed)),
      _outerPeak(gPeak.load(std::memory_order_relaxed)) {
  gPeak.store(_startLive, std::memory_order_relaxed);
}

void HeapWindow::Stop() noexcept {
  const std::int64_t live = gLive.load(std::memory_order_relaxed);
  peakBytes = std::max(gPeak.load(std::memory_order_relaxed), live) - _startLive;
  keptBytes = live - _startLive;
  allocations = gCount.load(std::memory_order_relaxed) - _startCount;
  Raise(_outerPeak);
}

}  // namespace qobbench
