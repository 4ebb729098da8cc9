// A client module's tests of the library on a scene file: the installed
// scene loader reads bike.json into the in-memory platform, and each test
// calls the library on it. After each test, every object must hold as many
// references as before, every list the platform allocated must be gone, and
// no unlocker scope may be open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBMemScene.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"
#include "QOBSceneFile.h"
#include "QOBSceneHelper.h"

namespace {

/// Loads the scene, makes it active for the test (the platform's services
/// answer from it) and checks the balance afterwards.
class BikeSceneTest : public ::testing::Test {
 protected:
  void TearDown() override {
    const QOBMemBalance balance = _file.scene->BalanceSince(_before);
    EXPECT_TRUE(balance.balanced) << balance.lists << " lists left, " << balance.objects.size()
                                  << " objects with other counts";
    EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
  }

  /// A handle on the object of the scene named `iName`.
  QOBBaseUnknown_var Handle(const std::string& iName) { return _file.scene->Find(iName)->Unknown(); }
  /// The names of a pointer list's entries, releasing the reference each
  /// carries for the caller.
  std::vector<std::string> Take(QOBListPtrQOBBaseUnknown& ioList) {
    std::vector<std::string> names;
    for (int position = 1; position <= ioList.Size(); ++position) {
      QOBBaseUnknown* entry = ioList[position];
      names.push_back(_file.scene->NameOf(entry));
      entry->Release();
    }
    return names;
  }
  /// The names of a handle list's entries.
  std::vector<std::string> Names(const QOBListValQOBBaseUnknown_var& iList) {
    std::vector<std::string> names;
    for (int position = 1; position <= iList.Size(); ++position) names.push_back(_file.scene->NameOf(iList[position].Get()));
    return names;
  }

  QOBSceneFile _file = QOBLoadSceneFile(QOB_BIKE_SCENE);
  QOBMemScene::Activation _activation{*_file.scene};
  QOBSceneHelper _helper{*_file.scene, _file.helper};
  QOBMemSnapshot _before = _file.scene->Snapshot();
};

struct ShadeCase {
  const char* node;
  std::vector<std::string> items;
  std::vector<std::string> items3D;
};

class ShadeTest : public BikeSceneTest, public ::testing::WithParamInterface<ShadeCase> {};

TEST_P(ShadeTest, ListsTheOccurrencesAndTheirRepresentations) {
  QOBBaseUnknown_var node = Handle(GetParam().node);
  QOBListPtrQOBBaseUnknown items;
  QOBListPtrQOBBaseUnknown items3D;
  EXPECT_EQ(QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, items, items3D), S_OK);
  EXPECT_EQ(Take(items), GetParam().items);
  EXPECT_EQ(Take(items3D), GetParam().items3D);
}

INSTANTIATE_TEST_SUITE_P(Bike, ShadeTest,
                         ::testing::Values(ShadeCase{"Bike.1", {"Bike.1", "Wheel.1", "Wheel.2"}, {"Wheel.1.3D", "Wheel.2.3D"}},
                                           ShadeCase{"Wheel.2", {"Wheel.2"}, {"Wheel.2.3D"}}),
                         [](const ::testing::TestParamInfo<ShadeCase>& iInfo) {
                           std::string name = iInfo.param.node;
                           for (char& c : name) c = c == '.' ? '_' : c;
                           return name;
                         });

TEST_F(BikeSceneTest, TheRootIsTheNavigatorWindowsRoot) {
  QOBListValQOBBaseUnknown_var roots;
  EXPECT_EQ(QOBPLMRootBrowser::RetrieveRootsNoFake(roots, _helper), S_OK);
  EXPECT_EQ(Names(roots), std::vector<std::string>{"Bike.1"});
}

TEST_F(BikeSceneTest, AnOccurrenceResolvesToItsReference) {
  QOBBaseUnknown_var node = Handle("Wheel.1");
  QOBIPLMComponent_var reference;
  EXPECT_EQ(QOBPLMRootBrowser::GetReference(node, reference), S_OK);
  EXPECT_EQ(_file.scene->NameOf(reference.Get()), "Wheel");
}

}  // namespace
