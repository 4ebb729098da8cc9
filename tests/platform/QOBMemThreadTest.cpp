// One scene, one thread at a time: in a debug build of the platform, a call
// on a scene from a thread other than the one holding its activation raises.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "QOBMemOperations.h"
#include "QOBPlatformError.h"
#include "QOBSceneTest.h"
#include "QOBVyoFrmWindow.h"

namespace {

/// What `iWork` raised on a thread of its own ("" for nothing).
std::string RaisedOnAnotherThread(const std::function<void()>& iWork) {
  std::string raised;
  std::thread([&] {
    try {
      iWork();
    } catch (const QOBPlatformError& e) {
      raised = e.what();
    }
  }).join();
  return raised;
}

constexpr const char* kSecondThread = "scene used from a second thread while another thread holds its activation";

class SecondThreadTest : public QOBSceneTest, public ::testing::WithParamInterface<QOBMemOperation> {
 protected:
  void SetUp() override {
    QOBSceneTest::SetUp();
    if (!QOBMemScene::ChecksThreads()) GTEST_SKIP() << "this build of the platform does not check threads";
  }

  QOBMemEverything everything{scene};
  std::unique_ptr<QOBSceneHelper> helper = everything.HelperOn(scene);
};

// The fixture's activation belongs to the test's thread, which waits for
// the other one.
TEST_P(SecondThreadTest, ACallFromAnotherThreadRaisesAndHandsOutNothing) {
  const std::string raised = RaisedOnAnotherThread([&] { GetParam().call(everything.object, *helper); });
  EXPECT_EQ(raised, std::string(kSecondThread) + " (at " + GetParam().name + " on O)");
  EXPECT_EQ(scene.ElementCount(), 0u);
  EXPECT_EQ(scene.LiveLists(), 0);
  GetParam().call(everything.object, *helper);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, SecondThreadTest, ::testing::ValuesIn(QOBMemOperations()),
                         QOBMemOperationName());

class SceneOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    before = scene.Snapshot();
    if (!QOBMemScene::ChecksThreads()) GTEST_SKIP() << "this build of the platform does not check threads";
  }
  void TearDown() override {
    const QOBMemBalance balance = scene.BalanceSince(before);
    EXPECT_TRUE(balance.balanced) << Describe(balance);
  }
  void Navigate() { QOBMemOperationNamed("GetReferenceOfInstance").call(everything.object, *helper); }

  QOBMemScene scene;
  QOBMemEverything everything{scene};
  std::unique_ptr<QOBSceneHelper> helper = everything.HelperOn(scene);
  QOBMemSnapshot before;
};

TEST_F(SceneOwnerTest, ASecondThreadsOwnActivationDoesNotMakeItTheOwner) {
  const QOBMemScene::Activation active(scene);
  const std::string raised = RaisedOnAnotherThread([&] {
    const QOBMemScene::Activation alsoActive(scene);
    QOBVyoFrmWindow::GetCurrentWindow();
  });
  EXPECT_EQ(raised, std::string(kSecondThread) + " (at QOBVyoFrmWindow::GetCurrentWindow)");
  Navigate();
}

TEST_F(SceneOwnerTest, TheSceneMovesToAnotherThreadOnceTheOwnersLastActivationEnds) {
  EXPECT_EQ(RaisedOnAnotherThread([&] { Navigate(); }), "") << "no activation: no owner";
  auto outer = std::make_unique<QOBMemScene::Activation>(scene);
  auto inner = std::make_unique<QOBMemScene::Activation>(scene);
  inner.reset();
  EXPECT_NE(RaisedOnAnotherThread([&] { Navigate(); }), "") << "the outer activation still holds it";
  outer.reset();
  std::string raisedHere;
  std::thread([&] {
    const QOBMemScene::Activation active(scene);
    Navigate();
    // This thread owns it now; the test's thread is the second one.
    raisedHere = RaisedOnAnotherThread([&] { Navigate(); });
  }).join();
  EXPECT_EQ(raisedHere, std::string(kSecondThread) + " (at GetReferenceOfInstance on O)");
  Navigate();
}

}  // namespace
