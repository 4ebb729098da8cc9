// Chains of many levels for each recursive walk of the library, and a
// thread of a chosen stack size to walk them on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string_view>

#include "QOBMemScene.h"
#include "QOBSceneHelper.h"

/// The library's recursive walks.
enum class QOBWalk {
  /// Shade collection under an occurrence, through its child occurrences.
  Occurrences,
  /// Shade collection under any other node, through its navigation children.
  NavigationChildren,
  /// Shade collection under an occurrence, through its document children
  /// (not walked when "SHADDING_ODT_MODE" is set).
  Documents,
  /// Root retrieval, through the children of fake nodes down to the first
  /// real one.
  FakeNodes,
};

/// Every walk, in the order the figures list them.
std::span<const QOBWalk> QOBAllWalks();
/// A short name of the walk ("occurrences", ...).
std::string_view QOBWalkName(QOBWalk iWalk);
/// Prints the walk's name (in test reports).
void PrintTo(QOBWalk iWalk, std::ostream* oOut);

/// Whether the last level of a chain leads back to the first.
enum class QOBChainEnd { Open, Cyclic };

/// The level that the last level of a cyclic chain leads back to: from 1,
/// the first, to the chain's depth, the last level itself.
struct QOBBackEdge {
  std::size_t level;
};

/// A scene in which `iWalk` goes `iDepth` levels deep: a chain of that many
/// objects, each the only child of the one before. A cyclic chain also has
/// the object of one of its levels (the first, unless told otherwise) as a
/// child of the last, so that the walk goes round until its guard stops it
/// at that object again.
class QOBDeepChain {
 public:
  QOBDeepChain(QOBWalk iWalk, std::size_t iDepth, QOBChainEnd iEnd = QOBChainEnd::Open);
  /// A cyclic chain whose last level leads back to level `iBackEdge.level`.
  QOBDeepChain(QOBWalk iWalk, std::size_t iDepth, QOBBackEdge iBackEdge);
  QOBDeepChain(const QOBDeepChain&) = delete;
  QOBDeepChain& operator=(const QOBDeepChain&) = delete;

  /// Runs the walk over the whole chain on the calling thread, with the
  /// scene active there. Returns the number of entries the walk appended
  /// (items for shade collection, roots for root retrieval).
  std::size_t Walk();
  /// What Walk() appends on this chain, wherever the back edge of a cycle
  /// lands: each object once for shade collection (the first alone for the
  /// documents walk when "SHADDING_ODT_MODE" is set), the one real node once
  /// for root retrieval.
  std::size_t Expected() const;
  /// Whether the last Walk() left references and lists as it found them
  /// and closed every unlocker scope it opened.
  bool Balanced() const noexcept { return _balanced; }
  /// The chain's scene, for faults and counts.
  QOBMemScene& Scene() noexcept { return _scene; }

 private:
  /// Builds the chain; with `iBackTo` 0 it stays open, else its last level
  /// leads back to level `iBackTo`.
  void _Build(std::size_t iBackTo);

  QOBWalk _walk;
  std::size_t _depth;
  QOBMemScene _scene;
  QOBSceneHelperAnswers _answers;
  bool _balanced = false;
};

/// Runs `iWork` on a new thread whose stack is `iStackBytes` large, and waits
/// for it to end.
void QOBRunOnStack(std::size_t iStackBytes, const std::function<void()>& iWork);
