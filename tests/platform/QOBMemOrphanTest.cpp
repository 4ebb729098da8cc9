// Objects and activations that outlive their scene: every call raises,
// naming the object, and nothing crashes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "QOBFrmLayout.h"
#include "QOBLomTypeServices.h"
#include "QOBMemOperations.h"
#include "QOBPLMTypeH.h"
#include "QOBPlatformError.h"
#include "QOBSceneTest.h"
#include "QOBVyoFrmWindow.h"

namespace {
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;

/// Raises QOBPlatformError with exactly the message `iText`.
auto RaisesWith(const std::string& iText) {
  return Throws<QOBPlatformError>(Property(&QOBPlatformError::what, StrEq(iText)));
}

class OrphanTest : public ::testing::TestWithParam<QOBMemOperation> {};

// The object's relations lead to objects freed with the scene: a call that
// got past the check would touch them (the sanitizers' build sees it).
TEST_P(OrphanTest, EveryOperationOnAnObjectThatOutlivedItsSceneRaisesNamingIt) {
  auto scene = std::make_unique<QOBMemScene>();
  QOBMemEverything everything(*scene);
  QOBMemScene helperScene;
  const QOBMemScene::Activation active(helperScene);
  const std::unique_ptr<QOBSceneHelper> helper = everything.HelperOn(helperScene);
  const QOBMemSnapshot before = helperScene.Snapshot();
  QOBMemObject& orphan = everything.object;
  orphan.AddRef();
  scene.reset();

  EXPECT_THAT([&] { GetParam().call(orphan, *helper); },
              RaisesWith(std::string("the object \"O\" was used after its scene was destroyed (at ") +
                         GetParam().name + ")"));
  EXPECT_EQ(orphan.RefCount(), 1u);
  EXPECT_TRUE(orphan.Scene().Destroyed());
  orphan.Release();
  const QOBMemBalance balance = helperScene.BalanceSince(before);
  EXPECT_TRUE(balance.balanced) << Describe(balance);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OrphanTest, ::testing::ValuesIn(QOBMemOperations()), QOBMemOperationName());

TEST(OrphanObjectTest, KeepsAnsweringQueriesAndCountsUntilItsLastRelease) {
  auto scene = std::make_unique<QOBMemScene>();
  QOBMemObject& kept = scene->Add("Kept", {QOBMemInterface::Component});
  QOBMemObject& also = scene->Add("Also", {});
  scene->Add("Freed", {});
  kept.AddRef();
  also.AddRef();
  scene.reset();

  void* component = nullptr;
  ASSERT_EQ(kept.QueryInterface(IID_QOBIPLMComponent, &component), S_OK);
  EXPECT_EQ(component, kept.As<QOBIPLMComponent>());
  EXPECT_EQ(kept.AddRef(), 3u);
  EXPECT_EQ(kept.Release(), 2u);
  EXPECT_EQ(static_cast<QOBIPLMComponent*>(component)->Release(), 1u);
  EXPECT_EQ(kept.Name(), "Kept");
  // The stand-in they share goes with the last of them (the leak check of
  // the sanitizers' build sees it stay, or go twice).
  EXPECT_EQ(&kept.Scene(), &also.Scene());
  EXPECT_EQ(kept.Release(), 0u);
  QOBIPLMNavReference* reference = nullptr;
  EXPECT_THROW(also.GetReferenceOfInstance(reference), QOBPlatformError);
  EXPECT_EQ(also.Release(), 0u);
}

/// A static service, given what it needs that a destroyed scene cannot make.
struct StaticService {
  const char* name;
  void (*call)(const QOBPLMTypeH& iPart, const QOBPLMTypeH& iDocument);
  friend std::ostream& operator<<(std::ostream& oOut, const StaticService& iService) { return oOut << iService.name; }
};

const StaticService kStaticServices[] = {
    {"QOBVyoFrmWindow::GetCurrentWindow", [](const QOBPLMTypeH&, const QOBPLMTypeH&) {
       QOBVyoFrmWindow::GetCurrentWindow();
     }},
    {"QOBFrmLayout::GetCurrentLayout", [](const QOBPLMTypeH&, const QOBPLMTypeH&) {
       QOBFrmLayout::GetCurrentLayout();
     }},
    {"RetrieveKnowledgeType", [](const QOBPLMTypeH&, const QOBPLMTypeH&) {
       QOBIType_var type;
       QOBLomTypeProtectedServices::RetrieveKnowledgeType("ZALFLD_FolderReference", type);
     }},
    {"QOBPLMTypeH", [](const QOBPLMTypeH&, const QOBPLMTypeH&) { QOBPLMTypeH("Part", QOBPLMRepositoryName_Null); }},
    {"IsKindOf", [](const QOBPLMTypeH& iPart, const QOBPLMTypeH& iDocument) {
       QOBPLMTypeDescriptor::IsKindOf(iPart, iDocument);
     }},
};

class DestroyedActiveSceneTest : public ::testing::TestWithParam<StaticService> {};

// The scene is destroyed while an activation of it is open below that of
// another scene: when the inner one ends, the outer one's scene is gone.
TEST_P(DestroyedActiveSceneTest, StaticServicesRaiseUntilItsActivationEnds) {
  const QOBPLMTypeH part("Part", QOBPLMRepositoryName_Null), document("Document", QOBPLMRepositoryName_Null);
  auto scene = std::make_unique<QOBMemScene>();
  {
    const QOBMemScene::Activation outer(*scene);
    QOBMemScene other;
    {
      const QOBMemScene::Activation inner(other);
      scene.reset();
      EXPECT_EQ(QOBMemScene::Current(), &other);
    }
    ASSERT_NE(QOBMemScene::Current(), nullptr);
    EXPECT_TRUE(QOBMemScene::Current()->Destroyed());
    EXPECT_THAT([&] { GetParam().call(part, document); },
                RaisesWith(std::string("the scene active on this thread was used after it was destroyed (at ") +
                           GetParam().name + ")"));
  }
  EXPECT_EQ(QOBMemScene::Current(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EveryStaticService, DestroyedActiveSceneTest, ::testing::ValuesIn(kStaticServices),
                         [](const auto& iInfo) {
                           std::string name = iInfo.param.name;
                           std::ranges::replace(name, ':', '_');
                           return name;
                         });

TEST(ActivationTest, ActivationsEndedOutOfOrderLeaveTheInnermostActive) {
  QOBMemScene first, second;
  auto outer = std::make_unique<QOBMemScene::Activation>(first);
  auto inner = std::make_unique<QOBMemScene::Activation>(second);
  outer.reset();
  EXPECT_EQ(QOBMemScene::Current(), &second);
  inner.reset();
  EXPECT_EQ(QOBMemScene::Current(), nullptr);
}

}  // namespace
