// In-memory platform objects.
#include "QOBMemObject.h"

#include <memory>
#include <typeinfo>
#include <utility>

#include "QOBMemScene.h"
#include "QOBMemTearOff.h"

namespace {
/// A list that GetChildrenList allocates for its caller; the scene counts it
/// until it is deleted.
class ChildrenList final : public QOBListValQOBBaseUnknown_var {
 public:
  ChildrenList(QOBMemScene& iScene, std::size_t iSize) : _scene(iScene) {
    _Reserve(static_cast<int>(iSize));
    _scene.CountList(+1);
  }
  ~ChildrenList() override { _scene.CountList(-1); }

 private:
  QOBMemScene& _scene;
};

/// Stores a new reference on each of `iTargets`, as interface `I`, from
/// `iSlots` on: what a listing hands its caller.
template <class I>
void FillReferences(const QOBMemList<QOBMemObject*>& iTargets, void** iSlots) noexcept {
  for (QOBMemObject* target : iTargets) *iSlots++ = target ? target->NewRef<I>() : nullptr;
}

/// A listing whose call has more to do than counting: records the call,
/// counts the elements (either may raise before anything is handed out),
/// then fills.
template <class I, class List>
[[gnu::noinline]] void HandOutSlowly(QOBMemObject& iObject, const char* iOp, const QOBMemList<QOBMemObject*>& iTargets,
                                     List& oList) {
  QOBMemScene& scene = iObject.Scene();
  scene.RecordCall(iOp, iObject.Name());
  scene.CountElements(iTargets.size(), iOp, iObject.Name());
  FillReferences<I>(iTargets, oList.AppendSlots(static_cast<int>(iTargets.size())));
}

/// A relation whose call has more to do than counting: records the call,
/// which may raise, then yields.
template <class I>
[[gnu::noinline]] HRESULT YieldSlowly(QOBMemObject& iObject, const char* iOp, QOBMemObject* iTarget, I*& oPointer) {
  iObject.Scene().RecordCall(iOp, iObject.Name());
  if (iTarget) oPointer = iTarget->NewRef<I>();
  return S_OK;
}
}  // namespace

// The work limit may stop a listing before it hands anything out. The
// common listing, a counted call with room in the list, calls nothing: it
// needs no frame.
template <class I, class List>
void QOBMemObject::_HandOut(const char* iOp, const QOBMemList<QOBMemObject*>& iTargets, List& oList) {
  if (!_scene->_CountQuietly(iTargets.size())) [[unlikely]]
    return HandOutSlowly<I>(*this, iOp, iTargets, oList);
  const int count = static_cast<int>(iTargets.size());
  void** slots = oList.TryAppendSlots(count);
  if (!slots) [[unlikely]] slots = oList.AppendSlots(count);
  FillReferences<I>(iTargets, slots);
}

// As for listings, the common call needs no frame.
template <class I>
HRESULT QOBMemObject::_Yield(const char* iOp, QOBMemObject* iTarget, I*& oPointer) {
  if (!_scene->_CountQuietly()) [[unlikely]]
    return YieldSlowly<I>(*this, iOp, iTarget, oPointer);
  if (iTarget) oPointer = iTarget->NewRef<I>();
  return S_OK;
}

QOBMemObject::QOBMemObject(QOBMemScene& iScene, std::size_t iIndex, std::string iName, QOBMemInterfaces iInterfaces)
    : _interfaces(iInterfaces), _scene(&iScene), _index(static_cast<std::uint32_t>(iIndex)), _name(std::move(iName)) {}

QOBMemObject::~QOBMemObject() = default;

QOBMemObject* QOBMemObject::From(QOBBaseUnknown* iPointer) noexcept {
  if (QOBMemObject* own = _Own(iPointer)) return own;
  const QOBMemTearOff* tearOff = QOBMemTearOff::Of(iPointer);
  return tearOff ? tearOff->Object() : nullptr;
}

QOBMemObject* QOBMemObject::_ForCallOther(QOBBaseUnknown* iPointer, const char* iOp) {
  QOBMemTearOff* tearOff = QOBMemTearOff::Of(iPointer);
  return tearOff ? &tearOff->ForCall(iOp) : nullptr;
}

void QOBMemObject::CheckScene(const char* iOp) const {
  // Every counted call on the stand-in of destroyed scenes raises, naming
  // the object it is on.
  if (_scene->Destroyed()) _scene->RecordCall(iOp, _name);
}

HRESULT QOBMemObject::QueryInterface(const IID& iIID, void** oPtr) {
  // The object's own flag, on the cache line that the query reads anyway:
  // the common query touches nothing of the scene.
  if (_watchedQueries) [[unlikely]] return _WatchedQuery(iIID, oPtr);
  return _OwnPointer(iIID, oPtr);
}

inline HRESULT QOBMemObject::_OwnPointer(const IID& iIID, void** oPtr) {
  void* result = nullptr;
  if (iIID == CLSID_QOBBaseUnknown) {
    if (baseObject) result = Unknown();
  } else if (_interfaces.Has(iIID)) {
    switch (static_cast<QOBMemInterface>(iIID.Index)) {
      case QOBMemInterface::Component: result = static_cast<QOBIPLMComponent*>(this); break;
      case QOBMemInterface::NavReference: result = static_cast<QOBIPLMNavReference*>(this); break;
      case QOBMemInterface::NavInstance: result = static_cast<QOBIPLMNavInstance*>(this); break;
      case QOBMemInterface::NavOccurrence: result = static_cast<QOBIPLMNavOccurrence*>(this); break;
      case QOBMemInterface::NavRepReference: result = static_cast<QOBIPLMNavRepReference*>(this); break;
      case QOBMemInterface::NavRepInstance: result = static_cast<QOBIPLMNavRepInstance*>(this); break;
      case QOBMemInterface::NavRepOccurrence: result = static_cast<QOBIPLMNavRepOccurrence*>(this); break;
      case QOBMemInterface::NavEntity: result = static_cast<QOBIPLMNavEntity*>(this); break;
      case QOBMemInterface::KUDPLMObjectUI: result = static_cast<QOBIImmKUDPLMObjectUI*>(this); break;
      case QOBMemInterface::NavigateObject: result = static_cast<QOBINavigateObject*>(this); break;
      case QOBMemInterface::LomObject: result = static_cast<QOBILomObject*>(this); break;
      case QOBMemInterface::Alias: result = static_cast<QOBIAlias*>(this); break;
      case QOBMemInterface::OccurrenceNavigate: result = static_cast<QOBIImmOccurrenceNavigate*>(this); break;
      case QOBMemInterface::ComponentsSet: result = static_cast<QOBIPLMComponentsSet*>(this); break;
    }
  }
  *oPtr = result;
  if (!result) return E_NOINTERFACE;
  ++_refs;
  return S_OK;
}

HRESULT QOBMemObject::_WatchedQuery(const IID& iIID, void** oPtr) {
  QOBMemScene& scene = *_scene;
  if (scene._countQueries) ++scene._queryCount;
  // A strict scene hands out a pointer of its own for each query of an
  // interface; should a new one's memory be refused, the output is null as
  // the error passes.
  if (scene.Strict() && iIID != CLSID_QOBBaseUnknown && _interfaces.Has(iIID)) {
    *oPtr = nullptr;
    *oPtr = QOBMemTearOff::Make(*this, static_cast<QOBMemInterface>(iIID.Index));
    return S_OK;
  }
  return _OwnPointer(iIID, oPtr);
}

// Out of line, so that the common release saves no registers.
[[gnu::noinline]] void QOBMemObject::_Free() noexcept {
  if (_scene) _scene->_Freed(_index);
  delete this;
}

HRESULT QOBMemObject::GetChildEntitiesOfReference(QOBListPtrQOBIPLMNavEntity& oEntities, const std::int32_t&,
                                                  const std::int32_t&) {
  _HandOut<QOBIPLMNavEntity>("GetChildEntitiesOfReference", childEntities, oEntities);
  return S_OK;
}

HRESULT QOBMemObject::GetReferenceOfInstance(QOBIPLMNavReference*& oReference) {
  return _Yield("GetReferenceOfInstance", referenceOfInstance, oReference);
}

HRESULT QOBMemObject::GetChildOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavOccurrence& oChildren) {
  _HandOut<QOBIPLMNavOccurrence>("GetChildOccurrencesOfOccurrence", childOccurrences, oChildren);
  return S_OK;
}

HRESULT QOBMemObject::GetInstanceOfOccurrence(QOBIPLMNavInstance*& oInstance) {
  return _Yield("GetInstanceOfOccurrence", instanceOfOccurrence, oInstance);
}

HRESULT QOBMemObject::GetReferenceOfOccurrence(QOBIPLMNavReference*& oReference) {
  return _Yield("GetReferenceOfOccurrence", referenceOfOccurrence, oReference);
}

HRESULT QOBMemObject::GetRepOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavRepOccurrence& oRepOccurrences) {
  _HandOut<QOBIPLMNavRepOccurrence>("GetRepOccurrencesOfOccurrence", repOccurrences, oRepOccurrences);
  return repOccurrencesResult;
}

HRESULT QOBMemObject::GetRepReferenceOfRepInstance(QOBIPLMNavRepReference*& oRepReference) {
  return _Yield("GetRepReferenceOfRepInstance", repReferenceOfRepInstance, oRepReference);
}

HRESULT QOBMemObject::GetRepInstanceOfRepOccurrence(QOBIPLMNavRepInstance*& oRepInstance) {
  return _Yield("GetRepInstanceOfRepOccurrence", repInstanceOfRepOccurrence, oRepInstance);
}

HRESULT QOBMemObject::GetReferenceComponent(QOBIPLMComponent*& oComponent) {
  return _Yield("GetReferenceComponent", referenceComponent, oComponent);
}

HRESULT QOBMemObject::GetInstanceComponent(QOBIPLMComponent*& oComponent) {
  return _Yield("GetInstanceComponent", instanceComponent, oComponent);
}

QOBListValQOBBaseUnknown_var* QOBMemObject::GetChildrenList() {
  _scene->RecordCall("GetChildrenList", _name);
  if (!children) return nullptr;
  _scene->CountElements(children->size(), "GetChildrenList", _name);
  auto list = std::make_unique<ChildrenList>(*_scene, children->size());
  for (QOBMemObject* child : *children) list->Append(child ? child->Unknown() : nullptr);
  return list.release();
}

QOBUnicodeString QOBMemObject::GetAliasText() {
  _scene->RecordCall("GetAliasText", _name);
  return QOBUnicodeString(alias.c_str());
}

HRESULT QOBMemObject::GetChildNavigations(QOBListPtrQOBIImmOccurrenceNavigate& oChildren, int) {
  _HandOut<QOBIImmOccurrenceNavigate>("GetChildNavigations", childNavigations, oChildren);
  return childNavigationsResult;
}

HRESULT QOBMemObject::ListComponents(QOBListPtrQOBIPLMComponent& oComponents) {
  _HandOut<QOBIPLMComponent>("ListComponents", components, oComponents);
  return listComponentsResult;
}
