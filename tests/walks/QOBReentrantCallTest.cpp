// A platform that calls back into the library from inside one of its calls,
// as client platforms do: the inner call answers as the same call made on
// its own, and the outer one is not disturbed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QOBListPtr.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"
#include "QOBSceneFile.h"
#include "QOBSceneHelper.h"

namespace {

/// What one call gave: its code and the names of what it appended.
struct Outcome {
  HRESULT result = S_OK;
  std::vector<std::string> entries;
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& oOut, const Outcome& iOutcome) {
    oOut << "result " << iOutcome.result << ":";
    for (const std::string& entry : iOutcome.entries) oOut << " " << entry;
    return oOut;
  }
};

/// Shade collection under `iNode`, into two new lists whose entries it
/// names ("3D:" in front of the 3D items) and releases.
Outcome Shade(QOBSceneFile& iFile, const char* iNode) {
  QOBBaseUnknown_var node(iFile.scene->Find(iNode)->Unknown());
  QOBListPtrQOBBaseUnknown items(0), items3d(0);
  Outcome outcome{QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, items, items3d), {}};
  for (auto [list, prefix] : {std::pair{&items, ""}, std::pair{&items3d, "3D:"}})
    for (int position = 1; position <= list->Size(); ++position) {
      QOBBaseUnknown* entry = (*list)[position];
      outcome.entries.push_back(prefix + iFile.scene->NameOf(entry));
      entry->Release();
    }
  return outcome;
}

/// Root retrieval with the scene's helper.
Outcome Roots(QOBSceneFile& iFile) {
  QOBSceneHelper helper(*iFile.scene, iFile.helper);
  QOBListValQOBBaseUnknown_var roots;
  Outcome outcome{QOBPLMRootBrowser::RetrieveRootsNoFake(roots, helper), {}};
  for (int position = 1; position <= roots.Size(); ++position)
    outcome.entries.push_back(iFile.scene->NameOf(roots[position].Get()));
  return outcome;
}

struct ReentrantCase {
  const char* label;
  const char* scene;
  std::function<Outcome(QOBSceneFile&)> call;
};

void PrintTo(const ReentrantCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ReentrantCallTest : public ::testing::TestWithParam<ReentrantCase> {};

// At each platform call of the outer call in turn, the platform makes the
// same call again.
TEST_P(ReentrantCallTest, AnswersAsAFreshCall) {
  const ReentrantCase& c = GetParam();
  QOBSceneFile file = QOBLoadScene(c.scene);
  QOBMemScene& scene = *file.scene;
  const QOBMemScene::Activation activation(scene);
  const QOBMemSnapshot before = scene.Snapshot();
  // The first call of the process also builds the document types.
  c.call(file);
  scene.ResetCalls();
  const Outcome fresh = c.call(file);
  const std::uint64_t calls = scene.CallCount();
  ASSERT_GT(calls, 0u);
  for (std::uint64_t at = 1; at <= calls; ++at) {
    SCOPED_TRACE("calling back at call " + std::to_string(at));
    scene.ResetCalls();
    Outcome inner;
    bool called = false;
    scene.CallBackAt(at, [&] {
      inner = c.call(file);
      called = true;
    });
    EXPECT_EQ(c.call(file), fresh);
    ASSERT_TRUE(called);
    EXPECT_EQ(inner, fresh);
  }
  EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
  EXPECT_TRUE(scene.BalanceSince(before).balanced);
}

// O1 and O2 are each other's child occurrence, and O2 a document of O1:
// every call back comes while O1, and then O2, are being walked.
constexpr const char* kOccurrenceCycle = R"({
  "objects": {
    "O1": { "interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent", "QOBINavigateObject"],
            "children": ["O2"], "childOccurrences": ["O2"], "referenceOfOccurrence": "R",
            "repOccurrences": ["RO"] },
    "O2": { "interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent", "QOBINavigateObject", "QOBIPLMNavInstance"],
            "children": [], "childOccurrences": ["O1"], "referenceOfInstance": "D" },
    "D": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"], "plmType": "Document" },
    "R": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"], "childEntities": ["RI"] },
    "RI": { "interfaces": ["QOBIPLMNavRepInstance", "QOBIPLMNavEntity", "QOBIPLMComponent"] },
    "RO": { "interfaces": ["QOBIPLMNavRepOccurrence"] }
  }
})";

// Tree nodes in a cycle, N1 -> N2 -> N3 -> N1, with a leaf under N2.
constexpr const char* kNodeCycle = R"({
  "objects": {
    "N1": { "interfaces": ["QOBINavigateObject", "QOBIPLMComponent"], "children": ["N2"] },
    "N2": { "interfaces": ["QOBINavigateObject", "QOBIPLMComponent"], "children": ["N3", "Leaf"] },
    "N3": { "interfaces": ["QOBINavigateObject", "QOBIPLMNavReference"], "children": ["N1"],
            "childEntities": ["RI"] },
    "Leaf": { "interfaces": ["QOBIPLMComponent"] },
    "RI": { "interfaces": ["QOBIPLMNavRepInstance", "QOBIPLMNavEntity", "QOBIPLMComponent"] }
  }
})";

// Fake nodes in a cycle under the frame window's content, with real nodes
// between them.
constexpr const char* kFakeCycle = R"({
  "objects": {
    "Content": { "interfaces": [] },
    "F1": { "interfaces": ["QOBINavigateObject"], "children": ["F2", "Y"] },
    "F2": { "interfaces": ["QOBINavigateObject"], "children": ["F1", "F3"] },
    "F3": { "interfaces": ["QOBINavigateObject"], "children": ["F2", "Z"] },
    "Y": { "interfaces": ["QOBIPLMComponent"] },
    "Z": { "interfaces": ["QOBIPLMComponent"] }
  },
  "layout": { "window": { "content": "Content" } },
  "helper": { "roots": { "Content": ["F1", "F3"] } }
})";

INSTANTIATE_TEST_SUITE_P(
    Walks, ReentrantCallTest,
    ::testing::Values(
        ReentrantCase{"ShadeThroughOccurrencesAndDocuments", kOccurrenceCycle,
                      [](QOBSceneFile& f) { return Shade(f, "O1"); }},
        ReentrantCase{"ShadeThroughNavigationChildren", kNodeCycle, [](QOBSceneFile& f) { return Shade(f, "N1"); }},
        ReentrantCase{"RootsThroughFakeNodes", kFakeCycle, [](QOBSceneFile& f) { return Roots(f); }}),
    [](const ::testing::TestParamInfo<ReentrantCase>& iInfo) { return std::string(iInfo.param.label); });

}  // namespace
