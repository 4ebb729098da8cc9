// Root browsing: node resolution, folder classification, roots and copy
// roots, and the helper class callers derive from.
#include "QOBPLMRootBrowser.h"

#include <memory>

#include "QOBBrowserSupport.h"
#include "QOBFrmLayout.h"
#include "QOBIAlias.h"
#include "QOBIImmKUDPLMObjectUI.h"
#include "QOBIImmOccurrenceNavigate.h"
#include "QOBINavigateObject.h"
#include "QOBIPLMComponentsSet.h"
#include "QOBIPLMNavInstance.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBIPLMNavReference.h"
#include "QOBIPLMNavRepInstance.h"
#include "QOBIPLMNavRepOccurrence.h"
#include "QOBIPLMNavRepReference.h"
#include "QOBLomTypeServices.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBUnicodeString.h"
#include "QOBVyoFrmWindow.h"
#include "QOBWalkPath.h"

using namespace QOBBrowserSupport;

namespace {

/// The casts of a node to the navigation kinds that both resolution steps
/// look at, made in this order.
struct NavigationCasts {
  explicit NavigationCasts(const QOBBaseUnknown_var& iNode)
      : instance(iNode), reference(iNode), occurrence(iNode), repInstance(iNode), repReference(iNode) {}

  QOBIPLMNavInstance_var instance;
  QOBIPLMNavReference_var reference;
  QOBIPLMNavOccurrence_var occurrence;
  QOBIPLMNavRepInstance_var repInstance;
  QOBIPLMNavRepReference_var repReference;
};

/// The node's UI object: present only when the query succeeds and yields a
/// pointer.
OwnedRef<QOBIImmKUDPLMObjectUI> QueryUIObject(const QOBBaseUnknown_var& iNode) {
  return Query<QOBIImmKUDPLMObjectUI>(iNode.Get(), IID_QOBIImmKUDPLMObjectUI);
}

}  // namespace

// ---------------------------------------------------------------------------
// Node resolution

HRESULT QOBPLMRootBrowser::GetReference(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference) {
  QOBPLMExtendedNavigationUnlocker unlocker;
  if (!iNode) return E_FAIL;

  NavigationCasts node(iNode);
  QOBIPLMComponent_var component = iNode;
  OwnedRef<QOBIImmKUDPLMObjectUI> uiObject = QueryUIObject(iNode);

  if (!!node.instance) {
    CastYielded<QOBIPLMNavReference>(node.reference,
                                     [&](auto& oRef) { node.instance->GetReferenceOfInstance(oRef); });
  } else if (!!node.repInstance) {
    CastYielded<QOBIPLMNavRepReference>(node.repReference,
                                        [&](auto& oRef) { node.repInstance->GetRepReferenceOfRepInstance(oRef); });
  } else if (!!node.occurrence) {
    CastYielded<QOBIPLMNavReference>(node.reference,
                                     [&](auto& oRef) { node.occurrence->GetReferenceOfOccurrence(oRef); });
  } else if (uiObject) {
    CastYielded<QOBIPLMComponent>(oReference, [&](auto& oRef) { uiObject->GetReferenceComponent(oRef); });
  } else if (!!component) {
    oReference = component;
  }
  uiObject.Reset();

  if (!!oReference) return S_OK;
  if (!!node.reference) {
    oReference = node.reference;
    return S_OK;
  }
  if (!!node.repReference) {
    oReference = node.repReference;
    return S_OK;
  }
  return E_FAIL;
}

HRESULT QOBPLMRootBrowser::GetInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oInstance) {
  QOBPLMExtendedNavigationUnlocker unlocker;
  if (!iNode) return E_FAIL;

  NavigationCasts node(iNode);
  QOBIPLMNavRepOccurrence_var repOccurrence = iNode;
  OwnedRef<QOBIImmKUDPLMObjectUI> uiObject = QueryUIObject(iNode);
  HRESULT result = S_OK;

  if (!!node.occurrence) {
    CastYielded<QOBIPLMNavInstance>(node.instance,
                                    [&](auto& oInst) { node.occurrence->GetInstanceOfOccurrence(oInst); });
  } else if (!!repOccurrence) {
    CastYielded<QOBIPLMNavRepInstance>(node.repInstance,
                                       [&](auto& oInst) { repOccurrence->GetRepInstanceOfRepOccurrence(oInst); });
  } else if (!!node.reference || !!node.repReference) {
    result = S_FALSE;
  } else if (uiObject) {
    CastYielded<QOBIPLMComponent>(oInstance, [&](auto& oInst) { uiObject->GetInstanceComponent(oInst); });
  }
  uiObject.Reset();

  // A representation instance wins over a navigation instance: it is
  // assigned last.
  if (!!node.instance) oInstance = node.instance;
  if (!!node.repInstance) oInstance = node.repInstance;
  return result;
}

HRESULT QOBPLMRootBrowser::GetReferenceInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference,
                                                QOBIPLMComponent_var& oInstance) {
  if (!iNode) return E_FAIL;
  const HRESULT referenceResult = GetReference(iNode, oReference);
  if (referenceResult < 0) return referenceResult;
  return GetInstance(iNode, oInstance);
}

// ---------------------------------------------------------------------------
// Folder classification

namespace {

/// Looks a knowledge type up by name into `oType`; returns the lookup's code.
HRESULT RetrieveType(const char* iName, QOBIType_var& oType) {
  const QOBUnicodeString name(iName);
  return QOBLomTypeProtectedServices::RetrieveKnowledgeType(name.CastToCharPtr(), oType);
}

}  // namespace

HRESULT QOBPLMRootBrowser::IsFolder(QOBIPLMComponent* iComponent, unsigned char& oIsFolder,
                                    unsigned char& oIsRootFolder) {
  if (!iComponent) return E_FAIL;

  QOBIType_var rootType, referenceType, instanceType;
  RetrieveType("ZALFLD_FolderRootReference", rootType);
  RetrieveType("ZALFLD_FolderReference", referenceType);
  HRESULT result = RetrieveType("ZALFLD_FolderInstance", instanceType);

  QOBILomObject_var knowledgeObject = iComponent;
  if (!knowledgeObject) return result;

  // Only the platform writes the root-folder flag: a component it says
  // nothing about keeps the caller's value.
  QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(knowledgeObject, rootType, oIsRootFolder);
  const unsigned char rootAnswer = oIsRootFolder;

  unsigned char answer = 0;
  result = QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(knowledgeObject, referenceType, answer);
  if (answer == 0)
    result = QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(knowledgeObject, instanceType, answer);

  oIsFolder = (rootAnswer == 1 || answer == 1) ? 1 : 0;
  return result;
}

// ---------------------------------------------------------------------------
// First non-fake children

namespace {

/// The reference and instance components of a node, found as
/// GetReferenceInstance finds them.
struct Resolution {
  QOBIPLMComponent_var reference;
  QOBIPLMComponent_var instance;

  /// A node that stands for no PLM object: neither component was found.
  bool IsFake() const noexcept { return !reference && !instance; }
};

Resolution Resolve(QOBBaseUnknown_var& iNode) {
  Resolution resolution;
  if (!!iNode) QOBPLMRootBrowser::GetReferenceInstance(iNode, resolution.reference, resolution.instance);
  return resolution;
}

/// Appends `iNode` when it stands for a PLM object, holding its resolution
/// until then; true when it is fake instead. The components of a fake node
/// are both null: its resolution holds nothing past this.
bool AppendUnlessFake(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oChildren) {
  const Resolution resolution = Resolve(iNode);
  if (resolution.IsFake()) return true;
  oChildren.Append(iNode);
  return false;
}

/// The fake-node walk, one level: `ioPath` holds the fake nodes whose
/// levels are running, so that a node that is, through fake nodes, its own
/// child is not walked again. A fake node is known by the pointer it
/// arrived through and by its navigation cast, both held while its level
/// runs; the steps query no base object.
HRESULT WalkFakeNodes(QOBWalkPath& ioPath, QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oChildren) {
  if (!AppendUnlessFake(iNode, oChildren)) return S_OK;
  const QOBINavigateObject_var navigation = iNode;
  if (!navigation) return S_OK;
  QOBWalkStep step(ioPath);
  if (!step.Enter(iNode.Get(), navigation.Get())) return S_OK;
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(navigation->GetChildrenList());
  if (!children) return S_OK;

  for (int position = 1; position <= children->Size(); ++position) {
    QOBBaseUnknown_var child = (*children)[position];
    if (!child) continue;
    if (AppendUnlessFake(child, oChildren)) WalkFakeNodes(ioPath, child, oChildren);
  }
  return S_OK;
}

}  // namespace

HRESULT QOBPLMRootBrowser::_GetFirstNoFakeChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oChildren) {
  QOBWalkPath path;
  return WalkFakeNodes(path, iNode, oChildren);
}

// ---------------------------------------------------------------------------
// Root retrieval

namespace {

/// Appends the non-null entries of `iEntries` to `oRoots`, in order.
void AppendNonNull(QOBListValQOBBaseUnknown_var& iEntries, QOBListValQOBBaseUnknown_var& oRoots) {
  for (int position = 1; position <= iEntries.Size(); ++position)
    if (!!iEntries[position]) oRoots.Append(iEntries[position]);
}

/// Appends the components of a set, in list order, when its listing
/// succeeds; returns the listing's code. The listing's references are
/// released whatever the code.
HRESULT AppendComponents(QOBIPLMComponentsSet_var& iSet, QOBListValQOBBaseUnknown_var& oRoots) {
  OwnFilledList<QOBListPtrQOBIPLMComponent> components;
  const HRESULT result = iSet->ListComponents(*components);
  if (result >= 0) {
    const int size = components->Size();
    for (int position = 1; position <= size; ++position)
      oRoots.Append(QOBBaseUnknown_var(static_cast<QOBIPLMComponent*>((*components)[position])));
  }
  components.ReleaseAndEmpty(components->Size());
  return result;
}

/// Whether the helper declares the navigator root, as a PLM component, to be
/// of the simulation type that is never replaced by its components.
bool IsSimulationObject(const QOBBaseUnknown_var& iRoot, QOBPLMRootBrowserHelper& iHelper) {
  // Only the pointer counts here, not the query's code.
  void* pointer = nullptr;
  iRoot->QueryInterface(IID_QOBIPLMComponent, &pointer);
  const OwnedRef<QOBIPLMComponent> component(static_cast<QOBIPLMComponent*>(pointer));
  if (!component) return false;
  return iHelper.IsComponentOfType(component.Get(), QOBString("HUXObjSimulationObjectGeneric")) != 0;
}

/// The navigator road: the window's root, or the components of it when it
/// is a components set that is no simulation object.
HRESULT NavigatorRoots(QOBVyoFrmWindow& iWindow, QOBListValQOBBaseUnknown_var& oRoots,
                       QOBPLMRootBrowserHelper& iHelper) {
  QOBBaseUnknown_var root = iWindow.GetRoot();
  if (!root) return E_FAIL;
  if (IsSimulationObject(root, iHelper)) {
    oRoots.Append(root);
    return S_OK;
  }
  QOBIPLMComponentsSet_var set = root;
  if (!set) {
    oRoots.Append(root);
    return S_OK;
  }
  return AppendComponents(set, oRoots);
}

using FirstNoFakeChildren = HRESULT (*)(QOBBaseUnknown_var&, QOBListValQOBBaseUnknown_var&);

/// Appends each candidate that has a reference component, or else its first
/// non-fake children, in the candidates' order.
void AppendCandidateRoots(QOBListValQOBBaseUnknown_var& iCandidates, QOBListValQOBBaseUnknown_var& oRoots,
                          FirstNoFakeChildren iFirstNoFakeChildren) {
  for (int position = 1; position <= iCandidates.Size(); ++position) {
    QOBBaseUnknown_var candidate = iCandidates[position];
    if (!candidate) continue;
    const Resolution resolution = Resolve(candidate);
    if (!!resolution.reference) {
      oRoots.Append(candidate);
      continue;
    }
    QOBListValQOBBaseUnknown_var nearest;
    iFirstNoFakeChildren(candidate, nearest);
    AppendNonNull(nearest, oRoots);
  }
}

/// The frame road: the candidates the helper lists for the current window's
/// content object; failing any root at all, the components of the content
/// object when it is a components set.
HRESULT FrameRoots(QOBListValQOBBaseUnknown_var& oRoots, QOBPLMRootBrowserHelper& iHelper,
                   FirstNoFakeChildren iFirstNoFakeChildren) {
  QOBFrmLayout* layout = QOBFrmLayout::GetCurrentLayout();
  if (!layout) return S_OK;
  QOBFrmWindow* window = layout->GetCurrentWindow();
  if (!window) return S_OK;

  if (QOBBaseUnknown* content = window->GetContentObject()) {
    QOBListValQOBBaseUnknown_var candidates;
    iHelper.RetrieveRoots(content, candidates);
    AppendCandidateRoots(candidates, oRoots, iFirstNoFakeChildren);
  }
  if (oRoots.Size() > 0) return S_OK;

  QOBIPLMComponentsSet_var set = window->GetContentObject();
  if (!set) return S_OK;
  return AppendComponents(set, oRoots);
}

}  // namespace

HRESULT QOBPLMRootBrowser::RetrieveRootsNoFake(QOBListValQOBBaseUnknown_var& oRoots,
                                               QOBPLMRootBrowserHelper& iHelper) {
  if (QOBVyoFrmWindow* navigator = QOBVyoFrmWindow::GetCurrentWindow())
    return NavigatorRoots(*navigator, oRoots, iHelper);
  return FrameRoots(oRoots, iHelper, &_GetFirstNoFakeChildren);
}

// ---------------------------------------------------------------------------
// Copy roots and session-folder filtering

namespace {

/// Whether a root folder, whose alias cast is `iAlias`, is the session's
/// working-area folder: one without an alias, or whose alias contains the
/// working-area marker.
bool IsWorkingArea(const QOBIAlias_var& iAlias) {
  static const QOBUnicodeString workingAreaMarker("_Working_Area");
  if (!iAlias) return true;
  return iAlias->GetAliasText().SearchSubString(workingAreaMarker, 0, QOBSearchForward) >= 0;
}

/// Whether a child of the working area is its selection child: one without
/// an alias (a null entry included), or whose alias is exactly `iSelection`.
/// The child's alias cast takes the place of what `ioAlias` held.
bool IsSelectionChild(QOBIImmOccurrenceNavigate* iChild, QOBIAlias_var& ioAlias, const QOBUnicodeString& iSelection) {
  ioAlias = static_cast<QOBBaseUnknown*>(iChild);
  return !ioAlias || ioAlias->GetAliasText() == iSelection;
}

/// Appends the children of the selection child, each as a handle on the
/// pointer listed; the last listing's code goes to `ioResult`.
void AppendSelectedObjects(QOBIImmOccurrenceNavigate* iSelectionChild, QOBListValQOBBaseUnknown_var& oRoots,
                           HRESULT& ioResult) {
  QOBIImmOccurrenceNavigate_var selection = iSelectionChild;
  if (!selection) return;
  OwnFilledList<QOBListPtrQOBIImmOccurrenceNavigate> selected;
  ioResult = selection->GetChildNavigations(*selected, 0);
  const int size = selected->Size();
  for (int position = 1; position <= size; ++position)
    oRoots.Append(QOBBaseUnknown_var(static_cast<QOBIImmOccurrenceNavigate*>((*selected)[position])));
  selected.ReleaseAndEmpty(selected->Size());
}

/// Replaces a working-area folder by the children of its first selection
/// child; a folder without one gives nothing. `ioAlias` is the root's alias
/// handle, which each child's alias cast takes in turn.
void UnwrapWorkingArea(QOBIImmOccurrenceNavigate_var& iFolder, QOBIAlias_var& ioAlias,
                       QOBListValQOBBaseUnknown_var& oRoots, HRESULT& ioResult) {
  OwnFilledList<QOBListPtrQOBIImmOccurrenceNavigate> children;
  ioResult = iFolder->GetChildNavigations(*children, 0);
  static const QOBUnicodeString selectionAlias("Selected Objects");
  const int size = children->Size();
  for (int position = 1; position <= size; ++position) {
    QOBIImmOccurrenceNavigate* child = (*children)[position];
    if (IsSelectionChild(child, ioAlias, selectionAlias)) {
      AppendSelectedObjects(child, oRoots, ioResult);
      break;
    }
  }
  children.ReleaseAndEmpty(children->Size());
}

/// Filters one root: an ordinary root passes, the working-area folder is
/// unwrapped, other root folders and roots without reference are dropped.
/// The code of each IsFolder and listing call goes to `ioResult`. The
/// root's reference, alias and occurrence-navigation handles go when the
/// root is done.
void FilterRoot(QOBBaseUnknown_var& iRoot, QOBListValQOBBaseUnknown_var& oRoots, HRESULT& ioResult) {
  QOBIPLMComponent_var reference;
  if (!!iRoot) QOBPLMRootBrowser::GetReference(iRoot, reference);
  if (!reference) return;

  unsigned char isFolder = 0;
  unsigned char isRootFolder = 0;
  ioResult = QOBPLMRootBrowser::IsFolder(reference.Get(), isFolder, isRootFolder);
  if (isRootFolder == 0) {
    oRoots.Append(iRoot);
    return;
  }
  QOBIAlias_var alias = reference;
  if (!IsWorkingArea(alias)) return;
  QOBIImmOccurrenceNavigate_var folder = iRoot;
  if (!folder) return;
  UnwrapWorkingArea(folder, alias, oRoots, ioResult);
}

}  // namespace

HRESULT QOBPLMRootBrowser::GetPLMCopyRoots(QOBListValQOBBaseUnknown_var& oRoots, QOBPLMRootBrowserHelper& iHelper) {
  QOBListValQOBBaseUnknown_var roots;
  HRESULT result = RetrieveRootsNoFake(roots, iHelper);
  if (result >= 0 && roots.Size() > 0) result = _FiltratePLMDeskSessionFolders(roots, oRoots);
  return result;
}

HRESULT QOBPLMRootBrowser::_FiltratePLMDeskSessionFolders(QOBListValQOBBaseUnknown_var& iRoots,
                                                          QOBListValQOBBaseUnknown_var& oRoots) {
  const int size = iRoots.Size();
  if (size == 0) return S_FALSE;
  HRESULT result = S_OK;
  for (int position = 1; position <= size; ++position) {
    QOBBaseUnknown_var root = iRoots[position];
    FilterRoot(root, oRoots, result);
  }
  return result;
}

// ---------------------------------------------------------------------------
// The class's special members and the module marker

QOBPLMRootBrowser& QOBPLMRootBrowser::operator=(const QOBPLMRootBrowser&) = default;
QOBPLMRootBrowser& QOBPLMRootBrowser::operator=(QOBPLMRootBrowser&&) noexcept = default;

QOBPLMRootBrowserHelper::QOBPLMRootBrowserHelper() = default;
QOBPLMRootBrowserHelper::QOBPLMRootBrowserHelper(const QOBPLMRootBrowserHelper&) = default;
QOBPLMRootBrowserHelper::QOBPLMRootBrowserHelper(QOBPLMRootBrowserHelper&&) noexcept = default;
QOBPLMRootBrowserHelper& QOBPLMRootBrowserHelper::operator=(const QOBPLMRootBrowserHelper&) = default;
QOBPLMRootBrowserHelper& QOBPLMRootBrowserHelper::operator=(QOBPLMRootBrowserHelper&&) noexcept = default;

int ORVALEK_TIRU2_INTERNAL_QOBPLMStructureBrowser() { return 1; }
