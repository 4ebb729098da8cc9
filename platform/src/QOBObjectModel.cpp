// The object model of the platform: errors, lists, strings, environment and
// the extended-navigation scope.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>

#include "QOBGetEnv.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBMemStrings.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPlatformError.h"
#include "QOBRawCollPV.h"
#include "QOBString.h"
#include "QOBUnicodeString.h"

// Gathers failure reporting, growth of pointer lists, and two kinds of shared bookkeeping: a
// process-wide table of counted texts and a per-thread depth of open scopes. Registering a text
// publishes a slot; from then on, the constructor of QOBUnicodeString that takes characters looks
// its text up there and raises the count that QOBMemStringsBuilt reads. A text must therefore be
// registered before the strings to be counted are built.
QOBPlatformError::QOBPlatformError(const std::string& iMessage) : std::runtime_error(iMessage) {}
QOBPlatformError::~QOBPlatformError() = default;

QOBNullVarError::QOBNullVarError() : QOBPlatformError("null handle dereferenced") {}
QOBNullVarError::~QOBNullVarError() = default;

void ThrowErrorNullVar() { throw QOBNullVarError(); }

namespace {
// Positions are reported as 1-based: position 4 in a list of 3 gives "list position 4 outside
// 1..3", and an empty list gives the range 1..0.
[[noreturn]] void ThrowPosition(int iPosition, int iSize) {
  throw QOBPlatformError("list position " + std::to_string(iPosition) + " outside 1.." + std::to_string(iSize));
}
}  // namespace

void QOBListValQOBBaseUnknown_var::_Anchor() {}

void QOBListValQOBBaseUnknown_var::_ThrowOutOfRange(int iPosition) const { ThrowPosition(iPosition, Size()); }

void QOBRawCollPV::_ReleaseHeapStorage() noexcept {
  ::operator delete(_data);
  _data = _inlineSlots;
  _capacity = kInlineCapacity;
}

// Copies the slots as raw pointers, so both lists refer to the same objects afterwards.
QOBRawCollPV::QOBRawCollPV(const QOBRawCollPV& iOther) : QOBRawCollPV(iOther._size) {
  std::copy_n(iOther._data, iOther._size, _data);
  _size = iOther._size;
}

QOBRawCollPV& QOBRawCollPV::operator=(const QOBRawCollPV& iOther) {
  if (this == &iOther) return *this;
  if (iOther._size > _capacity) {
    // The old entries are about to be overwritten, so a size of zero spares _Grow from copying
    // them. If its allocation throws, the list is left empty on its old storage.
    _size = 0;
    _Grow(iOther._size);
  }
  std::copy_n(iOther._data, iOther._size, _data);
  _size = iOther._size;
  return *this;
}

void QOBRawCollPV::_Anchor() {}

// iCapacity must be at least _size, since that many slots are copied into the new block.
// Allocation comes first, so a throw leaves the list unchanged.
void QOBRawCollPV::_Grow(int iCapacity) {
  void** grown = static_cast<void**>(::operator new(sizeof(void*) * static_cast<std::size_t>(iCapacity)));
  std::copy_n(_data, _size, grown);
  // Must follow the copy, which still reads the old block. The inline storage this restores is
  // replaced at once by the two assignments below.
  if (_OnHeap()) _ReleaseHeapStorage();
  _data = grown;
  _capacity = iCapacity;
}

void QOBRawCollPV::_ThrowOutOfRange(int iPosition) const { ThrowPosition(iPosition, Size()); }

namespace {
/// A text whose strings are counted. The text is set once, before the slot
/// is published through gCountedTexts; only the count changes afterwards.
struct CountedText {
  /// Held in the slot, so that strings built while the process ends find it.
  char chars[64] = {};
  // Needed because a text of 64 characters fills the array and leaves no terminator.
  std::size_t length = 0;
  std::atomic<std::uint64_t> built{0};

  std::string_view Text() const noexcept { return {chars, length}; }
};
constexpr int kMaxCountedTexts = 8;
CountedText gCountedText[kMaxCountedTexts];
/// The slots in use. Zero outside of tests: then building a string costs one
/// load more.
std::atomic<int> gCountedTexts{0};
std::mutex gCounting;

CountedText* FindCounted(std::string_view iText, int iSlots) {
  for (int i = 0; i < iSlots; ++i)
    if (gCountedText[i].Text() == iText) return &gCountedText[i];
  return nullptr;
}
}  // namespace

void QOBMemCountStringsOf(std::string_view iText) {
  const std::lock_guard lock(gCounting);
  const int slots = gCountedTexts.load(std::memory_order_relaxed);
  // Registering a text again keeps its slot and count, even when all the slots are taken.
  if (FindCounted(iText, slots)) return;
  if (slots == kMaxCountedTexts) throw std::length_error("no more than 8 texts can be counted");
  CountedText& slot = gCountedText[slots];
  if (iText.size() > sizeof slot.chars) throw std::length_error("a counted text has at most 64 characters");
  std::copy(iText.begin(), iText.end(), slot.chars);
  slot.length = iText.size();
  // Pairs with the acquire loads: a reader that sees the new number also sees the slot's
  // characters and length. With 2 slots in use, index 2 is filled before 3 is stored.
  gCountedTexts.store(slots + 1, std::memory_order_release);
}

// Zero means either that the text was never registered or that none was built since.
std::uint64_t QOBMemStringsBuilt(std::string_view iText) {
  const CountedText* counted = FindCounted(iText, gCountedTexts.load(std::memory_order_acquire));
  return counted ? counted->built.load(std::memory_order_relaxed) : 0;
}

QOBUnicodeString::QOBUnicodeString(const char* iText) : _text(iText ? iText : "") {
  if (const int slots = gCountedTexts.load(std::memory_order_acquire))
    if (CountedText* counted = FindCounted(_text, slots)) counted->built.fetch_add(1, std::memory_order_relaxed);
}

// Offsets are zero-based, and iStart may equal the length. Backward mode takes the last match in
// the whole text and rejects it if it begins before iStart: for "abc" in "abcabc", start 1 gives 3
// and start 4 gives -1.
int QOBUnicodeString::SearchSubString(const QOBUnicodeString& iText, int iStart, QOBSearchMode iMode) const {
  if (iStart < 0 || static_cast<std::size_t>(iStart) > _text.size()) return -1;
  const std::size_t start = static_cast<std::size_t>(iStart);
  std::size_t found = std::string::npos;
  if (iMode == QOBSearchBackward) {
    found = _text.rfind(iText._text);
    if (found != std::string::npos && found < start) found = std::string::npos;
  } else {
    found = _text.find(iText._text, start);
  }
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

QOBString::QOBString(const char* iText) : _text(iText ? iText : "") {}

// The result points into the environment and can be invalidated by later changes to it; an unset
// variable gives null.
const char* QOBGetEnv(const char* iName) { return iName ? std::getenv(iName) : nullptr; }

#if defined(QOB_INLINE_UNLOCKER)
__thread int gQOBOpenUnlockers = 0;

int QOBPLMExtendedNavigationUnlocker::OpenScopes() noexcept { return gQOBOpenUnlockers; }
#else
namespace {
/// Open scopes on this thread. Every walk level opens one.
thread_local int tOpenUnlockers = 0;
}  // namespace

// Scopes nest by counting, so two open ones give 2, then 1 once the inner ends. Each must be
// destroyed on the thread that created it, or both threads' counts go wrong.
QOBPLMExtendedNavigationUnlocker::QOBPLMExtendedNavigationUnlocker() noexcept { ++tOpenUnlockers; }
QOBPLMExtendedNavigationUnlocker::~QOBPLMExtendedNavigationUnlocker() { --tOpenUnlockers; }
int QOBPLMExtendedNavigationUnlocker::OpenScopes() noexcept { return tOpenUnlockers; }
#endif
