// Document children: which navigation children of an occurrence are
// documents, and the two document types built once per process.
#include <gmock/gmock.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "QOBPLMShadeBrowser.h"
#include "QOBShadeTest.h"
#include "QOBStartLine.h"

namespace {
using namespace shade;

/// An occurrence "O" with tree navigation whose children are `iChildren`.
/// With the mode setting set, its documents are never looked for.
void Parent(QOBMemScene& s, std::vector<QOBMemObject*> iChildren) {
  QOBMemObject& o = s.Add("O", {NavOccurrence, Component, NavigateObject});
  o.EditRare().children = std::move(iChildren);
}

/// A case whose documents are walked (each is a PLM component and so
/// enters the item list) unless the mode setting is set.
ShadeCase Documents(const char* iLabel, std::function<void(QOBMemScene&)> iBuild, std::vector<std::string> iItems) {
  iItems.insert(iItems.begin(), "O");
  return ShadeCase{iLabel, std::move(iBuild), "O", {S_OK, iItems, {}}, ShadeOutcome{S_OK, {"O"}, {}}};
}

INSTANTIATE_TEST_SUITE_P(
    DocumentChildren, ShadeCaseTest,
    ::testing::Values(
        Documents("OfTypeDocument", [](QOBMemScene& s) { Parent(s, {&TypedChild(s, "C", "Document")}); }, {"C"}),
        Documents("OfATypeDerivedFromDocument",
                  [](QOBMemScene& s) {
                    s.AddPLMType("Drawing", "Document");
                    Parent(s, {&TypedChild(s, "C", "Drawing")});
                  },
                  {"C"}),
        Documents("OfTypePLMDMTDocument",
                  [](QOBMemScene& s) { Parent(s, {&TypedChild(s, "C", "PLMDMTDocument")}); }, {"C"}),
        Documents("OfATypeDerivedFromPLMDMTDocument",
                  [](QOBMemScene& s) {
                    s.AddPLMType("Datasheet", "PLMDMTDocument");
                    Parent(s, {&TypedChild(s, "C", "Datasheet")});
                  },
                  {"C"}),
        Documents("OfAnotherType", [](QOBMemScene& s) { Parent(s, {&TypedChild(s, "C", "Part")}); }, {}),
        Documents("WithoutReference", [](QOBMemScene& s) { Parent(s, {&TypedChild(s, "C", nullptr)}); }, {}),
        Documents("WithAReferenceOfNoType", [](QOBMemScene& s) { Parent(s, {&TypedChild(s, "C", "")}); }, {}),
        Documents("InListOrderWithNullChildrenSkipped",
                  [](QOBMemScene& s) {
                    Parent(s, {&TypedChild(s, "D1", "PLMDMTDocument"), nullptr, &TypedChild(s, "P", "Part"),
                               &TypedChild(s, "D2", "Document")});
                  },
                  {"D1", "D2"}),
        Documents("OfAnOccurrenceWithoutTreeNavigation",
                  [](QOBMemScene& s) {
                    // A document is there, but an occurrence without tree
                    // navigation has no list of children to ask for it by
                    // (and a scene gives none to such an object).
                    Occurrence(s, "O");
                    TypedChild(s, "C", "Document");
                  },
                  {}),
        Documents("OfAnOccurrenceWithoutChildrenList",
                  [](QOBMemScene& s) { s.Add("O", {NavOccurrence, Component, NavigateObject}); }, {}),
        Documents("OfAnOccurrenceWithAnEmptyChildrenList", [](QOBMemScene& s) { Parent(s, {}); }, {})),
    [](const ::testing::TestParamInfo<ShadeCase>& info) { return std::string(info.param.label); });

class DocumentChildrenTest : public QOBShadeTest {};

// The children list is read and every child resolved inside the listing's
// own unlocker, nested in the walk's; a child whose reference is a
// "Document" is not tested against the second type, and a child without
// reference is tested all the same.
TEST_F(DocumentChildrenTest, ResolvesAndTestsEachChildInsideItsOwnUnlocker) {
  Parent(scene, {&TypedChild(scene, "D1", "Document"), &TypedChild(scene, "D2", "PLMDMTDocument"),
                 &TypedChild(scene, "X", nullptr)});
  Shade("O");  // builds the document types, if this process has not yet
  ReleaseEntries();
  scene.ResetCalls();
  scene.SetTracing(true);

  ASSERT_EQ(Shade("O").result, S_OK);

  std::vector<QOBMemCall> expected;
  if (!OdtModeOfThisRun())
    expected = {{"GetChildrenList", "O", "", 2},
                {"GetReferenceOfInstance", "D1", "", 3},
                {"QOBPLMTypeH", "D1.ref", "", 2},
                {"IsKindOf", "Document", "Document", 2},
                {"GetReferenceOfInstance", "D2", "", 3},
                {"QOBPLMTypeH", "D2.ref", "", 2},
                {"IsKindOf", "PLMDMTDocument", "Document", 2},
                {"IsKindOf", "PLMDMTDocument", "PLMDMTDocument", 2},
                {"GetReferenceOfInstance", "X", "", 3},
                {"QOBPLMTypeH", "", "", 2},
                {"IsKindOf", "", "Document", 2},
                {"IsKindOf", "", "PLMDMTDocument", 2}};
  expected.insert(expected.end(), {{"GetChildOccurrencesOfOccurrence", "O", "", 1},
                                   {"GetRepOccurrencesOfOccurrence", "O", "", 1},
                                   {"GetReferenceOfOccurrence", "O", "", 1}});
  EXPECT_EQ(scene.Trace(), expected);
}

// ---------------------------------------------------------------------------
// The document types are process-wide: each test below runs in a process of
// its own, started afresh for it, so that nothing has built them before.

/// The type handles built from a type name, in order, from a trace.
std::vector<std::string> NamedTypesBuilt(const QOBMemScene& iScene) {
  std::vector<std::string> names;
  for (const QOBMemCall& call : iScene.Trace())
    if (call.op == "QOBPLMTypeH" && !call.arg.empty()) names.push_back(call.arg);
  return names;
}

/// Collects under `iNode` of `iScene` and releases the entries, also when
/// an error passes; returns the names of the items.
std::vector<std::string> ShadeAndRelease(QOBMemScene& iScene, const std::string& iNode) {
  struct Lists {
    QOBListPtrQOBBaseUnknown items{0}, items3d{0};
    ~Lists() {
      for (QOBListPtrQOBBaseUnknown* list : {&items, &items3d})
        for (int position = 1; position <= list->Size(); ++position)
          static_cast<QOBBaseUnknown*>((*list)[position])->Release();
    }
  } lists;
  QOBBaseUnknown_var node = iScene.Find(iNode)->Unknown();
  QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, lists.items, lists.items3d);
  std::vector<std::string> names;
  for (int position = 1; position <= lists.items.Size(); ++position)
    names.push_back(iScene.NameOf(lists.items[position]));
  return names;
}

/// Runs `iCheck` in a fresh process; it returns what went wrong, or nothing.
void InFreshProcess(std::string (*iCheck)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failure = iCheck();
        std::cerr << failure;
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "see the message above";
}

std::string BuiltOnTheFirstCallThatReachesAChild() {
  QOBMemScene scene;
  const QOBMemScene::Activation active(scene);
  Parent(scene, {});
  scene.Add("Nulls", {NavOccurrence, Component, NavigateObject}).EditRare().children =
      std::vector<QOBMemObject*>{nullptr};
  scene.Add("Part", {NavOccurrence, Component, NavigateObject}).EditRare().children =
      std::vector<QOBMemObject*>{&TypedChild(scene, "C", "Part")};
  const QOBMemSnapshot before = scene.Snapshot();
  scene.SetTracing(true);
  std::ostringstream failure;

  ShadeAndRelease(scene, "O");
  ShadeAndRelease(scene, "Nulls");
  if (!NamedTypesBuilt(scene).empty()) failure << "types built before a call reached a child\n";

  scene.ResetCalls();
  ShadeAndRelease(scene, "Part");
  const std::vector<std::string> expected =
      OdtModeOfThisRun() ? std::vector<std::string>{} : std::vector<std::string>{"Document", "PLMDMTDocument"};
  if (NamedTypesBuilt(scene) != expected) failure << "the first call reaching a child built other types\n";
  // The child's own type handle comes first; both document types follow it.
  const std::vector<QOBMemCall>& trace = scene.Trace();
  for (std::size_t i = 0; !expected.empty() && i < trace.size(); ++i)
    if (trace[i].op == "QOBPLMTypeH") {
      if (trace[i].on != "C.ref") failure << "a document type was built before the child's\n";
      break;
    }

  scene.ResetCalls();
  ShadeAndRelease(scene, "Part");
  if (!NamedTypesBuilt(scene).empty()) failure << "types built again\n";
  if (!scene.BalanceSince(before).balanced) failure << "references or lists unbalanced\n";
  return failure.str();
}

TEST(DocumentTypesTest, AreBuiltOnTheFirstCallThatReachesAChildAndNeverAgain) {
  InFreshProcess(BuiltOnTheFirstCallThatReachesAChild);
}

// A fault while the types are built leaves neither of them built: the next
// call builds both again, "Document" first.
std::string BuiltTogetherAgainAfterAFaultWhileBuildingThem() {
  QOBMemScene scene;
  const QOBMemScene::Activation active(scene);
  Parent(scene, {&TypedChild(scene, "C", "Document")});
  const QOBMemSnapshot before = scene.Snapshot();
  scene.SetTracing(true);
  std::ostringstream failure;

  // Fail each call in turn, up to the one that builds the second type.
  for (std::uint64_t failAt = 1;; ++failAt) {
    scene.ResetCalls();
    scene.FailAt(failAt);
    try {
      ShadeAndRelease(scene, "O");
      failure << "no call built \"PLMDMTDocument\"\n";
      break;
    } catch (const QOBPlatformError&) {
    }
    if (scene.Trace().back().arg == "PLMDMTDocument") break;
  }
  scene.FailAt(0);
  scene.ResetCalls();
  if (ShadeAndRelease(scene, "O") != std::vector<std::string>{"O", "C"}) failure << "the child was not collected\n";
  if (NamedTypesBuilt(scene) != std::vector<std::string>{"Document", "PLMDMTDocument"})
    failure << "the types were not built together again\n";
  if (!scene.BalanceSince(before).balanced) failure << "references or lists unbalanced\n";
  return failure.str();
}

TEST(DocumentTypesTest, AreBuiltTogetherAgainAfterAFaultWhileBuildingThem) {
  if (OdtModeOfThisRun()) GTEST_SKIP() << "documents are never looked for in this mode";
  InFreshProcess(BuiltTogetherAgainAfterAFaultWhileBuildingThem);
}

std::string BuiltOnceWhenThreadsComeFirstTogether() {
  constexpr int kThreads = 8;
  QOBStartLine start(kThreads);
  std::vector<std::vector<std::string>> built(kThreads), items(kThreads);
  std::vector<char> balanced(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      QOBMemScene scene;
      const QOBMemScene::Activation active(scene);
      Parent(scene, {&TypedChild(scene, "C", "Document")});
      const QOBMemSnapshot before = scene.Snapshot();
      scene.SetTracing(true);
      start.ArriveAndWait();
      items[t] = ShadeAndRelease(scene, "O");
      built[t] = NamedTypesBuilt(scene);
      balanced[t] = scene.BalanceSince(before).balanced;
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::ostringstream failure;
  int document = 0, plmdmtDocument = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (const std::string& name : built[t]) ++(name == "Document" ? document : plmdmtDocument);
    const std::vector<std::string> expected =
        OdtModeOfThisRun() ? std::vector<std::string>{"O"} : std::vector<std::string>{"O", "C"};
    if (items[t] != expected) failure << "thread " << t << " collected other items\n";
    if (!balanced[t]) failure << "thread " << t << ": references or lists unbalanced\n";
  }
  const int once = OdtModeOfThisRun() ? 0 : 1;
  if (document != once || plmdmtDocument != once)
    failure << "built \"Document\" " << document << " times and \"PLMDMTDocument\" " << plmdmtDocument << " times\n";
  return failure.str();
}

TEST(DocumentTypesTest, AreBuiltOnceWhenThreadsComeFirstTogether) {
  InFreshProcess(BuiltOnceWhenThreadsComeFirstTogether);
}

}  // namespace
