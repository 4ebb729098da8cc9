// Shade collection: the walks, representation items and document children.
#include "QOBPLMShadeBrowser.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "QOBBrowserSupport.h"
#include "QOBChildStack.h"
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

/// A level of the occurrence walk that has child occurrences to walk, while
/// the walk goes through them: an occurrence whose visit finds children
/// hands over to it what the visit held, and the walk keeps it on its level
/// stack instead of in a frame, so that a descent through child occurrences
/// nests no frame. The members end in the order the steps end them, also
/// when an error passes through: the children, the place on the path, the
/// unlocker scope, the entry's cast, then the handle through which the
/// level above walks this one.
struct OccurrenceLevel {
  /// Takes over `ioArrival`, `ioEntryCast` (the occurrence's cast, not
  /// null) and what `ioStep` met, and puts the occurrence on the path;
  /// `iUp` is the level above, or null.
  OccurrenceLevel(QOBWalkPath& ioPath, QOBChildStack& ioChildren, QOBBaseUnknown_var& ioArrival,
                  OwnedRef<QOBIPLMNavOccurrence>& ioEntryCast, QOBWalkStep& ioStep, OccurrenceLevel* iUp) noexcept
      : arrival(std::move(ioArrival)),
        entryCast(std::move(ioEntryCast)),
        step(ioPath),
        children(ioChildren),
        up(iUp) {
    step.TakeOver(ioStep);
    step.Descend();
  }
  OccurrenceLevel(const OccurrenceLevel&) = delete;
  OccurrenceLevel& operator=(const OccurrenceLevel&) = delete;

  /// The occurrence, known by the cast that the level owns.
  QOBIPLMNavOccurrence& Occurrence() const noexcept { return *entryCast.Get(); }

  const QOBBaseUnknown_var arrival;
  const OwnedRef<QOBIPLMNavOccurrence> entryCast;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  /// How many of the children the walk has gone through; next to the
  /// unlocker, in the room its alignment leaves.
  int position = 0;
  QOBWalkStep step;
  HeldChildren<QOBIPLMNavOccurrence> children;
  OccurrenceLevel* const up;
};

/// How deep down the path (in its entries) the occurrence walk nests a
/// frame for each level that has child occurrences; below, it keeps such
/// levels on the walk's stacks. A frame costs a level fewer instructions
/// than a record does, but it takes some hundred bytes of stack for as long
/// as the level runs, and a walk down a long chain would need a frame for
/// every link.
constexpr std::size_t kFramedLevels = 16;

/// The room for one level on the walk's level stack.
struct OccurrenceLevelSlot {
  alignas(OccurrenceLevel) unsigned char bytes[sizeof(OccurrenceLevel)];
};

/// The occurrence walk's levels off the frames; the inline slots take the
/// first few of them.
using QOBLevelStack = QOBChunkStack<OccurrenceLevelSlot, 8, 1024>;

/// One collection: the caller's two lists and the path of objects whose
/// levels are walking below them. An object met again below itself is not walked
/// again: a structure in which an object is its own descendant would
/// otherwise recurse until the stack runs out.
///
/// The occurrence levels that have children keep them, and what they hold
/// while the walk goes through them, on the walk's two stacks.
struct ShadeWalk {
  ShadeWalk(QOBListPtrQOBBaseUnknown& oItems, QOBListPtrQOBBaseUnknown& o3DItems) noexcept
      : items(oItems), items3D(o3DItems) {}
  ShadeWalk(const ShadeWalk&) = delete;
  ShadeWalk& operator=(const ShadeWalk&) = delete;

  // First, so that each level finds it at the walk's own address.
  QOBWalkPath path;
  QOBListPtrQOBBaseUnknown& items;
  QOBListPtrQOBBaseUnknown& items3D;
  QOBChildStack children;
  QOBLevelStack levels;
};

/// Appends `iObject` to `oList` with a reference of its own for the entry;
/// the caller keeps the reference it holds.
QOB_INSIDE_WALK_FRAME void AppendNewRef(QOBListPtrQOBBaseUnknown& oList, QOBBaseUnknown* iObject) {
  oList.Append(iObject);
  iObject->AddRef();
}

/// Appends the base object of `iObject` to `oList` when the query yields
/// one: the query's reference becomes the entry's.
QOB_INSIDE_WALK_FRAME void AppendBaseObject(QOBListPtrQOBBaseUnknown& oList, QOBBaseUnknown* iObject) {
  OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(iObject);
  if (!baseObject) return;
  oList.Append(baseObject.Get());
  baseObject.Detach();
}

// ---------------------------------------------------------------------------
// Representation items

/// Enters a representation instance into the lists: itself as a 3D item,
/// itself as an item unless it is once-instantiable, then its
/// representation reference as an item.
QOB_INSIDE_WALK_FRAME void AddRepItem(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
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

  const OwnedRef<QOBIPLMNavRepReference> repReference = Yield<QOBIPLMNavRepReference>(
      [&](QOBIPLMNavRepReference*& oRepReference) { iRepInstance.Get()->GetRepReferenceOfRepInstance(oRepReference); });
  if (repReference) AppendBaseObject(oItems, repReference.Get());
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

/// Appends `iChild` to `oDocuments` when its PLM reference is a document,
/// while its type and its resolution are held. A child without a reference
/// is tested with a type handle built from no component; the type services
/// answer for it.
void AppendIfDocument(QOBBaseUnknown_var& iChild, QOBListValQOBBaseUnknown_var& oDocuments) {
  QOBIPLMComponent_var reference;
  QOBIPLMComponent_var instance;
  QOBPLMRootBrowser::GetReferenceInstance(iChild, reference, instance);
  const QOBPLMTypeH type(reference.Get());
  const DocumentTypes& documents = TheDocumentTypes();
  if (QOBPLMTypeDescriptor::IsKindOf(type, documents.document) == S_OK ||
      QOBPLMTypeDescriptor::IsKindOf(type, documents.plmdmtDocument) == S_OK)
    oDocuments.Append(iChild);
}

/// Appends the document children among the listed children, in list order.
void AppendDocuments(QOBListValQOBBaseUnknown_var& iChildren, QOBListValQOBBaseUnknown_var& oDocuments) {
  const int size = iChildren.Size();
  for (int position = 1; position <= size; ++position) {
    QOBBaseUnknown_var child = iChildren[position];
    if (!child) continue;
    AppendIfDocument(child, oDocuments);
  }
}

/// Appends the navigation children of `iNavigation` that are documents.
QOB_INSIDE_WALK_FRAME void AppendDocumentChildren(QOBINavigateObject& iNavigation,
                                                  QOBListValQOBBaseUnknown_var& oDocuments) {
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(iNavigation.GetChildrenList());
  if (children) AppendDocuments(*children, oDocuments);
}

/// Appends the navigation children of `iNode` that are documents; always
/// S_OK. Inlined into the occurrence walk, which lists the documents of
/// every occurrence: the call would cost it more than the frame it adds.
QOB_INSIDE_WALK_FRAME HRESULT ListDocuments(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  const QOBINavigateObject_var navigation = iNode;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  if (!navigation) return S_OK;
  AppendDocumentChildren(*navigation.Get(), oDocuments);
  return S_OK;
}

// ---------------------------------------------------------------------------
// The walks. The functions that recurse keep their locals small: a walk
// nests one frame of each per level. Each level looks its object up on the
// walk's path before it appends anything, and a level whose object is on
// the path already returns S_OK at once. The occurrence walk puts its
// object on the path only when it has something to walk below it: most
// occurrences are leaves.
//
// A level knows its object by what its own steps hold for the whole level:
// the base object that its steps query (which stays the object's pointer
// while the level holds the object), or for an object without one the
// pointer it arrived through together with the interface the level goes on
// through (its occurrence cast, or its navigation cast). An interface
// pointer other than the base object may be freed on its last release and
// handed to the next object asked, so none is kept past the handle that
// holds it.

HRESULT WalkOccurrence(ShadeWalk& ioWalk, QOBIPLMNavOccurrence& iOccurrence, QOBIPLMNavOccurrence* iHandedOver,
                       QOBBaseUnknown* iArrival);
HRESULT WalkNode(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode);

/// The entry of every level: the occurrence walk for an occurrence, the
/// node walk for any other node. The occurrence cast is handed to the
/// occurrence walk, which releases it last, as the entry would after the
/// walk; a null cast holds nothing. So the entry keeps no frame of its own
/// below the walk: it is part of the loop that meets each child.
QOB_INSIDE_WALK_FRAME HRESULT ShadeNode(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode) {
  if (QOBIPLMNavOccurrence* occurrence = CastHandedOver<QOBIPLMNavOccurrence>(iNode.Get()))
    return WalkOccurrence(ioWalk, *occurrence, occurrence, iNode.Get());
  return WalkNode(ioWalk, iNode);
}

/// Occurrence walk, documents: walks each document child of the
/// occurrence's base object, through a handle on it held until they are
/// walked, with the occurrence on the path.
QOB_INSIDE_WALK_FRAME void WalkDocuments(ShadeWalk& ioWalk, QOBBaseUnknown* iBaseObject, QOBWalkStep& ioStep) {
  // Made only for an object that navigates: most occurrences do not, and
  // the list would cost each of them its making and its end.
  std::optional<QOBListValQOBBaseUnknown_var> documents;
  QOBBaseUnknown_var node(iBaseObject);
  {
    const QOBINavigateObject_var navigation = node;
    const QOBPLMExtendedNavigationUnlocker unlocker;
    if (!navigation) return;
    AppendDocumentChildren(*navigation.Get(), documents.emplace());
  }
  if (documents->Size() > 0) ioStep.Descend();
  for (int position = 1; position <= documents->Size(); ++position) ShadeNode(ioWalk, (*documents)[position]);
}

/// Occurrence walk, the occurrence itself: looks it up on the path, known
/// by the base object that its own query yields, then appends it and walks
/// its documents. Without a base object it is known by the pointer it
/// arrived through and its occurrence cast. False when it is on the path
/// already.
QOB_INSIDE_WALK_FRAME bool EnterOccurrence(ShadeWalk& ioWalk, QOBIPLMNavOccurrence& iOccurrence,
                                           QOBBaseUnknown* iArrival, QOBWalkStep& ioStep) {
  const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(&iOccurrence);
  if (!baseObject) return ioStep.Meet(iArrival, &iOccurrence);
  if (!ioStep.Meet(baseObject.Get())) return false;
  AppendNewRef(ioWalk.items, baseObject.Get());
  if (!kLeaveDocumentsOut) WalkDocuments(ioWalk, baseObject.Get(), ioStep);
  return true;
}

void WalkChildOccurrencesOffFrames(ShadeWalk& ioWalk, FilledList<QOBListPtrQOBIPLMNavOccurrence>& ioListed,
                                   int iSize);

/// Occurrence walk, representation occurrences: appends their base objects
/// to the 3D item list when the listing succeeds. Whatever the listing
/// returns, every reference it handed over is released.
QOB_INSIDE_WALK_FRAME void AppendRepOccurrences(QOBIPLMNavOccurrence& iOccurrence,
                                                QOBListPtrQOBBaseUnknown& o3DItems, QOBListRoom& ioRoom) {
  FilledList<QOBListPtrQOBIPLMNavRepOccurrence> repOccurrences(ioRoom);
  if (iOccurrence.GetRepOccurrencesOfOccurrence(*repOccurrences) < 0) {
    repOccurrences.ReleaseAndEmpty(repOccurrences->Size());
    return;
  }
  const int size = repOccurrences->Size();
  for (int position = 1; position <= size; ++position) {
    QOBIPLMNavRepOccurrence* repOccurrence = repOccurrences.At(position);
    if (!repOccurrence) continue;
    AppendBaseObject(o3DItems, repOccurrence);
    // Released as it is used, and taken off the list so that nothing
    // releases it twice.
    repOccurrence->Release();
    repOccurrences.Clear(position);
  }
  repOccurrences->RemoveAll(QOBCollec::ReleaseAllocatedMemory);
}

/// The two selectors with which both walks list a reference's child
/// entities. Constants with an address, which the listing takes them by:
/// no level stores them first.
constexpr std::int32_t kEntitySelector1 = 1;
constexpr std::int32_t kEntitySelector2 = 3;

/// Both walks: enters each representation instance among the child
/// entities of `iReference`, in list order.
QOB_INSIDE_WALK_FRAME void AddRepInstancesOf(QOBIPLMNavReference& iReference, ShadeWalk& ioWalk,
                                             QOBListRoom& ioRoom) {
  FilledList<QOBListPtrQOBIPLMNavEntity> entities(ioRoom);
  iReference.GetChildEntitiesOfReference(*entities, kEntitySelector1, kEntitySelector2);
  // Nothing but the listing adds to the list or takes from it.
  const int size = entities->Size();
  for (int position = 1; position <= size; ++position) {
    QOBIPLMNavEntity* entity = entities.At(position);
    QOBIPLMNavRepInstance_var repInstance(static_cast<QOBBaseUnknown*>(entity));
    if (!!repInstance) AddRepItem(repInstance, ioWalk.items, ioWalk.items3D);
  }
  entities.ReleaseAndEmpty(size);
}

/// Occurrence walk, representation instances: those of the occurrence's
/// reference.
QOB_INSIDE_WALK_FRAME void AddRepInstancesOfOccurrence(QOBIPLMNavOccurrence& iOccurrence, ShadeWalk& ioWalk,
                                                       QOBListRoom& ioRoom) {
  const OwnedRef<QOBIPLMNavReference> reference = Yield<QOBIPLMNavReference>(
      [&](QOBIPLMNavReference*& oReference) { iOccurrence.GetReferenceOfOccurrence(oReference); });
  if (reference) AddRepInstancesOf(*reference.Get(), ioWalk, ioRoom);
}

/// Occurrence walk, the representations: its representation occurrences,
/// then the representation instances of its reference, each listing in the
/// room that the child occurrences' listing had.
QOB_INSIDE_WALK_FRAME void AddRepresentationsOfOccurrence(QOBIPLMNavOccurrence& iOccurrence, ShadeWalk& ioWalk,
                                                          QOBListRoom& ioRoom) {
  AppendRepOccurrences(iOccurrence, ioWalk.items3D, ioRoom);
  AddRepInstancesOfOccurrence(iOccurrence, ioWalk, ioRoom);
}

/// The levels that one occurrence walk keeps on the walk's level stack;
/// `Top()` is the deepest. When the walk ends, also by an error passing
/// through, every level still there ends, the deepest first, as the frames
/// of a recursion would.
class DescentLevels {
 public:
  explicit DescentLevels(ShadeWalk& ioWalk) noexcept : _walk(ioWalk) {}
  DescentLevels(const DescentLevels&) = delete;
  DescentLevels& operator=(const DescentLevels&) = delete;
  ~DescentLevels() {
    while (_top) Pop();
  }

  OccurrenceLevel& Top() const noexcept { return *_top; }
  bool Empty() const noexcept { return !_top; }

  /// Hands a visit's level over to a new level below the top one, which
  /// becomes the top: see OccurrenceLevel. The level takes `ioListed`'s
  /// `iSize` children onto the walk's child stack. False, and nothing
  /// changes, when the memory for either cannot be had.
  bool Push(QOBBaseUnknown_var& ioArrival, OwnedRef<QOBIPLMNavOccurrence>& ioEntryCast, QOBWalkStep& ioStep,
            FilledList<QOBListPtrQOBIPLMNavOccurrence>& ioListed, int iSize) noexcept {
    OccurrenceLevelSlot* const slot = _walk.levels.Push(1);
    if (!slot) return false;
    HeldChildren<QOBIPLMNavOccurrence> children(_walk.children);
    if (!children.Take(ioListed, iSize)) {
      _walk.levels.Pop(slot);
      return false;
    }
    _top = ::new (static_cast<void*>(slot->bytes))
        OccurrenceLevel(_walk.path, _walk.children, ioArrival, ioEntryCast, ioStep, _top);
    _top->children.TakeOver(children);
    return true;
  }
  /// Ends the top level; the one above becomes the top.
  void Pop() noexcept {
    OccurrenceLevel* const level = _top;
    _top = level->up;
    level->~OccurrenceLevel();
    _walk.levels.Pop(reinterpret_cast<OccurrenceLevelSlot*>(level));
  }

 private:
  ShadeWalk& _walk;
  OccurrenceLevel* _top = nullptr;
};

/// Occurrence walk, a visit of the occurrence whose cast `iCast` is (the
/// entry's cast: a reference the walk owns from here on), which arrived
/// through the object that `ioArrival` holds. An occurrence without child
/// occurrences, the most common, is walked here whole; one with children
/// hands what it holds over to a level on `ioLevels`, which the walk then
/// goes through: true. Without the memory for that level, the children are
/// walked from here, each visited in a frame of its own below this one.
bool VisitOccurrence(ShadeWalk& ioWalk, DescentLevels& ioLevels, QOBIPLMNavOccurrence& iCast,
                     QOBBaseUnknown_var& ioArrival) {
  OwnedRef<QOBIPLMNavOccurrence> entryCast(&iCast);
  const QOBPLMExtendedNavigationUnlocker unlocker;
  QOBWalkStep step(ioWalk.path);
  if (!EnterOccurrence(ioWalk, iCast, ioArrival.Get(), step)) return false;
  QOBListRoom lists;
  {
    FilledList<QOBListPtrQOBIPLMNavOccurrence> listed(lists);
    iCast.GetChildOccurrencesOfOccurrence(*listed);
    const int size = listed->Size();
    if (size > 0) {
      if (ioLevels.Push(ioArrival, entryCast, step, listed, size)) return true;
      step.Descend();
      WalkChildOccurrencesOffFrames(ioWalk, listed, size);
    }
    listed.ReleaseAndEmpty(size);
  }
  AddRepresentationsOfOccurrence(iCast, ioWalk, lists);
  return false;
}

/// Occurrence walk, one child of the top level: an occurrence is visited,
/// any other node walked by the node walk, through a handle that the visit
/// hands over to the child's level if it makes one: true then.
QOB_INSIDE_WALK_FRAME bool WalkChild(ShadeWalk& ioWalk, DescentLevels& ioLevels, QOBIPLMNavOccurrence* iChild) {
  QOBBaseUnknown_var node(iChild);
  if (QOBIPLMNavOccurrence* occurrence = CastHandedOver<QOBIPLMNavOccurrence>(node.Get()))
    return VisitOccurrence(ioWalk, ioLevels, *occurrence, node);
  WalkNode(ioWalk, node);
  return false;
}

/// Occurrence walk, the children of the top level, from the one after the
/// last walked: true when one of them went down into a level of its own,
/// which is then the top, false when all are walked.
QOB_INSIDE_WALK_FRAME bool WalkChildren(ShadeWalk& ioWalk, DescentLevels& ioLevels, OccurrenceLevel& ioLevel) {
  // Kept here while the children are walked: the level's copy is written
  // only when the walk goes down.
  QOBIPLMNavOccurrence* const* const children = ioLevel.children.Elements();
  const int size = ioLevel.children.Size();
  for (int position = ioLevel.position; position < size;) {
    QOBIPLMNavOccurrence* const child = children[position++];
    if (child && WalkChild(ioWalk, ioLevels, child)) {
      ioLevel.position = position;
      return true;
    }
  }
  return false;
}

/// Occurrence walk, the end of a level once its child occurrences are
/// walked: releases them, then enters the representations. Out of the
/// walk's loop: only the levels with children end here.
QOB_OUTSIDE_WALK_FRAME void FinishLevel(ShadeWalk& ioWalk, OccurrenceLevel& ioLevel) {
  ioLevel.children.Release();
  QOBListRoom lists;
  AddRepresentationsOfOccurrence(ioLevel.Occurrence(), ioWalk, lists);
}

/// Occurrence walk off the frames, from a level just made the top one of
/// `ioLevels`: goes down into the level of each child occurrence that has
/// children of its own, and back up when that level ends, until the levels
/// are all ended.
QOB_INSIDE_WALK_FRAME void WalkDescent(ShadeWalk& ioWalk, DescentLevels& ioLevels) {
  do {
    OccurrenceLevel& level = ioLevels.Top();
    if (WalkChildren(ioWalk, ioLevels, level)) continue;
    FinishLevel(ioWalk, level);
    ioLevels.Pop();
  } while (!ioLevels.Empty());
}

/// Occurrence walk, the child occurrences of a level deep down the path, or
/// of one whose visit could not get the memory for its level: walks each
/// one, in list order, from `ioListed`, keeping the levels below on the
/// walk's stacks instead of in frames. The caller releases them.
QOB_OUTSIDE_WALK_FRAME void WalkChildOccurrencesOffFrames(ShadeWalk& ioWalk,
                                                          FilledList<QOBListPtrQOBIPLMNavOccurrence>& ioListed,
                                                          int iSize) {
  DescentLevels levels(ioWalk);
  for (int position = 1; position <= iSize; ++position) {
    QOBIPLMNavOccurrence* child = ioListed.At(position);
    if (child && WalkChild(ioWalk, levels, child)) WalkDescent(ioWalk, levels);
  }
}

/// Occurrence walk, child occurrences: walks each one, in list order, with
/// the occurrence on the path. Below `kFramedLevels` entries on the path
/// the walk goes on off the frames.
void WalkChildOccurrences(ShadeWalk& ioWalk, QOBIPLMNavOccurrence& iOccurrence, QOBWalkStep& ioStep,
                          QOBListRoom& ioRoom) {
  FilledList<QOBListPtrQOBIPLMNavOccurrence> children(ioRoom);
  iOccurrence.GetChildOccurrencesOfOccurrence(*children);
  const int size = children->Size();
  if (size > 0) ioStep.Descend();
  if (size > 0 && ioWalk.path.Depth() > kFramedLevels) {
    WalkChildOccurrencesOffFrames(ioWalk, children, size);
  } else {
    for (int position = 1; position <= size; ++position) {
      QOBIPLMNavOccurrence* child = children.At(position);
      if (!child) continue;
      QOBBaseUnknown_var node(child);
      ShadeNode(ioWalk, node);
    }
  }
  children.ReleaseAndEmpty(size);
}

/// The occurrence walk of `iOccurrence`, which arrived through `iArrival`.
/// `iHandedOver` is a reference the level owns from here on and releases
/// when it ends (the entry's cast), or null. The caller has made the walk's
/// test for a null occurrence.
HRESULT WalkOccurrence(ShadeWalk& ioWalk, QOBIPLMNavOccurrence& iOccurrence, QOBIPLMNavOccurrence* iHandedOver,
                       QOBBaseUnknown* iArrival) {
  const OwnedRef<QOBIPLMNavOccurrence> entryCast(iHandedOver);
  const QOBPLMExtendedNavigationUnlocker unlocker;
  QOBWalkStep step(ioWalk.path);
  if (!EnterOccurrence(ioWalk, iOccurrence, iArrival, step)) return S_OK;
  QOBListRoom lists;
  WalkChildOccurrences(ioWalk, iOccurrence, step, lists);
  AddRepresentationsOfOccurrence(iOccurrence, ioWalk, lists);
  return S_OK;
}

/// How the node walk's first step left the node.
enum class NodeEntry { OnPath, Entered, NotEntered };

/// Node walk, the node itself, when it is a PLM component or an occurrence:
/// takes it onto the path, known by the base object that its query yields,
/// and appends it. Without a base object the node is not entered yet.
NodeEntry EnterNodeByBaseObject(QOBBaseUnknown* iNode, QOBListPtrQOBBaseUnknown& oItems, QOBWalkStep& ioStep) {
  const OwnedRef<QOBBaseUnknown> baseObject = QueryBaseObject(iNode);
  if (!baseObject) return NodeEntry::NotEntered;
  if (!ioStep.Enter(baseObject.Get())) return NodeEntry::OnPath;
  AppendNewRef(oItems, baseObject.Get());
  return NodeEntry::Entered;
}

/// Node walk, navigation children: walks each one, in list order.
void WalkNavigationChildren(ShadeWalk& ioWalk, QOBINavigateObject& iNavigation) {
  const std::unique_ptr<QOBListValQOBBaseUnknown_var> children(iNavigation.GetChildrenList());
  if (!children) return;
  for (int position = 1; position <= children->Size(); ++position) ShadeNode(ioWalk, (*children)[position]);
}

/// Node walk, representation instances: those among the child entities of
/// a reference, or the node itself as a representation instance. A node
/// that is both counts as a reference only. The two casts go when this
/// step ends, the last of the level.
QOB_OUTSIDE_WALK_FRAME void AddRepInstancesOfNode(QOBBaseUnknown_var& iNode, ShadeWalk& ioWalk) {
  const QOBIPLMNavReference_var reference = iNode;
  QOBIPLMNavRepInstance_var repInstance = iNode;
  QOBListRoom entities;
  if (!!reference)
    AddRepInstancesOf(*reference.Get(), ioWalk, entities);
  else if (!!repInstance)
    AddRepItem(repInstance, ioWalk.items, ioWalk.items3D);
}

HRESULT WalkNode(ShadeWalk& ioWalk, QOBBaseUnknown_var& iNode) {
  if (!iNode) return E_INVALIDARG;
  const QOBPLMExtendedNavigationUnlocker unlocker;
  const QOBIPLMComponent_var component = iNode;
  const QOBIPLMNavOccurrence_var occurrence = iNode;
  // Made before the step, so that it outlives the step's entries.
  QOBINavigateObject_var navigation;
  QOBWalkStep step(ioWalk.path);
  NodeEntry entry = NodeEntry::NotEntered;
  if (!!component || !!occurrence) entry = EnterNodeByBaseObject(iNode.Get(), ioWalk.items, step);
  if (entry == NodeEntry::OnPath) return S_OK;
  // Without a base object the node is known by the pointer it arrived
  // through and the navigation cast that the walk goes on through; without
  // navigation it cannot lead the walk further down.
  navigation = iNode;
  if (!!navigation) {
    if (entry == NodeEntry::NotEntered && !step.Enter(iNode.Get(), navigation.Get())) return S_OK;
    WalkNavigationChildren(ioWalk, *navigation.Get());
  }
  AddRepInstancesOfNode(iNode, ioWalk);
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// The operations. Each call starts a collection of its own.

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                                     QOBListPtrQOBBaseUnknown& o3DItems) {
  ShadeWalk walk(oItems, o3DItems);
  return ShadeNode(walk, iNode);
}

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade_(QOBIPLMNavOccurrence_var& iOccurrence,
                                                      QOBListPtrQOBBaseUnknown& oItems,
                                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  ShadeWalk walk(oItems, o3DItems);
  if (!iOccurrence) return E_INVALIDARG;
  return WalkOccurrence(walk, *iOccurrence.Get(), nullptr, iOccurrence.Get());
}

HRESULT QOBPLMShadeBrowser::GetRecursiveItemsToShade_(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                                      QOBListPtrQOBBaseUnknown& o3DItems) {
  ShadeWalk walk(oItems, o3DItems);
  return WalkNode(walk, iNode);
}

void QOBPLMShadeBrowser::Add3DItemToShade(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
                                          QOBListPtrQOBBaseUnknown& o3DItems) {
  AddRepItem(iRepInstance, oItems, o3DItems);
}

HRESULT QOBPLMShadeBrowser::GetDocChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments) {
  return ListDocuments(iNode, oDocuments);
}
