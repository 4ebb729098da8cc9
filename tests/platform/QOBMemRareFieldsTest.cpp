// The block of an object's rarely set fields: made by a write alone, never
// by a read or an operation, and freed with its object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QOBMemOperations.h"
#include "QOBSceneTest.h"

namespace {

/// Every interface an object may answer to.
QOBMemInterfaces EveryInterface() {
  QOBMemInterfaces interfaces;
  for (QOBMemInterface interface : QOBMemAllInterfaces) interfaces.Add(interface);
  return interfaces;
}

class RareFieldsOperationTest : public QOBSceneTest, public ::testing::WithParamInterface<QOBMemOperation> {};

// An operation that made the block to read a default would make one for
// every object a walk visits.
TEST_P(RareFieldsOperationTest, AnOperationOnAnObjectWithoutThemMakesNone) {
  QOBMemEverything everything(scene);
  const std::unique_ptr<QOBSceneHelper> helper = everything.HelperOn(scene);
  QOBMemObject& bare = Add("Bare", EveryInterface());
  GetParam().call(bare, *helper);
  EXPECT_FALSE(bare.HasRareFields());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, RareFieldsOperationTest, ::testing::ValuesIn(QOBMemOperations()),
                         QOBMemOperationName());

/// A result-code field, and where the object keeps it.
struct FieldCase {
  const char* name;
  /// Whether it is among the rarely set fields.
  bool rare;
  QOBMemField<HRESULT> field;
};

class MemFieldTest : public QOBSceneTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(MemFieldTest, ReadsMakeNothingAndAWriteMakesTheBlockOfARareFieldOnly) {
  const FieldCase& c = GetParam();
  QOBMemObject& object = Add("O", EveryInterface());
  EXPECT_EQ(c.field.Of(object), S_OK);
  EXPECT_FALSE(object.HasRareFields());
  c.field.In(object) = E_FAIL;
  EXPECT_EQ(object.HasRareFields(), c.rare);
  EXPECT_EQ(c.field.Of(object), E_FAIL);
  EXPECT_EQ(object.Rare().supportsResult, S_OK) << "another rare code keeps its default";
}

INSTANTIATE_TEST_SUITE_P(Codes, MemFieldTest,
                         ::testing::Values(FieldCase{"InTheObject", false, &QOBMemObject::repOccurrencesResult},
                                           FieldCase{"Rare", true, &QOBMemRareFields::listComponentsResult}),
                         [](const auto& iInfo) { return std::string(iInfo.param.name); });

// The sanitizers' build sees a block that outlives its object, or one
// freed twice.
TEST(RareFieldsTest, GoWithAnObjectThatOutlivesItsScene) {
  auto scene = std::make_unique<QOBMemScene>();
  QOBMemObject& kept = scene->Add("Kept", {QOBMemInterface::Alias});
  kept.EditRare().alias = "a name long enough to be held on the heap";
  kept.AddRef();
  scene.reset();
  EXPECT_EQ(kept.Rare().alias, "a name long enough to be held on the heap");
  EXPECT_EQ(kept.Release(), 0u);
}

}  // namespace
