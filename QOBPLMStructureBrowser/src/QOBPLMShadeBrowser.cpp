// Shade collection: the walks, representation items and document children.
#include "QOBPLMShadeBrowser.h"

#include <cstdint>
#include <memory>

#include "QOBBrowserSupport.h"
#include "QOBGetEnv.h"
#include "QOBINavigateObject.h"
#include "QOBIPLMComponent.h"
#include "QOBIPLMNavEntity.h"
#include "QOBIPLMNavReference.h"
#include "QOBIPLMNavRepOccurrence.h"
#include "QOBIPLMNavRepReference.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMTypeH.h"
#include "QOBWalkPath.h"

using namespace QOBBrowserSupport;

QOBPLMShadeBrowser& QOBPLMShadeBrowser::operator=(const QOBPLMShadeBrowser&) = default;
QOBPLMShadeBrowser& QOBPLMShadeBrowser::operator=(QOBPLMShadeBrowser&&) noexcept = default;

namespace {

/// Whether occurrence walks leave document children out. Taken from the
/// environment once, while the module loads; only its presence counts, not
/// its text.
const bool kLeaveDocumentsOut = QOBGetEnv("SHADDING_ODT_MODE") != nullptr;

/// One collection: the caller's two lists and the path of objects whose
/// levels are running. An object met again below itself is not walked
/// again: a structure in which an object is its own descendant would
/// otherwise recurse until the stack runs out.
struct ShadeWalk {
  QOBListPtrQOBBaseUnknown& items;
  QOBListPtrQOBBaseUnknown& items3D;
  QOBWalkPath path;
};

/// Appends `iObject` to `oList` with a reference of its own for the entry;
/// the caller keeps the reference it holds.
void AppendNewRef(QOBListPtrQOBBaseUnknown& oList, QOBBaseUnknown* iObject) {
  oList.Append(iObject);
  iObject->AddRef();
}

/// Appends the object that `ioObject` holds to `oList`, handing the held
/// reference over to the entry.
void AppendHandedOver(QOBListPtrQOBBaseUnknown& oList, OwnedRef<QOBBaseUnknown>& ioObject) {
  oList.Append(ioObject.Get());
  ioObject.Detach();
}

// ---------------------------------------------------------------------------
// Representation items

/// Enters a representation instance into the lists: itself as a 3D item,
/// itself as an item unless it is once-instantiable, then its
/// representation reference as an item.
void AddRepItem(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
                QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iRepInstance) return;

  if (const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(iRepInstance.Get())) {
    AppendNewRef(o3DItems, baseObject.Get());
    if (const OwnedRef<QOBIPLMComponent> component =
            Query<QOBIPLMComponent>(iRepInstance.Get(), IID_QOBIPLMComponent)) {
      // A call that leaves the flag alone counts as "not once-instantiable".
      unsigned char onceInstanciable = 0;
      QOBIPLMComponent* pointer = component.Get();
      QOBPLMRepCharacteristicServices::IsOnceInstanciable(pointer, onceInstanciable);
      if (onceInstanciable == 0) AppendNewRef(oItems, baseObject.Get());
    }
  }

  OwnedRef<QOBIPLMNavRepReference> repReference;
  iRepInstance->GetRepReferenceOfRepInstance(repReference.Put());
  if (!repReference) return;
  OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(repReference.Get());
  if (baseObject) AppendHandedOver(oItems, baseObject);
}

// ---------------------------------------------------------------------------
// Document children

/// The two PLM types whose kinds count as documents. They are built together,
/// "Document" first, the first time they are asked for, and shared by every
/// later call of the process; a failed construction is tried again on the
/// next call.
struct DocumentTypes {
  QOBPLMTypeH document;
  QOBPLMTypeH plmdmtDocument;
};

const DocumentTypes& TheDocumentTypes() {
  static const DocumentTypes types{QOBPLMTypeH("Document", QOBPLMRepositoryName_Null),
                                   QOBPLMTypeH("PLMDMTDocument", QOBPLMRepositoryName_Null)};
  return types;
}

/// Whether the PLM reference of `iChild` is a document. A child without a
/// reference is tested with a type handle built from no component; the type
/// services answer for it.
bool IsDocument(QOBBaseUnknown_var& iChild) {
  QOBIPLMComponent_var reference;
  QOBIPLMComponent_var instance;
  QOBPLMRootBrowser::GetReferenceInstance(iChild, reference, instance);
  const QOBPLMTypeH type(reference.Get());
  const DocumentTypes& documents = TheDocumentTypes();
  if (QOBPLMTypeDescriptor::IsKindOf(type, documents.document) == S_OK) return true;
  return QOBPLMTypeDescriptor::IsKindOf(type, documents.plmdmtDocument) == S_OK;
}

/// Appends the document children among the listed children, in list order.
void AppendDocuments(QOBListValQOBBaseUnknown_var& iChildren, QOBListValQOBBaseUnknown_var& oDocuments) {
  const int size = iChildren.Size();
  for (int position = 1; position <= size; ++position) {
    QOBBaseUnknown_var child = iChildren[position];
    if (!child) continue;
    if (IsDocument(child)) oDocuments.Append(child);
  }
}

/// Appends the navigation children of `iNode` that are documents; always
/// S_OK. Inlined into the occurrence walk, which lists the documents of
/// every occurrence: the call would cost it more than the frame it adds.
[[gnu::always_inline]] inline HRESULT ListDocuments(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  const QOBINavigateObject_var navigation = iNode;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!navigation) return S_OK;
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation->GetChildrenList());
  if (children) AppendDocuments(*children, oDocuments);
  return S_OK;
}

// ---------------------------------------------------------------------------
// The walks. The functions that recurse keep their locals small: a walk
// nests one frame of each per level. Each level takes its object onto the
// walk's path before it appends anything, and a level whose object is on
// the path already returns S_OK at once.

HRESULT WalkOccurrence(ShadeWalk& ioWalk, QOBIPLMNavOccurrence_var& iOccurrence);
HRESULT WalkNode(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode);

/// The entry of every level: the occurrence walk for an occurrence, the
/// node walk for any other node.
HRESULT ShadeNode(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode) {
  QOBIPLMNavOccurrence_var occurrence = iNode;
  if (!!occurrence) return WalkOccurrence(ioWalk, occurrence);
  return WalkNode(ioWalk, iNode);
}

/// Occurrence walk, documents: walks each document child of the
/// occurrence's base object.
void WalkDocuments(ShadeWalk& ioWalk, QOBBaseUnknown* iBaseObject) {
  QOBListValQOBBaseUnknown_var documents;
  {
    QOBBaseUnknown_var node(iBaseObject);
    ListDocuments(node, documents);
  }
  for (int position = 1; position <= documents.Size(); ++position) ShadeNode(ioWalk, documents[position]);
}

/// Occurrence walk, the occurrence itself: takes it onto the path, known by
/// the base object that its own query yields, then appends it and walks its
/// documents. False when it is on the path already.
bool EnterOccurrence(ShadeWalk& ioWalk, QOBIPLMNavOccurrence& iOccurrence, QOBWalkStep& ioStep) {
  const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(&iOccurrence);
  if (!ioStep.Enter(IdentityOf(baseObject.Get(), &iOccurrence))) return false;
  if (!baseObject) return true;
  AppendNewRef(ioWalk.items, baseObject.Get());
  if (!kLeaveDocumentsOut) WalkDocuments(ioWalk, baseObject.Get());
  return true;
}

/// Occurrence walk, child occurrences: walks each one, in list order.
void WalkChildOccurrences(ShadeWalk& ioWalk, QOBIPLMNavOccurrence& iOccurrence) {
  FilledList<QOBListPtrQOBIPLMNavOccurrence> children;
  iOccurrence.GetChildOccurrencesOfOccurrence(*children);
  const int size = children->Size();
  for (int position = 1; position <= size; ++position) {
    QOBIPLMNavOccurrence* child = (*children)[position];
    if (!child) continue;
    QOBBaseUnknown_var node(child);
    ShadeNode(ioWalk, node);
  }
}

/// Occurrence walk, representation occurrences: appends their base objects
/// to the 3D item list when the listing succeeds. Whatever the listing
/// returns, every reference it handed over is released.
QOB_OUTSIDE_WALK_FRAME void AppendRepOccurrences(QOBIPLMNavOccurrence& iOccurrence, QOBListPtrQOBBaseUnknown& o3DItems) {
  FilledList<QOBListPtrQOBIPLMNavRepOccurrence> repOccurrences;
  if (iOccurrence.GetRepOccurrencesOfOccurrence(*repOccurrences) < 0) return;
  const int size = repOccurrences->Size();
  for (int position = 1; position <= size; ++position) {
    auto slot = (*repOccurrences)[position];
    OwnedRef<QOBIPLMNavRepOccurrence> repOccurrence(slot);
    slot = nullptr;
    if (!repOccurrence) continue;
    OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(repOccurrence.Get());
    if (baseObject) AppendHandedOver(o3DItems, baseObject);
  }
}

/// Both walks: enters each representation instance among the child
/// entities of `iReference`, in list order.
QOB_OUTSIDE_WALK_FRAME void AddRepInstancesOf(QOBIPLMNavReference& iReference, ShadeWalk& ioWalk) {
  FilledList<QOBListPtrQOBIPLMNavEntity> entities;
  const std::int32_t selector1 = 1;
  const std::int32_t selector2 = 3;
  iReference.GetChildEntitiesOfReference(*entities, selector1, selector2);
  for (int position = 1; position <= entities->Size(); ++position) {
    QOBIPLMNavEntity* entity = (*entities)[position];
    QOBIPLMNavRepInstance_var repInstance(static_cast<QOBBaseUnknown*>(entity));
    if (!!repInstance) AddRepItem(repInstance, ioWalk.items, ioWalk.items3D);
  }
}

/// Occurrence walk, representation instances: those of the occurrence's
/// reference.
void AddRepInstancesOfOccurrence(QOBIPLMNavOccurrence& iOccurrence, ShadeWalk& ioWalk) {
  OwnedRef<QOBIPLMNavReference> reference;
  iOccurrence.GetReferenceOfOccurrence(reference.Put());
  if (reference) AddRepInstancesOf(*reference.Get(), ioWalk);
}

HRESULT WalkOccurrence(ShadeWalk& ioWalk, QOBIPLMNavOccurrence_var& iOccurrence) {
  if (!iOccurrence) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  QOBWalkStep step(ioWalk.path);
  if (!EnterOccurrence(ioWalk, *iOccurrence.Get(), step)) return S_OK;
  WalkChildOccurrences(ioWalk, *iOccurrence.Get());
  AppendRepOccurrences(*iOccurrence.Get(), ioWalk.items3D);
  AddRepInstancesOfOccurrence(*iOccurrence.Get(), ioWalk);
  return S_OK;
}

/// What knows a node without a base object on the path: its occurrence
/// interface if it has one, else its tree navigation, the two ways a walk
/// goes on below a node.
const void* IdentityWithoutBaseObject(QOBBaseUnknown_var& iNode, const QOBIPLMNavOccurrence_var& iOccurrence) {
  if (!!iOccurrence) return iOccurrence.Get();
  const QOBINavigateObject_var navigation = iNode;
  return navigation.Get();
}

/// Node walk, the node itself: takes it onto the path, then appends it when
/// it is a PLM component or an occurrence. False when it is on the path
/// already. The base-object query serves both.
QOB_OUTSIDE_WALK_FRAME bool EnterNode(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                      QOBWalkStep& ioStep) {
  const QOBIPLMComponent_var component = iNode;
  const QOBIPLMNavOccurrence_var occurrence = iNode;
  const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(iNode.Get());
  const void* identity = baseObject ? baseObject.Get() : IdentityWithoutBaseObject(iNode, occurrence);
  if (!ioStep.Enter(identity)) return false;
  if (baseObject && (!!component || !!occurrence)) AppendNewRef(oItems, baseObject.Get());
  return true;
}

/// Node walk, navigation children: walks each one, in list order.
void WalkNavigationChildren(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode) {
  std::unique_ptr<QOBListValQOBBaseUnknown_var> children;
  {
    const QOBINavigateObject_var navigation = iNode;
    if (!navigation) return;
    children.reset(navigation->GetChildrenList());
  }
  if (!children) return;
  for (int position = 1; position <= children->Size(); ++position) ShadeNode(ioWalk, (*children)[position]);
}

/// Node walk, representation instances: those among the child entities of
/// a reference, or the node itself as a representation instance. A node
/// that is both counts as a reference only.
QOB_OUTSIDE_WALK_FRAME void AddRepInstancesOfNode(QOBBaseUnknown_var& iNode, ShadeWalk& ioWalk) {
  const QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  if (!!reference)
    AddRepInstancesOf(*reference.Get(), ioWalk);
  else if (!!repInstance)
    AddRepItem(repInstance, ioWalk.items, ioWalk.items3D);
}

HRESULT WalkNode(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode) {
  if (!iNode) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  QOBWalkStep step(ioWalk.path);
  if (!EnterNode(iNode, ioWalk.items, step)) return S_OK;
  WalkNavigationChildren(ioWalk, iNode);
  AddRepInstancesOfNode(iNode, ioWalk);
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// The operations. Each call starts a collection of its own.

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                                     QOBListPtrQOBBaseUnknown& o3DItems) {
  ShadeWalk walk{oItems, o3DItems, {}};
  return ShadeNode(walk, iNode);
}

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade_(QOBIPLMNavOccurrence_var& iOccurrence,
                                                      QOBListPtrQOBBaseUnknown& oItems,
                                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  ShadeWalk walk{oItems, o3DItems, {}};
  return WalkOccurrence(walk, iOccurrence);
}

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade_(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  ShadeWalk walk{oItems, o3DItems, {}};
  return WalkNode(walk, iNode);
}

void QOBPLMShadeBrowser::Add3DItemToShade(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
                                          QOBListPtrQOBBaseUnknown& o3DItems) {
  AddRepItem(iRepInstance, oItems, o3DItems);
}

HRESULT QOBPLMShadeBrowser::GetDocChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  return ListDocuments(iNode, oDocuments);
}
