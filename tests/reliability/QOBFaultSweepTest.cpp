// Every command of qob-browse, on every sample scene and every scene of the
// test suite, with a fault injected at each platform call it makes in turn:
// the error comes out, references and lists balance, every output list is a
// prefix of the list the run without a fault gives, and no unlocker scope is
// left open. The suite runs once in each mode of shade collection.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "QOBReliability.h"

namespace {
using namespace QOBReliability;
namespace fs = std::filesystem;

/// The sample scenes and the scenes of the test suite, sorted.
std::vector<std::string> SceneFiles() {
  std::vector<std::string> scenes;
  for (const fs::directory_entry& entry : fs::directory_iterator(QOB_EXAMPLE_SCENES))
    if (entry.path().extension() == ".json") scenes.push_back(entry.path().string());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QOB_TEST_SCENES))
    if (entry.is_regular_file() && entry.path().extension() == ".json") scenes.push_back(entry.path().string());
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

/// What the sweeps of this process did, printed at its end.
SweepCount gTotal;

class Totals : public ::testing::Environment {
 public:
  void TearDown() override {
    std::cout << "fault sweeps: " << gTotal.runs << " runs, " << gTotal.injectionPoints << " injection points\n";
  }
};
const auto* const kTotals = ::testing::AddGlobalTestEnvironment(new Totals);

class FaultSweepTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FaultSweepTest, EveryCommandSurvivesAFaultAtEveryCall) {
  const QOBSceneFile file = QOBLoadSceneFile(GetParam());
  SweepCount count;
  for (const CommandLine& command : CommandsFor(*file.scene))
    for (const std::string& problem : SweepFaults(GetParam(), command, count)) ADD_FAILURE() << problem;
  EXPECT_GT(count.injectionPoints, 0u);
  RecordProperty("runs", std::to_string(count.runs));
  RecordProperty("injectionPoints", std::to_string(count.injectionPoints));
  gTotal.runs += count.runs;
  gTotal.injectionPoints += count.injectionPoints;
}

INSTANTIATE_TEST_SUITE_P(Scenes, FaultSweepTest, ::testing::ValuesIn(SceneFiles()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           // "roots/frame-fake-cycle.json" -> "roots_frame_fake_cycle"
                           std::string name = fs::path(iInfo.param).parent_path().filename().string() + "_" +
                                              fs::path(iInfo.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
}  // namespace
