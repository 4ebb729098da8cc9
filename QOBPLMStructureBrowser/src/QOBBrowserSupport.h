// Scope-bound ownership of the references and lists that platform calls
// hand to the library. Private to the library.
#pragma once

#include <utility>

#include "QOBBaseUnknown.h"
#include "QOBRawCollPV.h"

/// Marks the thread-local state of the walks, read and written on every
/// level, so that each access is one instruction on the thread pointer
/// rather than a call into the dynamic loader.
#if defined(__ELF__) && defined(__GNUC__)
#define QOB_WALK_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
#else
#define QOB_WALK_THREAD_LOCAL thread_local
#endif

/// Keeps a step of a walk out of the walk's own frame. A step that does not
/// recurse but holds a pointer list (which keeps its first elements inline)
/// would otherwise, once inlined, add that list to the stack of every level.
#if defined(__GNUC__)
#define QOB_OUTSIDE_WALK_FRAME __attribute__((noinline))
#elif defined(_MSC_VER)
#define QOB_OUTSIDE_WALK_FRAME __declspec(noinline)
#else
#define QOB_OUTSIDE_WALK_FRAME
#endif

namespace QOBBrowserSupport {

/// Owns the one reference that a platform call handed out through an output
/// pointer, or that a query returned; releases it on scope exit.
template <class T>
class OwnedRef {
 public:
  OwnedRef() noexcept = default;
  /// Adopts `iPointer` and the reference it carries.
  explicit OwnedRef(T* iPointer) noexcept : _ptr(iPointer) {}
  OwnedRef(OwnedRef&& iOther) noexcept : _ptr(iOther.Detach()) {}
  OwnedRef& operator=(OwnedRef&& iOther) noexcept {
    if (this != &iOther) {
      Reset();
      _ptr = iOther.Detach();
    }
    return *this;
  }
  ~OwnedRef() { Reset(); }

  /// The output pointer for a platform call, emptied first.
  T*& Put() noexcept {
    Reset();
    return _ptr;
  }
  T* Get() const noexcept { return _ptr; }
  T* operator->() const noexcept { return _ptr; }
  explicit operator bool() const noexcept { return _ptr != nullptr; }
  /// Hands the reference over to the caller.
  T* Detach() noexcept { return std::exchange(_ptr, nullptr); }
  /// Releases the reference now.
  void Reset() noexcept {
    if (T* old = std::exchange(_ptr, nullptr)) old->Release();
  }

 private:
  T* _ptr = nullptr;
};

/// Queries `iObject` for `iIID`. Only a query that succeeds and yields a
/// pointer counts; the result is empty otherwise.
template <class T>
OwnedRef<T> Query(QOBBaseUnknown* iObject, const IID& iIID) {
  void* result = nullptr;
  if (!iObject || iObject->QueryInterface(iIID, &result) < 0) return {};
  return OwnedRef<T>(static_cast<T*>(result));
}

/// The base object of `iObject`, with one reference, or empty.
inline OwnedRef<QOBBaseUnknown> QueryBaseObject(QOBBaseUnknown* iObject) {
  return Query<QOBBaseUnknown>(iObject, CLSID_QOBBaseUnknown);
}

/// Calls a platform operation that may yield an object through an output
/// pointer of type `Yielded*`, and casts what it yields into `ioHandle`;
/// `ioHandle` is left alone when nothing is yielded. The yielded reference
/// is released in every case.
template <class Yielded, class Handle, class Operation>
void CastYielded(Handle& ioHandle, Operation&& iOperation) {
  OwnedRef<Yielded> yielded;
  iOperation(yielded.Put());
  if (yielded) ioHandle = static_cast<QOBBaseUnknown*>(yielded.Get());
}

/// A pointer list that a platform call fills: every non-null element carries
/// one reference for the library. On scope exit each one still there is
/// released and nulled, and the list is emptied.
template <class List>
class FilledList {
 public:
  FilledList() : _list(0) {}
  FilledList(const FilledList&) = delete;
  FilledList& operator=(const FilledList&) = delete;
  ~FilledList() { ReleaseAll(); }

  List& operator*() noexcept { return _list; }
  List* operator->() noexcept { return &_list; }

  /// Releases and nulls every non-null element, then empties the list.
  void ReleaseAll() noexcept {
    const int size = _list.Size();
    for (int position = 1; position <= size; ++position) {
      auto slot = _list[position];
      if (typename List::Element* element = slot) {
        element->Release();
        slot = nullptr;
      }
    }
    _list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }

 private:
  List _list;
};

/// The objects being walked further up the current walk of one kind, on the
/// calling thread: a chain of frames on the caller's stack.
class ActiveWalk {
 public:
  /// Enters `iIdentity` into the chain headed by `ioHead`, unless it is in it
  /// already (see Entered()).
// The head points at a frame only while that frame lives: the destructor
// puts the previous head back.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
  ActiveWalk(ActiveWalk*& ioHead, const void* iIdentity) noexcept : _head(ioHead), _identity(iIdentity) {
    for (const ActiveWalk* frame = ioHead; frame; frame = frame->_up)
      if (frame->_identity == iIdentity) return;
    _up = ioHead;
    ioHead = this;
    _entered = true;
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
  ~ActiveWalk() {
    if (_entered) _head = _up;
  }
  ActiveWalk(const ActiveWalk&) = delete;
  ActiveWalk& operator=(const ActiveWalk&) = delete;

  /// False when the object was already being walked further up.
  bool Entered() const noexcept { return _entered; }

 private:
  ActiveWalk*& _head;
  const void* _identity;
  ActiveWalk* _up = nullptr;
  bool _entered = false;
};

/// What identifies the object behind `iPointer` whatever interface it comes
/// through: its base object, or the pointer itself for an object without one.
inline const void* IdentityOf(QOBBaseUnknown* iPointer) {
  OwnedRef<QOBBaseUnknown> base = QueryBaseObject(iPointer);
  return base ? static_cast<const void*>(base.Get()) : static_cast<const void*>(iPointer);
}

}  // namespace QOBBrowserSupport
