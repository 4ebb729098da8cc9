// The fuzz target's work on every input it starts from (the seed corpus, the
// sample scenes and the test suite's scenes) and on every input it once
// found a fault with (regressions/), in the ordinary test suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QOBSceneFuzz.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::string> Inputs() {
  std::vector<std::string> inputs;
  for (const char* directory :
       {QOB_FUZZ_DIR "/corpus", QOB_FUZZ_DIR "/regressions", QOB_EXAMPLE_SCENES, QOB_TEST_SCENES})
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path().string());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

class FuzzInputTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzInputTest, IsRefusedWithOneLineOrRunsBalancedThroughEveryCommand) {
  std::ifstream in(GetParam(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  for (const std::string& problem : QOBFuzzScene(text.str())) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzInputTest, ::testing::ValuesIn(Inputs()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           const fs::path path(iInfo.param);
                           std::string name = path.parent_path().filename().string() + "_" + path.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });
}  // namespace
