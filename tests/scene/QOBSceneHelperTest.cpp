// The scene's helper: answers from the scene's `helper` part, and is
// counted, traced and failed like a platform call.
#include <gtest/gtest.h>

#include "QOBPlatformError.h"
#include "QOBSceneHelper.h"
#include "QOBSceneTest.h"

namespace {

// Runs the scene's helper against a small loaded scene and checks its answers, the calls it leaves
// in the trace and how it fails. SetUp takes a snapshot and TearDown compares the scene's balance
// with it, so a test that leaves the scene unbalanced fails even when its own checks pass.
class SceneHelperTest : public ::testing::Test {
 protected:
  void SetUp() override { before = file.scene->Snapshot(); }
  void TearDown() override {
    const QOBMemBalance balance = file.scene->BalanceSince(before);
    EXPECT_TRUE(balance.balanced) << Describe(balance);
  }
  QOBBaseUnknown* Unknown(const char* iName) { return file.scene->Find(iName)->Unknown(); }
  QOBIPLMComponent* Component(const char* iName) { return file.scene->Find(iName)->As<QOBIPLMComponent>(); }
  // The list counts from one, so the indexes run from 1 to Size() inclusive; a null entry comes
  // out as "null".
  std::vector<std::string> Names(const QOBListValQOBBaseUnknown_var& iList) {
    std::vector<std::string> names;
    for (int i = 1; i <= iList.Size(); ++i) names.push_back(NameOf(*file.scene, iList[i].Get()));
    return names;
  }

  QOBSceneFile file = QOBLoadScene(R"({
    "objects": {"C": {}, "Empty": {}, "A": {"interfaces": ["QOBIPLMComponent"]}, "B": {"interfaces": ["QOBIPLMComponent"]}},
    "helper": {"roots": {"C": ["B", null, "A"], "Empty": []}, "types": {"Folder": ["A"]}}
  })");
  // Declared after `file`, because members are initialised in declaration order and this one takes
  // the scene and the answers from it.
  QOBSceneHelper helper{*file.scene, file.helper};
  QOBMemSnapshot before;
};

// The list starts with A, so C's roots land behind it: A, then B, null, A. The calls for an empty
// list, an unlisted object and null add nothing yet are traced, which makes four entries.
TEST_F(SceneHelperTest, RetrieveRootsAppendsTheContentsRootsAfterWhatTheListHolds) {
  file.scene->SetTracing(true);
  QOBListValQOBBaseUnknown_var roots;
  roots.Append(QOBBaseUnknown_var(Unknown("A")));
  helper.RetrieveRoots(Unknown("C"), roots);
  EXPECT_EQ(Names(roots), (std::vector<std::string>{"A", "B", "null", "A"}));
  helper.RetrieveRoots(Unknown("Empty"), roots);
  helper.RetrieveRoots(Unknown("A"), roots);
  helper.RetrieveRoots(nullptr, roots);
  EXPECT_EQ(roots.Size(), 4) << "no roots for those";
  ASSERT_EQ(file.scene->Trace().size(), 4u);
  EXPECT_EQ(file.scene->Trace()[0], (QOBMemCall{"RetrieveRoots", "C", "", 0}));
  EXPECT_EQ(file.scene->Trace()[3], (QOBMemCall{"RetrieveRoots", "", "", 0}));
}

TEST_F(SceneHelperTest, IsComponentOfTypeAnswersYesExactlyForTheListedComponents) {
  file.scene->SetTracing(true);
  EXPECT_EQ(helper.IsComponentOfType(Component("A"), "Folder"), 1);
  EXPECT_EQ(helper.IsComponentOfType(Component("B"), "Folder"), 0);
  EXPECT_EQ(helper.IsComponentOfType(Component("A"), "Other"), 0);
  EXPECT_EQ(helper.IsComponentOfType(nullptr, "Folder"), 0);
  EXPECT_EQ(file.scene->Trace()[0], (QOBMemCall{"IsComponentOfType", "A", "Folder", 0}));
  EXPECT_EQ(file.scene->CallCount(), 4u);
}

TEST_F(SceneHelperTest, AFailedCallRaisesBeforeAppendingAnything) {
  file.scene->FailAt(1);
  QOBListValQOBBaseUnknown_var roots;
  EXPECT_THROW(helper.RetrieveRoots(Unknown("C"), roots), QOBPlatformError);
  EXPECT_EQ(roots.Size(), 0);
  // Calls are counted over the scene's whole life: the failed RetrieveRoots was the first, so the
  // next call is the second.
  file.scene->FailAt(2);
  EXPECT_THROW(helper.IsComponentOfType(Component("A"), "Folder"), QOBPlatformError);
}

}  // namespace
