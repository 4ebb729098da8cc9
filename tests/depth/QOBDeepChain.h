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

/// A scene in which `iWalk` goes `iDepth` levels deep: a chain of that many
/// objects, each the only child of the one before. A cyclic chain also has
/// the first object as a child of the last, so that the walk goes round
/// until its guard stops it at the first object again.
class QOBDeepChain {
 public:
  QOBDeepChain(QOBWalk iWalk, std::size_t iDepth, QOBChainEnd iEnd = QOBChainEnd::Open);
  QOBDeepChain(const QOBDeepChain&) = delete;
  QOBDeepChain& operator=(const QOBDeepChain&) = delete;

  /// Runs the walk over the whole chain on the calling thread, with the
  /// scene active there. Returns the number of entries the walk appended
  /// (items for shade collection, roots for root retrieval).
  std::size_t Walk();
  /// What Walk() appends on a chain of this depth.
  std::size_t Expected() const;
  /// Whether the last Walk() left references and lists as it found them
  /// and closed every unlocker scope it opened.
  bool Balanced() const noexcept { return _balanced; }
  /// The chain's scene, for faults and counts.
  QOBMemScene& Scene() noexcept { return _scene; }

 private:
  QOBWalk _walk;
  std::size_t _depth;
  QOBMemScene _scene;
  QOBSceneHelperAnswers _answers;
  bool _balanced = false;
};

/// Runs `iWork` on a new thread whose stack is `iStackBytes` large, and waits
/// for it to end.
void QOBRunOnStack(std::size_t iStackBytes, const std::function<void()>& iWork);
