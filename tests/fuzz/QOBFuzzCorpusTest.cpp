// The fuzz target's work on every input it starts from (the seed corpus, the
// sample scenes and the test suite's scenes) and on every input it once
// found a fault with (regressions/), in the ordinary test suite.
#include <gtest/gtest.h>

#include "QOBFuzzInputs.h"
#include "QOBSceneFuzz.h"

namespace {

class FuzzInputTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzInputTest, IsRefusedWithOneLineOrRunsBalancedThroughEveryCommand) {
  for (const std::string& problem : QOBFuzzScene(QOBFuzzInputText(GetParam()))) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzInputTest,
                         ::testing::ValuesIn(QOBFuzzInputs({QOB_FUZZ_DIR "/corpus", QOB_FUZZ_DIR "/regressions",
                                                            QOB_EXAMPLE_SCENES, QOB_TEST_SCENES})),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) { return QOBFuzzInputName(iInfo.param); });
}  // namespace
