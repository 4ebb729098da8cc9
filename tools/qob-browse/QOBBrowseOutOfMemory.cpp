#include "QOBBrowseOutOfMemory.h"

#include <atomic>
#include <cstdio>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
constexpr std::size_t kMegabyte = std::size_t{1} << 20;

/// Enough for what allocates where it cannot raise (the JSON library's
/// destructors, the argument parser's look-ups) when nothing else is left.
constexpr std::size_t kReserveBytes = std::size_t{64} << 10;

/// The reserve, while a run holds one and no allocation has failed.
std::atomic<void*> gReserve{nullptr};
/// Whether the reserve of the run has been handed out.
std::atomic<bool> gReserveSpent{false};

/// The new-handler while a reserve is held. The first allocation that finds
/// no memory gets the reserve's and is tried again: it may be one that
/// cannot raise. The next raises, and what unwinds then has the room of the
/// reserve, unless the allocation that took it filled it.
void ReleaseReserve() {
  void* const reserve = gReserve.exchange(nullptr);
  if (!reserve) throw std::bad_alloc();
  gReserveSpent = true;
  ::operator delete(reserve);
}

std::size_t PeakBytes() noexcept {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
#else
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) return 0;
#if defined(__APPLE__)
  return static_cast<std::size_t>(usage.ru_maxrss);
#else
  // Kilobytes elsewhere.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
#endif
#endif
}

const char* ReferencesSaid(QOBBrowseReferencesKnown iReferences) noexcept {
  switch (iReferences) {
    case QOBBrowseReferencesKnown::Balanced: return "; references balanced";
    case QOBBrowseReferencesKnown::Unbalanced: return "; references not balanced";
    case QOBBrowseReferencesKnown::No: break;
  }
  return "";
}
}  // namespace

QOBBrowseMemoryReserve::QOBBrowseMemoryReserve() {
  void* const reserve = ::operator new(kReserveBytes);
  void* expected = nullptr;
  if (!gReserve.compare_exchange_strong(expected, reserve)) {
    ::operator delete(reserve);
    return;
  }
  _owner = true;
  gReserveSpent = false;
  _previous = std::set_new_handler(ReleaseReserve);
}

QOBBrowseMemoryReserve::~QOBBrowseMemoryReserve() {
  if (!_owner) return;
  std::set_new_handler(_previous);
  ::operator delete(gReserve.exchange(nullptr));
}

void QOBBrowseStopIfReserveSpent() {
  if (gReserveSpent) throw std::bad_alloc();
}

void QOBBrowseMakeRoomFor(std::size_t iBytes) {
  // Called as a function, not through a new-expression, so that the
  // compiler cannot leave the allocation out.
  void* volatile room = ::operator new(iBytes);
  ::operator delete(room);
}

void QOBBrowseUseOneHeap() noexcept {
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, 1);
#endif
}

std::size_t QOBBrowseMegabytesInUse() noexcept { return (PeakBytes() + kMegabyte - 1) / kMegabyte; }

void QOBBrowseSayOutOfMemory(std::ostream& oErr, const QOBBrowseOutOfMemoryError& iError) noexcept {
  // A line in a buffer of its own: the stream gets it in one write, and
  // nothing here asks for the heap.
  char line[160];
  const int length = std::snprintf(line, sizeof line, "qob-browse: out of memory while %s (%zu MB in use)%s\n",
                                   iError.Phase(), QOBBrowseMegabytesInUse(), ReferencesSaid(iError.References()));
  // The longest phase and figure fit with room to spare.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) return;
  try {
    oErr.write(line, length);
    oErr.flush();
  } catch (...) {
    // A stream that raises has nowhere else to say it.
  }
}
