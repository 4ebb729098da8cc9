/*
 * Wraps the structure browser's static calls in functions that return plain structs, with result
 * codes beside handles, so callers release nothing by hand. For roots, a fresh helper goes to the
 * library, which calls it back for candidates and type questions; the questions are then copied
 * into the answer. Shading turns lists of owned raw pointers into handles.
 */
#include "QOBClientModule.h"

#include <memory>

#include "QOBINavigateObject.h"
#include "QOBListPtr.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"

void QOBClientRootHelper::RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) {
  // The assignment is a cast by QueryInterface: null content, or content without this interface,
  // gives a null handle and leaves oRoots as it was.
  QOBINavigateObject_var content = iContent;
  if (!content) return;
  // The platform allocates the list; it is ours to delete.
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(content->GetChildrenList());
  if (!children) return;
  // Null entries are skipped, and the others are added behind whatever oRoots already holds.
  for (int position = 1; position <= children->Size(); ++position)
    if (!!(*children)[position]) oRoots.Append((*children)[position]);
}

// Answers 0 for every type; the component is not looked at.
unsigned char QOBClientRootHelper::IsComponentOfType(QOBIPLMComponent*, const QOBString& iTypeName) {
  askedTypes.push_back(iTypeName);
  return 0;
}

QOBClientResolution QOBClientResolve(QOBBaseUnknown_var iNode) {
  QOBClientResolution resolution;
  resolution.referenceResult = QOBPLMRootBrowser::GetReference(iNode, resolution.reference);
  resolution.instanceResult = QOBPLMRootBrowser::GetInstance(iNode, resolution.instance);
  resolution.bothResult =
      QOBPLMRootBrowser::GetReferenceInstance(iNode, resolution.bothReference, resolution.bothInstance);
  return resolution;
}

QOBClientFolder QOBClientClassify(QOBBaseUnknown_var iNode) {
  QOBClientFolder folder;
  QOBIPLMComponent_var reference;
  folder.result = QOBPLMRootBrowser::GetReference(iNode, reference);
  // Only negative codes stop here, with both flags still 0; S_FALSE goes on to the folder test,
  // whose code then replaces this one.
  if (folder.result < 0) return folder;
  folder.result = QOBPLMRootBrowser::IsFolder(reference.Get(), folder.isFolder, folder.isRootFolder);
  return folder;
}

QOBClientRoots QOBClientRootsOfWindow() {
  QOBClientRootHelper helper;
  QOBClientRoots roots;
  roots.result = QOBPLMRootBrowser::RetrieveRootsNoFake(roots.roots, helper);
  roots.askedTypes = helper.askedTypes;
  return roots;
}

QOBClientRoots QOBClientCopyRootsOfWindow() {
  QOBClientRootHelper helper;
  QOBClientRoots roots;
  roots.result = QOBPLMRootBrowser::GetPLMCopyRoots(roots.roots, helper);
  roots.askedTypes = helper.askedTypes;
  return roots;
}

QOBClientShading QOBClientShade(QOBBaseUnknown_var iNode) {
  QOBListPtrQOBBaseUnknown items;
  QOBListPtrQOBBaseUnknown items3D;
  QOBClientShading shading;
  shading.result = QOBPLMShadeBrowser::GetRecursiveItemsToShade(iNode, items, items3D);
  // Each entry carries one reference for us: a handle takes its own, and the
  // entry's goes back.
  const auto take = [](QOBListPtrQOBBaseUnknown& iList, std::vector<QOBBaseUnknown_var>& oHandles) {
    for (int position = 1; position <= iList.Size(); ++position) {
      QOBBaseUnknown* entry = iList[position];
      // The handle must take its reference before the entry's is released, or the object could go
      // with its last one.
      oHandles.emplace_back(entry);
      if (entry) entry->Release();
    }
  };
  // Runs whatever the result was, so entries delivered beside an error code are given back too.
  take(items, shading.items);
  take(items3D, shading.items3D);
  return shading;
}

bool QOBClientLibraryIsInternal() { return ORVALEK_TIRU2_INTERNAL_QOBPLMStructureBrowser() == 1; }
