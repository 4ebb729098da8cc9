// A heap of a chosen size for what operator new serves, as when the
// process has no more memory than that.
#pragma once

#include <cstddef>
#include <vector>

/// While it lives, a throwing allocation (operator new and new[]) that
/// would take the bytes in use since construction past `iBytes` raises
/// std::bad_alloc, after the new-handler has had its say, as the system's
/// does; what is freed meanwhile can be had again. Only what this program's
/// own operator new serves is counted.
class QOBFailingNew {
 public:
  explicit QOBFailingNew(std::size_t iBytes) noexcept;
  ~QOBFailingNew();
  QOBFailingNew(const QOBFailingNew&) = delete;
  QOBFailingNew& operator=(const QOBFailingNew&) = delete;

  /// Sizes of heap, in order, each of which makes some allocation fail that
  /// a larger one does not, for the work since the last construction: one
  /// short of a new peak that the bytes in use reached, the peaks taken at
  /// least `iApart` bytes apart. Empty past the first 65,536 peaks.
  static std::vector<std::size_t> Limits(std::size_t iApart);
};
