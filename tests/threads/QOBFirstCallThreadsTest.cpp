// The library's function-local constants when many threads make their first
// call at the same moment: the working-area and selection strings of copy
// roots, and the two document types of shade collection, are each built
// exactly once, and every thread gets the same result. The suite runs under
// ThreadSanitizer too (scripts/checks), which sees any unguarded access to
// a constant while it is being built.
//
// The constants are built once per process, so this binary holds this one
// test: it must be the first to call the library in its process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "QOBListPtr.h"
#include "QOBMemStrings.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"
#include "QOBSceneFile.h"
#include "QOBSceneHelper.h"
#include "QOBStartLine.h"

namespace {
constexpr int kThreads = 16;

// A session desk whose root folder is the working area (its alias holds the
// marker), with a selection child after another child, and an occurrence
// with two document children (one a document by derivation) and a part.
// No alias is one of the constants' texts, so that every string built with
// such a text is the constant itself.
const char* const kScene = R"({
  "objects": {
    "Desk": { "interfaces": [] },
    "Session": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent", "QOBILomObject", "QOBIAlias",
                                "QOBIImmOccurrenceNavigate"],
                 "supports": ["ZALFLD_FolderRootReference"], "alias": "My_Working_Area_1",
                 "childNavigations": ["Recent", "Selection"] },
    "Recent": { "interfaces": ["QOBIImmOccurrenceNavigate", "QOBIAlias"], "alias": "Selected",
                "childNavigations": ["Old"] },
    "Selection": { "interfaces": ["QOBIImmOccurrenceNavigate"], "childNavigations": ["Wheel", "Brake"] },
    "Old": { "interfaces": ["QOBIImmOccurrenceNavigate"] },
    "Wheel": { "interfaces": ["QOBIImmOccurrenceNavigate"] },
    "Brake": { "interfaces": ["QOBIImmOccurrenceNavigate"] },
    "Plain": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"] },

    "Bike.1": { "interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent", "QOBINavigateObject"],
                "children": ["Manual.1", "Sticker.1", "Sheet.1"] },
    "Manual.1": { "interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"], "referenceOfInstance": "Manual" },
    "Manual": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"], "plmType": "Document" },
    "Sticker.1": { "interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"], "referenceOfInstance": "Sticker" },
    "Sticker": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"], "plmType": "Part" },
    "Sheet.1": { "interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"], "referenceOfInstance": "Sheet" },
    "Sheet": { "interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"], "plmType": "Datasheet" }
  },
  "plmTypes": { "Part": null, "Datasheet": "PLMDMTDocument" },
  "layout": { "window": { "content": "Desk" } },
  "helper": { "roots": { "Desk": ["Plain", "Session"] } }
})";

const char* const kStrings[] = {"_Working_Area", "Selected Objects"};
const char* const kTypes[] = {"Document", "PLMDMTDocument"};

/// What one thread got, and what it saw of the constants' construction.
struct ThreadResult {
  HRESULT copyRootsResult = E_FAIL;
  std::vector<std::string> copyRoots;
  HRESULT shadeResult = E_FAIL;
  std::vector<std::string> items;
  /// How often each of kTypes was built on this thread's scene.
  int typesBuilt[2] = {0, 0};
  bool balanced = false;
  int unlockersOpen = -1;
  std::string raised;
};

void FirstCalls(QOBStartLine& ioCopyRoots, QOBStartLine& ioShade, ThreadResult& oResult) {
  try {
    QOBSceneFile file = QOBLoadScene(kScene);
    QOBMemScene& scene = *file.scene;
    const QOBMemScene::Activation activation(scene);
    QOBSceneHelper helper(scene, file.helper);
    scene.SetTracing(true);
    const QOBMemSnapshot before = scene.Snapshot();
    {
      QOBListValQOBBaseUnknown_var roots;
      ioCopyRoots.ArriveAndWait();
      oResult.copyRootsResult = QOBPLMRootBrowser::GetPLMCopyRoots(roots, helper);
      for (int position = 1; position <= roots.Size(); ++position)
        oResult.copyRoots.push_back(scene.NameOf(roots[position].Get()));
    }
    {
      QOBListPtrQOBBaseUnknown items(0), items3d(0);
      QOBBaseUnknown_var node(scene.Find("Bike.1")->Unknown());
      ioShade.ArriveAndWait();
      oResult.shadeResult = QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, items, items3d);
      for (QOBListPtrQOBBaseUnknown* list : {&items, &items3d})
        for (int position = 1; position <= list->Size(); ++position) {
          if (list == &items) oResult.items.push_back(scene.NameOf((*list)[position]));
          static_cast<QOBBaseUnknown*>((*list)[position])->Release();
        }
    }
    for (const QOBMemCall& call : scene.Trace())
      for (int type = 0; type < 2; ++type)
        oResult.typesBuilt[type] += call.op == "QOBPLMTypeH" && call.on.empty() && call.arg == kTypes[type];
    oResult.balanced = scene.BalanceSince(before).balanced;
    oResult.unlockersOpen = QOBPLMExtendedNavigationUnlocker::OpenScopes();
  } catch (const std::exception& e) {
    oResult.raised = e.what();
  }
}

TEST(FirstCallThreadsTest, ConstantsAreBuiltOnceAndEveryThreadGetsTheSameResult) {
  for (const char* text : kStrings) {
    QOBMemCountStringsOf(text);
    ASSERT_EQ(QOBMemStringsBuilt(text), 0u) << "\"" << text << "\" was built before the test";
  }
  const bool documentsWalked = std::getenv("SHADDING_ODT_MODE") == nullptr;

  QOBStartLine copyRoots(kThreads), shade(kThreads);
  std::vector<ThreadResult> results(kThreads);
  std::vector<std::thread> threads;
  for (ThreadResult& result : results)
    threads.emplace_back(FirstCalls, std::ref(copyRoots), std::ref(shade), std::ref(result));
  for (std::thread& thread : threads) thread.join();

  for (const char* text : kStrings) EXPECT_EQ(QOBMemStringsBuilt(text), 1u) << "\"" << text << "\"";
  int typesBuilt[2] = {0, 0};
  const std::vector<std::string> expectedItems =
      documentsWalked ? std::vector<std::string>{"Bike.1", "Manual.1", "Sheet.1"} : std::vector<std::string>{"Bike.1"};
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    const ThreadResult& result = results[t];
    ASSERT_EQ(result.raised, "");
    EXPECT_EQ(result.copyRootsResult, S_OK);
    EXPECT_EQ(result.copyRoots, (std::vector<std::string>{"Plain", "Wheel", "Brake"}));
    EXPECT_EQ(result.shadeResult, S_OK);
    EXPECT_EQ(result.items, expectedItems);
    EXPECT_TRUE(result.balanced);
    EXPECT_EQ(result.unlockersOpen, 0);
    for (int type = 0; type < 2; ++type) typesBuilt[type] += result.typesBuilt[type];
  }
  for (int type = 0; type < 2; ++type)
    EXPECT_EQ(typesBuilt[type], documentsWalked ? 1 : 0) << "\"" << kTypes[type] << "\" built on all threads together";
}
}  // namespace
