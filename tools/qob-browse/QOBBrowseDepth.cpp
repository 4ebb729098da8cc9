#include "QOBBrowseDepth.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

/// An object's or a relation's number: a scene holds fewer than 2^32 - 1
/// objects, and no object holds so many targets that a graph's edges need
/// more (an edge past that raises std::length_error), so that the graph and
/// the search take half the memory that positions would.
using Number = std::uint32_t;

/// No number yet; and the bound of the numbers.
constexpr Number kUnseen = std::numeric_limits<Number>::max();

/// The objects of a scene as numbers, with the relations the walks recurse
/// through.
class WalkGraph {
 public:
  explicit WalkGraph(const QOBMemScene& iScene) {
    const std::vector<QOBMemObject*>& objects = iScene.Objects();
    _first.assign(objects.size() + 1, 0);
    const auto forEachTarget = [&](const QOBMemObject& iObject, auto&& iVisit) {
      if (iObject.Rare().children)
        for (const QOBMemObject* target : *iObject.Rare().children) iVisit(target);
      for (const QOBMemObject* target : iObject.childOccurrences) iVisit(target);
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
      _first[i + 1] = _first[i];
      if (!objects[i]) continue;
      forEachTarget(*objects[i], [&](const QOBMemObject* iTarget) {
        if (!iScene.Holds(iTarget)) return;
        if (_targets.size() >= kUnseen) throw std::length_error("too many relations to bound the walks' depth");
        _targets.push_back(static_cast<Number>(iTarget->Index()));
        ++_first[i + 1];
      });
    }
  }

  std::size_t Size() const noexcept { return _first.size() - 1; }
  std::size_t TargetsBegin(std::size_t iNode) const noexcept { return _first[iNode]; }
  std::size_t TargetsEnd(std::size_t iNode) const noexcept { return _first[iNode + 1]; }
  std::size_t Target(std::size_t iEdge) const noexcept { return _targets[iEdge]; }

 private:
  /// The targets of node n are _targets[_first[n]] to _targets[_first[n + 1] - 1].
  std::vector<Number> _first;
  std::vector<Number> _targets;
};

/// Tarjan's strongly connected components, with an explicit stack. Parts are
/// completed sinks first: when a part completes, every part it leads to is
/// complete already, so the longest path from it is known at once.
std::size_t DeepestPath(const WalkGraph& iGraph) {
  const std::size_t size = iGraph.Size();
  std::vector<Number> index(size, kUnseen), lowLink(size, 0), part(size, kUnseen);
  std::vector<std::size_t> partDepth;
  std::vector<Number> onPath;  // Tarjan's stack of nodes not yet in a part
  std::vector<bool> onPathFlag(size, false);
  struct Frame {
    Number node;
    Number nextEdge;
  };
  std::vector<Frame> calls;
  Number counter = 0;
  std::size_t deepest = 0;

  for (std::size_t root = 0; root < size; ++root) {
    if (index[root] != kUnseen) continue;
    calls.push_back({static_cast<Number>(root), static_cast<Number>(iGraph.TargetsBegin(root))});
    index[root] = lowLink[root] = counter++;
    onPath.push_back(static_cast<Number>(root));
    onPathFlag[root] = true;
    while (!calls.empty()) {
      Frame& frame = calls.back();
      const std::size_t node = frame.node;
      if (frame.nextEdge < iGraph.TargetsEnd(node)) {
        const std::size_t target = iGraph.Target(frame.nextEdge++);
        if (index[target] == kUnseen) {
          index[target] = lowLink[target] = counter++;
          onPath.push_back(static_cast<Number>(target));
          onPathFlag[target] = true;
          calls.push_back({static_cast<Number>(target), static_cast<Number>(iGraph.TargetsBegin(target))});
        } else if (onPathFlag[target]) {
          lowLink[node] = std::min(lowLink[node], index[target]);
        }
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) lowLink[calls.back().node] = std::min(lowLink[calls.back().node], lowLink[node]);
      if (lowLink[node] != index[node]) continue;
      // `node` completes a part: its members are on top of the stack.
      const auto number = static_cast<Number>(partDepth.size());
      std::size_t members = 0;
      std::size_t below = 0;
      const std::size_t firstMember = static_cast<std::size_t>(
          std::find(onPath.rbegin(), onPath.rend(), node).base() - onPath.begin()) - 1;
      for (std::size_t i = firstMember; i < onPath.size(); ++i) {
        part[onPath[i]] = number;
        onPathFlag[onPath[i]] = false;
        ++members;
      }
      for (std::size_t i = firstMember; i < onPath.size(); ++i)
        for (std::size_t edge = iGraph.TargetsBegin(onPath[i]); edge < iGraph.TargetsEnd(onPath[i]); ++edge)
          if (const std::size_t other = part[iGraph.Target(edge)]; other != number) below = std::max(below, partDepth[other]);
      onPath.resize(firstMember);
      partDepth.push_back(members + below);
      deepest = std::max(deepest, partDepth.back());
    }
  }
  return deepest;
}

}  // namespace

std::size_t QOBBrowseDeepestWalk(const QOBMemScene& iScene) { return DeepestPath(WalkGraph(iScene)); }
