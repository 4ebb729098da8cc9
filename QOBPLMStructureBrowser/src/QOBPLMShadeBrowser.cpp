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

using namespace QOBBrowserSupport;

QOBPLMShadeBrowser& QOBPLMShadeBrowser::operator=(const QOBPLMShadeBrowser&) = default;
QOBPLMShadeBrowser& QOBPLMShadeBrowser::operator=(QOBPLMShadeBrowser&&) noexcept = default;

namespace {

/// Whether occurrence walks leave document children out. Taken from the
/// environment once, while the module loads; only its presence counts, not
/// its text.
const bool kLeaveDocumentsOut = QOBGetEnv("SHADDING_ODT_MODE") != nullptr;

/// The objects whose GetRecursiveItemsToShade is running on this thread,
/// innermost first. An object met again below itself is not walked again:
/// a structure in which an object is its own descendant would otherwise
/// recurse until the stack runs out.
QOB_WALK_THREAD_LOCAL ActiveWalk* tObjectsBeingShaded = nullptr;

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

// ---------------------------------------------------------------------------
// The steps of the walks. Those that recurse keep their locals small: a
// walk nests one frame of each per level.

/// Occurrence walk, documents: walks each document child of the
/// occurrence's base object. `iListDocuments` is GetDocChildren.
template <class ListDocuments>
void WalkDocuments(QOBBaseUnknown* iBaseObject, ListDocuments&& iListDocuments, QOBListPtrQOBBaseUnknown& oItems,
                   QOBListPtrQOBBaseUnknown& o3DItems) {
  QOBListValQOBBaseUnknown_var documents;
  {
    QOBBaseUnknown_var node(iBaseObject);
    iListDocuments(node, documents);
  }
  for (int position = 1; position <= documents.Size(); ++position)
    QOBPLMShadeBrowser::GetRecursiveItemsToShade(documents[position], oItems, o3DItems);
}

/// Occurrence walk, child occurrences: walks each one, in list order.
void WalkChildOccurrences(QOBIPLMNavOccurrence& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                          QOBListPtrQOBBaseUnknown& o3DItems) {
  FilledList<QOBListPtrQOBIPLMNavOccurrence> children;
  iOccurrence.GetChildOccurrencesOfOccurrence(*children);
  const int size = children->Size();
  for (int position = 1; position <= size; ++position) {
    QOBIPLMNavOccurrence* child = (*children)[position];
    if (!child) continue;
    QOBBaseUnknown_var node(child);
    QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, oItems, o3DItems);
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

/// Both walks: hands each representation instance among the child entities
/// of `iReference` to `iAdd3DItem` (Add3DItemToShade), in list order.
template <class Add3DItem>
QOB_OUTSIDE_WALK_FRAME void AddRepInstancesOf(QOBIPLMNavReference& iReference, Add3DItem&& iAdd3DItem) {
  FilledList<QOBListPtrQOBIPLMNavEntity> entities;
  const std::int32_t selector1 = 1;
  const std::int32_t selector2 = 3;
  iReference.GetChildEntitiesOfReference(*entities, selector1, selector2);
  for (int position = 1; position <= entities->Size(); ++position) {
    QOBIPLMNavEntity* entity = (*entities)[position];
    QOBIPLMNavRepInstance_var repInstance(static_cast<QOBBaseUnknown*>(entity));
    if (!!repInstance) iAdd3DItem(repInstance);
  }
}

/// Occurrence walk, representation instances: those of the occurrence's
/// reference.
template <class Add3DItem>
void AddRepInstancesOfOccurrence(QOBIPLMNavOccurrence& iOccurrence, Add3DItem&& iAdd3DItem) {
  OwnedRef<QOBIPLMNavReference> reference;
  iOccurrence.GetReferenceOfOccurrence(reference.Put());
  if (reference) AddRepInstancesOf(*reference.Get(), iAdd3DItem);
}

/// Node walk, the node itself: appended when it is a PLM component or an
/// occurrence.
void AppendNodeIfShaded(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems) {
  const QOBIPLMComponent_var component = iNode;
  const QOBIPLMNavOccurrence_var occurrence = iNode;
  if (!component && !occurrence) return;
  const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(iNode.Get());
  if (baseObject) AppendNewRef(oItems, baseObject.Get());
}

/// Node walk, navigation children: walks each one, in list order.
void WalkNavigationChildren(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                            QOBListPtrQOBBaseUnknown& o3DItems) {
  std::unique_ptr<QOBListValQOBBaseUnknown_var> children;
  {
    const QOBINavigateObject_var navigation = iNode;
    if (!navigation) return;
    children.reset(navigation->GetChildrenList());
  }
  if (!children) return;
  for (int position = 1; position <= children->Size(); ++position)
    QOBPLMShadeBrowser::GetRecursiveItemsToShade((*children)[position], oItems, o3DItems);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry and walks

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                                     QOBListPtrQOBBaseUnknown& o3DItems) {
  const ActiveWalk walk(tObjectsBeingShaded, IdentityOf(iNode.Get()));
  if (!walk.Entered()) return S_OK;

  QOBIPLMNavOccurrence_var occurrence = iNode;
  if (!!occurrence) return GetRecursiveItemsToShade_(occurrence, oItems, o3DItems);
  return GetRecursiveItemsToShade_(iNode, oItems, o3DItems);
}

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade_(QOBIPLMNavOccurrence_var& iOccurrence,
                                                      QOBListPtrQOBBaseUnknown& oItems,
                                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iOccurrence) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;

  if (const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(iOccurrence.Get())) {
    AppendNewRef(oItems, baseObject.Get());
    if (!kLeaveDocumentsOut)
      WalkDocuments(
          baseObject.Get(), [](QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
            GetDocChildren(iNode, oDocuments);
          },
          oItems, o3DItems);
  }
  WalkChildOccurrences(*iOccurrence.Get(), oItems, o3DItems);
  AppendRepOccurrences(*iOccurrence.Get(), o3DItems);
  AddRepInstancesOfOccurrence(*iOccurrence.Get(), [&](QOBIPLMNavRepInstance_var& iRepInstance) {
    Add3DItemToShade(iRepInstance, oItems, o3DItems);
  });
  return S_OK;
}

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade_(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iNode) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;

  AppendNodeIfShaded(iNode, oItems);
  WalkNavigationChildren(iNode, oItems, o3DItems);

  // A node that is both a reference and a representation instance counts as
  // a reference only.
  const QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  if (!!reference) {
    AddRepInstancesOf(*reference.Get(), [&](QOBIPLMNavRepInstance_var& iRepInstance) {
      Add3DItemToShade(iRepInstance, oItems, o3DItems);
    });
  } else if (!!repInstance) {
    Add3DItemToShade(repInstance, oItems, o3DItems);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Representation items

void QOBPLMShadeBrowser::Add3DItemToShade(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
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

HRESULT QOBPLMShadeBrowser::GetDocChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  const QOBINavigateObject_var navigation = iNode;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!navigation) return S_OK;
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation->GetChildrenList());
  if (children) AppendDocuments(*children, oDocuments);
  return S_OK;
}
