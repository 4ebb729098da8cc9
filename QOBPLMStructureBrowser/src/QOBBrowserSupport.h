// Scope-bound ownership of the references and lists that platform calls
// hand to the library. Private to the library.
#pragma once

#include <new>
#include <utility>

#include "QOBBaseUnknown.h"
#include "QOBRawCollPV.h"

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

/// Makes a step part of the walk level that runs it, where a call and a
/// frame of its own would cost every level more than the step's own code.
#if defined(__GNUC__)
#define QOB_INSIDE_WALK_FRAME [[gnu::always_inline]] inline
#else
#define QOB_INSIDE_WALK_FRAME inline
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
  // Every query sets it; it is read only when the query succeeds.
  void* result;
  if (!iObject || iObject->QueryInterface(iIID, &result) < 0) return {};
  return OwnedRef<T>(static_cast<T*>(result));
}

/// The base object of `iObject`, with one reference, or empty.
inline OwnedRef<QOBBaseUnknown> QueryBaseObject(QOBBaseUnknown* iObject) {
  return Query<QOBBaseUnknown>(iObject, CLSID_QOBBaseUnknown);
}

/// Casts `iObject` to interface `I` as a handle assignment does, but hands
/// the reference over to the caller: the interface pointer, or null when the
/// object lacks it or is null.
template <class I>
[[nodiscard]] I* CastHandedOver(QOBBaseUnknown* iObject) {
  void* result = nullptr;
  if (iObject && iObject->QueryInterface(I::ClassIID, &result) < 0) result = nullptr;
  return static_cast<I*>(static_cast<QOBBaseUnknown*>(result));
}

/// Calls a platform operation `iOperation(Yielded*&)` that may yield an
/// object through its output pointer, and takes the reference it hands
/// over. The call writes into a plain local, which the owner takes over
/// once it has returned.
template <class Yielded, class Operation>
OwnedRef<Yielded> Yield(Operation&& iOperation) {
  Yielded* yielded = nullptr;
  iOperation(yielded);
  return OwnedRef<Yielded>(yielded);
}

/// Calls a platform operation that may yield an object through an output
/// pointer of type `Yielded*`, and casts what it yields into `ioHandle`;
/// `ioHandle` is left alone when nothing is yielded. The yielded reference
/// is released in every case.
template <class Yielded, class Handle, class Operation>
void CastYielded(Handle& ioHandle, Operation&& iOperation) {
  const OwnedRef<Yielded> yielded = Yield<Yielded>(iOperation);
  if (yielded) ioHandle = static_cast<QOBBaseUnknown*>(yielded.Get());
}

/// Room for one platform pointer list. The steps of a walk level that each
/// fill a list do so one after the other; sharing one room, the level's
/// frame holds one list instead of one per step (a pointer list keeps its
/// first elements inline, and a walk nests one frame per level).
class QOBListRoom {
 public:
  QOBListRoom() noexcept = default;
  QOBListRoom(const QOBListRoom&) = delete;
  QOBListRoom& operator=(const QOBListRoom&) = delete;

 private:
  template <class>
  friend class FilledList;
  alignas(QOBRawCollPV) unsigned char _bytes[sizeof(QOBRawCollPV)];
};

/// A pointer list that a platform call fills: every non-null element carries
/// one reference for the library. The steps end the listing with
/// ReleaseAndEmpty; should an error pass through first, the destructor
/// releases and nulls the non-null elements still there. After the steps'
/// RemoveAll it finds none, which the compiler sees: the normal path pays
/// for the guard nothing. It lives in a room of the caller's (OwnFilledList
/// brings its own).
template <class List>
class FilledList {
  static_assert(sizeof(List) == sizeof(QOBRawCollPV) && alignof(List) == alignof(QOBRawCollPV),
                "the typed pointer lists add nothing to the raw one");

 public:
  /// A new empty list in `ioRoom`, which holds no other list until this
  /// one goes.
  explicit FilledList(QOBListRoom& ioRoom) : _list(*::new (static_cast<void*>(ioRoom._bytes)) List(0)) {}
  FilledList(const FilledList&) = delete;
  FilledList& operator=(const FilledList&) = delete;
  ~FilledList() {
    ReleaseElements(_list.Size());
    // Not through the virtual table: the list is known to be a List.
    _list.List::~List();
  }

  List& operator*() noexcept { return _list; }
  List* operator->() noexcept { return &_list; }

  /// The element at `iPosition`, which the caller has bounded by the list's
  /// size.
  typename List::Element* At(int iPosition) noexcept {
    return static_cast<typename List::Element*>(_list.Elements()[iPosition - 1]);
  }
  /// Nulls the element at `iPosition`, which the caller has bounded by the
  /// list's size; no reference is released.
  void Clear(int iPosition) noexcept { _list.Elements()[iPosition - 1] = nullptr; }

  /// Releases and nulls the non-null elements at positions 1 to `iSize`, at
  /// most the list's size.
  void ReleaseElements(int iSize) noexcept {
    // Nothing appends to the list during the pass: its storage stays.
    void** const elements = _list.Elements();
    for (int offset = 0; offset < iSize; ++offset) {
      if (auto* element = static_cast<typename List::Element*>(elements[offset])) {
        element->Release();
        elements[offset] = nullptr;
      }
    }
  }
  /// The end of a listing: releases and nulls the non-null elements at
  /// positions 1 to `iSize`, then empties the list.
  void ReleaseAndEmpty(int iSize) noexcept {
    ReleaseElements(iSize);
    _list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }

 private:
  List& _list;
};

/// A FilledList in a room of its own.
template <class List>
class OwnFilledList : private QOBListRoom, public FilledList<List> {
 public:
  OwnFilledList() : FilledList<List>(static_cast<QOBListRoom&>(*this)) {}
};

}  // namespace QOBBrowserSupport
