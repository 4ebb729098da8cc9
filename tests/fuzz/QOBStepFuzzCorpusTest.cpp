// The STEP fuzz target's work on every input it starts from (step-corpus/)
// and on every input it once found a fault with (step-regressions/), in the
// ordinary test suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QOBSceneFuzz.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::string> Inputs() {
  std::vector<std::string> inputs;
  for (const char* directory : {QOB_FUZZ_DIR "/step-corpus", QOB_FUZZ_DIR "/step-regressions"})
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path().string());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class StepFuzzInputTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StepFuzzInputTest, IsRefusedWithOneLineNamingThePlaceOrRunsBalancedThroughEveryCommand) {
  std::ifstream in(GetParam(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  for (const std::string& problem : QOBFuzzStep(text.str())) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Inputs, StepFuzzInputTest, ::testing::ValuesIn(Inputs()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           const fs::path path(iInfo.param);
                           std::string name = path.parent_path().filename().string() + "_" + path.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
}  // namespace
