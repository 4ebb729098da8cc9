// The product structures the benchmarks walk, built through the in-memory
// platform's C++ interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QOBMemScene.h"
#include "QOBPLMRootBrowserHelper.h"

namespace qobbench {

/// A scene and its activation on the building thread.
struct Structure {
  QOBMemScene scene;
  /// Nodes a walk visits from the start node (counting every path).
  std::int64_t nodes = 0;
  /// Entries the walk appends to the item list and to the 3D item list (or,
  /// for root browsing, to the output list).
  std::int64_t items = 0;
  std::int64_t items3d = 0;
};

/// Shade collection over an occurrence structure: fan-out 10 and `iDepth`
/// levels below the root occurrence. The ten child occurrences of every
/// occurrence of one level are the same ten objects (sub-assemblies shared
/// as a DAG), each an occurrence of the level's reference; the part
/// references of the last level aggregate one representation instance each.
struct OccurrenceStructure : Structure {
  QOBMemObject* root = nullptr;
};
std::unique_ptr<OccurrenceStructure> BuildOccurrences(int iDepth);

/// The same shape as navigation children: references that are tree nodes,
/// whose children are the ten shared nodes of the next level; the part
/// references of the last level aggregate one representation instance each.
struct NodeStructure : Structure {
  QOBMemObject* root = nullptr;
};
std::unique_ptr<NodeStructure> BuildNodes(int iDepth);

/// A helper that lists fixed candidate roots and declares no component to
/// be of a named type.
class ListingHelper final : public QOBPLMRootBrowserHelper {
 public:
  void RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) override;
  unsigned char IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) override;

  std::vector<QOBBaseUnknown*> candidates;
};

/// The frame road of root retrieval: the helper lists `iCandidates` roots;
/// every second one is fake, with three levels of fake children above one
/// PLM reference.
struct FrameRootsStructure : Structure {
  ListingHelper helper;
};
std::unique_ptr<FrameRootsStructure> BuildFrameRoots(int iCandidates);

/// Copy roots: the navigator root is the session's working-area folder,
/// whose selection child (after one other child) holds `iSelected` objects.
struct CopyRootsStructure : Structure {
  ListingHelper helper;
};
std::unique_ptr<CopyRootsStructure> BuildCopyRoots(int iSelected);

/// Chains for the recursive walks: `iLevels` levels, each the only child of
/// the one before, walked from the top. A chain counts its levels as its
/// visited nodes.
///
/// Occurrences ("L1", "L2", ...) that are PLM components, linked as child
/// occurrences, without a reference: the occurrence walk.
std::unique_ptr<OccurrenceStructure> BuildOccurrenceChain(int iLevels);
/// Tree nodes that are PLM components, linked as navigation children: the
/// node walk.
std::unique_ptr<NodeStructure> BuildNodeChain(int iLevels);
/// The frame road of root retrieval with one candidate, the top of a chain
/// of fake nodes (tree nodes standing for no PLM object) above one PLM
/// component: the walk of the first non-fake children.
std::unique_ptr<FrameRootsStructure> BuildFakeNodeChain(int iLevels);

}  // namespace qobbench
