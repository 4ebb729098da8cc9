// Folder classification through the knowledge typing services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBPLMRootBrowser.h"
#include "QOBSceneTest.h"

namespace {
using enum QOBMemInterface;

// These strings serve both as the types a case makes known or supported and as the names expected
// in the trace, so a changed spelling has to match the one IsFolder looks up.
constexpr const char* kRootType = "ZALFLD_FolderRootReference";
constexpr const char* kReferenceType = "ZALFLD_FolderReference";
constexpr const char* kInstanceType = "ZALFLD_FolderInstance";

// One row of the table: the scene and the caller's flag going in, the code, flags and calls
// expected out. Rows fill it by position, so a new field belongs at the end with a default, or
// every row shifts.
struct FolderCase {
  const char* label;
  QOBMemInterfaces interfaces;
  std::vector<std::string> supports;
  HRESULT supportsResult;
  HRESULT result;
  int folder;      // 2: not written
  int rootFolder;  // 2: not written
  /// The types DoesObjectSupportsType is asked about, in order.
  std::vector<std::string> asked;
  /// The knowledge types the platform knows, when not the three folder types.
  std::vector<std::string> knowledgeTypes = {kRootType, kReferenceType, kInstanceType};
  // The caller's root flag on entry. The default 2 shows whether the flag was written; a row that
  // passes 1 shows that a kept flag counts as true.
  unsigned char rootFolderIn = 2;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class FolderClassificationTest : public QOBSceneTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderClassificationTest, FlagsResultAndLookups) {
  const FolderCase& c = GetParam();
  scene.SetKnowledgeTypes(c.knowledgeTypes);
  QOBMemObject& object = Add("C", c.interfaces);
  object.EditRare().supports = c.supports;
  object.EditRare().supportsResult = c.supportsResult;
  // Tracing starts after the scene is built, so that the trace is compared with the calls of
  // IsFolder alone.
  scene.SetTracing(true);

  // 2 is neither false nor true, so a flag that still holds it afterwards was left unwritten.
  unsigned char folder = 2;
  unsigned char rootFolder = c.rootFolderIn;
  EXPECT_EQ(QOBPLMRootBrowser::IsFolder(object.As<QOBIPLMComponent>(), folder, rootFolder), c.result);
  EXPECT_EQ(folder, c.folder);
  EXPECT_EQ(rootFolder, c.rootFolder);

  // The three lookups always run, in this order, outside any unlocker.
  const std::vector<QOBMemCall>& trace = scene.Trace();
  // An assertion rather than an expectation, because the lines below index the trace. RootFolder
  // expects 3 + 3 = 6 calls, FolderReferenceSkipsTheInstanceTest 3 + 2 = 5.
  ASSERT_EQ(trace.size(), 3 + c.asked.size());
  EXPECT_EQ(trace[0], (QOBMemCall{"RetrieveKnowledgeType", "", kRootType, 0}));
  EXPECT_EQ(trace[1], (QOBMemCall{"RetrieveKnowledgeType", "", kReferenceType, 0}));
  EXPECT_EQ(trace[2], (QOBMemCall{"RetrieveKnowledgeType", "", kInstanceType, 0}));
  for (std::size_t i = 0; i < c.asked.size(); ++i)
    EXPECT_EQ(trace[3 + i], (QOBMemCall{"DoesObjectSupportsType", "C", c.asked[i], 0}));
}

// The second interface is what leads to the support tests: rows with Component alone expect the
// three lookups and no question after them.
const QOBMemInterfaces kKnowledgeComponent{Component, LomObject};
// A match on the root type does not end the questions: RootFolder still expects all three. Only a
// match on the reference type leaves out the last one.
const std::vector<std::string> kAll = {kRootType, kReferenceType, kInstanceType};
const std::vector<std::string> kRootAndReference = {kRootType, kReferenceType};

INSTANTIATE_TEST_SUITE_P(
    Kinds, FolderClassificationTest,
    ::testing::Values(
        FolderCase{"NoKnowledgeObjectWritesNeitherFlag", {Component}, {}, S_OK, S_OK, 2, 2, {}},
        FolderCase{"NoKnowledgeObjectReturnsTheThirdLookupsCode", {Component}, {}, S_OK, E_FAIL, 2, 2, {},
                   {kRootType, kReferenceType}},
        FolderCase{"RootFolder", kKnowledgeComponent, {kRootType}, S_OK, S_OK, 1, 1, kAll},
        FolderCase{"FolderReferenceSkipsTheInstanceTest", kKnowledgeComponent, {kReferenceType}, S_OK, S_OK, 1, 0,
                   kRootAndReference},
        FolderCase{"FolderInstance", kKnowledgeComponent, {kInstanceType}, S_FALSE, S_FALSE, 1, 0, kAll},
        FolderCase{"NoFolder", kKnowledgeComponent, {}, S_OK, S_OK, 0, 0, kAll},
        // A failing support test is passed on, yet the flags are still set.
        FolderCase{"FailingSupportTestIsPassedOn", kKnowledgeComponent, {kReferenceType}, E_FAIL, E_FAIL, 1, 0,
                   kRootAndReference},
        // Without the root type the platform writes nothing, and the flag the
        // caller passed decides.
        FolderCase{"MissingRootTypeKeepsTheCallersRootFlag", kKnowledgeComponent, {}, S_OK, S_OK, 1, 1,
                   {"", kReferenceType, kInstanceType}, {kReferenceType, kInstanceType}, 1}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.label); });

// A null component is turned down before the lookups, hence the empty trace, unlike a component
// without a knowledge object, which still costs three calls.
TEST_F(QOBSceneTest, IsFolderOfNullComponentFailsAndWritesNothing) {
  unsigned char folder = 2;
  unsigned char rootFolder = 2;
  scene.SetTracing(true);
  EXPECT_EQ(QOBPLMRootBrowser::IsFolder(nullptr, folder, rootFolder), E_FAIL);
  EXPECT_EQ(folder, 2);
  EXPECT_EQ(rootFolder, 2);
  EXPECT_TRUE(scene.Trace().empty());
}

TEST_F(QOBSceneTest, IsFolderReleasesEverythingWhenACallRaises) {
  QOBMemObject& object = Add("C", {Component, LomObject});
  // Supporting only the instance type gives the longest run: three lookups and three support
  // tests, which is the 6 of the loop. With the reference type the run would end after 5 calls,
  // and a fault at call 6 would not be raised.
  object.EditRare().supports = {kInstanceType};
  for (std::uint64_t failAt = 1; failAt <= 6; ++failAt) {
    SCOPED_TRACE("fault at call " + std::to_string(failAt));
    // The count starts again in each round, so that `failAt` is a position within this one run.
    scene.ResetCalls();
    scene.FailAt(failAt);
    const QOBMemSnapshot before = scene.Snapshot();
    unsigned char folder = 0, rootFolder = 0;
    EXPECT_THROW(QOBPLMRootBrowser::IsFolder(object.As<QOBIPLMComponent>(), folder, rootFolder), QOBPlatformError);
    const QOBMemBalance balance = scene.BalanceSince(before);
    EXPECT_TRUE(balance.balanced) << Describe(balance);
  }
  // Calls are numbered from 1, so 0 leaves no fault armed for what runs after the loop.
  scene.FailAt(0);
}

}  // namespace
