// qob-browse started under lowered address-space limits, from the least it
// starts with to the most it needs: each run ends with its result or with
// the one out-of-memory line and status 6, and the limits met along the way
// run out in the phases the scene's shape makes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QOBMemoryScenes.h"
#include "QOBStepFile.h"
#include "QOBTestFolder.h"

// An address-space limit is set with ulimit, on POSIX systems only; the
// test is a skip elsewhere.
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {
struct Case {
  const char* name;
  std::string scene;
  std::vector<std::string> arguments;
  /// Phases that some limit must make run out of memory.
  std::set<std::string> phases;
};

std::ostream& operator<<(std::ostream& oOut, const Case& iCase) { return oOut << iCase.name; }

#if !defined(_WIN32)
std::string Slurp(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ShellQuote(const std::string& iText) {
  std::string quoted = "'";
  for (char c : iText) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
#endif

class AddressSpaceTest : public ::testing::TestWithParam<Case> {
 protected:
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };

  /// qob-browse on the case's scene with its address space limited to
  /// `iKiB` (0: as it is).
  Outcome Browse(std::size_t iKiB, const std::vector<std::string>& iArguments) const {
#if defined(_WIN32)
    (void)iKiB;
    (void)iArguments;
    return {-1, {}, {}};
#else
    const std::string folder = (QOBTestFolder() / GetParam().name).string();
    std::string command = iKiB ? "ulimit -v " + std::to_string(iKiB) + " && exec " : "exec ";
    command += ShellQuote(QOB_BROWSE);
    for (const std::string& argument : iArguments) command += " " + ShellQuote(argument);
    command += " >" + ShellQuote(folder + ".out") + " 2>" + ShellQuote(folder + ".err");
    const int raw = std::system(("sh -c " + ShellQuote(command)).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), Slurp(folder + ".out"), Slurp(folder + ".err")};
#endif
  }
  Outcome BrowseScene(std::size_t iKiB) const {
    std::vector<std::string> arguments{_scene};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    return Browse(iKiB, arguments);
  }

  /// The least limit, in steps of `iStep` KiB from `iFrom`, under which
  /// `iRuns` holds; bisected.
  template <typename Runs>
  static std::size_t Least(std::size_t iFrom, std::size_t iTo, std::size_t iStep, Runs iRuns) {
    while (iTo - iFrom > iStep) {
      const std::size_t middle = iFrom + (iTo - iFrom) / 2;
      (iRuns(middle) ? iTo : iFrom) = middle;
    }
    return iTo;
  }

  /// Where a phase comes in a run: the earlier, the lower.
  static std::size_t PhaseRank(const std::string& iPhase) {
    static const char* const kOrder[] = {"reading the command line", "loading the scene", "running the command",
                                         "printing the output", "drawing the picture"};
    for (std::size_t i = 0; i < std::size(kOrder); ++i)
      if (iPhase == kOrder[i]) return i;
    return std::size(kOrder);
  }

  /// The phase that ran out of memory under `iKiB`, after checking that
  /// the run ended in the one line and status 6; none when it ran whole,
  /// with the output of the run without a limit.
  std::optional<std::string> PhaseUnder(std::size_t iKiB, const Outcome& iWhole) const {
    static const std::regex line(
        "qob-browse: out of memory while ([a-z ]+) \\([0-9]+ MB in use\\)(; references balanced)?\n");
    const Outcome run = BrowseScene(iKiB);
    if (run.status == 0) {
      EXPECT_EQ(run.out, iWhole.out) << iKiB << " KiB";
      return std::nullopt;
    }
    std::smatch match;
    EXPECT_EQ(run.status, 6) << iKiB << " KiB: " << run.err;
    if (!std::regex_match(run.err, match, line)) {
      ADD_FAILURE() << iKiB << " KiB: " << run.err;
      return std::string();
    }
    return match[1].str();
  }

  /// The bisection's step where a phase is looked for: finer than the
  /// few MB a phase may take.
  static constexpr std::size_t kFineStep = 128;

  void SetUp() override {
    const char* const extension = GetParam().scene.starts_with("ISO-10303-21;") ? ".stp" : ".json";
    _scene = (QOBTestFolder() / (std::string(GetParam().name) + extension)).string();
    std::ofstream(_scene, std::ios::binary) << GetParam().scene;
  }
  std::string _scene;
};

TEST_P(AddressSpaceTest, EveryLimitEndsInTheLineOrTheResult) {
#if defined(_WIN32)
  GTEST_SKIP() << "no address-space limit to set here";
#endif
  if (QOBSanitized()) GTEST_SKIP() << "a sanitizer reserves large address spaces; no limit leaves it room";
  if (_scene.ends_with(".stp") && !QOBReadsStepFiles()) GTEST_SKIP() << "this build reads no STEP files";
  const Outcome whole = BrowseScene(0);
  ASSERT_EQ(whole.status, 0) << whole.err;
  // From the least the program starts with (its libraries mapped) to the
  // least the whole run needs.
  constexpr std::size_t kStep = 4096;
  const std::size_t starts = Least(0, std::size_t{4} << 20, kStep, [&](std::size_t iKiB) {
    return Browse(iKiB, {"--version"}).status == 0;
  });
  const std::size_t runs = Least(starts, std::size_t{4} << 20, kStep, [&](std::size_t iKiB) {
    return BrowseScene(iKiB).status == 0;
  });
  ASSERT_GT(runs, starts);
  std::set<std::string> phases;
  // Limits spread evenly between the two bounds: each ends in the line or
  // the result.
  constexpr std::size_t kLimits = 8;
  for (std::size_t i = 0; i <= kLimits; ++i) {
    const std::size_t limit = starts + (runs - starts) * i / kLimits;
    if (const std::optional<std::string> phase = PhaseUnder(limit, whole)) phases.insert(*phase);
  }
  // A phase may take a window of a few MB only, which the even spread can
  // miss: the least limit that gets past the phases before it is found by
  // bisection, and must run out in it.
  for (const std::string& phase : GetParam().phases) {
    if (phases.count(phase)) continue;
    const std::size_t limit = Least(starts, runs, kFineStep, [&](std::size_t iKiB) {
      const std::optional<std::string> met = PhaseUnder(iKiB, whole);
      return !met || PhaseRank(*met) >= PhaseRank(phase);
    });
    if (const std::optional<std::string> met = PhaseUnder(limit, whole)) phases.insert(*met);
  }
  for (const std::string& phase : GetParam().phases) EXPECT_TRUE(phases.count(phase)) << "no limit ran out " << phase;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AddressSpaceTest,
    // Loading takes nearly all that a tree of a flat scene needs.
    ::testing::Values(Case{"FlatTree", FlatScene(50000), {"tree", "Set"}, {"loading the scene"}},
                      // The summary of every object, and a warning for
                      // each (nothing reaches them), take more than the
                      // scene: what they hold must go without memory.
                      Case{"FlatCheck", FlatScene(50000), {"check"}, {"running the command"}},
                      // The trace, and the walk's stack, take more than the scene.
                      Case{"ChainShadeTrace", ChainScene(5000), {"shade", "L1", "--trace", "--json"},
                           {"running the command"}},
                      // The STEP library's parse takes most of what the
                      // tree of an assembly needs; memory running out in it
                      // is out of memory too, not a file it cannot read.
                      Case{"StepAssemblyTree", StepAssembly(800), {"tree", "Top"}, {"loading the scene"}}),
    [](const ::testing::TestParamInfo<Case>& iInfo) { return std::string(iInfo.param.name); });
}  // namespace
