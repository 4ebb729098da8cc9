// The pointers that a strict scene hands out for queries. Private to the
// platform: callers see them only as interface pointers.
#pragma once

#include <cstddef>

#include "QOBMemObject.h"

/// A tear-off: a small object of its own that implements one interface of
/// an in-memory object, handed out by a query on a strict scene (see
/// QOBMemScene::SetStrict).
///
/// Live, from its query to its last release, it forwards every call to its
/// object, and each of its references is one on the object too, so that the
/// object's count reads as if the pointer were the object's own. Its own
/// count only decides when it is freed. Freed, it goes to its scene's free
/// list of its interface, from which the next query of that interface (for
/// any object) takes it first: its address comes back at once, with the
/// same interface layout. A call through it then raises QOBPlatformError
/// naming the object it was last handed out for; AddRef and Release only
/// count (QOBMemScene::UsedAfterRelease).
///
/// The scene owns its freed tear-offs. One still referenced when its scene
/// is destroyed stands for an orphan, lives on as its pointer and deletes
/// itself on its last release.
class QOBMemTearOff {
 public:
  QOBMemTearOff(const QOBMemTearOff&) = delete;
  QOBMemTearOff& operator=(const QOBMemTearOff&) = delete;
  virtual ~QOBMemTearOff() = default;

  /// A live tear-off of `iInterface` (which `ioObject` answers to) for
  /// `ioObject`, as the interface pointer, with one reference: the most
  /// recently freed one of the object's scene for that interface, or a new
  /// one.
  static void* Make(QOBMemObject& ioObject, QOBMemInterface iInterface);
  /// The tear-off that `iPointer` is, or null when it is none.
  static QOBMemTearOff* Of(QOBBaseUnknown* iPointer) noexcept;

  /// The object it stands for: while it is live, its object; freed, its
  /// scene's object at the position it was last handed out for, null when
  /// that object is gone.
  QOBMemObject* Object() const noexcept;
  /// The object for call `iOp` made through it or given it (an operation of
  /// its interface, or a service). A freed one counts the call as the call
  /// on the object would be counted, counts the use after release, and
  /// raises.
  QOBMemObject& ForCall(const char* iOp);

 protected:
  explicit QOBMemTearOff(QOBMemInterface iInterface) noexcept : _interface(iInterface) {}

  HRESULT _QueryInterface(const IID& iIID, void** oPtr);
  ULONG _AddRef() noexcept;
  ULONG _Release() noexcept;
  /// The interface pointer it is handed out as.
  virtual void* _Pointer() noexcept = 0;

 private:
  friend class QOBMemScene;

  /// Puts it back on its scene's free list, or deletes it when its object
  /// has outlived that scene; it is not to be touched afterwards.
  void _Free(QOBMemObject& iObject) noexcept;

  /// The object while it is live; null once freed.
  QOBMemObject* _object = nullptr;
  /// The scene whose pool it belongs to (not to be read for a live one,
  /// whose scene may be gone: its object's scene is the one that counts).
  QOBMemScene* _scene = nullptr;
  /// The position of the object it was last handed out for, in its scene.
  std::size_t _index = 0;
  /// Its own count; 0 once freed.
  ULONG _refs = 0;
  /// The next freed tear-off of its interface, while it is on the free list.
  QOBMemTearOff* _nextFree = nullptr;
  const QOBMemInterface _interface;
};
