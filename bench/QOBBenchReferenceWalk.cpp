#include "QOBBenchReferenceWalk.h"

#include <cstdint>
#include <memory>

#include "QOBGetEnv.h"
#include "QOBINavigateObject.h"
#include "QOBIPLMComponent.h"
#include "QOBIPLMNavEntity.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBIPLMNavReference.h"
#include "QOBIPLMNavRepInstance.h"
#include "QOBIPLMNavRepOccurrence.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMTypeH.h"

namespace qobbench {
namespace {

/// Whether occurrence walks leave document children out: read once, when
/// the program loads, as the library reads it.
const bool kLeaveDocumentsOut = QOBGetEnv("SHADDING_ODT_MODE") != nullptr;

/// A pointer list that a platform operation fills, one reference per
/// non-null element. On scope exit every element still held is released
/// and nulled and the list is emptied: the release pass of the steps, which
/// also runs when an error passes through.
template <class List>
struct FilledList {
  List list{0};

  FilledList() = default;
  FilledList(const FilledList&) = delete;
  FilledList& operator=(const FilledList&) = delete;
  ~FilledList() {
    const int size = list.Size();
    for (int position = 1; position <= size; ++position) {
      auto slot = list[position];
      if (typename List::Element* element = slot) {
        element->Release();
        slot = nullptr;
      }
    }
    list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }
};

/// The base object of `iObject`, carrying the query's reference, or null.
QOBBaseUnknown* QueryBaseObject(QOBBaseUnknown* iObject) {
  void* result = nullptr;
  if (iObject->QueryInterface(CLSID_QOBBaseUnknown, &result) < 0) return nullptr;
  return static_cast<QOBBaseUnknown*>(result);
}

/// Appends `iObject` with a reference of its own for the entry.
void AppendNewRef(QOBListPtrQOBBaseUnknown& oList, QOBBaseUnknown* iObject) {
  oList.Append(iObject);
  iObject->AddRef();
}

/// The document types, built together on first use and kept for the process.
struct DocumentTypes {
  QOBPLMTypeH document{"Document", QOBPLMRepositoryName_Null};
  QOBPLMTypeH plmdmtDocument{"PLMDMTDocument", QOBPLMRepositoryName_Null};
};

const DocumentTypes& TheDocumentTypes() {
  static const DocumentTypes types;
  return types;
}

/// Appends to `oDocuments` the navigation children of `iNode` whose PLM
/// reference is a document.
HRESULT GetDocChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  const QOBINavigateObject_var navigation = iNode;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!navigation) return S_OK;
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation->GetChildrenList());
  if (!children) return S_OK;
  const int size = children->Size();
  for (int position = 1; position <= size; ++position) {
    QOBBaseUnknown_var child = (*children)[position];
    if (!child) continue;
    QOBIPLMComponent_var reference;
    QOBIPLMComponent_var instance;
    QOBPLMRootBrowser::GetReferenceInstance(child, reference, instance);
    const QOBPLMTypeH type(reference.Get());
    const DocumentTypes& documents = TheDocumentTypes();
    if (QOBPLMTypeDescriptor::IsKindOf(type, documents.document) == S_OK ||
        QOBPLMTypeDescriptor::IsKindOf(type, documents.plmdmtDocument) == S_OK)
      oDocuments.Append(child);
  }
  return S_OK;
}

/// Enters a representation instance into the lists: itself into the 3D
/// items, itself into the items unless once-instantiable, then its
/// representation reference into the items.
void Add3DItemToShade(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
                      QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iRepInstance) return;
  if (QOBBaseUnknown* baseObject = QueryBaseObject(iRepInstance.Get())) {
    AppendNewRef(o3DItems, baseObject);
    void* component = nullptr;
    if (iRepInstance->QueryInterface(IID_QOBIPLMComponent, &component) >= 0 && component) {
      unsigned char onceInstanciable = 0;
      QOBIPLMComponent* pointer = static_cast<QOBIPLMComponent*>(component);
      QOBPLMRepCharacteristicServices::IsOnceInstanciable(pointer, onceInstanciable);
      if (onceInstanciable == 0) AppendNewRef(oItems, baseObject);
      pointer->Release();
    }
    baseObject->Release();
  }
  QOBIPLMNavRepReference* repReference = nullptr;
  iRepInstance->GetRepReferenceOfRepInstance(repReference);
  if (!repReference) return;
  // The query's reference becomes the entry's.
  if (QOBBaseUnknown* baseObject = QueryBaseObject(repReference)) oItems.Append(baseObject);
  repReference->Release();
}

/// Hands each representation instance among the child entities of
/// `iReference` to Add3DItemToShade.
void AddRepInstancesOf(QOBIPLMNavReference& iReference, QOBListPtrQOBBaseUnknown& oItems,
                       QOBListPtrQOBBaseUnknown& o3DItems) {
  FilledList<QOBListPtrQOBIPLMNavEntity> entities;
  const std::int32_t selector1 = 1;
  const std::int32_t selector2 = 3;
  iReference.GetChildEntitiesOfReference(entities.list, selector1, selector2);
  for (int position = 1; position <= entities.list.Size(); ++position) {
    QOBIPLMNavRepInstance_var repInstance = static_cast<QOBBaseUnknown*>(entities.list[position]);
    if (!!repInstance) Add3DItemToShade(repInstance, oItems, o3DItems);
  }
}

HRESULT WalkOccurrence(QOBIPLMNavOccurrence_var& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                       QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iOccurrence) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;

  // The occurrence itself, then its documents.
  if (QOBBaseUnknown* baseObject = QueryBaseObject(iOccurrence.Get())) {
    AppendNewRef(oItems, baseObject);
    if (!kLeaveDocumentsOut) {
      QOBListValQOBBaseUnknown_var documents;
      QOBBaseUnknown_var node(baseObject);
      GetDocChildren(node, documents);
      for (int position = 1; position <= documents.Size(); ++position)
        ReferenceShade(documents[position], oItems, o3DItems);
    }
    baseObject->Release();
  }

  // Child occurrences.
  {
    FilledList<QOBListPtrQOBIPLMNavOccurrence> children;
    iOccurrence->GetChildOccurrencesOfOccurrence(children.list);
    const int size = children.list.Size();
    for (int position = 1; position <= size; ++position) {
      QOBIPLMNavOccurrence* child = children.list[position];
      if (!child) continue;
      QOBBaseUnknown_var node(child);
      ReferenceShade(node, oItems, o3DItems);
    }
  }

  // Representation occurrences, released one by one as they are appended.
  {
    FilledList<QOBListPtrQOBIPLMNavRepOccurrence> repOccurrences;
    if (iOccurrence->GetRepOccurrencesOfOccurrence(repOccurrences.list) >= 0) {
      const int size = repOccurrences.list.Size();
      for (int position = 1; position <= size; ++position) {
        auto slot = repOccurrences.list[position];
        QOBIPLMNavRepOccurrence* repOccurrence = slot;
        if (!repOccurrence) continue;
        if (QOBBaseUnknown* baseObject = QueryBaseObject(repOccurrence)) o3DItems.Append(baseObject);
        repOccurrence->Release();
        slot = nullptr;
      }
    }
  }

  // Representation instances of the occurrence's reference.
  QOBIPLMNavReference* reference = nullptr;
  iOccurrence->GetReferenceOfOccurrence(reference);
  if (reference) {
    AddRepInstancesOf(*reference, oItems, o3DItems);
    reference->Release();
  }
  return S_OK;
}

HRESULT WalkNode(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems, QOBListPtrQOBBaseUnknown& o3DItems) {
  if (!iNode) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;

  // The node itself, when it is a PLM component or an occurrence.
  const QOBIPLMComponent_var component = iNode;
  const QOBIPLMNavOccurrence_var occurrence = iNode;
  if (!!component || !!occurrence) {
    if (QOBBaseUnknown* baseObject = QueryBaseObject(iNode.Get())) {
      AppendNewRef(oItems, baseObject);
      baseObject->Release();
    }
  }

  // Navigation children.
  const QOBINavigateObject_var navigation = iNode;
  if (!!navigation) {
    const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation->GetChildrenList());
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
