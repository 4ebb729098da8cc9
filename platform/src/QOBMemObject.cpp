// In-memory platform objects.
#include "QOBMemObject.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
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

/// Stores a new reference on each of the `iCount` targets from `iTargets`
/// on, as interface `I`, from `iSlots` on: what a listing hands its caller.
template <class I>
void FillReferences(QOBMemObject* const* iTargets, std::size_t iCount, void** iSlots) noexcept {
  for (std::size_t i = 0; i < iCount; ++i) iSlots[i] = iTargets[i] ? iTargets[i]->NewRef<I>() : nullptr;
}

/// FillReferences of all `iTargets`.
template <class I>
void FillReferences(const QOBMemList<QOBMemObject*>& iTargets, void** iSlots) noexcept {
  FillReferences<I>(iTargets.data(), iTargets.size(), iSlots);
}

/// A counted listing whose list has no room for its elements: grows the
/// list (which may raise before anything is handed out), then fills.
template <class I, class List>
[[gnu::noinline]] void HandOutGrowing(const QOBMemList<QOBMemObject*>& iTargets, List& oList) {
  FillReferences<I>(iTargets, oList.AppendSlots(static_cast<int>(iTargets.size())));
}

/// A listing whose call has more to do than counting: records the call,
/// counts the elements (either may raise before anything is handed out),
/// then fills.
template <class I, class List>
[[gnu::noinline]] void HandOutSlowly(QOBMemObject& iObject, const char* iOp, const QOBMemList<QOBMemObject*>& iTargets,
                                     List& oList) {
  QOBMemScene& scene = iObject.Scene();
  scene.RecordCall(iOp, iObject);
  scene.CountElements(iTargets.size(), iOp, iObject.Name());
  FillReferences<I>(iTargets, oList.AppendSlots(static_cast<int>(iTargets.size())));
}

/// A relation whose call has more to do than counting: records the call,
/// which may raise, then yields.
template <class I>
[[gnu::noinline]] HRESULT YieldSlowly(QOBMemObject& iObject, const char* iOp, QOBMemObject* iTarget, I*& oPointer) {
  iObject.Scene().RecordCall(iOp, iObject);
  if (iTarget) oPointer = iTarget->NewRef<I>();
  return S_OK;
}

/// What every part of an object shares: the root operations, done with the
/// object it belongs to.
template <class I>
class PartOf : public I {
 public:
  explicit PartOf(QOBMemObject& iOwner) noexcept : _owner(&iOwner) {}
  /// The object it belongs to.
  QOBMemObject& Owner() const noexcept { return *_owner; }

  HRESULT QueryInterface(const IID& iIID, void** oPtr) final { return _owner->QueryInterface(iIID, oPtr); }
  ULONG AddRef() final { return _owner->AddRef(); }
  ULONG Release() final { return _owner->Release(); }

 protected:
  QOBMemObject* const _owner;
};

/// The part of interface `I`: an interface without operations of its own
/// needs nothing more.
template <class I>
class Part final : public PartOf<I> {
 public:
  using PartOf<I>::PartOf;
};

template <>
class Part<QOBIPLMNavReference> final : public PartOf<QOBIPLMNavReference> {
 public:
  using PartOf::PartOf;
  HRESULT GetChildEntitiesOfReference(QOBListPtrQOBIPLMNavEntity& oEntities, const std::int32_t& iSelector1,
                                      const std::int32_t& iSelector2) override {
    return _owner->GetChildEntitiesOfReference(oEntities, iSelector1, iSelector2);
  }
};

template <>
class Part<QOBIPLMNavInstance> final : public PartOf<QOBIPLMNavInstance> {
 public:
  using PartOf::PartOf;
  HRESULT GetReferenceOfInstance(QOBIPLMNavReference*& oReference) override {
    return _owner->GetReferenceOfInstance(oReference);
  }
};

template <>
class Part<QOBIPLMNavRepInstance> final : public PartOf<QOBIPLMNavRepInstance> {
 public:
  using PartOf::PartOf;
  HRESULT GetRepReferenceOfRepInstance(QOBIPLMNavRepReference*& oRepReference) override {
    return _owner->GetRepReferenceOfRepInstance(oRepReference);
  }
};

template <>
class Part<QOBIPLMNavRepOccurrence> final : public PartOf<QOBIPLMNavRepOccurrence> {
 public:
  using PartOf::PartOf;
  HRESULT GetRepInstanceOfRepOccurrence(QOBIPLMNavRepInstance*& oRepInstance) override {
    return _owner->GetRepInstanceOfRepOccurrence(oRepInstance);
  }
};

template <>
class Part<QOBIImmKUDPLMObjectUI> final : public PartOf<QOBIImmKUDPLMObjectUI> {
 public:
  using PartOf::PartOf;
  HRESULT GetReferenceComponent(QOBIPLMComponent*& oComponent) override {
    return _owner->GetReferenceComponent(oComponent);
  }
  HRESULT GetInstanceComponent(QOBIPLMComponent*& oComponent) override {
    return _owner->GetInstanceComponent(oComponent);
  }
};

template <>
class Part<QOBINavigateObject> final : public PartOf<QOBINavigateObject> {
 public:
  using PartOf::PartOf;
  QOBListValQOBBaseUnknown_var* GetChildrenList() override { return _owner->GetChildrenList(); }
};

template <>
class Part<QOBIAlias> final : public PartOf<QOBIAlias> {
 public:
  using PartOf::PartOf;
  QOBUnicodeString GetAliasText() override { return _owner->GetAliasText(); }
};

template <>
class Part<QOBIImmOccurrenceNavigate> final : public PartOf<QOBIImmOccurrenceNavigate> {
 public:
  using PartOf::PartOf;
  HRESULT GetChildNavigations(QOBListPtrQOBIImmOccurrenceNavigate& oChildren, int iMode) override {
    return _owner->GetChildNavigations(oChildren, iMode);
  }
};

template <>
class Part<QOBIPLMComponentsSet> final : public PartOf<QOBIPLMComponentsSet> {
 public:
  using PartOf::PartOf;
  HRESULT ListComponents(QOBListPtrQOBIPLMComponent& oComponents) override {
    return _owner->ListComponents(oComponents);
  }
};

/// The interfaces of the parts, each with its type, in the order that
/// telling a part's owner tries them: the interfaces that services are
/// given first.
template <class... I>
struct PartTypes {
  /// Makes the part of interface `iInterface` for `ioOwner` at `iSlot`;
  /// false when `iInterface` is none of these.
  static bool Make(QOBMemInterface iInterface, QOBMemObject& ioOwner, void* iSlot) noexcept {
    return ((iInterface == static_cast<QOBMemInterface>(I::ClassIID.Index) && Place<I>(ioOwner, iSlot)) || ...);
  }
  /// The object whose part `iPointer`, of dynamic type `iType`, is, or null.
  static QOBMemObject* OwnerOf(QOBBaseUnknown* iPointer, const std::type_info& iType) noexcept {
    QOBMemObject* owner = nullptr;
    (void)((&iType == &typeid(Part<I>) && (owner = &static_cast<Part<I>*>(static_cast<I*>(iPointer))->Owner())) ||
           ...);
    return owner;
  }

 private:
  template <class J>
  static bool Place(QOBMemObject& ioOwner, void* iSlot) noexcept {
    static_assert(sizeof(Part<J>) == QOBMemObject::kPartSize && std::is_trivially_destructible_v<Part<J>>);
    new (iSlot) Part<J>(ioOwner);
    return true;
  }
};

using Parts = PartTypes<QOBILomObject, QOBIPLMNavReference, QOBIPLMNavInstance, QOBIPLMNavRepOccurrence,
                        QOBIPLMNavRepInstance, QOBIPLMNavRepReference, QOBIPLMNavEntity, QOBIImmKUDPLMObjectUI,
                        QOBINavigateObject, QOBIAlias, QOBIImmOccurrenceNavigate, QOBIPLMComponentsSet>;

/// Whether the object's own pointer of `iInterface` is a part, not one of
/// its bases.
constexpr bool IsPart(QOBMemInterface iInterface) noexcept {
  return iInterface != QOBMemInterface::Component && iInterface != QOBMemInterface::NavOccurrence;
}

/// The interfaces of `iInterfaces` that are parts.
QOBMemInterfaces PartsOf(QOBMemInterfaces iInterfaces) noexcept {
  QOBMemInterfaces parts;
  for (QOBMemInterface interface : QOBMemAllInterfaces)
    if (IsPart(interface) && iInterfaces.Has(interface)) parts.Add(interface);
  return parts;
}

/// Frees the memory of an object, its own operator delete's way.
struct FreeMemory {
  void operator()(void* iMemory) const noexcept { ::operator delete(iMemory); }
};
}  // namespace

// The work limit may stop a listing before it hands anything out. The
// common listing, a counted call with room in the list, calls nothing, and
// the others end in a call of their own: it needs no frame and saves no
// registers.
template <class I, class List>
void QOBMemObject::_HandOut(const char* iOp, const QOBMemList<QOBMemObject*>& iTargets, List& oList) {
  const std::size_t size = iTargets.size();
  if (!_scene->_CountQuietly(size)) [[unlikely]]
    return HandOutSlowly<I>(*this, iOp, iTargets, oList);
  // Most listings of a walk are empty (a leaf's children, an occurrence
  // without representations): counted, they leave the list as it is.
  if (size == 0) return;
  const int count = static_cast<int>(size);
  if (!oList.HasRoomFor(count)) [[unlikely]]
    return HandOutGrowing<I>(iTargets, oList);
  FillReferences<I>(iTargets, oList.TryAppendSlots(count));
}

// As for listings, the common call needs no frame.
template <class I>
HRESULT QOBMemObject::_Yield(const char* iOp, QOBMemObject* iTarget, I*& oPointer) {
  if (!_scene->_CountQuietly()) [[unlikely]]
    return YieldSlowly<I>(*this, iOp, iTarget, oPointer);
  if (iTarget) oPointer = iTarget->NewRef<I>();
  return S_OK;
}

QOBMemObject* QOBMemObject::_New(QOBMemScene& iScene, std::size_t iIndex, std::string_view iName,
                                 QOBMemInterfaces iInterfaces) {
  if (iName.size() > UINT32_MAX) throw std::length_error("an object's name is shorter than 2^32 bytes");
  const auto parts = static_cast<std::size_t>(PartsOf(iInterfaces).Count());
  std::unique_ptr<void, FreeMemory> memory(::operator new(sizeof(QOBMemObject) + parts * kPartSize + iName.size()));
  auto* object = new (memory.get()) QOBMemObject(iScene, iIndex, iName, iInterfaces);
  memory.release();
  return object;
}

// The name's place past the object fits its field, whatever parts come first.
static_assert(sizeof(QOBMemObject) + QOBInterfaceCount * QOBMemObject::kPartSize <= UINT16_MAX);

// An object answers to no QOBIType, the last interface number, and keeps no
// place of a part for it.
static_assert(IID_QOBIType.Index == QOBInterfaceCount - 1);
static_assert(std::ranges::all_of(QOBMemAllInterfaces, [](QOBMemInterface iInterface) {
  return static_cast<std::uint32_t>(iInterface) < IID_QOBIType.Index;
}));

// A query's table tells every pointer of an object in one byte, in steps of
// 8 bytes: the parts lie past the object at multiples of 8.
static_assert(sizeof(QOBMemObject) % 8 == 0 && QOBMemObject::kPartSize % 8 == 0);
static_assert((sizeof(QOBMemObject) + std::size(QOBMemAllInterfaces) * QOBMemObject::kPartSize) / 8 < UINT8_MAX,
              "the place of an object's last part takes one byte of the table");

// The parts go right after the object, in the order of their interfaces'
// numbers; making them cannot fail.
QOBMemObject::QOBMemObject(QOBMemScene& iScene, std::size_t iIndex, std::string_view iName,
                           QOBMemInterfaces iInterfaces)
    : _index(static_cast<std::uint32_t>(iIndex)),
      _scene(&iScene),
      _interfaces(iInterfaces),
      _nameSize(static_cast<std::uint32_t>(iName.size())),
      _nameAt(static_cast<std::uint16_t>(sizeof(QOBMemObject) + PartsOf(iInterfaces).Count() * kPartSize)) {
  std::copy(iName.begin(), iName.end(), reinterpret_cast<char*>(this) + _nameAt);
  const QOBMemInterfaces parts = PartsOf(iInterfaces);
  for (QOBMemInterface interface : QOBMemAllInterfaces) {
    if (!iInterfaces.Has(interface)) continue;
    const auto number = static_cast<unsigned>(interface);
    baseObject._entries[number] = QOBMemQueryTable::_EntryAt(_OffsetOf(interface, parts));
    if (parts.Has(interface)) Parts::Make(interface, *this, _Part(number));
  }
}

std::size_t QOBMemObject::_OffsetOf(QOBMemInterface iInterface, QOBMemInterfaces iParts) const noexcept {
  const auto* start = reinterpret_cast<const unsigned char*>(this);
  if (iInterface == QOBMemInterface::Component)
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(static_cast<const QOBIPLMComponent*>(this)) -
                                    start);
  if (iInterface == QOBMemInterface::NavOccurrence)
    return static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(static_cast<const QOBIPLMNavOccurrence*>(this)) - start);
  return sizeof(QOBMemObject) + static_cast<std::size_t>(iParts.CountBefore(iInterface)) * kPartSize;
}

// The parts need no destruction.
QOBMemObject::~QOBMemObject() = default;

// Made before any code runs, so that an object made during static
// initialisation reads it made too.
constinit const QOBMemRareFields QOBMemObject::_kNoRareFields{};

QOBMemObject* QOBMemObject::_OwnerOfPart(QOBBaseUnknown* iPointer, const std::type_info& iType) noexcept {
  return Parts::OwnerOf(iPointer, iType);
}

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
  if (_scene->Destroyed()) _scene->RecordCall(iOp, Name());
}

// The object's own limit, on the cache line that the query reads anyway:
// the common query touches nothing of the scene.
HRESULT QOBMemObject::_QueryOther(const IID& iIID, void** oPtr) {
  if (_tableQueries == 0) return _WatchedQuery(iIID, oPtr);
  return _NoInterface(oPtr);
}

HRESULT QOBMemObject::_OwnPointer(const IID& iIID, void** oPtr) {
  const unsigned entry = iIID.Index < QOBInterfaceCount ? baseObject._entries[iIID.Index] : 0;
  if (entry == 0) return _NoInterface(oPtr);
  *oPtr = QOBMemQueryTable::_At(this, entry);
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
  // The block was the object's and its parts': destroyed, then freed.
  const std::unique_ptr<void, FreeMemory> memory(this);
  this->~QOBMemObject();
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
  return _Yield("GetReferenceComponent", Rare().referenceComponent, oComponent);
}

HRESULT QOBMemObject::GetInstanceComponent(QOBIPLMComponent*& oComponent) {
  return _Yield("GetInstanceComponent", Rare().instanceComponent, oComponent);
}

QOBListValQOBBaseUnknown_var* QOBMemObject::GetChildrenList() {
  _scene->RecordCall("GetChildrenList", *this);
  const QOBMemOptionalList<QOBMemObject*>& children = Rare().children;
  if (!children) return nullptr;
  _scene->CountElements(children->size(), "GetChildrenList", Name());
  auto list = std::make_unique<ChildrenList>(*_scene, children->size());
  for (QOBMemObject* child : *children) list->Append(child ? child->Unknown() : nullptr);
  return list.release();
}

QOBUnicodeString QOBMemObject::GetAliasText() {
  _scene->RecordCall("GetAliasText", *this);
  return QOBUnicodeString(Rare().alias.c_str());
}

HRESULT QOBMemObject::GetChildNavigations(QOBListPtrQOBIImmOccurrenceNavigate& oChildren, int) {
  _HandOut<QOBIImmOccurrenceNavigate>("GetChildNavigations", Rare().childNavigations, oChildren);
  return Rare().childNavigationsResult;
}

HRESULT QOBMemObject::ListComponents(QOBListPtrQOBIPLMComponent& oComponents) {
  _HandOut<QOBIPLMComponent>("ListComponents", Rare().components, oComponents);
  return Rare().listComponentsResult;
}
