// The STEP fuzz target's work on every input it starts from (step-corpus/)
// and on every input it once found a fault with (step-regressions/), in the
// ordinary test suite.
#include <gtest/gtest.h>

#include "QOBFuzzInputs.h"
#include "QOBSceneFuzz.h"

namespace {

class StepFuzzInputTest : public ::testing::TestWithParam<std::string> {};

TEST_P(StepFuzzInputTest, IsRefusedWithOneLineNamingThePlaceOrRunsBalancedThroughEveryCommand) {
  for (const std::string& problem : QOBFuzzStep(QOBFuzzInputText(GetParam()))) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Inputs, StepFuzzInputTest,
                         ::testing::ValuesIn(QOBFuzzInputs({QOB_FUZZ_DIR "/step-corpus",
                                                            QOB_FUZZ_DIR "/step-regressions"})),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) { return QOBFuzzInputName(iInfo.param); });
}  // namespace
