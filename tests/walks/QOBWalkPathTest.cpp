// The path of a walk: the identity set behind its deeper levels, and the
// path itself, with and without the memory for that set.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <random>
#include <optional>
#include <unordered_set>
#include <vector>

#include "QOBFailingAllocations.h"
#include "QOBWalkPath.h"

namespace {
using QOBBrowserSupport::QOBIdentitySet;
using QOBBrowserSupport::QOBWalkPath;
using QOBBrowserSupport::QOBWalkStep;

/// Distinct fake identities: addresses inside one array, as close together
/// as the objects of a scene are.
const void* Identity(std::size_t iIndex) {
  static const std::vector<char> space(1 << 20);
  return space.data() + iIndex * 8 % space.size();
}

// Random inserts and erases keep the set equal to a standard set: erasing
// shifts entries back across the end of the table too.
TEST(IdentitySetTest, AgreesWithAStandardSetThroughInsertsAndErases) {
  QOBIdentitySet set;
  std::unordered_set<const void*> expected;
  std::mt19937 random(20261224);
  for (int step = 0; step < 200000; ++step) {
    const void* identity = Identity(random() % 5000);
    if (random() % 3 != 0 || expected.empty()) {
      const bool isNew = expected.insert(identity).second;
      ASSERT_EQ(set.Insert(identity),
                isNew ? QOBIdentitySet::Insertion::Inserted : QOBIdentitySet::Insertion::Present);
    } else if (expected.erase(identity) == 1) {
      set.Erase(identity);
    }
    if (step % 1000 != 0) continue;
    for (std::size_t index = 0; index < 5000; ++index)
      ASSERT_EQ(set.Contains(Identity(index)), expected.contains(Identity(index))) << "step " << step;
  }
}

TEST(IdentitySetTest, ThatCannotGrowChangesNothing) {
  QOBIdentitySet set;
  for (std::size_t index = 0; index < 32; ++index) ASSERT_EQ(set.Insert(Identity(index)), QOBIdentitySet::Insertion::Inserted);
  {
    const QOBFailingAllocations failing(1);
    EXPECT_EQ(set.Insert(Identity(32)), QOBIdentitySet::Insertion::OutOfMemory);
  }
  for (std::size_t index = 0; index < 33; ++index) EXPECT_EQ(set.Contains(Identity(index)), index < 32);
}

/// Goes `iDepth` levels down a path whose objects are those of `iCycle`,
/// repeated, and reports at which level an object was first found on the
/// path already (0: none was).
std::size_t FirstRepeat(QOBWalkPath& ioPath, std::size_t iDepth, std::size_t iCycle, std::size_t iLevel = 1) {
  if (iLevel > iDepth) return 0;
  QOBWalkStep step(ioPath);
  if (!step.Enter(Identity((iLevel - 1) % iCycle))) return iLevel;
  return FirstRepeat(ioPath, iDepth, iCycle, iLevel + 1);
}

struct PathCase {
  const char* label;
  std::size_t cycle;
  /// The nothrow array allocation from which on every one fails (0: none).
  int failFrom;
};

void PrintTo(const PathCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class WalkPathTest : public ::testing::TestWithParam<PathCase> {};

// An object is found on the path at whatever depth it was entered, and is
// gone from it once its level ends; running out of memory for the deeper
// levels changes no answer.
TEST_P(WalkPathTest, FindsEachObjectWhileItsLevelRuns) {
  const PathCase& c = GetParam();
  const QOBFailingAllocations failing(c.failFrom);
  QOBWalkPath path;
  EXPECT_EQ(FirstRepeat(path, c.cycle + 5, c.cycle), c.cycle + 1);
  // Every level ended: the path is empty again, and holds the objects of a
  // new descent as the first one did.
  EXPECT_EQ(FirstRepeat(path, c.cycle + 5, c.cycle), c.cycle + 1);
  EXPECT_EQ(FirstRepeat(path, c.cycle, c.cycle), 0u);
}

TEST_P(WalkPathTest, TakesTheLevelsOffWhenAnErrorPassesThrough) {
  const PathCase& c = GetParam();
  const QOBFailingAllocations failing(c.failFrom);
  QOBWalkPath path;
  const auto descend = [&](auto& iSelf, std::size_t iLevel) -> void {
    QOBWalkStep step(path);
    ASSERT_TRUE(step.Enter(Identity(iLevel)));
    if (iLevel == c.cycle) throw std::runtime_error("raised at the bottom");
    iSelf(iSelf, iLevel + 1);
  };
  EXPECT_THROW(descend(descend, 1), std::runtime_error);
  EXPECT_EQ(FirstRepeat(path, c.cycle + 1, c.cycle), c.cycle + 1);
}

// A level that goes on in another step than the one that put its object on
// the path: the path holds the object through the new step until that one
// ends, below the scanned entries too, and also once the set has no memory
// and only the chain of steps holds the deeper entries.
TEST_P(WalkPathTest, HoldsAnObjectThroughTheStepThatTookItOver) {
  const PathCase& c = GetParam();
  const QOBFailingAllocations failing(c.failFrom);
  QOBWalkPath path;
  const auto descend = [&](auto& iSelf, std::size_t iLevel) -> void {
    if (iLevel > c.cycle) {
      for (std::size_t level = 1; level <= c.cycle; ++level) {
        QOBWalkStep probe(path);
        EXPECT_FALSE(probe.Meet(Identity(level))) << "level " << level;
      }
      return;
    }
    std::optional<QOBWalkStep> first(std::in_place, path);
    ASSERT_TRUE(first->Enter(Identity(iLevel)));
    QOBWalkStep second(path);
    second.TakeOver(*first);
    first.reset();
    iSelf(iSelf, iLevel + 1);
  };
  descend(descend, 1);
  EXPECT_EQ(FirstRepeat(path, c.cycle + 1, c.cycle), c.cycle + 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, WalkPathTest,
                         ::testing::Values(PathCase{"OneLevel", 1, 0}, PathCase{"ScannedLevelsOnly", 8, 0},
                                           PathCase{"OneLevelBelowThem", 9, 0},
                                           PathCase{"ThousandsOfLevels", 5000, 0},
                                           PathCase{"NoMemoryForTheDeeperLevels", 5000, 1},
                                           PathCase{"NoMemoryToGrow", 5000, 3}),
                         [](const ::testing::TestParamInfo<PathCase>& iInfo) { return iInfo.param.label; });

}  // namespace
