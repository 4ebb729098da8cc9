// Thousands of random valid scenes through every command of qob-browse, each
// command line once as it is and once with a fault at a random one of its
// calls: none crashes or hangs, references and lists always balance, and no
// unlocker scope is left open.
#include <gtest/gtest.h>

#include <iostream>

#include "QOBReliability.h"
#include "QOBSceneGenerator.h"

namespace {
using namespace QOBReliability;

/// The scenes come in blocks, each a test of its own, so that they can run
/// side by side.
constexpr std::uint64_t kBlocks = 8;
constexpr std::uint64_t kScenesPerBlock = 400;

/// No generated scene comes near this many calls; one that did would be a
/// walk out of bounds, so the run is stopped there.
constexpr std::uint64_t kMostCalls = 1'000'000;

struct Totals {
  std::uint64_t scenes = 0, runs = 0, calls = 0, mostCalls = 0;
};
Totals gTotals;

class PrintTotals : public ::testing::Environment {
 public:
  void TearDown() override {
    std::cout << "generated scenes: " << gTotals.scenes << ", command lines: " << gTotals.runs
              << " (each also with a fault), calls: " << gTotals.calls << ", most calls of one: " << gTotals.mostCalls
              << "\n";
  }
};
const auto* const kPrintTotals = ::testing::AddGlobalTestEnvironment(new PrintTotals);

class GeneratedSceneTest : public ::testing::TestWithParam<std::uint64_t> {
 protected:
  void SetUp() override {
    // The first shade that meets a document builds the library's document
    // types, which takes calls that no later run makes; build them first,
    // so that every run below counts its calls alike.
    Browse({QOB_EXAMPLE_SCENES "/shade.json", "shade", "Bike.1"});
  }
};

TEST_P(GeneratedSceneTest, EveryCommandEndsBalancedWithAndWithoutAFault) {
  for (std::uint64_t scene = 0; scene < kScenesPerBlock; ++scene) {
    const std::uint64_t seed = GetParam() * kScenesPerBlock + scene;
    const std::string text = QOBGenerateScene(seed);
    const QOBBrowseSceneLoader load = [&](const std::string&) { return QOBLoadScene(text, "generated"); };
    QOBSceneFile file;
    try {
      file = load("");
    } catch (const QOBSceneError& e) {
      ADD_FAILURE() << "seed " << seed << ": the generated scene is refused: " << e.what() << "\n" << text;
      continue;
    }
    ++gTotals.scenes;
    for (const CommandLine& command : CommandsFor(*file.scene)) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ": " + command.Describe());
      const auto run = [&](std::vector<std::string> iOptions) {
        iOptions.insert(iOptions.end(), {"--json", "--max-calls", std::to_string(kMostCalls)});
        return Browse(command.Arguments("generated", iOptions), load);
      };
      const Outcome clean = run({});
      const std::vector<std::string> problems = CleanRunProblems(clean);
      for (const std::string& problem : problems) ADD_FAILURE() << problem << "\n" << text;
      if (!problems.empty()) continue;
      const Json baseline = clean.Output();
      const std::uint64_t calls = baseline["callCount"].get<std::uint64_t>();
      ++gTotals.runs;
      gTotals.calls += calls;
      gTotals.mostCalls = std::max(gTotals.mostCalls, calls);
      if (calls == 0) continue;

      const std::uint64_t failAt = 1 + (seed * 7919 + gTotals.runs) % calls;
      for (const std::string& problem :
           FaultRunProblems(command.Command(), baseline, run({"--fail-at", std::to_string(failAt)}), failAt))
        ADD_FAILURE() << "--fail-at " << failAt << ": " << problem << "\n" << text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedSceneTest, ::testing::Range<std::uint64_t>(0, kBlocks));
}  // namespace
