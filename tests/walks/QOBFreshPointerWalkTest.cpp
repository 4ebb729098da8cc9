// Walks over objects without base objects on a platform that hands out a
// fresh pointer at each query and the most recently freed one first: a level
// knows its object only by pointers it holds, so no object that comes after
// it can take its address and be mistaken for an object on the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBListPtr.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"
#include "QOBSceneHelper.h"

namespace {
using enum QOBMemInterface;

enum class ChainWalk { NavigationChildren, FakeNodes };

struct ChainCase {
  ChainWalk walk;
  /// The tree nodes without base objects above the one real object.
  std::size_t levels;
};

void PrintTo(const ChainCase& iCase, std::ostream* oOut) {
  *oOut << (iCase.walk == ChainWalk::FakeNodes ? "fake nodes" : "navigation children") << ", " << iCase.levels
        << " levels";
}

/// N1 -> N2 -> ... -> Nk -> Real: tree nodes without base objects, each the
/// only child of the one above, over a PLM component. No object is its own
/// descendant.
class FreshPointerWalkTest : public ::testing::TestWithParam<ChainCase> {
 protected:
  void SetUp() override {
    scene.SetStrict(true);
    QOBMemObject* real = &scene.Add("Real", {Component});
    for (std::size_t level = GetParam().levels; level >= 1; --level) {
      QOBMemObject& node = scene.Add("N" + std::to_string(level), {NavigateObject});
      node.baseObject = false;
      node.EditRare().children = std::vector<QOBMemObject*>{real};
      real = &node;
    }
    _before = scene.Snapshot();
  }
  void TearDown() override {
    const QOBMemBalance balance = scene.BalanceSince(_before);
    EXPECT_TRUE(balance.balanced) << balance.objects.size() << " objects, " << balance.lists << " lists, "
                                  << balance.usedAfterRelease << " calls through released pointers";
    EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
  }

  /// The names of what the walk appends from N1.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    QOBBaseUnknown_var top(scene.Find("N1")->Unknown());
    if (GetParam().walk == ChainWalk::NavigationChildren) {
      QOBListPtrQOBBaseUnknown items(0), items3d(0);
      EXPECT_EQ(QOBPLMShadeBrowser::GetRecursiveItemsToShade(top, items, items3d), S_OK);
      for (int position = 1; position <= items.Size(); ++position) {
        QOBBaseUnknown* item = items[position];
        names.push_back(scene.NameOf(item));
        item->Release();
      }
      EXPECT_EQ(items3d.Size(), 0);
    } else {
      QOBSceneHelperAnswers answers;
      answers.roots[&scene.Add("Content", {})] = {scene.Find("N1")};
      scene.frame.layout = scene.frame.layoutWindow = true;
      scene.frame.content = scene.Find("Content");
      QOBSceneHelper helper(scene, answers);
      QOBListValQOBBaseUnknown_var roots;
      EXPECT_EQ(QOBPLMRootBrowser::RetrieveRootsNoFake(roots, helper), S_OK);
      for (int position = 1; position <= roots.Size(); ++position) names.push_back(scene.NameOf(roots[position].Get()));
    }
    return names;
  }

  QOBMemScene scene;

 private:
  QOBMemScene::Activation _activation{scene};
  QOBMemSnapshot _before;
};

TEST_P(FreshPointerWalkTest, ReachesTheRealObjectBelowTheChain) {
  EXPECT_EQ(Walk(), std::vector<std::string>{"Real"});
}

INSTANTIATE_TEST_SUITE_P(Chains, FreshPointerWalkTest,
                         ::testing::ValuesIn([] {
                           std::vector<ChainCase> cases;
                           for (ChainWalk walk : {ChainWalk::NavigationChildren, ChainWalk::FakeNodes})
                             for (std::size_t levels : {2, 3, 9, 20}) cases.push_back({walk, levels});
                           return cases;
                         }()),
                         [](const ::testing::TestParamInfo<ChainCase>& iInfo) {
                           return std::string(iInfo.param.walk == ChainWalk::FakeNodes ? "FakeNodes"
                                                                                        : "NavigationChildren") +
                                  std::to_string(iInfo.param.levels);
                         });

}  // namespace
