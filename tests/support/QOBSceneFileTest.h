// A test fixture that loads a scene file of the test suite.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBSceneFile.h"
#include "QOBSceneHelper.h"

/// The folder of the test suite's scene files.
std::string TestScenePath(const std::string& iRelative);

/// A fixture that loads a scene file, makes it active, and checks after the
/// test that references and platform lists balance and that no unlocker
/// scope is left open.
class QOBSceneFileTest : public ::testing::Test {
 protected:
  /// Loads `tests/scenes/<iRelative>` and makes it the active scene.
  void Load(const std::string& iRelative);
  /// Makes a scene loaded otherwise (a STEP file's) the active scene.
  void Use(QOBSceneFile iFile);
  /// The scene as loaded, with what the loader noted of it.
  const QOBSceneFile& File() const { return _file; }
  void TearDown() override;

  QOBMemScene& Scene() { return *_file.scene; }
  /// A helper answering from the scene.
  QOBSceneHelper& Helper() { return *_helper; }
  /// A handle on the named object ("null" for a null handle).
  QOBBaseUnknown_var Handle(const std::string& iName);
  /// The names of the entries of a list, in order ("null" for null).
  std::vector<std::string> Names(const QOBListValQOBBaseUnknown_var& iList);
  /// The number of traced calls of operation `iOp`.
  int Count(const std::string& iOp) const;

 private:
  QOBSceneFile _file;
  std::unique_ptr<QOBMemScene::Activation> _activation;
  std::unique_ptr<QOBSceneHelper> _helper;
  QOBMemSnapshot _before;
};
