// The object model of the platform: errors, lists, strings, environment and
// the extended-navigation scope.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "QOBGetEnv.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPlatformError.h"
#include "QOBRawCollPV.h"
#include "QOBString.h"
#include "QOBUnicodeString.h"

QOBPlatformError::QOBPlatformError(const std::string& iMessage) : std::runtime_error(iMessage) {}
QOBPlatformError::~QOBPlatformError() = default;

QOBNullVarError::QOBNullVarError() : QOBPlatformError("null handle dereferenced") {}
QOBNullVarError::~QOBNullVarError() = default;

void ThrowErrorNullVar() { throw QOBNullVarError(); }

namespace {
[[noreturn]] void ThrowPosition(int iPosition, int iSize) {
  throw QOBPlatformError("list position " + std::to_string(iPosition) + " outside 1.." + std::to_string(iSize));
}
}  // namespace

QOBListValQOBBaseUnknown_var::~QOBListValQOBBaseUnknown_var() = default;

void QOBListValQOBBaseUnknown_var::_ThrowOutOfRange(int iPosition) const { ThrowPosition(iPosition, Size()); }

inline void QOBRawCollPV::_ReleaseStorage() noexcept {
  if (_data == _inlineSlots) return;
  delete[] _data;
  _data = _inlineSlots;
  _capacity = kInlineCapacity;
}

QOBRawCollPV::QOBRawCollPV(int iInitialSize) {
  if (iInitialSize > kInlineCapacity) _Grow(iInitialSize);
}

QOBRawCollPV::QOBRawCollPV(const QOBRawCollPV& iOther) : QOBRawCollPV(iOther._size) {
  std::copy_n(iOther._data, iOther._size, _data);
  _size = iOther._size;
}

QOBRawCollPV& QOBRawCollPV::operator=(const QOBRawCollPV& iOther) {
  if (this == &iOther) return *this;
  if (iOther._size > _capacity) {
    _size = 0;
    _Grow(iOther._size);
  }
  std::copy_n(iOther._data, iOther._size, _data);
  _size = iOther._size;
  return *this;
}

QOBRawCollPV::~QOBRawCollPV() { _ReleaseStorage(); }

void QOBRawCollPV::RemoveAll(QOBCollec::MemoryHandling iHandling) {
  _size = 0;
  if (iHandling == QOBCollec::ReleaseAllocatedMemory) _ReleaseStorage();
}

void QOBRawCollPV::_Grow(int iCapacity) {
  void** grown = new void*[static_cast<std::size_t>(iCapacity)];
  std::copy_n(_data, _size, grown);
  _ReleaseStorage();
  _data = grown;
  _capacity = iCapacity;
}

void QOBRawCollPV::_ThrowOutOfRange(int iPosition) const { ThrowPosition(iPosition, Size()); }

QOBUnicodeString::QOBUnicodeString(const char* iText) : _text(iText ? iText : "") {}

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

const char* QOBGetEnv(const char* iName) { return iName ? std::getenv(iName) : nullptr; }

namespace {
/// Open scopes on this thread. Every walk level opens one: the access is
/// kept to one instruction on the thread pointer.
#if defined(__ELF__) && defined(__GNUC__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local int tOpenUnlockers = 0;
}

QOBPLMExtendedNavigationUnlocker::QOBPLMExtendedNavigationUnlocker() noexcept { ++tOpenUnlockers; }
QOBPLMExtendedNavigationUnlocker::~QOBPLMExtendedNavigationUnlocker() { --tOpenUnlockers; }
int QOBPLMExtendedNavigationUnlocker::OpenScopes() noexcept { return tOpenUnlockers; }
