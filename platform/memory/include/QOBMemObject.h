/// \file
/// An in-memory platform object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "QOBIAlias.h"
#include "QOBIImmKUDPLMObjectUI.h"
#include "QOBIImmOccurrenceNavigate.h"
#include "QOBILomObject.h"
#include "QOBINavigateObject.h"
#include "QOBIPLMComponent.h"
#include "QOBIPLMComponentsSet.h"
#include "QOBIPLMNavEntity.h"
#include "QOBIPLMNavInstance.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBIPLMNavReference.h"
#include "QOBIPLMNavRepInstance.h"
#include "QOBIPLMNavRepOccurrence.h"
#include "QOBIPLMNavRepReference.h"
#include "QOBMemInterface.h"
#include "QOBMemList.h"

class QOBMemObject;
class QOBMemScene;

/// The base object of an in-memory object: the one QOBBaseUnknown that
/// CLSID_QOBBaseUnknown yields, and the pointer that handles in children
/// lists, window roots and helper answers hold.
class QOBPLATFORM_EXPORT QOBMemBaseObject : public QOBBaseUnknown {
 protected:
  ~QOBMemBaseObject() = default;
};

/// What the queries of an object read, one entry per interface number: where
/// the object's pointer of that interface lies, or that it answers not to
/// it. An entry is the pointer's distance from the object's start in steps
/// of 8 bytes, plus one; 0 for an interface it answers not to. So a query is
/// a load, a test and an add, whatever interface it asks for.
///
/// The entry of number 0, CLSID_QOBBaseUnknown, is the object's public
/// `baseObject` flag: the table reads and assigns as that bool, so that the
/// query for the base object reads it as any other entry.
class QOBMemQueryTable {
 public:
  constexpr QOBMemQueryTable() noexcept = default;
  /// Whether CLSID_QOBBaseUnknown yields the base object.
  constexpr operator bool() const noexcept { return _entries[0] != 0; }
  /// Sets whether CLSID_QOBBaseUnknown yields the base object.
  constexpr QOBMemQueryTable& operator=(bool iYields) noexcept {
    _entries[0] = iYields ? kBaseEntry : 0;
    return *this;
  }
  /// Takes the flag of `iOther` (a chained assignment of flags); the other
  /// entries are the object's own and stay.
  constexpr QOBMemQueryTable& operator=(const QOBMemQueryTable& iOther) noexcept {
    return *this = static_cast<bool>(iOther);
  }

 private:
  friend class QOBMemObject;
  /// The entry of a pointer at the object's start.
  static constexpr std::uint8_t kBaseEntry = 1;
  /// The entry of the pointer `iOffset` bytes past the object's start.
  static constexpr std::uint8_t _EntryAt(std::size_t iOffset) noexcept {
    return static_cast<std::uint8_t>(iOffset / 8 + 1);
  }
  /// The pointer that `iEntry` (not 0) stands for in `iObject`.
  static void* _At(void* iObject, unsigned iEntry) noexcept {
    return static_cast<unsigned char*>(iObject) + std::size_t{iEntry} * 8 - 8;
  }
  std::uint8_t _entries[QOBInterfaceCount] = {kBaseEntry};
};

/// The fields of an object that most objects leave at their defaults: those
/// of components sets, UI objects, navigation objects, typed components and
/// the answers made to fail. They take one block of their own, made at the first write of any
/// of them (QOBMemObject::EditRare) and freed with the object; the walks'
/// frequent reads (child occurrences, representations, entities and the
/// navigation relations) stay in the object.
struct QOBMemRareFields {
  HRESULT childNavigationsResult = S_OK;  ///< What GetChildNavigations returns.
  HRESULT listComponentsResult = S_OK;  ///< What ListComponents returns.
  HRESULT supportsResult = S_OK;  ///< What DoesObjectSupportsType returns for the object.
  QOBMemObject* referenceComponent = nullptr;  ///< GetReferenceComponent (of a UI object).
  QOBMemObject* instanceComponent = nullptr;  ///< GetInstanceComponent (of a UI object).
  /// GetChildrenList: no list when absent, else a new list of these.
  QOBMemOptionalList<QOBMemObject*> children;
  QOBMemList<QOBMemObject*> childNavigations;  ///< GetChildNavigations.
  QOBMemList<QOBMemObject*> components;  ///< ListComponents (of a components set).
  QOBMemText alias;  ///< GetAliasText.
  QOBMemNameList supports;  ///< The knowledge types that DoesObjectSupportsType says the object supports.
  /// The PLM type as a component; empty for none.
  QOBMemText plmType;
};

/// A platform object of a QOBMemScene. It answers to exactly the interfaces
/// it is configured with; its relations (public fields, named after the
/// operations that yield them) are plain pointers into the same scene and
/// hold no references, so that cyclic structures are freed with the scene.
///
/// The object itself is the base object, and a QOBIPLMComponent and a
/// QOBIPLMNavOccurrence, the interfaces that most objects answer to and
/// walks use most. Each other interface it answers to is a part of 16 bytes
/// made with it, right after it in the same block: the interface's table
/// pointer and the object's address. A call through a part does its work
/// with the object, as a call through a base of the object would; a query
/// yields the same part for the object's whole life. So an object weighs
/// what it answers to, not what any object may answer to. Its name's
/// characters follow its parts in the block, so that a name costs its length
/// and no block of its own.
///
/// Each object counts its references. The scene holds one; the object is
/// deleted when the last one goes.
///
/// Its queries hand out its own pointers; those of a strict scene hand out
/// tear-offs, pointers of their own (see QOBMemScene::SetStrict).
///
/// An object belongs to one thread at a time, with its scene (see
/// QOBMemScene). An object that outlives its scene keeps answering
/// QueryInterface, AddRef and Release, and its last Release deletes it;
/// every other operation on it, and every platform service or scene helper
/// given it, raises QOBPlatformError with a message that names it. Its
/// relations may then point at objects freed with the scene: read none.
class QOBPLATFORM_EXPORT QOBMemObject final : public QOBMemBaseObject,
                                              public QOBIPLMComponent,
                                              public QOBIPLMNavOccurrence {
 public:
  QOBMemObject(const QOBMemObject&) = delete;
  QOBMemObject& operator=(const QOBMemObject&) = delete;

 private:
  // What every query, count and recorded call reads comes first, right after
  // the interfaces' table pointers: the cache lines a walk touches per object.
  // The small fields, public ones too, sit together so that no padding comes
  // between them.
  ULONG _refs = 1;
  /// The position in the scene's objects; a scene holds fewer than 2^32.
  std::uint32_t _index;
  QOBMemScene* _scene;

 public:
  /// Whether CLSID_QOBBaseUnknown yields the base object: assign and read it
  /// as a bool. It is the first entry of the table that queries and
  /// listings read (QOBMemQueryTable), which holds where each of the
  /// object's pointers lies.
  QOBMemQueryTable baseObject;

 private:
  /// The interface numbers that a query answers from the table:
  /// QOBInterfaceCount, or 0 while the query takes the watched way (its
  /// scene is strict, or counts queries: QOBMemScene::CountQueries). One
  /// comparison tells both a number past the table and a watched query.
  std::uint8_t _tableQueries = QOBInterfaceCount;

 public:
  // Two answers rarely set, but read at each object of their kind that a
  // shade walk visits: here, where the small fields leave room for them,
  // rather than among the rarely set fields.
  bool onceInstanciable = false;  ///< What IsOnceInstanciable answers for the object.

 private:
  QOBMemInterfaces _interfaces;

 public:
  /// What GetRepOccurrencesOfOccurrence returns.
  HRESULT repOccurrencesResult = S_OK;

 private:
  /// The length of the name, whose characters follow the parts.
  std::uint32_t _nameSize;
  /// Where the name starts, in bytes past the object.
  std::uint16_t _nameAt;

 public:

  /// The object's name in its scene, valid as long as the object.
  std::string_view Name() const noexcept {
    return {reinterpret_cast<const char*>(this) + _nameAt, _nameSize};
  }
  /// The object's position in QOBMemScene::Objects() of its scene, from 0.
  std::size_t Index() const noexcept { return _index; }
  /// The scene the object belongs to; once that scene is destroyed, the
  /// stand-in that raises at every call (QOBMemScene::Destroyed).
  QOBMemScene& Scene() const noexcept { return *_scene; }
  /// Raises QOBPlatformError, naming the object and `iOp`, when the object's
  /// scene was destroyed: for services that take an object but count their
  /// call on another scene.
  void CheckScene(const char* iOp) const;
  /// The interfaces the object answers to.
  QOBMemInterfaces Interfaces() const noexcept { return _interfaces; }
  /// Whether the object answers to `iInterface`.
  bool AnswersTo(QOBMemInterface iInterface) const noexcept { return _interfaces.Has(iInterface); }
  /// The number of references held on the object.
  ULONG RefCount() const noexcept { return _refs; }
  /// The object's base-object pointer, without a new reference. Queries,
  /// handles and names go through it.
  QOBBaseUnknown* Unknown() noexcept { return static_cast<QOBMemBaseObject*>(this); }
  /// The object's own pointer as interface `I`, the one its queries yield
  /// outside strict mode, without a new reference; null when the object
  /// does not answer to `I`.
  template <class I>
  I* As() noexcept {
    return _interfaces.Has(I::ClassIID) ? _Pointer<I>() : nullptr;
  }
  /// The object as interface `I`, with one new reference (the object should
  /// answer to `I`).
  template <class I>
  I* NewRef() noexcept {
    ++_refs;
    return _Pointer<I>();
  }

  /// The object that `iPointer` (any interface of an in-memory object)
  /// belongs to, or null for null or a foreign object. Takes no reference.
  /// For a pointer that a strict scene handed out (see
  /// QOBMemScene::SetStrict), its object while it is live; once it is
  /// released, the object it was last handed out for, null when that one is
  /// gone too.
  static QOBMemObject* From(QOBBaseUnknown* iPointer) noexcept;
  /// The object behind `iPointer` for a call `iOp` given it (a service's):
  /// as From, but a pointer released already counts the call on its scene as
  /// the call would be counted, counts the use after release, and raises
  /// QOBPlatformError naming the object and `iOp`.
  static QOBMemObject* ForCall(QOBBaseUnknown* iPointer, const char* iOp) {
    if (QOBMemObject* own = _Own(iPointer)) return own;
    return _ForCallOther(iPointer, iOp);
  }

  // Relations: null or absent means the operation yields nothing.
  // Each is named after the operation that yields it.
  QOBMemObject* referenceOfInstance = nullptr;  ///< GetReferenceOfInstance.
  QOBMemObject* repReferenceOfRepInstance = nullptr;  ///< GetRepReferenceOfRepInstance.
  QOBMemObject* instanceOfOccurrence = nullptr;  ///< GetInstanceOfOccurrence.
  QOBMemObject* referenceOfOccurrence = nullptr;  ///< GetReferenceOfOccurrence.
  QOBMemObject* repInstanceOfRepOccurrence = nullptr;  ///< GetRepInstanceOfRepOccurrence.
  // The lists take one pointer each while they are empty, as most are on
  // most objects (see QOBMemList.h).
  QOBMemList<QOBMemObject*> childOccurrences;  ///< GetChildOccurrencesOfOccurrence.
  QOBMemList<QOBMemObject*> repOccurrences;  ///< GetRepOccurrencesOfOccurrence.
  QOBMemList<QOBMemObject*> childEntities;  ///< GetChildEntitiesOfReference.

  /// The rarely set fields, to read: the defaults while none was written.
  /// Makes nothing.
  const QOBMemRareFields& Rare() const noexcept { return _rare ? *_rare : _kNoRareFields; }
  /// Whether the object made its rarely set fields (a field of them was
  /// written).
  bool HasRareFields() const noexcept { return _rare != nullptr; }
  /// The rarely set fields, to write: makes them, at their defaults, on the
  /// first call.
  QOBMemRareFields& EditRare() {
    if (!_rare) [[unlikely]] _rare = std::make_unique<QOBMemRareFields>();
    return *_rare;
  }

  // QOBBaseUnknown
  /// Inline, so that the parts' forwarders answer without a second call.
  HRESULT QueryInterface(const IID& iIID, void** oPtr) override {
    if (iIID.Index >= _tableQueries) [[unlikely]] return _QueryOther(iIID, oPtr);
    const unsigned entry = baseObject._entries[iIID.Index];
    if (entry == 0) return _NoInterface(oPtr);
    *oPtr = QOBMemQueryTable::_At(this, entry);
    ++_refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++_refs; }
  /// The common release only counts down; the last one frees the object out
  /// of line, so that the common one saves no registers.
  ULONG Release() override {
    const ULONG left = --_refs;
    if (left == 0) [[unlikely]] _Free();
    return left;
  }

  // Navigation, services and listings; each is one counted platform call.
  // The parts of the interfaces that declare them call them.
  /// QOBIPLMNavReference::GetChildEntitiesOfReference: the object's `childEntities`.
  HRESULT GetChildEntitiesOfReference(QOBListPtrQOBIPLMNavEntity& oEntities, const std::int32_t& iSelector1,
                                      const std::int32_t& iSelector2);
  /// QOBIPLMNavInstance::GetReferenceOfInstance: the object's `referenceOfInstance`.
  HRESULT GetReferenceOfInstance(QOBIPLMNavReference*& oReference);
  HRESULT GetChildOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavOccurrence& oChildren) override;
  HRESULT GetInstanceOfOccurrence(QOBIPLMNavInstance*& oInstance) override;
  HRESULT GetReferenceOfOccurrence(QOBIPLMNavReference*& oReference) override;
  HRESULT GetRepOccurrencesOfOccurrence(QOBListPtrQOBIPLMNavRepOccurrence& oRepOccurrences) override;
  /// QOBIPLMNavRepInstance::GetRepReferenceOfRepInstance: the object's `repReferenceOfRepInstance`.
  HRESULT GetRepReferenceOfRepInstance(QOBIPLMNavRepReference*& oRepReference);
  /// QOBIPLMNavRepOccurrence::GetRepInstanceOfRepOccurrence: the object's `repInstanceOfRepOccurrence`.
  HRESULT GetRepInstanceOfRepOccurrence(QOBIPLMNavRepInstance*& oRepInstance);
  /// QOBIImmKUDPLMObjectUI::GetReferenceComponent: the object's `referenceComponent`.
  HRESULT GetReferenceComponent(QOBIPLMComponent*& oComponent);
  /// QOBIImmKUDPLMObjectUI::GetInstanceComponent: the object's `instanceComponent`.
  HRESULT GetInstanceComponent(QOBIPLMComponent*& oComponent);
  /// QOBINavigateObject::GetChildrenList: a new list of the object's `children`, or null when it has none.
  QOBListValQOBBaseUnknown_var* GetChildrenList();
  /// QOBIAlias::GetAliasText: the object's `alias`.
  QOBUnicodeString GetAliasText();
  /// QOBIImmOccurrenceNavigate::GetChildNavigations: the object's `childNavigations`.
  HRESULT GetChildNavigations(QOBListPtrQOBIImmOccurrenceNavigate& oChildren, int iMode);
  /// QOBIPLMComponentsSet::ListComponents: the object's `components`.
  HRESULT ListComponents(QOBListPtrQOBIPLMComponent& oComponents);

 private:
  friend class QOBMemScene;
  /// QueryInterface for a number past the table, or while the scene
  /// watches queries.
  HRESULT _QueryOther(const IID& iIID, void** oPtr);
  /// QueryInterface while the scene watches queries: counts it, and hands
  /// out a fresh pointer on a strict scene.
  HRESULT _WatchedQuery(const IID& iIID, void** oPtr);
  /// QueryInterface answered with the object's own pointers.
  HRESULT _OwnPointer(const IID& iIID, void** oPtr);
  /// The answer to a query for an interface the object answers not to.
  static HRESULT _NoInterface(void** oPtr) noexcept {
    *oPtr = nullptr;
    return E_NOINTERFACE;
  }
  /// Sets whether queries take the watched way.
  void _WatchQueries(bool iWatched) noexcept { _tableQueries = iWatched ? 0 : QOBInterfaceCount; }
  /// Records listing `iOp` on the object and hands its caller a reference on
  /// each of `iTargets` as interface `I`, appended to `oList`.
  template <class I, class List>
  void _HandOut(const char* iOp, const QOBMemList<QOBMemObject*>& iTargets, List& oList);
  /// Records call `iOp` on the object and yields `iTarget`, if any, with a
  /// new reference as interface `I`.
  template <class I>
  HRESULT _Yield(const char* iOp, QOBMemObject* iTarget, I*& oPointer);
  /// Tells the scene the object is gone, and deletes it.
  void _Free() noexcept;
  /// A new object and its parts, in one block.
  static QOBMemObject* _New(QOBMemScene& iScene, std::size_t iIndex, std::string_view iName,
                            QOBMemInterfaces iInterfaces);
  QOBMemObject(QOBMemScene& iScene, std::size_t iIndex, std::string_view iName, QOBMemInterfaces iInterfaces);
  ~QOBMemObject();
  /// Where the object's pointer of `iInterface` lies, in bytes past its
  /// start, when its parts are `iParts`.
  std::size_t _OffsetOf(QOBMemInterface iInterface, QOBMemInterfaces iParts) const noexcept;
  /// The part of interface number `iIndex`, which the object answers to:
  /// the address of its interface (the part's only base, at its start).
  void* _Part(std::uint32_t iIndex) noexcept { return QOBMemQueryTable::_At(this, baseObject._entries[iIndex]); }
  /// The object's own pointer as interface `I`, which it answers to.
  template <class I>
  I* _Pointer() noexcept {
    if constexpr (std::is_base_of_v<I, QOBMemObject>)
      return static_cast<I*>(this);
    else
      return static_cast<I*>(_Part(I::ClassIID.Index));
  }
  /// The object whose own pointer `iPointer` is, or null (null included).
  /// Inline, since every service asks it first: the class is final, so an
  /// object whose dynamic type is QOBMemObject is one, and the complete
  /// object is found from any of its bases without the hierarchy search that
  /// a cross cast makes.
  static QOBMemObject* _Own(QOBBaseUnknown* iPointer) noexcept {
    if (!iPointer) return nullptr;
    const std::type_info& type = typeid(*iPointer);
    if (_IsObjectType(type)) return static_cast<QOBMemObject*>(dynamic_cast<void*>(iPointer));
    return _OwnerOfPart(iPointer, type);
  }
  /// Whether `iType` is QOBMemObject's. On ELF systems one type_info stands
  /// for the class in every module, the platform's own, so its address tells
  /// it. A Windows module that is not the platform's DLL may hold a copy of
  /// its own, which only the name tells.
  static bool _IsObjectType(const std::type_info& iType) noexcept {
#if defined(_WIN32)
    return iType == typeid(QOBMemObject);
#else
    return &iType == &typeid(QOBMemObject);
#endif
  }
  /// The object whose part `iPointer` (of dynamic type `iType`) is, or null.
  static QOBMemObject* _OwnerOfPart(QOBBaseUnknown* iPointer, const std::type_info& iType) noexcept;
  /// ForCall for a pointer that is none of an object's own.
  static QOBMemObject* _ForCallOther(QOBBaseUnknown* iPointer, const char* iOp);

  /// The rarely set fields, null while none was written.
  std::unique_ptr<QOBMemRareFields> _rare;
  /// What Rare reads of an object without them.
  static const QOBMemRareFields _kNoRareFields;

 public:
  /// The bytes of one part: a table pointer and the object's address.
  static constexpr std::size_t kPartSize = 2 * sizeof(void*);

};

/// A field of an object wherever the object keeps it: in itself, or among
/// its rarely set fields. For tables of fields, such as a scene file's
/// relations and result codes, that a member pointer alone no longer names.
template <class T>
class QOBMemField {
 public:
  /// Names `iMember`, a field of the object itself.
  constexpr QOBMemField(T QOBMemObject::*iMember) noexcept : _inObject(iMember) {}
  /// Names `iMember`, one of the object's rarely set fields.
  constexpr QOBMemField(T QOBMemRareFields::*iMember) noexcept : _inRare(iMember) {}
  /// The field of `iObject`, to read: makes nothing.
  const T& Of(const QOBMemObject& iObject) const noexcept {
    return _inObject ? iObject.*_inObject : iObject.Rare().*_inRare;
  }
  /// The field of `ioObject`, to write: makes its rarely set fields if the
  /// field is one of them.
  T& In(QOBMemObject& ioObject) const { return _inObject ? ioObject.*_inObject : ioObject.EditRare().*_inRare; }

 private:
  T QOBMemObject::*_inObject = nullptr;
  T QOBMemRareFields::*_inRare = nullptr;
};
