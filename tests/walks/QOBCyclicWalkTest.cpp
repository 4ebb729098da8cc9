// Cycles through each relation that a walk follows, many levels deep: each
// ends, appends every object once, keeps the references balanced when a
// platform call raises anywhere on the way, and answers as before on the
// next call.
#include <gtest/gtest.h>

#include <string>

#include "QOBDeepChain.h"
#include "QOBFailingAllocations.h"
#include "QOBPLMExtendedNavigationUnlocker.h"

namespace {

/// Room for the deepest cycle below, with the sanitizers' padding.
constexpr std::size_t kStackBytes = std::size_t{256} << 20;

struct CycleCase {
  QOBWalk walk;
  std::size_t levels;
  /// The nothrow array allocation from which on the walk gets no memory for
  /// the deeper levels of its path (0: it gets all it asks for).
  int failFrom = 0;
  /// The level that the last level leads back to.
  std::size_t backTo = 1;
};

void PrintTo(const CycleCase& iCase, std::ostream* oOut) {
  *oOut << QOBWalkName(iCase.walk) << ", " << iCase.levels << " levels";
  if (iCase.backTo != 1) *oOut << ", back to level " << iCase.backTo;
  if (iCase.failFrom) *oOut << ", allocations failing from number " << iCase.failFrom;
}

std::string Label(const ::testing::TestParamInfo<CycleCase>& iInfo) {
  std::string name(QOBWalkName(iInfo.param.walk));
  std::erase(name, ' ');
  name += std::to_string(iInfo.param.levels);
  if (iInfo.param.backTo != 1) name += "BackTo" + std::to_string(iInfo.param.backTo);
  if (iInfo.param.failFrom) name += "FailingFrom" + std::to_string(iInfo.param.failFrom);
  return name;
}

/// Whether this program sees the library's allocations. It does not on
/// Windows, where each DLL has its own copy of the C++ runtime: there the
/// walks cannot be made to run out of memory from here.
bool SeesTheLibrarysAllocations() {
  static const bool seen = [] {
    QOBDeepChain chain(QOBWalk::Occurrences, 100);
    const QOBFailingAllocations counting(0);
    QOBRunOnStack(kStackBytes, [&] { chain.Walk(); });
    return QOBFailingAllocations::Seen() > 0;
  }();
  return seen;
}

class CyclicWalkTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CyclicWalkTest, EndsAndAppendsEachObjectOnce) {
  const CycleCase& c = GetParam();
  QOBDeepChain chain(c.walk, c.levels, QOBBackEdge{c.backTo});
  if (c.failFrom && !SeesTheLibrarysAllocations())
    GTEST_SKIP() << "the library's allocations are out of this program's sight";
  std::size_t appended = 0;
  QOBRunOnStack(kStackBytes, [&] {
    const QOBFailingAllocations failing(c.failFrom);
    appended = chain.Walk();
  });
  EXPECT_EQ(appended, chain.Expected());
  EXPECT_TRUE(chain.Balanced());
}

// The scanned levels of a path, one more, many more, and many more without
// the memory for the deeper levels, at the first allocation and at a later
// one. A cycle back to the first level ends at a scanned level. One back to
// the middle or to the level above the last ends there too on 9 levels, the
// first that go past the scanned ones; on more it ends at a deeper level,
// which only the set holds or, once the set has no memory, only the chain of
// steps.
INSTANTIATE_TEST_SUITE_P(Walks, CyclicWalkTest,
                         ::testing::ValuesIn([] {
                           std::vector<CycleCase> cases;
                           for (QOBWalk walk : QOBAllWalks()) {
                             for (std::size_t levels : {1, 2, 8, 9, 100, 2000}) cases.push_back({walk, levels});
                             cases.push_back({walk, 2000, 1});
                             cases.push_back({walk, 2000, 3});
                             for (std::size_t levels : {9, 100, 2000})
                               for (std::size_t backTo : {(levels + 1) / 2, levels - 1})
                                 for (int failFrom : {0, 1, 3}) cases.push_back({walk, levels, failFrom, backTo});
                           }
                           return cases;
                         }()),
                         Label);

class CyclicWalkFaultTest : public ::testing::TestWithParam<QOBWalk> {};

// A fault at each call of a cycle deep enough that its path grows its set
// of deeper levels on the way: the error comes out, every level's
// references, lists and unlocker go with it, and the next walk answers as
// the first did. (Each fault walks down to its call: the cost grows with
// the square of the depth.)
TEST_P(CyclicWalkFaultTest, AFaultAtAnyCallLeavesTheNextWalkAsTheFirst) {
  constexpr std::size_t kLevels = 300;
  QOBDeepChain chain(GetParam(), kLevels, QOBChainEnd::Cyclic);
  QOBMemScene& scene = chain.Scene();
  QOBRunOnStack(kStackBytes, [&] {
    // The first walk of the process also builds the document types.
    ASSERT_EQ(chain.Walk(), chain.Expected());
    scene.ResetCalls();
    ASSERT_EQ(chain.Walk(), chain.Expected());
    const std::uint64_t calls = scene.CallCount();
    ASSERT_GE(calls, chain.Expected());
    const QOBMemSnapshot before = scene.Snapshot();
    for (std::uint64_t failAt = 1; failAt <= calls; ++failAt) {
      scene.ResetCalls();
      scene.FailAt(failAt);
      ASSERT_THROW(chain.Walk(), QOBPlatformError) << "fault at call " << failAt;
      ASSERT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0) << "fault at call " << failAt;
      const QOBMemBalance balance = scene.BalanceSince(before);
      ASSERT_TRUE(balance.balanced) << "fault at call " << failAt;
    }
    scene.FailAt(0);
    scene.ResetCalls();
    EXPECT_EQ(chain.Walk(), chain.Expected());
    EXPECT_EQ(scene.CallCount(), calls);
    EXPECT_TRUE(chain.Balanced());
  });
}

INSTANTIATE_TEST_SUITE_P(Walks, CyclicWalkFaultTest, ::testing::ValuesIn(QOBAllWalks()),
                         [](const ::testing::TestParamInfo<QOBWalk>& iInfo) {
                           std::string name(QOBWalkName(iInfo.param));
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
