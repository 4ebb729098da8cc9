// Root retrieval and copy roots, on both roads of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBSceneFileTest.h"

namespace {

using NameList = std::vector<std::string>;

struct RootsCase {
  const char* label;
  const char* scene;
  /// GetPLMCopyRoots rather than RetrieveRootsNoFake.
  bool copyRoots;
  NameList preset;
  NameList roots;
  HRESULT result;
  /// How often the content object is asked for, and each helper operation
  /// and components listing is called.
  int contentAsked = 0;
  int retrieveRoots = 0;
  int isComponentOfType = 0;
  int listComponents = 0;
};

void PrintTo(const RootsCase& c, std::ostream* out) { *out << c.label; }

class RootRetrievalTest : public QOBSceneFileTest, public ::testing::WithParamInterface<RootsCase> {
 protected:
  void SetUp() override { Load(GetParam().scene); }

  /// Runs the operation into `ioRoots` after appending the preset entries.
  HRESULT Run(QOBListValQOBBaseUnknown_var& ioRoots) {
    for (const std::string& name : GetParam().preset) ioRoots.Append(Handle(name));
    return GetParam().copyRoots ? QOBPLMRootBrowser::GetPLMCopyRoots(ioRoots, Helper())
                                : QOBPLMRootBrowser::RetrieveRootsNoFake(ioRoots, Helper());
  }
};

TEST_P(RootRetrievalTest, AppendsTheRootsInOrder) {
  QOBListValQOBBaseUnknown_var roots;
  EXPECT_EQ(Run(roots), GetParam().result);
  EXPECT_EQ(Names(roots), GetParam().roots);
}

TEST_P(RootRetrievalTest, CallsTheHelperAndTheFrameAsTheRoadSays) {
  QOBListValQOBBaseUnknown_var roots;
  Run(roots);
  EXPECT_EQ(Count("GetContentObject"), GetParam().contentAsked);
  EXPECT_EQ(Count("RetrieveRoots"), GetParam().retrieveRoots);
  EXPECT_EQ(Count("IsComponentOfType"), GetParam().isComponentOfType);
  EXPECT_EQ(Count("ListComponents"), GetParam().listComponents);
}

// Only the steps of node resolution run unlocked, each in exactly one scope;
// listings, helper calls and folder tests run outside any.
TEST_P(RootRetrievalTest, OnlyResolutionStepsAreUnlocked) {
  static const std::set<std::string> resolutionSteps = {
      "GetReferenceOfInstance", "GetRepReferenceOfRepInstance", "GetReferenceOfOccurrence",
      "GetInstanceOfOccurrence", "GetRepInstanceOfRepOccurrence", "GetReferenceComponent", "GetInstanceComponent"};
  QOBListValQOBBaseUnknown_var roots;
  Run(roots);
  for (const QOBMemCall& call : Scene().Trace())
    EXPECT_EQ(call.unlocked, resolutionSteps.contains(call.op) ? 1 : 0) << call.op << " on " << call.on;
}

TEST_P(RootRetrievalTest, AFaultAtAnyCallReleasesEverythingAndKeepsWhatWasAppended) {
  QOBListValQOBBaseUnknown_var completeRun;
  Run(completeRun);
  const NameList complete = Names(completeRun);
  const std::uint64_t calls = Scene().CallCount();
  for (std::uint64_t failAt = 1; failAt <= calls; ++failAt) {
    SCOPED_TRACE("fault at call " + std::to_string(failAt));
    Scene().ResetCalls();
    Scene().FailAt(failAt);
    QOBListValQOBBaseUnknown_var partialRun;
    EXPECT_THROW(Run(partialRun), QOBPlatformError);
    EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
    const NameList partial = Names(partialRun);
    ASSERT_LE(partial.size(), complete.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), complete.begin()));
  }
  Scene().FailAt(0);
}

constexpr bool kRoots = false;
constexpr bool kCopyRoots = true;
/// A failure code of the platform other than E_FAIL (0x80004001).
constexpr HRESULT kNotImplemented = -2147467263;

INSTANTIATE_TEST_SUITE_P(
    Cases, RootRetrievalTest,
    ::testing::Values(
        RootsCase{"NoLayout", "roots/no-layout.json", kRoots, {}, {}, S_OK},
        RootsCase{"LayoutWithoutWindow", "roots/frame-no-window.json", kRoots, {}, {}, S_OK},
        RootsCase{"NavigatorNullRoot", "roots/navigator-null-root.json", kRoots, {}, {}, E_FAIL},
        RootsCase{"NavigatorSetIsReplacedByItsComponents", "roots/navigator-set.json", kRoots, {}, {"A", "B"},
                  S_FALSE, 0, 0, 1, 1},
        RootsCase{"NavigatorSimulationObjectStaysItself", "roots/navigator-simulation.json", kRoots, {}, {"Root"},
                  S_OK, 0, 0, 1, 0},
        RootsCase{"NavigatorPlainRoot", "roots/navigator-plain.json", kRoots, {}, {"Root"}, S_OK},
        RootsCase{"NavigatorFailingListingAppendsNothing", "roots/navigator-set-failing.json", kRoots, {}, {},
                  E_FAIL, 0, 0, 0, 1},
        RootsCase{"FrameCandidatesKeepTheirOrder", "roots/frame-candidates.json", kRoots, {}, {"A", "F1", "F2", "B"},
                  S_OK, 1, 1},
        RootsCase{"FrameEntriesAlreadyThereStayInFront", "roots/frame-candidates.json", kRoots, {"A"},
                  {"A", "A", "F1", "F2", "B"}, S_OK, 1, 1},
        RootsCase{"FrameFakeNodesDepthFirstWithDuplicates", "roots/frame-fake-tree.json", kRoots, {},
                  {"P", "Q1", "Q2", "R", "X", "X"}, S_OK, 1, 1},
        RootsCase{"FrameFakeCyclesAreWalkedOnce", "roots/frame-fake-cycle.json", kRoots, {}, {"Z", "Y", "Y", "Z"},
                  S_OK, 1, 1},
        RootsCase{"FrameFakeCyclesWithoutBaseObjectsAreWalkedOnce", "roots/frame-fake-cycle-no-base-objects.json",
                  kRoots, {}, {"Z", "Y", "Y", "Z"}, S_OK, 1, 1},
        RootsCase{"FrameFallsBackToTheContentSet", "roots/frame-fallback-set.json", kRoots, {},
                  {"S1", "null", "S2"}, S_FALSE, 2, 1, 0, 1},
        RootsCase{"FrameFallbackPreventedByEntriesAlreadyThere", "roots/frame-fallback-set.json", kRoots, {"Kept"},
                  {"Kept"}, S_OK, 1, 1},
        RootsCase{"FrameNullContent", "roots/frame-null-content.json", kRoots, {}, {}, S_OK, 2},
        RootsCase{"FrameNullContentWithEntriesAlreadyThere", "roots/frame-null-content.json", kRoots, {"Kept"},
                  {"Kept"}, S_OK, 1},
        RootsCase{"CopyRootsUnwrapTheWorkingArea", "copyroots/session.json", kCopyRoots, {},
                  {"R1", "S1", "null", "S2", "R2"}, S_FALSE, 1, 1},
        RootsCase{"CopyRootsEntriesAlreadyThereStayInFront", "copyroots/session.json", kCopyRoots, {"R1"},
                  {"R1", "R1", "S1", "null", "S2", "R2"}, S_FALSE, 1, 1},
        RootsCase{"CopyRootsDropOtherRootFoldersAndRootsWithoutReference", "copyroots/folders.json", kCopyRoots, {},
                  {"Plain", "U1", "U1"}, S_OK, 1, 1},
        RootsCase{"CopyRootsDropNullRoots", "copyroots/null-roots.json", kCopyRoots, {}, {"R"}, S_OK, 0, 0, 0, 1},
        RootsCase{"CopyRootsNullSelectionChildGivesNothing", "copyroots/null-selection.json", kCopyRoots, {}, {},
                  E_FAIL, 1, 1},
        // A folder test that fails on the last root makes the result, and the
        // root still passes; a later root's test that succeeds replaces it.
        RootsCase{"CopyRootsPassOnTheFolderTestOfAnUnknownFolderType", "copyroots/folder-instance-type-unknown.json",
                  kCopyRoots, {}, {"Part"}, E_FAIL, 1, 1},
        RootsCase{"CopyRootsPassOnAFailingSupportTest", "copyroots/support-test-fails.json", kCopyRoots, {}, {"Part"},
                  kNotImplemented, 1, 1},
        RootsCase{"CopyRootsALaterFolderTestReplacesAFailedOne", "copyroots/support-test-fails-then-plain.json",
                  kCopyRoots, {}, {"Part", "Plain"}, S_FALSE, 1, 1},
        RootsCase{"CopyRootsPassOnTheFailureOfRootRetrieval", "roots/navigator-null-root.json", kCopyRoots, {"Kept"},
                  {"Kept"}, E_FAIL},
        RootsCase{"CopyRootsWithoutRoots", "roots/no-layout.json", kCopyRoots, {"Kept"}, {"Kept"}, S_OK}),
    [](const ::testing::TestParamInfo<RootsCase>& info) { return std::string(info.param.label); });

// While the selection child is listed, it holds the references of the
// scene, of its element in the working area's children list, of the handle
// taken on it and of the root's alias handle, which holds its alias cast
// until the root is done.
class CopyRootsHoldingsTest : public QOBSceneFileTest {};

TEST_F(CopyRootsHoldingsTest, TheRootsAliasHandleHoldsTheSelectionChildUntilTheRootIsDone) {
  Load("copyroots/session.json");
  QOBListValQOBBaseUnknown_var roots;
  QOBPLMRootBrowser::GetPLMCopyRoots(roots, Helper());
  const std::vector<QOBMemCall> trace = Scene().Trace();
  const auto at = std::find_if(trace.begin(), trace.end(), [](const QOBMemCall& iCall) {
    return iCall.op == "GetChildNavigations" && iCall.on == "Sel";
  });
  ASSERT_NE(at, trace.end());
  Scene().ResetCalls();
  ULONG held = 0;
  Scene().CallBackAt(static_cast<std::uint64_t>(at - trace.begin()) + 1,
                     [&] { held = Scene().Find("Sel")->RefCount(); });
  QOBListValQOBBaseUnknown_var again;
  QOBPLMRootBrowser::GetPLMCopyRoots(again, Helper());
  EXPECT_EQ(Names(again), Names(roots));
  EXPECT_EQ(held, 4u);
}

// The queries of root retrieval through a fake candidate F over a real node
// R: the resolution of F as a candidate (seven queries: five navigation
// casts, the component cast, the UI object) and again as the node that
// _GetFirstNoFakeChildren is given, its navigation cast, and the resolution
// of R (GetReference and GetInstance, seven each). None is made to know F on
// the path, whether or not it has a base object.
class FakeNodeQueriesTest : public QOBSceneFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FakeNodeQueriesTest, AreThoseOfTheSteps) {
  Load(GetParam());
  Scene().CountQueries(true);
  QOBListValQOBBaseUnknown_var roots;
  EXPECT_EQ(QOBPLMRootBrowser::RetrieveRootsNoFake(roots, Helper()), S_OK);
  EXPECT_EQ(Names(roots), NameList{"R"});
  EXPECT_EQ(Scene().QueryCount(), 7u + 7u + 1u + 14u);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FakeNodeQueriesTest,
                         ::testing::Values("roots/frame-fake-node.json", "roots/frame-fake-node-no-base-object.json"),
                         [](const ::testing::TestParamInfo<const char*>& iInfo) {
                           return std::string(iInfo.index == 0 ? "WithBaseObject" : "WithoutBaseObject");
                         });

}  // namespace
