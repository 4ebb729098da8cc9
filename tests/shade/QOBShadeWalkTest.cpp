// Shade collection: the entry, the occurrence walk and the node walk, the
// guard against objects that are their own descendants, and the mode
// setting.
#include <gmock/gmock.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "QOBSceneFile.h"
#include "QOBShadeTest.h"

namespace {
using namespace shade;

TEST_P(ShadeCaseTest, AppendsItsEntriesBehindThoseAlreadyThere) {
  Add("Pre", {Component});
  Preset("Pre");
  EXPECT_EQ(Shade(GetParam().node), GetParam().Expected());
  EXPECT_EQ(Names(items).front(), "Pre");
  EXPECT_EQ(Names(items3d).front(), "Pre");
}

// Whatever platform call raises, every unlocker is closed, everything but
// the entries is released, and the entries appended until then stay with
// the caller.
TEST_P(ShadeCaseTest, AFaultAtAnyCallKeepsTheEntriesAppendedAndReleasesTheRest) { SweepFaults(GetParam().node); }

std::string Label(const ::testing::TestParamInfo<ShadeCase>& info) { return info.param.label; }

// ---------------------------------------------------------------------------
// The worked example: O1 has no documents, the child occurrence O2 and the
// representation occurrence RO1; its reference aggregates RI1 (of RR1,
// once-instantiable); O2 has nothing but its reference, which aggregates
// RI2 (of RR2, not once-instantiable). Both occurrences have tree
// navigation, with empty children lists.

void WorkedExample(QOBMemScene& s) {
  auto occurrence = [&s](const char* iName, const char* iReference) -> QOBMemObject& {
    QOBMemObject& o = s.Add(iName, {NavOccurrence, Component, NavigateObject});
    o.referenceOfOccurrence = &Reference(s, iReference);
    o.EditRare().children = std::vector<QOBMemObject*>{};
    return o;
  };
  QOBMemObject& o1 = occurrence("O1", "R1");
  QOBMemObject& o2 = occurrence("O2", "R2");
  o1.childOccurrences = {&o2};
  o1.repOccurrences = {&RepOccurrence(s, "RO1")};
  o1.referenceOfOccurrence->childEntities = {&RepInstance(s, "RI1", &RepReference(s, "RR1"), true)};
  o2.referenceOfOccurrence->childEntities = {&RepInstance(s, "RI2", &RepReference(s, "RR2"), false)};
}

const ShadeOutcome kWorkedExample{S_OK, {"O1", "O2", "RI2", "RR2", "RR1"}, {"RI2", "RO1", "RI1"}};

class WorkedExampleTest : public QOBShadeTest {};

// Each walk level holds its own unlocker, and the listing of documents one
// more; with the mode setting set, documents are not looked for at all.
TEST_F(WorkedExampleTest, GivesBothSequencesWithEachLevelInsideItsOwnUnlocker) {
  WorkedExample(scene);
  scene.SetTracing(true);
  EXPECT_EQ(Shade("O1"), kWorkedExample);

  const bool documents = !OdtModeOfThisRun();
  std::vector<QOBMemCall> expected;
  if (documents) expected.push_back({"GetChildrenList", "O1", "", 2});
  expected.push_back({"GetChildOccurrencesOfOccurrence", "O1", "", 1});
  if (documents) expected.push_back({"GetChildrenList", "O2", "", 3});
  expected.insert(expected.end(), {{"GetChildOccurrencesOfOccurrence", "O2", "", 2},
                                   {"GetRepOccurrencesOfOccurrence", "O2", "", 2},
                                   {"GetReferenceOfOccurrence", "O2", "", 2},
                                   {"GetChildEntitiesOfReference", "R2", "", 2},
                                   {"IsOnceInstanciable", "RI2", "", 2},
                                   {"GetRepReferenceOfRepInstance", "RI2", "", 2},
                                   {"GetRepOccurrencesOfOccurrence", "O1", "", 1},
                                   {"GetReferenceOfOccurrence", "O1", "", 1},
                                   {"GetChildEntitiesOfReference", "R1", "", 1},
                                   {"IsOnceInstanciable", "RI1", "", 1},
                                   {"GetRepReferenceOfRepInstance", "RI1", "", 1}});
  EXPECT_EQ(scene.Trace(), expected);
}

// ---------------------------------------------------------------------------
// The walks

/// A child that is a document ("<name>.ref" is of type "Document"), with
/// tree navigation whose children are `iChildren`.
QOBMemObject& Document(QOBMemScene& s, const std::string& iName, std::vector<QOBMemObject*> iChildren = {}) {
  QOBMemObject& document = s.Add(iName, {NavInstance, Component, NavigateObject});
  document.referenceOfInstance = &Reference(s, iName + ".ref");
  document.referenceOfInstance->EditRare().plmType = "Document";
  document.EditRare().children = std::move(iChildren);
  return document;
}

/// An occurrence "O" with everything an occurrence walk collects: the
/// documents D (itself with a child) and P (no document), the child
/// occurrences O2 and O3, the representation occurrences RO1 and RO2
/// (among a null one and RO3, which has no base object), and the
/// representation instance RI of its reference R. Its representation
/// occurrences are listed with the code `iRepOccurrencesResult`.
void FullOccurrence(QOBMemScene& s, HRESULT iRepOccurrencesResult) {
  QOBMemObject& o = s.Add("O", {NavOccurrence, Component, NavigateObject});
  o.referenceOfOccurrence = &Reference(s, "R");
  o.EditRare().children = std::vector<QOBMemObject*>{&Document(s, "D", {&s.Add("Page", {Component})}),
                                          &TypedChild(s, "P", "Part")};
  o.childOccurrences = {&Occurrence(s, "O2"), nullptr, &Occurrence(s, "O3")};
  QOBMemObject& ro3 = RepOccurrence(s, "RO3");
  ro3.baseObject = false;
  o.repOccurrences = {&RepOccurrence(s, "RO1"), nullptr, &ro3, &RepOccurrence(s, "RO2")};
  o.repOccurrencesResult = iRepOccurrencesResult;
  o.referenceOfOccurrence->childEntities = {&RepInstance(s, "RI", &RepReference(s, "RR"), true)};
}

/// A chain of occurrences O1 to O30, each with a document D1 to D30 and the
/// next as its child occurrence; O30 leads back to O20. The levels below
/// the first ones are kept off the frames, each after its documents are
/// walked with the occurrence on the path, and the cycle ends at a level
/// that only the path's deeper entries hold.
void ChainWithDocuments(QOBMemScene& s) {
  constexpr int kLength = 30;
  constexpr int kBackTo = 20;
  std::vector<QOBMemObject*> chain;
  for (int level = 1; level <= kLength; ++level) {
    QOBMemObject& o = s.Add("O" + std::to_string(level), {NavOccurrence, Component, NavigateObject});
    o.EditRare().children = std::vector<QOBMemObject*>{&Document(s, "D" + std::to_string(level))};
    chain.push_back(&o);
  }
  for (int level = 1; level < kLength; ++level) chain[level - 1]->childOccurrences = {chain[level]};
  chain.back()->childOccurrences = {chain[kBackTo - 1]};
}

/// What ChainWithDocuments gives: each occurrence, with its document when
/// documents are walked.
ShadeOutcome ChainWithDocumentsOutcome(bool iDocuments) {
  ShadeOutcome outcome;
  for (int level = 1; level <= 30; ++level) {
    outcome.items.push_back("O" + std::to_string(level));
    if (iDocuments) outcome.items.push_back("D" + std::to_string(level));
  }
  return outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, ShadeCaseTest,
    ::testing::Values(
        ShadeCase{"WorkedExample", WorkedExample, "O1", kWorkedExample},
        ShadeCase{"NullNode", [](QOBMemScene&) {}, "null", {E_INVALIDARG, {}, {}}},
        ShadeCase{"LoneOccurrence", [](QOBMemScene& s) { Occurrence(s, "O"); }, "O", {S_OK, {"O"}, {}}},
        ShadeCase{"NodeOfNoKindThatCounts", [](QOBMemScene& s) { s.Add("N", {Alias, NavInstance}); }, "N",
                  {S_OK, {}, {}}},
        ShadeCase{"OccurrenceInFull", [](QOBMemScene& s) { FullOccurrence(s, S_OK); }, "O",
                  {S_OK, {"O", "D", "Page", "O2", "O3", "RR"}, {"RO1", "RO2", "RI"}},
                  ShadeOutcome{S_OK, {"O", "O2", "O3", "RR"}, {"RO1", "RO2", "RI"}}},
        // Only the representation occurrences are left out; the references
        // the failed listing handed over are released all the same.
        ShadeCase{"OccurrenceWhoseRepOccurrenceListingFails", [](QOBMemScene& s) { FullOccurrence(s, E_FAIL); },
                  "O", {S_OK, {"O", "D", "Page", "O2", "O3", "RR"}, {"RI"}},
                  ShadeOutcome{S_OK, {"O", "O2", "O3", "RR"}, {"RI"}}},
        // Without a base object, the occurrence is not appended and its
        // documents are not looked for; the rest is collected.
        ShadeCase{"OccurrenceWithoutBaseObject",
                  [](QOBMemScene& s) {
                    FullOccurrence(s, S_OK);
                    s.Find("O")->baseObject = false;
                  },
                  "O", {S_OK, {"O2", "O3", "RR"}, {"RO1", "RO2", "RI"}}},
        ShadeCase{"NotOnceInstanciableRepInstanceNode",
                  [](QOBMemScene& s) { RepInstance(s, "N", &RepReference(s, "RR"), false); }, "N",
                  {S_OK, {"N", "N", "RR"}, {"N"}}},
        ShadeCase{"OnceInstanciableRepInstanceNode",
                  [](QOBMemScene& s) { RepInstance(s, "N", &RepReference(s, "RR"), true); }, "N",
                  {S_OK, {"N", "RR"}, {"N"}}},
        ShadeCase{"NodeThatIsAReferenceAndARepInstanceCountsAsAReference",
                  [](QOBMemScene& s) {
                    QOBMemObject& n = s.Add("N", {NavReference, NavRepInstance, Component});
                    n.repReferenceOfRepInstance = &RepReference(s, "NRR");
                    n.childEntities = {&RepInstance(s, "RI", &RepReference(s, "RR"), false)};
                  },
                  "N", {S_OK, {"N", "RI", "RR"}, {"RI"}}},
        // The node, then its navigation children in order (a null one is
        // passed on and gives nothing), then its representation instances.
        ShadeCase{"ReferenceNode",
                  [](QOBMemScene& s) {
                    QOBMemObject& r = s.Add("R", {NavReference, Component, NavigateObject});
                    r.EditRare().children = std::vector<QOBMemObject*>{&s.Add("A", {Component}), nullptr,
                                                            &s.Add("B", {Component})};
                    r.childEntities = {&RepInstance(s, "RI1", &RepReference(s, "RR1"), true),
                                       &RepInstance(s, "RI2", &RepReference(s, "RR2"), false)};
                  },
                  "R", {S_OK, {"R", "A", "B", "RR1", "RI2", "RR2"}, {"RI1", "RI2"}}},
        ShadeCase{"RepInstanceThatIsANavigationChildAndAChildEntityIsHandledTwice",
                  [](QOBMemScene& s) {
                    QOBMemObject& r = s.Add("R", {NavReference, NavigateObject});
                    QOBMemObject& ri = RepInstance(s, "RI", &RepReference(s, "RR"), false);
                    r.EditRare().children = std::vector<QOBMemObject*>{&ri};
                    r.childEntities = {&ri};
                  },
                  "R", {S_OK, {"RI", "RI", "RR", "RI", "RR"}, {"RI", "RI"}}},
        // The node walk keeps every navigation child, documents included,
        // whatever the mode.
        ShadeCase{"NodeWalkKeepsDocuments",
                  [](QOBMemScene& s) {
                    s.Add("N", {Component, NavigateObject}).EditRare().children =
                        std::vector<QOBMemObject*>{&Document(s, "D"), &TypedChild(s, "P", "Part")};
                  },
                  "N", {S_OK, {"N", "D", "P"}, {}}},
        ShadeCase{"DocumentThatIsAlsoAChildOccurrenceIsHandledOncePerPath",
                  [](QOBMemScene& s) {
                    QOBMemObject& dr = Reference(s, "DR");
                    dr.EditRare().plmType = "Document";
                    QOBMemObject& d = Occurrence(s, "D", &dr);
                    QOBMemObject& o = s.Add("O", {NavOccurrence, Component, NavigateObject});
                    o.EditRare().children = std::vector<QOBMemObject*>{&d};
                    o.childOccurrences = {&d};
                  },
                  "O", {S_OK, {"O", "D", "D"}, {}}, ShadeOutcome{S_OK, {"O", "D"}, {}}},
        ShadeCase{"ChainWithDocumentsEndsAtItsCycle", ChainWithDocuments, "O1", ChainWithDocumentsOutcome(true),
                  ChainWithDocumentsOutcome(false)}),
    Label);

// ---------------------------------------------------------------------------
// How long a walk holds what it takes: the references an object holds while
// a chosen platform call is made, read from inside that call.

struct HeldCase {
  const char* label;
  std::function<void(QOBMemScene&)> build;
  const char* node;
  /// The first call of this operation on this object is where the count is
  /// read.
  const char* op;
  const char* on;
  const char* object;
  /// The references `object` holds then, the scene's own and the test's
  /// handle on the node included.
  ULONG held;
  /// Documents are walked only without the mode setting.
  bool documentsOnly = false;
};

void PrintTo(const HeldCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class HeldReferencesTest : public ShadeTableTest<HeldCase> {};

TEST_P(HeldReferencesTest, EachLevelHoldsItsHandlesUntilItsStepsEnd) {
  const HeldCase& c = GetParam();
  if (c.documentsOnly && OdtModeOfThisRun()) GTEST_SKIP() << "documents are not walked with the mode setting set";
  // The first walk of the process also builds the document types, which
  // no later walk does: the call is found in a later one.
  Shade(c.node);
  ReleaseEntries();
  scene.ResetCalls();
  scene.SetTracing(true);
  const ShadeOutcome whole = Shade(c.node);
  ReleaseEntries();
  const std::vector<QOBMemCall>& trace = scene.Trace();
  const auto at = std::find_if(trace.begin(), trace.end(),
                               [&](const QOBMemCall& iCall) { return iCall.op == c.op && iCall.on == c.on; });
  ASSERT_NE(at, trace.end()) << c.op << " on " << c.on << " is never called";
  const auto call = static_cast<std::uint64_t>(at - trace.begin()) + 1;
  scene.ResetCalls();
  ULONG held = 0;
  scene.CallBackAt(call, [&] { held = Obj(c.object).RefCount(); });
  EXPECT_EQ(Shade(c.node), whole);
  EXPECT_EQ(held, c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, HeldReferencesTest,
    ::testing::Values(
        // R: the scene's, the test's handle, its item entry, and the node
        // walk's component, navigation and reference casts, all held until
        // the level ends.
        HeldCase{"NodeWalkCastsDuringTheChildEntitiesOfItsReference",
                 [](QOBMemScene& s) {
                   QOBMemObject& r = s.Add("R", {NavReference, Component, NavigateObject});
                   r.EditRare().children = std::vector<QOBMemObject*>{};
                   r.childEntities = {&RepInstance(s, "RI", nullptr, true)};
                 },
                 "R", "GetChildEntitiesOfReference", "R", "R", 6},
        // O: the scene's, the test's handle, the entry's occurrence cast,
        // the base-object query, the item entry, and the handle on its base
        // object that its documents are listed and walked through.
        HeldCase{"OccurrenceWhileItsDocumentIsWalked",
                 [](QOBMemScene& s) {
                   s.Add("O", {NavOccurrence, Component, NavigateObject}).EditRare().children =
                       std::vector<QOBMemObject*>{&Document(s, "D")};
                 },
                 "O", "GetChildrenList", "D", "O", 6, true},
        // D: the scene's, the documents list's element, its item entry, and
        // its node walk's component and navigation casts.
        HeldCase{"DocumentDuringItsOwnWalk",
                 [](QOBMemScene& s) {
                   s.Add("O", {NavOccurrence, Component, NavigateObject}).EditRare().children =
                       std::vector<QOBMemObject*>{&Document(s, "D")};
                 },
                 "O", "GetChildrenList", "D", "D", 5, true}),
    [](const ::testing::TestParamInfo<HeldCase>& iInfo) { return std::string(iInfo.param.label); });

// ---------------------------------------------------------------------------
// The queries a walk makes: those of its steps, and no more to know an
// object.

struct QueryCase {
  const char* label;
  std::function<void(QOBMemScene&)> build;
  const char* node;
  std::uint64_t queries;
  /// With "SHADDING_ODT_MODE" set; the same as `queries` when absent.
  std::optional<std::uint64_t> queriesInOdtMode = std::nullopt;
};

void PrintTo(const QueryCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class WalkQueriesTest : public ShadeTableTest<QueryCase> {};

TEST_P(WalkQueriesTest, AreThoseOfItsSteps) {
  const QueryCase& c = GetParam();
  scene.CountQueries(true);
  Shade(c.node);
  EXPECT_EQ(scene.QueryCount(), OdtModeOfThisRun() && c.queriesInOdtMode ? *c.queriesInOdtMode : c.queries);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, WalkQueriesTest,
    ::testing::Values(
        // The entry's occurrence cast, the base object, and the navigation
        // cast through which documents are looked for.
        QueryCase{"LoneOccurrence", [](QOBMemScene& s) { Occurrence(s, "O"); }, "O", 3, 2},
        // The entry's cast; the node walk's component and occurrence casts,
        // no base object for a node that is neither; its navigation cast;
        // its reference and representation-instance casts.
        QueryCase{"NodeThatIsNeitherAComponentNorAnOccurrence",
                  [](QOBMemScene& s) {
                    s.Add("N", {NavReference, NavigateObject}).EditRare().children = std::vector<QOBMemObject*>{};
                  },
                  "N", 6},
        // The same with the base object asked for, and no second navigation
        // cast to know the node without one.
        QueryCase{"ComponentWithoutBaseObject",
                  [](QOBMemScene& s) {
                    QOBMemObject& n = s.Add("N", {Component, NavigateObject});
                    n.baseObject = false;
                    n.EditRare().children = std::vector<QOBMemObject*>{};
                  },
                  "N", 7}),
    [](const ::testing::TestParamInfo<QueryCase>& iInfo) { return std::string(iInfo.param.label); });

class NodeWalkTest : public QOBShadeTest {};

TEST_F(NodeWalkTest, HoldsAnUnlockerAtEachLevel) {
  QOBMemObject& r = scene.Add("R", {NavReference, Component, NavigateObject});
  QOBMemObject& a = scene.Add("A", {Component, NavigateObject});
  a.EditRare().children = std::vector<QOBMemObject*>{};
  r.EditRare().children = std::vector<QOBMemObject*>{&a};
  r.childEntities = {&RepInstance(scene, "RI", &RepReference(scene, "RR"), false)};
  scene.SetTracing(true);
  EXPECT_EQ(Shade("R"), (ShadeOutcome{S_OK, {"R", "A", "RI", "RR"}, {"RI"}}));
  EXPECT_EQ(scene.Trace(), (std::vector<QOBMemCall>{{"GetChildrenList", "R", "", 1},
                                                    {"GetChildrenList", "A", "", 2},
                                                    {"GetChildEntitiesOfReference", "R", "", 1},
                                                    {"IsOnceInstanciable", "RI", "", 1},
                                                    {"GetRepReferenceOfRepInstance", "RI", "", 1}}));
}

// ---------------------------------------------------------------------------
// Objects that are their own descendants are walked once at each place up
// the walk; objects reached along paths that form no cycle once per path.

INSTANTIATE_TEST_SUITE_P(
    Cycles, ShadeCaseTest,
    ::testing::Values(
        // The child occurrence arrives through the occurrence interface, the
        // top node through its base object.
        ShadeCase{"OccurrenceThatIsItsOwnChildOccurrence",
                  [](QOBMemScene& s) {
                    QOBMemObject& o = Occurrence(s, "O");
                    o.childOccurrences = {&o};
                  },
                  "O", {S_OK, {"O"}, {}}},
        // Without a base object, an occurrence is known by the pointer it
        // arrives through and its occurrence cast: here its base-object
        // pointer at the top, its occurrence interface as a child
        // occurrence. A platform that hands out one pointer per interface
        // gives the cast that the child occurrence arrives through, so the
        // object is known again at once; a strict one gives a fresh cast at
        // each query, so it is known again when the child occurrence's
        // pointer comes round, one level later. Its representation
        // occurrence shows how often it is walked.
        ShadeCase{"OccurrenceWithoutBaseObjectThatIsItsOwnChildOccurrence",
                  [](QOBMemScene& s) {
                    QOBMemObject& o = Occurrence(s, "O");
                    o.baseObject = false;
                    o.childOccurrences = {&o};
                    o.repOccurrences = {&RepOccurrence(s, "RO")};
                  },
                  "O", {S_OK, {}, {"RO"}}, std::nullopt, ShadeOutcome{S_OK, {}, {"RO", "RO"}}},
        ShadeCase{"OccurrencesWithoutBaseObjectsThatAreEachOthersChild",
                  [](QOBMemScene& s) {
                    QOBMemObject& o1 = Occurrence(s, "O1");
                    QOBMemObject& o2 = Occurrence(s, "O2");
                    o1.baseObject = o2.baseObject = false;
                    o1.childOccurrences = {&o2};
                    o2.childOccurrences = {&o1};
                    o1.repOccurrences = {&RepOccurrence(s, "RO1")};
                    o2.repOccurrences = {&RepOccurrence(s, "RO2")};
                  },
                  "O1", {S_OK, {}, {"RO2", "RO1"}}, std::nullopt, ShadeOutcome{S_OK, {}, {"RO1", "RO2", "RO1"}}},
        ShadeCase{"NodeWithoutBaseObjectThatIsItsOwnNavigationChild",
                  [](QOBMemScene& s) {
                    QOBMemObject& n = s.Add("N", {NavReference, Component, NavigateObject});
                    n.baseObject = false;
                    n.EditRare().children = std::vector<QOBMemObject*>{&n};
                    n.childEntities = {&RepInstance(s, "RI", nullptr, true)};
                  },
                  "N", {S_OK, {}, {"RI"}}},
        ShadeCase{"OccurrencesThatAreEachOthersChild",
                  [](QOBMemScene& s) {
                    QOBMemObject& o1 = Occurrence(s, "O1");
                    QOBMemObject& o2 = Occurrence(s, "O2");
                    o1.childOccurrences = {&o2};
                    o2.childOccurrences = {&o1};
                  },
                  "O1", {S_OK, {"O1", "O2"}, {}}},
        ShadeCase{"OccurrenceThatIsItsOwnDocument",
                  [](QOBMemScene& s) {
                    QOBMemObject& o = s.Add("O", {NavOccurrence, NavInstance, Component, NavigateObject});
                    o.referenceOfInstance = &Reference(s, "DR");
                    o.referenceOfInstance->EditRare().plmType = "Document";
                    o.EditRare().children = std::vector<QOBMemObject*>{&o};
                  },
                  "O", {S_OK, {"O"}, {}}},
        ShadeCase{"DocumentWhoseNavigationChildIsItsOccurrence",
                  [](QOBMemScene& s) {
                    QOBMemObject& o = s.Add("O", {NavOccurrence, Component, NavigateObject});
                    o.EditRare().children = std::vector<QOBMemObject*>{&Document(s, "D", {&o})};
                  },
                  "O", {S_OK, {"O", "D"}, {}}, ShadeOutcome{S_OK, {"O"}, {}}},
        ShadeCase{"NodeThatIsItsOwnNavigationChild",
                  [](QOBMemScene& s) {
                    QOBMemObject& n = s.Add("N", {Component, NavigateObject});
                    n.EditRare().children = std::vector<QOBMemObject*>{&n};
                  },
                  "N", {S_OK, {"N"}, {}}},
        ShadeCase{"NodeAndOccurrenceThroughADocument",
                  [](QOBMemScene& s) {
                    QOBMemObject& n = Document(s, "N");
                    QOBMemObject& o = s.Add("O", {NavOccurrence, Component, NavigateObject});
                    o.EditRare().children = std::vector<QOBMemObject*>{&n};
                    n.EditRare().children = std::vector<QOBMemObject*>{&o};
                  },
                  "N", {S_OK, {"N", "O"}, {}}},
        ShadeCase{"DiamondOfNavigationChildren",
                  [](QOBMemScene& s) {
                    QOBMemObject& x = s.Add("X", {Component});
                    QOBMemObject& b = s.Add("B", {Component, NavigateObject});
                    QOBMemObject& c = s.Add("C", {Component, NavigateObject});
                    b.EditRare().children = std::vector<QOBMemObject*>{&x};
                    c.EditRare().children = std::vector<QOBMemObject*>{&x};
                    s.Add("A", {Component, NavigateObject}).EditRare().children = std::vector<QOBMemObject*>{&b, &c};
                  },
                  "A", {S_OK, {"A", "B", "X", "C", "X"}, {}}},
        ShadeCase{"NavigationChildListedTwice",
                  [](QOBMemScene& s) {
                    QOBMemObject& b = s.Add("B", {Component, NavigateObject});
                    b.EditRare().children = std::vector<QOBMemObject*>{};
                    s.Add("A", {Component, NavigateObject}).EditRare().children = std::vector<QOBMemObject*>{&b, &b};
                  },
                  "A", {S_OK, {"A", "B", "B"}, {}}},
        ShadeCase{"ChildOccurrenceOfTwoOccurrences",
                  [](QOBMemScene& s) {
                    QOBMemObject& x = Occurrence(s, "X");
                    QOBMemObject& o2 = Occurrence(s, "O2");
                    QOBMemObject& o3 = Occurrence(s, "O3");
                    o2.childOccurrences = {&x};
                    o3.childOccurrences = {&x};
                    Occurrence(s, "O1").childOccurrences = {&o2, &o3};
                  },
                  "O1", {S_OK, {"O1", "O2", "X", "O3", "X"}, {}}}),
    Label);

// ---------------------------------------------------------------------------
// The sample scene examples/scenes/shade.json: a bike whose wheel, a
// sub-assembly, is used twice; documents under the bike and under each
// wheel; once-instantiable shapes and others.

/// What the sample scene gives under the bike, with and without the
/// documents (Manual.1 and, under each wheel, Datasheet.1).
ShadeOutcome SampleOutcome(bool iDocuments) {
  ShadeOutcome outcome{S_OK, {"Bike.1"}, {}};
  auto items = [&](std::initializer_list<std::string> iNames) { outcome.items.insert(outcome.items.end(), iNames); };
  auto items3d = [&](std::initializer_list<std::string> iNames) {
    outcome.items3d.insert(outcome.items3d.end(), iNames);
  };
  if (iDocuments) items({"Manual.1"});
  items({"Frame.1", "Frame.Shape"});
  items3d({"Frame.Shape.inst"});
  for (const char* use : {"Wheel.1", "Wheel.2"}) {
    items({use});
    if (iDocuments) items({"Datasheet.1"});
    items({std::string(use) + ".Hub.1", "Hub.Shape.inst", "Hub.Shape", "Wheel.Rim", "Wheel.Spokes.inst", "Wheel.Spokes"});
    items3d({"Hub.Shape.inst", std::string(use) + ".Rim", "Wheel.Rim.inst", "Wheel.Spokes.inst"});
  }
  items({"Bike.Body.inst", "Bike.Body"});
  items3d({"Bike.1.Body", "Bike.Body.inst"});
  return outcome;
}

class ShadeSampleTest : public QOBShadeTest {
 protected:
  void SetUp() override {
    QOBShadeTest::SetUp();
    _file = QOBLoadSceneFile(QOB_EXAMPLE_SCENES "/shade.json");
    _activation.emplace(*_file.scene);
    _before = _file.scene->Snapshot();
    ShadeIn(*_file.scene);
  }
  void TearDown() override {
    ReleaseEntries();
    const QOBMemBalance balance = _file.scene->BalanceSince(_before);
    EXPECT_TRUE(balance.balanced) << Describe(balance);
    QOBShadeTest::TearDown();
  }

 private:
  QOBSceneFile _file;
  std::optional<QOBMemScene::Activation> _activation;
  QOBMemSnapshot _before;
};

TEST_F(ShadeSampleTest, CollectsTheBike) { EXPECT_EQ(Shade("Bike.1"), SampleOutcome(!OdtModeOfThisRun())); }

TEST_F(ShadeSampleTest, AFaultAtAnyCallKeepsTheEntriesAppendedAndReleasesTheRest) { SweepFaults("Bike.1"); }

// ---------------------------------------------------------------------------
// The mode setting

/// Sets or unsets an environment variable of this process.
void SetEnvironment(const char* iName, const char* iValue) {
#if defined(_WIN32)
  _putenv_s(iName, iValue ? iValue : "");
#else
  if (iValue)
    setenv(iName, iValue, 1);
  else
    unsetenv(iName);
#endif
}

class ShadeModeTest : public QOBShadeTest {
 protected:
  void SetUp() override {
    QOBShadeTest::SetUp();
    QOBMemObject& o = scene.Add("O", {NavOccurrence, Component, NavigateObject});
    o.EditRare().children = std::vector<QOBMemObject*>{&Document(scene, "D")};
  }
};

// With the variable set, documents under an occurrence are not even
// looked for.
TEST_F(ShadeModeTest, DocumentsUnderOccurrencesFollowTheEnvironmentOfTheProcess) {
  scene.SetTracing(true);
  if (OdtModeOfThisRun()) {
    EXPECT_EQ(Shade("O"), (ShadeOutcome{S_OK, {"O"}, {}}));
    EXPECT_THAT(TracedOps(), ::testing::Not(::testing::Contains("GetChildrenList")));
  } else {
    EXPECT_EQ(Shade("O"), (ShadeOutcome{S_OK, {"O", "D"}, {}}));
  }
}

// The setting was taken when the library was loaded: changing the
// environment afterwards changes nothing.
TEST_F(ShadeModeTest, IsNotReadAgainAfterTheLibraryIsLoaded) {
  const bool odtMode = OdtModeOfThisRun();
  const std::optional<std::string> value =
      odtMode ? std::optional<std::string>(std::getenv("SHADDING_ODT_MODE")) : std::nullopt;
  SetEnvironment("SHADDING_ODT_MODE", odtMode ? nullptr : "1");
  const ShadeOutcome outcome = Shade("O");
  SetEnvironment("SHADDING_ODT_MODE", value ? value->c_str() : nullptr);
  EXPECT_EQ(outcome, odtMode ? (ShadeOutcome{S_OK, {"O"}, {}}) : (ShadeOutcome{S_OK, {"O", "D"}, {}}));
}

}  // namespace
