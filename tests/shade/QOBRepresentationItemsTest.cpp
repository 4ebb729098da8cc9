// Representation items: how a representation instance enters the two lists.
#include "QOBShadeTest.h"

namespace {
using namespace shade;

/// A reference "R" that is no PLM component and has no navigation children,
/// whose child entities are `iEntities`: collecting under it appends only
/// what its representation instances contribute.
void Holder(QOBMemScene& s, std::vector<QOBMemObject*> iEntities) {
  // R answers to NavReference alone. With Component as well, it would head the items of each case
  // below.
  s.Add("R", {NavReference}).childEntities = std::move(iEntities);
}

// Each case runs through both ShadeCaseTest tests: behind a preset entry, and in the fault sweep.
// An outcome reads code, items, 3D items; with no second one given, it holds in both modes.
INSTANTIATE_TEST_SUITE_P(
    RepresentationItems, ShadeCaseTest,
    ::testing::Values(
        ShadeCase{"OnceInstanciableGivesOnlyItsRepReferenceToTheItems",
                  [](QOBMemScene& s) { Holder(s, {&RepInstance(s, "RI", &RepReference(s, "RR"), true)}); }, "R",
                  {S_OK, {"RR"}, {"RI"}}},
        ShadeCase{"NotOnceInstanciableGivesItselfThenItsRepReference",
                  [](QOBMemScene& s) { Holder(s, {&RepInstance(s, "RI", &RepReference(s, "RR"), false)}); }, "R",
                  {S_OK, {"RI", "RR"}, {"RI"}}},
        ShadeCase{"TwoInstancesOfOneRepReferenceGiveItTwice",
                  [](QOBMemScene& s) {
                    // Both instances share one object, so the case shows that entries are not made
                    // unique: each instance appends itself, then RR, four items in all.
                    QOBMemObject* rr = &RepReference(s, "RR");
                    Holder(s, {&RepInstance(s, "RI1", rr, false), &RepInstance(s, "RI2", rr, false)});
                  },
                  "R", {S_OK, {"RI1", "RR", "RI2", "RR"}, {"RI1", "RI2"}}},
        // Without a base object the instance enters neither list; its
        // representation reference is still looked for.
        ShadeCase{"InstanceWithoutBaseObject",
                  [](QOBMemScene& s) {
                    // With the last argument true, RI would be missing from the items anyway;
                    // false makes its absence depend on the base object alone.
                    QOBMemObject& ri = RepInstance(s, "RI", &RepReference(s, "RR"), false);
                    ri.baseObject = false;
                    Holder(s, {&ri});
                  },
                  "R", {S_OK, {"RR"}, {}}},
        ShadeCase{"InstanceThatIsNoComponentIsA3DItemOnly",
                  [](QOBMemScene& s) {
                    // RepInstance() would add Component, so this object is assembled by hand.
                    QOBMemObject& ri = s.Add("RI", {NavRepInstance, NavEntity});
                    ri.repReferenceOfRepInstance = &RepReference(s, "RR");
                    Holder(s, {&ri});
                  },
                  "R", {S_OK, {"RR"}, {"RI"}}},
        ShadeCase{"InstanceWithoutRepReference",
                  [](QOBMemScene& s) { Holder(s, {&RepInstance(s, "RI", nullptr, false)}); }, "R",
                  {S_OK, {"RI"}, {"RI"}}},
        ShadeCase{"RepReferenceWithoutBaseObject",
                  [](QOBMemScene& s) {
                    QOBMemObject& rr = RepReference(s, "RR");
                    // RI is not once-instantiable and stays in both lists, so the cleared flag
                    // costs the RR entry and nothing else.
                    rr.baseObject = false;
                    Holder(s, {&RepInstance(s, "RI", &rr, false)});
                  },
                  "R", {S_OK, {"RI"}, {"RI"}}},
        ShadeCase{"OnlyRepInstancesAmongTheEntitiesCount",
                  [](QOBMemScene& s) {
                    QOBMemObject& entity = s.Add("E", {NavEntity, Component});
                    // RI stands behind a component of another kind and a null, so its entries show
                    // that neither ends the loop over the entities.
                    Holder(s, {&entity, nullptr, &RepInstance(s, "RI", &RepReference(s, "RR"), false)});
                  },
                  "R", {S_OK, {"RI", "RR"}, {"RI"}}}),
    [](const ::testing::TestParamInfo<ShadeCase>& info) { return std::string(info.param.label); });

}  // namespace
