#include "QOBFailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {
std::uint64_t gSeen = 0;
std::uint64_t gFailFrom = 0;
}  // namespace

QOBFailingAllocations::QOBFailingAllocations(int iFailFrom) noexcept {
  gSeen = 0;
  gFailFrom = iFailFrom > 0 ? static_cast<std::uint64_t>(iFailFrom) : 0;
}

QOBFailingAllocations::~QOBFailingAllocations() { gFailFrom = 0; }

std::uint64_t QOBFailingAllocations::Seen() noexcept { return gSeen; }

// Only the nothrow array form fails: the walks' identity sets are its one
// user in the library. The other array forms are replaced with it, so that
// every array this program frees came from the same allocator.
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  ++gSeen;
  if (gFailFrom != 0 && gSeen >= gFailFrom) return nullptr;
  return std::malloc(iSize ? iSize : 1);
}

void* operator new[](std::size_t iSize) {
  if (void* pointer = std::malloc(iSize ? iSize : 1)) return pointer;
  throw std::bad_alloc();
}

void operator delete[](void* iPointer) noexcept { std::free(iPointer); }
void operator delete[](void* iPointer, std::size_t) noexcept { std::free(iPointer); }
void operator delete[](void* iPointer, const std::nothrow_t&) noexcept { std::free(iPointer); }
