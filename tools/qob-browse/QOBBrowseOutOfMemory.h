// Running out of memory in qob-browse: which phase of the run it struck,
// and the one line that says so.
#pragma once

#include <cstddef>
#include <new>
#include <ostream>
#include <utility>

/// The phases of a run that out of memory names.
namespace QOBBrowsePhase {
inline constexpr const char* kReading = "reading the command line";
inline constexpr const char* kLoading = "loading the scene";
inline constexpr const char* kRunning = "running the command";
inline constexpr const char* kPrinting = "printing the output";
inline constexpr const char* kDrawing = "drawing the picture";
}  // namespace QOBBrowsePhase

/// What was known of the references when memory ran out.
enum class QOBBrowseReferencesKnown { No, Balanced, Unbalanced };

/// Memory ran out in one phase of the run. It holds nothing that needs the
/// heap, so that it can be made and copied where there is none left.
class QOBBrowseOutOfMemoryError : public std::bad_alloc {
 public:
  explicit QOBBrowseOutOfMemoryError(const char* iPhase,
                                QOBBrowseReferencesKnown iReferences = QOBBrowseReferencesKnown::No) noexcept
      : _phase(iPhase), _references(iReferences) {}

  const char* what() const noexcept override { return "out of memory"; }
  /// The phase, as "loading the scene".
  const char* Phase() const noexcept { return _phase; }
  QOBBrowseReferencesKnown References() const noexcept { return _references; }

 private:
  const char* _phase;
  QOBBrowseReferencesKnown _references;
};

/// Runs `iWork`; memory running out in it is raised as having run out in
/// `iPhase`, unless an inner phase already named where.
template <typename Work>
decltype(auto) QOBBrowseInPhase(const char* iPhase, Work&& iWork) {
  try {
    return std::forward<Work>(iWork)();
  } catch (const QOBBrowseOutOfMemoryError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw QOBBrowseOutOfMemoryError(iPhase);
  }
}

/// Memory held back for a run that runs out: the first allocation that
/// finds no memory while it lives is given the reserve's, and the next
/// raises. Code that allocates where it cannot raise (destructors of the
/// JSON library, the argument parser) then finds room, whether it is the
/// first to find none or runs as the failure unwinds. One run at a time
/// holds it; a run that starts while another holds it goes without.
class QOBBrowseMemoryReserve {
 public:
  /// Raises std::bad_alloc if the reserve cannot be had.
  QOBBrowseMemoryReserve();
  ~QOBBrowseMemoryReserve();
  QOBBrowseMemoryReserve(const QOBBrowseMemoryReserve&) = delete;
  QOBBrowseMemoryReserve& operator=(const QOBBrowseMemoryReserve&) = delete;

 private:
  bool _owner = false;
  std::new_handler _previous = nullptr;
};

/// Raises std::bad_alloc when the reserve of the run has been handed out:
/// memory ran out once and the allocation was given the reserve's. For the
/// loops that build a large output, at each step: raising there leaves the
/// rest of the reserve to what unwinds, where going on would use it up.
void QOBBrowseStopIfReserveSpent();

/// Makes sure that `iBytes` can be had, by having them once: raises
/// std::bad_alloc if they cannot. For code that must not meet memory
/// running out (it allocates where it cannot raise) and needs at most that.
void QOBBrowseMakeRoomFor(std::size_t iBytes);

/// Has every thread of the process allocate from the one heap that the
/// process starts with, where the C library allows. Call before any thread
/// starts. Each heap of its own that a thread gets reserves its address
/// space in steps of tens of MB: under an address-space limit the next step
/// fails while most of the limit is left, and every later allocation of
/// that thread then takes pages of its own, until memory runs out at a
/// fraction of the limit, in libraries that do not survive it.
void QOBBrowseUseOneHeap() noexcept;

/// The most memory the process has held so far, in megabytes, rounded up
/// (its peak resident size); 0 where the system does not say. Allocates
/// nothing.
std::size_t QOBBrowseMegabytesInUse() noexcept;

/// Writes the one line for `iError`: "qob-browse: out of memory while
/// loading the scene (612 MB in use)", and what the references were when
/// the command had got that far. Allocates nothing of its own.
void QOBBrowseSayOutOfMemory(std::ostream& oErr, const QOBBrowseOutOfMemoryError& iError) noexcept;
