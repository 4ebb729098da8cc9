#include "QOBFailingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {
// The commands run on threads of their own: the counts are shared.
std::atomic<std::size_t> gInUse{0};
/// The bytes in use when the heap was given its size, and the size; 0 for
/// no bound.
std::atomic<std::size_t> gBase{0};
std::atomic<std::size_t> gLimit{0};

/// The peaks reached since the last construction, kept where no allocation
/// is needed to keep them.
constexpr std::size_t kMostPeaks = 1 << 16;
std::size_t gPeaks[kMostPeaks];
std::atomic<std::size_t> gPeakCount{0};
std::atomic<bool> gTooManyPeaks{false};

std::size_t SizeOf(void* iPointer) noexcept {
#if defined(_WIN32)
  return _msize(iPointer);
#else
  return malloc_usable_size(iPointer);
#endif
}

void NotePeak(std::size_t iUsed) noexcept {
  const std::size_t count = gPeakCount.load();
  if (count > 0 && gPeaks[count - 1] >= iUsed) return;
  if (count == kMostPeaks) {
    gTooManyPeaks = true;
    return;
  }
  gPeaks[count] = iUsed;
  gPeakCount = count + 1;
}

/// Whether `iBytes` more fit in the heap.
bool Fits(std::size_t iBytes) noexcept {
  const std::size_t limit = gLimit.load();
  // What was in use before and is freed since makes room too.
  const auto grown = static_cast<long long>(gInUse.load()) - static_cast<long long>(gBase.load());
  return limit == 0 || grown + static_cast<long long>(iBytes) <= static_cast<long long>(limit);
}

void* Allocate(std::size_t iSize) {
  for (;;) {
    void* pointer = std::malloc(iSize ? iSize : 1);
    if (pointer && Fits(SizeOf(pointer))) {
      const std::size_t used = gInUse.fetch_add(SizeOf(pointer)) + SizeOf(pointer);
      if (used >= gBase.load()) NotePeak(used - gBase.load());
      return pointer;
    }
    std::free(pointer);
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Free(void* iPointer) noexcept {
  if (!iPointer) return;
  gInUse.fetch_sub(SizeOf(iPointer));
  std::free(iPointer);
}
}  // namespace

QOBFailingNew::QOBFailingNew(std::size_t iBytes) noexcept {
  gBase = gInUse.load();
  gPeakCount = 0;
  gTooManyPeaks = false;
  gLimit = iBytes;
}

QOBFailingNew::~QOBFailingNew() { gLimit = 0; }

std::vector<std::size_t> QOBFailingNew::Limits(std::size_t iApart) {
  if (gTooManyPeaks) return {};
  std::vector<std::size_t> limits;
  for (std::size_t i = 0; i < gPeakCount; ++i)
    if (limits.empty() || gPeaks[i] - 1 >= limits.back() + iApart) limits.push_back(gPeaks[i] - 1);
  return limits;
}

// Every form frees with free; the nothrow ones yield null where the
// throwing ones raise.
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
void operator delete(void* iPointer, std::size_t) noexcept { Free(iPointer); }
void operator delete[](void* iPointer) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, std::size_t) noexcept { Free(iPointer); }
void operator delete(void* iPointer, const std::nothrow_t&) noexcept { Free(iPointer); }
void operator delete[](void* iPointer, const std::nothrow_t&) noexcept { Free(iPointer); }
