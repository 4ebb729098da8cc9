/*
 * Makes a loaded scene the active one and, after the test body, compares its references and lists
 * with a snapshot taken before it. Load goes through Use, and a test calls one of them before
 * Handle, Names or Count, which read the scene stored there.
 */
#include "QOBSceneFileTest.h"

#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBSceneCheck.h"
#include "QOBSceneTest.h"

std::string TestScenePath(const std::string& iRelative) { return std::string(QOB_TEST_SCENES) + "/" + iRelative; }

void QOBSceneFileTest::Load(const std::string& iRelative) { Use(QOBLoadSceneFile(TestScenePath(iRelative))); }

void QOBSceneFileTest::Use(QOBSceneFile iFile) {
  _file = std::move(iFile);
  // A scene made otherwise than by the loader (a STEP file's) keeps the
  // loader's rules too.
  ExpectSoundScene(QOBCheckScene(_file));
  _activation = std::make_unique<QOBMemScene::Activation>(*_file.scene);
  _helper = std::make_unique<QOBSceneHelper>(*_file.scene, _file.helper);
  // The snapshot follows the helper, so that any references the helper holds belong to the
  // baseline; TearDown therefore measures before it resets the helper.
  _before = _file.scene->Snapshot();
  _file.scene->SetTracing(true);
}

void QOBSceneFileTest::TearDown() {
  // Without a loaded scene there is nothing to compare.
  if (!_file.scene) return;
  const QOBMemBalance balance = _file.scene->BalanceSince(_before);
  EXPECT_TRUE(balance.balanced) << Describe(balance);
  EXPECT_EQ(QOBPLMExtendedNavigationUnlocker::OpenScopes(), 0);
  _helper.reset();
  _activation.reset();
}

QOBBaseUnknown_var QOBSceneFileTest::Handle(const std::string& iName) {
  if (iName == "null") return {};
  QOBMemObject* object = _file.scene->Find(iName);
  if (!object) throw std::invalid_argument("no object named " + iName);
  return object->Unknown();
}

std::vector<std::string> QOBSceneFileTest::Names(const QOBListValQOBBaseUnknown_var& iList) {
  std::vector<std::string> names;
  // List positions start at 1.
  for (int position = 1; position <= iList.Size(); ++position) names.push_back(NameOf(*_file.scene, iList[position].Get()));
  return names;
}

int QOBSceneFileTest::Count(const std::string& iOp) const {
  int count = 0;
  for (const QOBMemCall& call : _file.scene->Trace()) count += call.op == iOp;
  return count;
}
