#include "QOBBrowseOutOfMemory.h"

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

namespace {
constexpr std::size_t kMegabyte = std::size_t{1} << 20;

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
