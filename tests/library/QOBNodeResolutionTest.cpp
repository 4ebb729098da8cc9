// Node resolution: which reference and instance component a node stands for.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRootBrowser.h"
#include "QOBSceneTest.h"

namespace {
using enum QOBMemInterface;

/// What one operation returned: its code and the names of its outputs.
struct Outcome {
  // The names are compared as text: "-" stands for an output the operation does not have, "null"
  // for an output whose handle is empty. The two must stay distinct, or a row could not tell a
  // missing output from an empty one.
  HRESULT result;
  std::string reference = "-";
  std::string instance = "-";
  friend bool operator==(const Outcome&, const Outcome&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{" << o.result << ", " << o.reference << ", " << o.instance << "}";
  }
};

// One node and what each of the three operations gives for it. The third expectation is written
// out rather than derived from the first two, because the combined operation does not always
// return their sum: when the reference fails, the instance is not filled in.
struct ResolveCase {
  const char* label;
  /// Builds the scene; the node is the object "N" unless `nullNode`.
  std::function<void(QOBMemScene&)> build;
  Outcome getReference;
  Outcome getInstance;
  Outcome getReferenceInstance;
  // Leaves the fixture's handle empty, so `build` need not add an object "N".
  bool nullNode = false;
  /// Objects the outputs hold on entry; "null" for none.
  const char* referenceIn = "null";
  // A name other than "null" must be that of an object `build` adds, since Preset looks it up in
  // the scene.
  const char* instanceIn = "null";
};

void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.label; }

// Shorthands for building rows.
QOBMemObject& Node(QOBMemScene& s, QOBMemInterfaces i) { return s.Add("N", i); }
// Has both interfaces because a reference that is found is then cast to a component; without
// Component the output would be a null handle.
QOBMemObject* Ref(QOBMemScene& s, const char* name = "R") { return &s.Add(name, {NavReference, Component}); }
QOBMemObject* Comp(QOBMemScene& s, const char* name) { return &s.Add(name, {Component}); }

// Builds the row's scene once per test and holds the node in a handle. The Run methods each start
// from newly preset outputs, so a test can run them in sequence, or one of them repeatedly,
// without an earlier result leaking into the next.
class NodeResolutionTest : public QOBSceneTest, public ::testing::WithParamInterface<ResolveCase> {
 protected:
  // The base sets up first, then the row fills the scene, and only then can "N" be found.
  void SetUp() override {
    QOBSceneTest::SetUp();
    GetParam().build(scene);
    if (!GetParam().nullNode) node = Obj("N").Unknown();
  }
  void TearDown() override {
    // Members are destroyed only after TearDown has returned, so the handle is emptied by hand;
    // otherwise the base would tear down while the test still holds a reference to the node.
    node = QOBBaseUnknown_var();
    QOBSceneTest::TearDown();
  }

  // Gives the output handle its value on entry: empty for "null", otherwise the named object as a
  // component.
  QOBIPLMComponent_var Preset(const char* iName) {
    return std::string(iName) == "null" ? QOBIPLMComponent_var() : QOBIPLMComponent_var(Obj(iName).Unknown());
  }
  std::string Name(const QOBIPLMComponent_var& iHandle) { return NameOf(scene, iHandle.Get()); }

  // The output handle is local, so its reference is gone when the method returns or an exception
  // leaves it. The fault test relies on this when it compares balances.
  Outcome RunGetReference() {
    QOBIPLMComponent_var reference = Preset(GetParam().referenceIn);
    const HRESULT result = QOBPLMRootBrowser::GetReference(node, reference);
    return {result, Name(reference)};
  }
  Outcome RunGetInstance() {
    QOBIPLMComponent_var instance = Preset(GetParam().instanceIn);
    const HRESULT result = QOBPLMRootBrowser::GetInstance(node, instance);
    // "-" fills the place of the reference, as GetInstance has no such output.
    return {result, "-", Name(instance)};
  }
  Outcome RunGetReferenceInstance() {
    QOBIPLMComponent_var reference = Preset(GetParam().referenceIn);
    QOBIPLMComponent_var instance = Preset(GetParam().instanceIn);
    const HRESULT result = QOBPLMRootBrowser::GetReferenceInstance(node, reference, instance);
    return {result, Name(reference), Name(instance)};
  }

  QOBBaseUnknown_var node;
};

TEST_P(NodeResolutionTest, EachOperationGivesItsOutcome) {
  EXPECT_EQ(RunGetReference(), GetParam().getReference);
  EXPECT_EQ(RunGetInstance(), GetParam().getInstance);
  EXPECT_EQ(RunGetReferenceInstance(), GetParam().getReferenceInstance);
}

// A depth of 1 rules out both a call made outside any scope and one made under two nested scopes,
// as would happen if the combined operation opened a scope around steps that open their own.
TEST_P(NodeResolutionTest, EveryPlatformCallRunsInsideExactlyOneUnlocker) {
  scene.SetTracing(true);
  RunGetReference();
  RunGetInstance();
  RunGetReferenceInstance();
  for (const QOBMemCall& call : scene.Trace()) EXPECT_EQ(call.unlocked, 1) << call.op;
}

TEST_P(NodeResolutionTest, AFaultAtAnyCallReleasesEverything) {
  // A run without a fault measures how many calls there are to fail. A plain occurrence makes two,
  // one for its reference and one for its instance, so the loop then fails call 1 and call 2.
  RunGetReferenceInstance();
  const std::uint64_t calls = scene.CallCount();
  for (std::uint64_t failAt = 1; failAt <= calls; ++failAt) {
    SCOPED_TRACE("fault at call " + std::to_string(failAt));
    scene.ResetCalls();
    scene.FailAt(failAt);
    // Taken after the fault is armed and before the run, so that the balance covers the failing
    // run only; the node handle, held throughout, does not count against it.
    const QOBMemSnapshot before = scene.Snapshot();
    EXPECT_THROW(RunGetReferenceInstance(), QOBPlatformError);
    // The exception has to close the unlocker on its way out; a scope left open would also raise
    // the depth seen by later calls.
    EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
    const QOBMemBalance balance = scene.BalanceSince(before);
    EXPECT_TRUE(balance.balanced) << Describe(balance);
  }
  scene.FailAt(0);
}

// Finding nothing is an error for the reference but not for the instance, which returns S_OK with
// an empty output. In the combined operation the reference's failure decides the code.
const Outcome kNoRef{E_FAIL, "null"};
const Outcome kNoInst{S_OK, "-", "null"};
const Outcome kFailBoth{E_FAIL, "null", "null"};

// The outcome of every kind of node, then the combinations of kinds that
// the order of the branches settles.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NodeResolutionTest,
    ::testing::Values(
        ResolveCase{"NullHandle", [](QOBMemScene&) {}, kNoRef, {E_FAIL, "-", "null"}, kFailBoth, true},
        ResolveCase{"NavigationInstance",
                    [](QOBMemScene& s) { Node(s, {NavInstance, Component}).referenceOfInstance = Ref(s); },
                    {S_OK, "R"}, {S_OK, "-", "N"}, {S_OK, "R", "N"}},
        ResolveCase{"NavigationInstanceWithoutReference", [](QOBMemScene& s) { Node(s, {NavInstance, Component}); },
                    kNoRef, {S_OK, "-", "N"}, kFailBoth},
        ResolveCase{"RepresentationInstance",
                    [](QOBMemScene& s) {
                      // The reference comes from the representation's own relation, not from
                      // `referenceOfInstance`.
                      Node(s, {NavRepInstance, Component}).repReferenceOfRepInstance =
                          &s.Add("RR", {NavRepReference, Component});
                    },
                    {S_OK, "RR"}, {S_OK, "-", "N"}, {S_OK, "RR", "N"}},
        ResolveCase{"RepresentationInstanceWithoutReference",
                    [](QOBMemScene& s) { Node(s, {NavRepInstance, Component}); }, kNoRef, {S_OK, "-", "N"},
                    kFailBoth},
        ResolveCase{"Occurrence",
                    [](QOBMemScene& s) {
                      // Both outputs are other objects here: the occurrence itself is neither its
                      // reference nor its instance, although it is a component.
                      QOBMemObject& n = Node(s, {NavOccurrence, Component});
                      n.referenceOfOccurrence = Ref(s);
                      n.instanceOfOccurrence = &s.Add("I", {NavInstance, Component});
                    },
                    {S_OK, "R"}, {S_OK, "-", "I"}, {S_OK, "R", "I"}},
        ResolveCase{"OccurrenceWithoutInstance",
                    [](QOBMemScene& s) { Node(s, {NavOccurrence, Component}).referenceOfOccurrence = Ref(s); },
                    {S_OK, "R"}, kNoInst, {S_OK, "R", "null"}},
        ResolveCase{"OccurrenceWithNothing", [](QOBMemScene& s) { Node(s, {NavOccurrence, Component}); }, kNoRef,
                    kNoInst, kFailBoth},
        ResolveCase{"RepresentationOccurrence",
                    [](QOBMemScene& s) {
                      // Unlike a plain occurrence, this node stands for its own reference, so only
                      // the instance is read from a relation, and a missing instance does not make
                      // the reference fail.
                      Node(s, {NavRepOccurrence, Component}).repInstanceOfRepOccurrence =
                          &s.Add("RI", {NavRepInstance, Component});
                    },
                    {S_OK, "N"}, {S_OK, "-", "RI"}, {S_OK, "N", "RI"}},
        ResolveCase{"RepresentationOccurrenceWithoutInstance",
                    [](QOBMemScene& s) { Node(s, {NavRepOccurrence, Component}); }, {S_OK, "N"}, kNoInst,
                    {S_OK, "N", "null"}},
        ResolveCase{"NavigationReference", [](QOBMemScene& s) { Node(s, {NavReference, Component}); }, {S_OK, "N"},
                    {S_FALSE, "-", "null"}, {S_FALSE, "N", "null"}},
        ResolveCase{"RepresentationReference", [](QOBMemScene& s) { Node(s, {NavRepReference, Component}); },
                    {S_OK, "N"}, {S_FALSE, "-", "null"}, {S_FALSE, "N", "null"}},
        ResolveCase{"UIObjectOnly",
                    [](QOBMemScene& s) {
                      // The node is no component, so both outputs can only come from the
                      // components the UI object names.
                      QOBMemObject& n = Node(s, {KUDPLMObjectUI});
                      n.EditRare().referenceComponent = Comp(s, "C");
                      n.EditRare().instanceComponent = Comp(s, "D");
                    },
                    {S_OK, "C"}, {S_OK, "-", "D"}, {S_OK, "C", "D"}},
        ResolveCase{"UIObjectWithoutComponents", [](QOBMemScene& s) { Node(s, {KUDPLMObjectUI}); }, kNoRef, kNoInst,
                    kFailBoth},
        ResolveCase{"PlainComponent", [](QOBMemScene& s) { Node(s, {Component}); }, {S_OK, "N"}, kNoInst,
                    {S_OK, "N", "null"}},
        ResolveCase{"NoneOfTheKinds", [](QOBMemScene& s) { Node(s, {NavigateObject, Alias}); }, kNoRef, kNoInst,
                    kFailBoth},
        // A UI object that is also a component never takes the component
        // branch: only a UI object's own reference component counts.
        ResolveCase{"UIObjectAndComponentWithoutReferenceComponent",
                    [](QOBMemScene& s) { Node(s, {KUDPLMObjectUI, Component}); }, kNoRef, kNoInst, kFailBoth},
        ResolveCase{"ReferenceAndUIObject",
                    [](QOBMemScene& s) {
                      // The UI object's component C takes precedence over the node itself. The
                      // S_FALSE for the instance still comes from the node being a reference, and
                      // the combined operation passes it on.
                      Node(s, {NavReference, Component, KUDPLMObjectUI}).EditRare().referenceComponent = Comp(s, "C");
                    },
                    {S_OK, "C"}, {S_FALSE, "-", "null"}, {S_FALSE, "C", "null"}},
        ResolveCase{"ReferenceAndUIObjectWithoutReferenceComponent",
                    [](QOBMemScene& s) { Node(s, {NavReference, Component, KUDPLMObjectUI}); }, {S_OK, "N"},
                    {S_FALSE, "-", "null"}, {S_FALSE, "N", "null"}},
        // The representation instance is assigned last and wins over the
        // occurrence's instance.
        ResolveCase{"OccurrenceAndRepresentationInstance",
                    [](QOBMemScene& s) {
                      // R is set and still not returned: the representation instance decides the
                      // reference too, and its own relation is empty. The combined operation then
                      // fails with a null instance, although GetInstance alone gives N.
                      QOBMemObject& n = Node(s, {NavOccurrence, NavRepInstance, Component});
                      n.instanceOfOccurrence = &s.Add("I", {NavInstance, Component});
                      n.referenceOfOccurrence = Ref(s);
                    },
                    kNoRef, {S_OK, "-", "N"}, kFailBoth},
        ResolveCase{"ReferenceAndInstance", [](QOBMemScene& s) { Node(s, {NavReference, NavInstance, Component}); },
                    {S_OK, "N"}, {S_FALSE, "-", "N"}, {S_FALSE, "N", "N"}},
        ResolveCase{"ReferenceAndInstanceOfAnotherReference",
                    [](QOBMemScene& s) {
                      // The relation of the instance wins over the node being a reference itself:
                      // R is returned here, N in the row before, where the relation is empty. The
                      // instance is written even though the code is S_FALSE.
                      Node(s, {NavReference, NavInstance, Component}).referenceOfInstance = Ref(s);
                    },
                    {S_OK, "R"}, {S_FALSE, "-", "N"}, {S_FALSE, "R", "N"}},
        // The reference found is cast to a component: one that is none
        // still counts as found.
        ResolveCase{"InstanceOfAReferenceThatIsNoComponent",
                    [](QOBMemScene& s) {
                      Node(s, {NavInstance, Component}).referenceOfInstance = &s.Add("R", {NavReference});
                    },
                    {S_OK, "null"}, {S_OK, "-", "N"}, {S_OK, "null", "N"}},
        // Outputs that hold an object on entry are left alone when nothing
        // is found, and GetReference then succeeds.
        ResolveCase{"PresetOutputsAreKept",
                    [](QOBMemScene& s) {
                      // Without a preset this node gives E_FAIL for the reference, as in
                      // NavigationInstanceWithoutReference. Here P remains in the output and the
                      // result is S_OK. Q is replaced, because an instance is found.
                      Node(s, {NavInstance, Component});
                      Comp(s, "P");
                      Comp(s, "Q");
                    },
                    {S_OK, "P"}, {S_OK, "-", "N"}, {S_OK, "P", "N"}, false, "P", "Q"},
        ResolveCase{"PresetInstanceKeptForOccurrenceWithoutInstance",
                    [](QOBMemScene& s) {
                      Node(s, {NavOccurrence, Component}).referenceOfOccurrence = Ref(s);
                      Comp(s, "Q");
                    },
                    {S_OK, "R"}, {S_OK, "-", "Q"}, {S_OK, "R", "Q"}, false, "null", "Q"},
        ResolveCase{"PresetInstanceUntouchedWhenReferenceFails",
                    [](QOBMemScene& s) {
                      // The node is of no kind that resolves. The reference output starts empty
                      // and fails, so the combined operation returns E_FAIL with Q still in place,
                      // while GetInstance alone leaves Q and succeeds.
                      Node(s, {NavigateObject});
                      Comp(s, "Q");
                    },
                    kNoRef, {S_OK, "-", "Q"}, {E_FAIL, "null", "Q"}, false, "null", "Q"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.label); });

class ResolutionTraceTest : public QOBSceneTest {};

TEST_F(ResolutionTraceTest, ReferenceInstanceUnlocksEachStepOnItsOwn) {
  QOBMemObject& occurrence = Add("O", {NavOccurrence, Component});
  occurrence.referenceOfOccurrence = &Add("R", {NavReference, Component});
  occurrence.instanceOfOccurrence = &Add("I", {NavInstance, Component});
  QOBBaseUnknown_var node = occurrence.Unknown();
  QOBIPLMComponent_var reference, instance;
  // Switched on once the handles exist, so that the trace is compared with the calls of the
  // operation alone.
  scene.SetTracing(true);
  {
    // The caller's scope adds one to each depth, which shows that the operation nests inside a
    // scope that is already open.
    QOBPLMExtendedNavigationUnlocker callersScope;
    ASSERT_EQ(QOBPLMRootBrowser::GetReferenceInstance(node, reference, instance), S_OK);
  }
  // Depth 2 is the caller's scope plus the step's own. A scope around both steps, or the first one
  // still open during the second, would show as 3. The order counts as well: reference first, then
  // instance.
  EXPECT_EQ(scene.Trace(), (std::vector<QOBMemCall>{{"GetReferenceOfOccurrence", "O", "", 2},
                                                    {"GetInstanceOfOccurrence", "O", "", 2}}));
}

TEST(ModuleMarkerTest, ReturnsOne) { EXPECT_EQ(ORVALEK_TIRU2_INTERNAL_QOBPLMStructureBrowser(), 1); }

}  // namespace
