// Tear-offs: one class per interface, each forwarding to the object's own
// operations, so that counting, tracing, fault injection and the thread
// check see a call through a live tear-off as the same call on the object.
#include "QOBMemTearOff.h"

#include <atomic>
#include <utility>

#include "QOBMemScene.h"

namespace {
/// Whether a tear-off was ever made in this process. Until one is, a pointer
/// that is no in-memory object is no tear-off either, and telling it from
/// one costs a load instead of a cross cast (the typing services look up
/// knowledge types so at every call).
std::atomic<bool> gTearOffsMade{false};

/// The part every tear-off class shares: the root operations and the
/// interface pointer.
template <class I>
class TearOffOf : public I, public QOBMemTearOff {
 public:
  TearOffOf() noexcept : QOBMemTearOff(static_cast<QOBMemInterface>(I::ClassIID.Index)) {}

  HRESULT QueryInterface(const IID& iIID, void** oPtr) final { return _QueryInterface(iIID, oPtr); }
  ULONG AddRef() final { return _AddRef(); }
  ULONG Release() final { return _Release(); }

 private:
  void* _Pointer() noexcept final { return static_cast<I*>(this); }
};

/// The tear-off of interface `I`: an interface without operations of its
/// own needs nothing more.
template <class I>
class TearOff final : public TearOffOf<I> {};

template <>
class TearOff<QOBIPLMNavReference> final : public TearOffOf<QOBIPLMNavReference> {
 public:
  HRESULT GetChildEntitiesOfReference(QOBListPtrQOBIPLMNavEntity& oEntities, const std::int32_t& iSelector1,
                                      const std::int32_t& iSelector2) override {
    return ForCall("GetChildEntitiesOfReference").GetChildEntitiesOfReference(oEntities, iSelector1, iSelector2);
  }
};

template <>
class TearOff<QOBIPLMNavInstance> final : public TearOffOf<QOBIPLMNavInstance> {
 public:
  HRESULT GetReferenceOfInstance(QOBIPLMNavReference*& oReference) override {
    return ForCall("GetReferenceOfInstance").GetReferenceOfInstance(oReference);
  }
};

template <>
class TearOff<QOBIPLMNavOccurrence> final : public TearOffOf<QOBIPLMNavOccurrence> {
 public:
  HRESULT GetChildOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavOccurrence& oChildren) override {
    return ForCall("GetChildOccurrencesOfOccurrence").GetChildOccurrencesOfOccurrence(oChildren);
  }
  HRESULT GetInstanceOfOccurrence(QOBIPLMNavInstance*& oInstance) override {
    return ForCall("GetInstanceOfOccurrence").GetInstanceOfOccurrence(oInstance);
  }
  HRESULT GetReferenceOfOccurrence(QOBIPLMNavReference*& oReference) override {
    return ForCall("GetReferenceOfOccurrence").GetReferenceOfOccurrence(oReference);
  }
  HRESULT GetRepOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavRepOccurrence& oRepOccurrences) override {
    return ForCall("GetRepOccurrencesOfOccurrence").GetRepOccurrencesOfOccurrence(oRepOccurrences);
  }
};

template <>
class TearOff<QOBIPLMNavRepInstance> final : public TearOffOf<QOBIPLMNavRepInstance> {
 public:
  HRESULT GetRepReferenceOfRepInstance(QOBIPLMNavRepReference*& oRepReference) override {
    return ForCall("GetRepReferenceOfRepInstance").GetRepReferenceOfRepInstance(oRepReference);
  }
};

template <>
class TearOff<QOBIPLMNavRepOccurrence> final : public TearOffOf<QOBIPLMNavRepOccurrence> {
 public:
  HRESULT GetRepInstanceOfRepOccurrence(QOBIPLMNavRepInstance*& oRepInstance) override {
    return ForCall("GetRepInstanceOfRepOccurrence").GetRepInstanceOfRepOccurrence(oRepInstance);
  }
};

template <>
class TearOff<QOBIImmKUDPLMObjectUI> final : public TearOffOf<QOBIImmKUDPLMObjectUI> {
 public:
  HRESULT GetReferenceComponent(QOBIPLMComponent*& oComponent) override {
    return ForCall("GetReferenceComponent").GetReferenceComponent(oComponent);
  }
  HRESULT GetInstanceComponent(QOBIPLMComponent*& oComponent) override {
    return ForCall("GetInstanceComponent").GetInstanceComponent(oComponent);
  }
};

template <>
class TearOff<QOBINavigateObject> final : public TearOffOf<QOBINavigateObject> {
 public:
  QOBListValQOBBaseUnknown_var* GetChildrenList() override { return ForCall("GetChildrenList").GetChildrenList(); }
};

template <>
class TearOff<QOBIAlias> final : public TearOffOf<QOBIAlias> {
 public:
  QOBUnicodeString GetAliasText() override { return ForCall("GetAliasText").GetAliasText(); }
};

template <>
class TearOff<QOBIImmOccurrenceNavigate> final : public TearOffOf<QOBIImmOccurrenceNavigate> {
 public:
  HRESULT GetChildNavigations(QOBListPtrQOBIImmOccurrenceNavigate& oChildren, int iMode) override {
    return ForCall("GetChildNavigations").GetChildNavigations(oChildren, iMode);
  }
};

template <>
class TearOff<QOBIPLMComponentsSet> final : public TearOffOf<QOBIPLMComponentsSet> {
 public:
  HRESULT ListComponents(QOBListPtrQOBIPLMComponent& oComponents) override {
    return ForCall("ListComponents").ListComponents(oComponents);
  }
};

/// A new tear-off of `iInterface`, not yet handed out.
QOBMemTearOff* NewTearOff(QOBMemInterface iInterface) {
  switch (iInterface) {
    case QOBMemInterface::Component: return new TearOff<QOBIPLMComponent>;
    case QOBMemInterface::NavReference: return new TearOff<QOBIPLMNavReference>;
    case QOBMemInterface::NavInstance: return new TearOff<QOBIPLMNavInstance>;
    case QOBMemInterface::NavOccurrence: return new TearOff<QOBIPLMNavOccurrence>;
    case QOBMemInterface::NavRepReference: return new TearOff<QOBIPLMNavRepReference>;
    case QOBMemInterface::NavRepInstance: return new TearOff<QOBIPLMNavRepInstance>;
    case QOBMemInterface::NavRepOccurrence: return new TearOff<QOBIPLMNavRepOccurrence>;
    case QOBMemInterface::NavEntity: return new TearOff<QOBIPLMNavEntity>;
    case QOBMemInterface::KUDPLMObjectUI: return new TearOff<QOBIImmKUDPLMObjectUI>;
    case QOBMemInterface::NavigateObject: return new TearOff<QOBINavigateObject>;
    case QOBMemInterface::LomObject: return new TearOff<QOBILomObject>;
    case QOBMemInterface::Alias: return new TearOff<QOBIAlias>;
    case QOBMemInterface::OccurrenceNavigate: return new TearOff<QOBIImmOccurrenceNavigate>;
    case QOBMemInterface::ComponentsSet: return new TearOff<QOBIPLMComponentsSet>;
  }
  return nullptr;
}
}  // namespace

void* QOBMemTearOff::Make(QOBMemObject& ioObject, QOBMemInterface iInterface) {
  QOBMemScene& scene = ioObject.Scene();
  QOBMemTearOff*& freed = scene._freeTearOffs[static_cast<std::size_t>(iInterface)];
  QOBMemTearOff* tearOff = freed;
  if (tearOff) {
    freed = std::exchange(tearOff->_nextFree, nullptr);
  } else {
    tearOff = NewTearOff(iInterface);
    tearOff->_scene = &scene;
    gTearOffsMade.store(true, std::memory_order_relaxed);
  }
  tearOff->_object = &ioObject;
  tearOff->_index = ioObject.Index();
  tearOff->_refs = 1;
  ioObject.AddRef();
  return tearOff->_Pointer();
}

QOBMemTearOff* QOBMemTearOff::Of(QOBBaseUnknown* iPointer) noexcept {
  // A pointer handed to another thread comes with the synchronisation that
  // makes the flag's store seen there too.
  if (!iPointer || !gTearOffsMade.load(std::memory_order_relaxed)) return nullptr;
  return dynamic_cast<QOBMemTearOff*>(iPointer);
}

QOBMemObject* QOBMemTearOff::Object() const noexcept {
  if (_object) return _object;
  const std::vector<QOBMemObject*>& objects = _scene->Objects();
  return _index < objects.size() ? objects[_index] : nullptr;
}

QOBMemObject& QOBMemTearOff::ForCall(const char* iOp) {
  if (!_object) _scene->_UsedAfterRelease(_index, iOp, true);
  return *_object;
}

HRESULT QOBMemTearOff::_QueryInterface(const IID& iIID, void** oPtr) {
  if (!_object) {
    *oPtr = nullptr;
    _scene->_UsedAfterRelease(_index, "QueryInterface", false);
  }
  // The object answers as for its own pointers: the base object itself, and
  // a fresh tear-off for any other interface while its scene is strict.
  return _object->QueryInterface(iIID, oPtr);
}

ULONG QOBMemTearOff::_AddRef() noexcept {
  if (!_object) {
    ++_scene->_usedAfterRelease;
    return 0;
  }
  _object->AddRef();
  return ++_refs;
}

ULONG QOBMemTearOff::_Release() noexcept {
  if (!_object) {
    ++_scene->_usedAfterRelease;
    return 0;
  }
  QOBMemObject& object = *_object;
  const ULONG left = --_refs;
  if (left == 0) _Free(object);
  // Last, since it may free the object, and with an orphan its stand-in.
  object.Release();
  return left;
}

void QOBMemTearOff::_Free(QOBMemObject& iObject) noexcept {
  if (iObject.Scene().Destroyed()) {
    delete this;
    return;
  }
  _object = nullptr;
  QOBMemTearOff*& freed = _scene->_freeTearOffs[static_cast<std::size_t>(_interface)];
  _nextFree = std::exchange(freed, this);
}
