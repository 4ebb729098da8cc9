// The reference walk: shade collection written out as its steps, with the
// platform calls, queries, references, handles and lists that they ask for
// and no other work, so that the library's instructions per occurrence can
// be set against it.
#include "QOBBenchReferenceWalk.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "QOBGetEnv.h"
#include "QOBIImmKUDPLMObjectUI.h"
#include "QOBINavigateObject.h"
#include "QOBIPLMComponent.h"
#include "QOBIPLMNavEntity.h"
#include "QOBIPLMNavInstance.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBIPLMNavReference.h"
#include "QOBIPLMNavRepInstance.h"
#include "QOBIPLMNavRepOccurrence.h"
#include "QOBIPLMNavRepReference.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMTypeH.h"

/// A step of a walk level, or a helper of one, that the compiler must inline
/// into the level: every level of the occurrence walk is then one frame, the
/// entry's. Left to itself, GCC keeps the occurrence walk, the
/// representation steps and the appends out of line, each a call with its
/// own frame that the steps do not ask for.
#define QOB_BENCH_STEP [[gnu::always_inline]] inline

namespace qobbench {
namespace {

/// Whether occurrence walks leave document children out: read once, when
/// the program loads, as the library reads it.
const bool kLeaveDocumentsOut = QOBGetEnv("SHADDING_ODT_MODE") != nullptr;

// ---------------------------------------------------------------------------
// Ownership. The walk makes no call of its own to release what a query or a
// listing handed over: these scope objects do, at the point where the steps
// release it, and also when an error passes through.

/// The one reference that a query or a platform call's output pointer
/// handed over (when the call returned); released on scope exit.
template <class T>
class Owned {
 public:
  Owned() noexcept = default;
  /// Adopts `iPointer` and the reference it carries.
  explicit Owned(T* iPointer) noexcept : _ptr(iPointer) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Reset(); }

  /// The object, or null; the reference stays here.
  T* Get() const noexcept { return _ptr; }
  /// Whether there is an object.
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

/// What `iObject` yields for `iIID`, with the query's reference; null when
/// the query fails.
template <class T>
QOB_BENCH_STEP Owned<T> Query(QOBBaseUnknown* iObject, const IID& iIID) {
  // Set by every query; read only when the query succeeds.
  void* result;
  if (iObject->QueryInterface(iIID, &result) < 0) return Owned<T>();
  return Owned<T>(static_cast<T*>(result));
}

/// The base object of `iObject`, with the query's reference, or null.
QOB_BENCH_STEP Owned<QOBBaseUnknown> QueryBaseObject(QOBBaseUnknown* iObject) {
  return Query<QOBBaseUnknown>(iObject, CLSID_QOBBaseUnknown);
}

/// A pointer list created with an initial size of 0 for one listing, which
/// hands over one reference per non-null element. The steps release the
/// elements and empty the list themselves (ReleaseAndEmpty); when an error
/// passes through first, the destructor releases and nulls the non-null
/// elements still there. After the steps' RemoveAll it finds none, and the
/// compiler drops it from the normal path.
template <class List>
class FilledList {
 public:
  FilledList() = default;
  FilledList(const FilledList&) = delete;
  FilledList& operator=(const FilledList&) = delete;
  ~FilledList() { ReleaseElements(list.Size()); }

  /// The element at `iPosition`, bounded by the list's size: no bounds
  /// check, as the library reads it.
  typename List::Element* At(int iPosition) noexcept {
    return static_cast<typename List::Element*>(list.Elements()[iPosition - 1]);
  }
  /// Nulls the element at `iPosition`, bounded by the list's size.
  void Clear(int iPosition) noexcept { list.Elements()[iPosition - 1] = nullptr; }

  /// Releases and nulls the non-null elements at positions 1 to `iSize`.
  void ReleaseElements(int iSize) noexcept {
    // Nothing appends to the list during the pass: its storage stays.
    void** const elements = list.Elements();
    for (int offset = 0; offset < iSize; ++offset) {
      if (auto* element = static_cast<typename List::Element*>(elements[offset])) {
        element->Release();
        elements[offset] = nullptr;
      }
    }
  }
  /// The end of a listing's steps: releases and nulls the non-null elements
  /// at positions 1 to `iSize`, then empties the list with RemoveAll(1).
  void ReleaseAndEmpty(int iSize) noexcept {
    ReleaseElements(iSize);
    list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }

  List list{0};
};

/// Appends `iObject` to `oList` with a reference of its own for the entry;
/// the caller keeps the one it holds.
QOB_BENCH_STEP void AppendNewRef(QOBListPtrQOBBaseUnknown& oList, QOBBaseUnknown* iObject) {
  oList.Append(iObject);
  iObject->AddRef();
}

/// Appends what `ioObject` holds to `oList`, handing its reference over to
/// the entry.
QOB_BENCH_STEP void AppendHandedOver(QOBListPtrQOBBaseUnknown& oList, Owned<QOBBaseUnknown>& ioObject) {
  oList.Append(ioObject.Get());
  ioObject.Detach();
}

// ---------------------------------------------------------------------------
// Node resolution, as document children use it.

/// Casts what `iOperation` yields through an output pointer of type
/// `Yielded*` into `ioHandle`, and releases it; `ioHandle` keeps its value
/// when nothing is yielded.
template <class Yielded, class Handle, class Operation>
void CastYielded(Handle& ioHandle, Operation&& iOperation) {
  Yielded* yielded = nullptr;
  iOperation(yielded);
  const Owned<Yielded> object(yielded);
  if (object) ioHandle = static_cast<QOBBaseUnknown*>(object.Get());
}

/// The node's UI object: present when the query succeeds and yields a pointer.
Owned<QOBIImmKUDPLMObjectUI> QueryUIObject(QOBBaseUnknown_var& iNode) {
  return Query<QOBIImmKUDPLMObjectUI>(iNode.Get(), IID_QOBIImmKUDPLMObjectUI);
}

/// Sets `oReference` to the PLM reference of `iNode`.
HRESULT GetReference(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference) {
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!iNode) return E_FAIL;
  QOBIPLMNavInstance_var instance = iNode;
  QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavOccurrence_var occurrence = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  QOBIPLMNavRepReference_var repReference = iNode;
  const QOBIPLMComponent_var component = iNode;
  Owned<QOBIImmKUDPLMObjectUI> uiObject = QueryUIObject(iNode);

  if (!!instance)
    CastYielded<QOBIPLMNavReference>(reference, [&](auto& oRef) { instance.Get()->GetReferenceOfInstance(oRef); });
  else if (!!repInstance)
    CastYielded<QOBIPLMNavRepReference>(repReference,
                                        [&](auto& oRef) { repInstance.Get()->GetRepReferenceOfRepInstance(oRef); });
  else if (!!occurrence)
    CastYielded<QOBIPLMNavReference>(reference,
                                     [&](auto& oRef) { occurrence.Get()->GetReferenceOfOccurrence(oRef); });
  else if (uiObject)
    CastYielded<QOBIPLMComponent>(oReference, [&](auto& oRef) { uiObject.Get()->GetReferenceComponent(oRef); });
  else if (!!component)
    oReference = component;
  uiObject.Reset();

  if (!!oReference) return S_OK;
  if (!!reference) {
    oReference = reference;
    return S_OK;
  }
  if (!!repReference) {
    oReference = repReference;
    return S_OK;
  }
  return E_FAIL;
}

/// Sets `oInstance` to the PLM instance of `iNode`; S_FALSE for a reference.
HRESULT GetInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oInstance) {
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!iNode) return E_FAIL;
  QOBIPLMNavInstance_var instance = iNode;
  const QOBIPLMNavReference_var reference = iNode;
  const QOBIPLMNavOccurrence_var occurrence = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  const QOBIPLMNavRepReference_var repReference = iNode;
  const QOBIPLMNavRepOccurrence_var repOccurrence = iNode;
  Owned<QOBIImmKUDPLMObjectUI> uiObject = QueryUIObject(iNode);
  HRESULT result = S_OK;

  if (!!occurrence)
    CastYielded<QOBIPLMNavInstance>(instance, [&](auto& oInst) { occurrence.Get()->GetInstanceOfOccurrence(oInst); });
  else if (!!repOccurrence)
    CastYielded<QOBIPLMNavRepInstance>(repInstance,
                                       [&](auto& oInst) { repOccurrence.Get()->GetRepInstanceOfRepOccurrence(oInst); });
  else if (!!reference || !!repReference)
    result = S_FALSE;
  else if (uiObject)
    CastYielded<QOBIPLMComponent>(oInstance, [&](auto& oInst) { uiObject.Get()->GetInstanceComponent(oInst); });
  uiObject.Reset();

  // A representation instance wins over a navigation instance.
  if (!!instance) oInstance = instance;
  if (!!repInstance) oInstance = repInstance;
  return result;
}

/// GetReference, then GetInstance unless it failed.
HRESULT GetReferenceInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference,
                             QOBIPLMComponent_var& oInstance) {
  if (!iNode) return E_FAIL;
  const HRESULT result = GetReference(iNode, oReference);
  if (result < 0) return result;
  return GetInstance(iNode, oInstance);
}

// ---------------------------------------------------------------------------
// Document children

/// The document types, built together on first use and kept for the process.
struct DocumentTypes {
  QOBPLMTypeH document{"Document", QOBPLMRepositoryName_Null};
  QOBPLMTypeH plmdmtDocument{"PLMDMTDocument", QOBPLMRepositoryName_Null};
};

const DocumentTypes& TheDocumentTypes() {
  static const DocumentTypes types;
  return types;
}

/// Appends `iChild` to `oDocuments` when its PLM reference is a document.
/// Kept out of the walk's frame: resolving a child is a dozen casts, beside
/// which the call costs nothing.
[[gnu::noinline]] void AppendIfDocument(QOBBaseUnknown_var& iChild, QOBListValQOBBaseUnknown_var& oDocuments) {
  QOBIPLMComponent_var reference;
  QOBIPLMComponent_var instance;
  GetReferenceInstance(iChild, reference, instance);
  const QOBPLMTypeH type(reference.Get());
  const DocumentTypes& documents = TheDocumentTypes();
  if (QOBPLMTypeDescriptor::IsKindOf(type, documents.document) == S_OK ||
      QOBPLMTypeDescriptor::IsKindOf(type, documents.plmdmtDocument) == S_OK)
    oDocuments.Append(iChild);
}

/// Appends to `oDocuments` the navigation children of `iNode` whose PLM
/// reference is a document.
QOB_BENCH_STEP HRESULT GetDocChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  const QOBINavigateObject_var navigation = iNode;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!navigation) return S_OK;
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation.Get()->GetChildrenList());
  if (!children) return S_OK;
  const int size = children->Size();
  for (int position = 1; position <= size; ++position) {
    QOBBaseUnknown_var child = (*children)[position];
    if (!child) continue;
    AppendIfDocument(child, oDocuments);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Representation items

/// Enters a representation instance into the lists: itself into the 3D
/// items, itself into the items unless once-instantiable, then its
/// representation reference into the items.
QOB_BENCH_STEP void Add3DItemToShade(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
                                     QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iRepInstance) return;
  QOBIPLMNavRepInstance* repInstance = iRepInstance.Get();
  if (const Owned<QOBBaseUnknown> baseObject = QueryBaseObject(repInstance)) {
    AppendNewRef(o3DItems, baseObject.Get());
    if (const Owned<QOBIPLMComponent> component = Query<QOBIPLMComponent>(repInstance, IID_QOBIPLMComponent)) {
      unsigned char onceInstanciable = 0;
      QOBIPLMComponent* pointer = component.Get();
      QOBPLMRepCharacteristicServices::IsOnceInstanciable(pointer, onceInstanciable);
      if (onceInstanciable == 0) AppendNewRef(oItems, baseObject.Get());
    }
  }
  QOBIPLMNavRepReference* yielded = nullptr;
  repInstance->GetRepReferenceOfRepInstance(yielded);
  const Owned<QOBIPLMNavRepReference> repReference(yielded);
  if (!repReference) return;
  Owned<QOBBaseUnknown> baseObject = QueryBaseObject(repReference.Get());
  if (baseObject) AppendHandedOver(oItems, baseObject);
}

/// Hands each representation instance among the child entities of
/// `iReference` to Add3DItemToShade.
QOB_BENCH_STEP void AddRepInstancesOf(QOBIPLMNavReference& iReference, QOBListPtrQOBBaseUnknown& oItems,
                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  FilledList<QOBListPtrQOBIPLMNavEntity> entities;
  const std::int32_t selector1 = 1;
  const std::int32_t selector2 = 3;
  iReference.GetChildEntitiesOfReference(entities.list, selector1, selector2);
  for (int position = 1; position <= entities.list.Size(); ++position) {
    QOBIPLMNavRepInstance_var repInstance = static_cast<QOBBaseUnknown*>(entities.At(position));
    if (!!repInstance) Add3DItemToShade(repInstance, oItems, o3DItems);
  }
  entities.ReleaseAndEmpty(entities.list.Size());
}

// ---------------------------------------------------------------------------
// The walks

/// Occurrence walk, the occurrence itself and its documents.
QOB_BENCH_STEP void AddOccurrence(QOBIPLMNavOccurrence& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                                  QOBListPtrQOBBaseUnknown& o3DItems) {
  const Owned<QOBBaseUnknown> baseObject = QueryBaseObject(&iOccurrence);
  if (!baseObject) return;
  AppendNewRef(oItems, baseObject.Get());
  if (kLeaveDocumentsOut) return;
  QOBListValQOBBaseUnknown_var documents;
  QOBBaseUnknown_var node(baseObject.Get());
  GetDocChildren(node, documents);
  for (int position = 1; position <= documents.Size(); ++position)
    ReferenceShade(documents[position], oItems, o3DItems);
}

/// Occurrence walk, child occurrences.
QOB_BENCH_STEP void WalkChildOccurrences(QOBIPLMNavOccurrence& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                                         QOBListPtrQOBBaseUnknown& o3DItems) {
  FilledList<QOBListPtrQOBIPLMNavOccurrence> children;
  iOccurrence.GetChildOccurrencesOfOccurrence(children.list);
  const int size = children.list.Size();
  for (int position = 1; position <= size; ++position) {
    QOBIPLMNavOccurrence* child = children.At(position);
    if (!child) continue;
    QOBBaseUnknown_var node(child);
    ReferenceShade(node, oItems, o3DItems);
  }
  children.ReleaseAndEmpty(size);
}

/// Occurrence walk, representation occurrences: each is released as it is
/// appended.
QOB_BENCH_STEP void AddRepOccurrences(QOBIPLMNavOccurrence& iOccurrence, QOBListPtrQOBBaseUnknown& o3DItems) {
  FilledList<QOBListPtrQOBIPLMNavRepOccurrence> repOccurrences;
  if (iOccurrence.GetRepOccurrencesOfOccurrence(repOccurrences.list) < 0) {
    // Nothing in the list is to be used; what it holds is released all the same.
    repOccurrences.ReleaseAndEmpty(repOccurrences.list.Size());
    return;
  }
  const int size = repOccurrences.list.Size();
  for (int position = 1; position <= size; ++position) {
    QOBIPLMNavRepOccurrence* repOccurrence = repOccurrences.At(position);
    if (!repOccurrence) continue;
    Owned<QOBBaseUnknown> baseObject = QueryBaseObject(repOccurrence);
    if (baseObject) AppendHandedOver(o3DItems, baseObject);
    repOccurrence->Release();
    repOccurrences.Clear(position);
  }
  repOccurrences.list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
}

/// Occurrence walk, representation instances of the occurrence's reference.
QOB_BENCH_STEP void AddRepInstancesOfOccurrence(QOBIPLMNavOccurrence& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                                                QOBListPtrQOBBaseUnknown& o3DItems) {
  QOBIPLMNavReference* yielded = nullptr;
  iOccurrence.GetReferenceOfOccurrence(yielded);
  const Owned<QOBIPLMNavReference> reference(yielded);
  if (reference) AddRepInstancesOf(*reference.Get(), oItems, o3DItems);
}

/// The occurrence walk.
QOB_BENCH_STEP HRESULT WalkOccurrence(QOBIPLMNavOccurrence_var& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iOccurrence) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  QOBIPLMNavOccurrence& occurrence = *iOccurrence.Get();
  AddOccurrence(occurrence, oItems, o3DItems);
  WalkChildOccurrences(occurrence, oItems, o3DItems);
  AddRepOccurrences(occurrence, o3DItems);
  AddRepInstancesOfOccurrence(occurrence, oItems, o3DItems);
  return S_OK;
}

/// The node walk. Kept out of line, so that the entry's frame, which every
/// level of the occurrence walk uses, does not carry its locals.
[[gnu::noinline]] HRESULT WalkNode(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                   QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iNode) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;

  // The node itself, when it is a PLM component or an occurrence.
  const QOBIPLMComponent_var component = iNode;
  const QOBIPLMNavOccurrence_var occurrence = iNode;
  if (!!component || !!occurrence) {
    Owned<QOBBaseUnknown> baseObject = QueryBaseObject(iNode.Get());
    if (baseObject) AppendNewRef(oItems, baseObject.Get());
  }

  // Navigation children.
  const QOBINavigateObject_var navigation = iNode;
  if (!!navigation) {
    const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation.Get()->GetChildrenList());
    if (children)
      for (int position = 1; position <= children->Size(); ++position)
        ReferenceShade((*children)[position], oItems, o3DItems);
  }

  // Representation instances; a node that is both a reference and a
  // representation instance counts as a reference only.
  const QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  if (!!reference)
    AddRepInstancesOf(*reference.Get(), oItems, o3DItems);
  else if (!!repInstance)
    Add3DItemToShade(repInstance, oItems, o3DItems);
  return S_OK;
}

}  // namespace

HRESULT ReferenceShade(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                       QOBListPtrQOBBaseUnknown& o3DItems) {
  QOBIPLMNavOccurrence_var occurrence = iNode;
  if (!!occurrence) return WalkOccurrence(occurrence, oItems, o3DItems);
  return WalkNode(iNode, oItems, o3DItems);
}

}  // namespace qobbench
