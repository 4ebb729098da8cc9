/*
 * Builds in-memory scenes of set shapes and sizes, and works out beforehand how many nodes a walk
 * over each one visits and how many entries it appends. Each builder adds objects to the scene
 * inside the structure it returns, links them by raw pointers, and records either a start object
 * or the frame settings and candidates from which a walk begins. Trees are built from the deepest
 * level up, because a parent takes the finished list of the level below. Sharing that list keeps
 * the object count linear in depth while the number of paths grows tenfold per level.
 */
#include "QOBBenchStructures.h"

#include <string>

#include "QOBString.h"

namespace qobbench {
namespace {
using enum QOBMemInterface;

constexpr int kFanOut = 10;

/// Total nodes of a tree of fan-out 10 and `iDepth` levels below its root.
std::int64_t PathsDownTo(int iDepth) {
  // `level` holds the width of the current level and is added to `total` as it grows: depth 3
  // gives 1 + 10 + 100 + 1000 = 1111, depth 0 gives 1.
  std::int64_t level = 1;
  std::int64_t total = 1;
  for (int d = 1; d <= iDepth; ++d) total += (level *= kFanOut);
  return total;
}

// Counts paths to the last level, not distinct objects: depth 3 gives 1000, although only ten
// objects stand there.
std::int64_t Leaves(int iDepth) {
  std::int64_t leaves = 1;
  for (int d = 1; d <= iDepth; ++d) leaves *= kFanOut;
  return leaves;
}

/// A representation instance (not once-instantiable) of a new
/// representation reference, for the part reference `iPart`.
/// Adds `iLevels` objects "L1", "L2", ... answering to `iInterfaces`, and
/// hands each but the first with the one before to `iLink` (parent, child).
template <class Link>
std::vector<QOBMemObject*> AddChain(QOBMemScene& s, int iLevels, QOBMemInterfaces iInterfaces, Link&& iLink) {
  // Callers take `front()` or `back()` of the result, so `iLevels` must be at least 1. The
  // pointers are kept across later `Add` calls, which relies on the scene leaving its objects
  // where they are.
  std::vector<QOBMemObject*> chain;
  chain.reserve(static_cast<std::size_t>(iLevels));
  for (int level = 1; level <= iLevels; ++level) {
    chain.push_back(&s.Add("L" + std::to_string(level), iInterfaces));
    if (level > 1) iLink(*chain[chain.size() - 2], *chain.back());
  }
  return chain;
}

// Returns the instance, which the caller hangs under its part; the reference is reached only
// through `repReferenceOfRepInstance`.
QOBMemObject& PartShape(QOBMemScene& s, const std::string& iPart) {
  QOBMemObject& repReference = s.Add(iPart + ".Shape", {NavRepReference, Component});
  QOBMemObject& repInstance = s.Add(iPart + ".Shape.inst", {NavRepInstance, NavEntity, Component});
  repInstance.repReferenceOfRepInstance = &repReference;
  return repInstance;
}
}  // namespace

// With depth 0 the root is itself the part: both level loops reduce to the single reference L0
// with its shape, and the root gets no children.
std::unique_ptr<OccurrenceStructure> BuildOccurrences(int iDepth) {
  auto structure = std::make_unique<OccurrenceStructure>();
  QOBMemScene& s = structure->scene;
  // One reference per level; the occurrences of the level below each
  // level's occurrences are shared.
  std::vector<QOBMemObject*> references;
  for (int d = 0; d <= iDepth; ++d) {
    const std::string name = "L" + std::to_string(d);
    QOBMemObject& reference = s.Add(name, {NavReference, Component});
    // Only the last level's reference carries a shape, so its ten occurrences share one; the
    // counts below still include it once per path.
    if (d == iDepth) reference.childEntities.push_back(&PartShape(s, name));
    references.push_back(&reference);
  }
  std::vector<QOBMemObject*> below;
  // Runs upward from the deepest level so that `below` is complete before any parent copies it. It
  // is still empty for the deepest occurrences, which makes them leaves.
  for (int d = iDepth; d >= 1; --d) {
    std::vector<QOBMemObject*> level;
    for (int k = 0; k < kFanOut; ++k) {
      QOBMemObject& occurrence =
          s.Add("L" + std::to_string(d) + "." + std::to_string(k + 1), {NavOccurrence, Component});
      occurrence.referenceOfOccurrence = references[static_cast<std::size_t>(d)];
      occurrence.childOccurrences = below;
      level.push_back(&occurrence);
    }
    below = std::move(level);
  }
  QOBMemObject& root = s.Add("L0.1", {NavOccurrence, Component});
  root.referenceOfOccurrence = references[0];
  root.childOccurrences = below;
  structure->root = &root;
  // Depth 3 gives 1111 nodes, 1111 + 2 * 1000 = 3111 items and 1000 3D items.
  structure->nodes = PathsDownTo(iDepth);
  // Every occurrence; then, per part, its shape instance and shape reference.
  structure->items = structure->nodes + 2 * Leaves(iDepth);
  structure->items3d = Leaves(iDepth);
  return structure;
}

// Unlike the occurrence structure, there are no separate references: each of the ten last-level
// nodes gets a shape of its own. The loop goes down to level 0, where a single node becomes the
// root.
std::unique_ptr<NodeStructure> BuildNodes(int iDepth) {
  auto structure = std::make_unique<NodeStructure>();
  QOBMemScene& s = structure->scene;
  std::vector<QOBMemObject*> below;
  for (int d = iDepth; d >= 0; --d) {
    std::vector<QOBMemObject*> level;
    const int count = d == 0 ? 1 : kFanOut;
    for (int k = 0; k < count; ++k) {
      const std::string name = "N" + std::to_string(d) + "." + std::to_string(k + 1);
      QOBMemObject& node = s.Add(name, {NavReference, Component, NavigateObject});
      if (d == iDepth)
        node.childEntities.push_back(&PartShape(s, name));
      else
        node.EditRare().children = below;
      level.push_back(&node);
    }
    below = std::move(level);
  }
  // After the level 0 pass `below` holds just that one node.
  structure->root = below.front();
  structure->nodes = PathsDownTo(iDepth);
  structure->items = structure->nodes + 2 * Leaves(iDepth);
  structure->items3d = Leaves(iDepth);
  return structure;
}

// Ignores the content it is given and appends the candidates in stored order, without removing
// duplicates. The raw pointers refer to objects of the scene, which sits in the base `Structure`
// and so is destroyed after the helper.
void ListingHelper::RetrieveRoots(QOBBaseUnknown*, QOBListValQOBBaseUnknown_var& oRoots) {
  for (QOBBaseUnknown* candidate : candidates) oRoots.Append(QOBBaseUnknown_var(candidate));
}

unsigned char ListingHelper::IsComponentOfType(QOBIPLMComponent*, const QOBString&) { return 0; }

std::unique_ptr<FrameRootsStructure> BuildFrameRoots(int iCandidates) {
  constexpr int kFakeLevels = 3;
  auto structure = std::make_unique<FrameRootsStructure>();
  QOBMemScene& s = structure->scene;
  s.frame.layout = true;
  s.frame.layoutWindow = true;
  s.frame.content = &s.Add("Content", {NavigateObject});
  for (int i = 0; i < iCandidates; ++i) {
    const std::string name = "C" + std::to_string(i);
    // Even indices are real candidates that count as one node; odd ones become fake chains.
    if (i % 2 == 0) {
      structure->helper.candidates.push_back(s.Add(name, {NavReference, Component}).Unknown());
      structure->nodes += 1;
      continue;
    }
    // A fake candidate: tree nodes standing for no PLM object, three levels
    // of them below it, then one PLM reference.
    QOBMemObject* leaf = &s.Add(name + ".ref", {NavReference, Component});
    // Wraps the reference from the inside out: f3 is made first and holds it, then f2, f1 and
    // finally the candidate itself, so `leaf` ends as the top of the chain.
    for (int level = kFakeLevels; level >= 0; --level) {
      QOBMemObject& fake = s.Add(level == 0 ? name : name + ".f" + std::to_string(level), {NavigateObject});
      fake.EditRare().children = std::vector<QOBMemObject*>{leaf};
      leaf = &fake;
    }
    structure->helper.candidates.push_back(leaf->Unknown());
    // The top, its three fake levels and the reference make 5 nodes. Four candidates thus give 2 *
    // 1 + 2 * 5 = 12 nodes.
    structure->nodes += kFakeLevels + 2;
  }
  // A fake candidate leads to exactly one reference, so each candidate yields one entry, real or
  // fake.
  structure->items = iCandidates;
  return structure;
}

std::unique_ptr<CopyRootsStructure> BuildCopyRoots(int iSelected) {
  auto structure = std::make_unique<CopyRootsStructure>();
  QOBMemScene& s = structure->scene;
  QOBMemObject& area = s.Add("Session", {NavReference, Component, LomObject, Alias, OccurrenceNavigate});
  area.EditRare().alias = "Session_Working_Area";
  area.EditRare().supports = {"ZALFLD_FolderRootReference"};
  QOBMemObject& other = s.Add("Session.Drafts", {OccurrenceNavigate, Alias});
  other.EditRare().alias = "Drafts";
  QOBMemObject& selection = s.Add("Session.Selection", {OccurrenceNavigate, Alias});
  selection.EditRare().alias = "Selected Objects";
  // The selection comes second, so a search through the children in order has to pass over a
  // folder with another alias first.
  area.EditRare().childNavigations = {&other, &selection};
  for (int i = 0; i < iSelected; ++i)
    selection.EditRare().childNavigations.push_back(&s.Add("S" + std::to_string(i), {OccurrenceNavigate, Component}));
  s.frame.navigatorWindow = true;
  s.frame.navigatorRoot = &area;
  // Counts only the selected objects; the area and its two child folders are left out.
  structure->nodes = iSelected;
  structure->items = iSelected;
  return structure;
}

// `items3d` stays 0, as no level has a reference or a shape; each level adds one entry to the item
// list.
std::unique_ptr<OccurrenceStructure> BuildOccurrenceChain(int iLevels) {
  auto structure = std::make_unique<OccurrenceStructure>();
  const auto chain = AddChain(structure->scene, iLevels, {NavOccurrence, Component},
                              [](QOBMemObject& ioParent, QOBMemObject& ioChild) { ioParent.childOccurrences = {&ioChild}; });
  structure->root = chain.front();
  structure->nodes = iLevels;
  structure->items = iLevels;
  return structure;
}

std::unique_ptr<NodeStructure> BuildNodeChain(int iLevels) {
  auto structure = std::make_unique<NodeStructure>();
  const auto chain = AddChain(structure->scene, iLevels, {NavigateObject, Component},
                              [](QOBMemObject& ioParent, QOBMemObject& ioChild) {
                                ioParent.EditRare().children = std::vector<QOBMemObject*>{&ioChild};
                              });
  structure->root = chain.front();
  structure->nodes = iLevels;
  structure->items = iLevels;
  return structure;
}

std::unique_ptr<FrameRootsStructure> BuildFakeNodeChain(int iLevels) {
  auto structure = std::make_unique<FrameRootsStructure>();
  QOBMemScene& s = structure->scene;
  const auto chain = AddChain(s, iLevels, {NavigateObject}, [](QOBMemObject& ioParent, QOBMemObject& ioChild) {
    ioParent.EditRare().children = std::vector<QOBMemObject*>{&ioChild};
  });
  // The last fake node gets the only object that is a component, which is the single expected
  // root.
  chain.back()->EditRare().children = std::vector<QOBMemObject*>{&s.Add("Real", {Component})};
  s.frame.layout = true;
  s.frame.layoutWindow = true;
  s.frame.content = &s.Add("Content", {NavigateObject});
  structure->helper.candidates.push_back(chain.front()->Unknown());
  // Counts the fake levels only, without the real object at the end.
  structure->nodes = iLevels;
  structure->items = 1;
  return structure;
}

}  // namespace qobbench
