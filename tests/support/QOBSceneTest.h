// A test fixture with an in-memory scene active on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBMemScene.h"
#include "QOBSceneCheck.h"

/// Prints a balance report for a failed expectation.
std::string Describe(const QOBMemBalance& iBalance);

/// Fails the test once for each fault of a scene (QOBCheckScene), naming it.
void ExpectSoundScene(const std::vector<QOBSceneFault>& iFaults);

/// A fixture whose scene is active for the whole test. After the test body,
/// the scene must keep the rules of scene files (QOBCheckScene), every scene
/// object must hold as many references as when the test began, every list
/// the platform allocated must be gone, and no unlocker scope may be open.
class QOBSceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Shorthand for an object of the scene.
  QOBMemObject& Add(const std::string& iName, QOBMemInterfaces iInterfaces) { return scene.Add(iName, iInterfaces); }
  /// The object named `iName` (which must exist).
  QOBMemObject& Obj(const std::string& iName);
  /// The names of the traced calls, in order.
  std::vector<std::string> TracedOps() const;

  QOBMemScene scene;

 private:
  QOBMemScene::Activation _activation{scene};
  QOBMemSnapshot _before;
};

/// The scene name of the object behind a pointer; "null" for null.
std::string NameOf(const QOBMemScene& iScene, QOBBaseUnknown* iPointer);
