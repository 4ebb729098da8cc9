// qob-browse started under lowered address-space limits, from the least it
// starts with to the most it needs: each run ends with its result or with
// the one out-of-memory line and status 6, and the limits met along the way
// run out in the phases the scene's shape makes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QOBMemoryScenes.h"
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

  void SetUp() override {
    _scene = (QOBTestFolder() / (std::string(GetParam().name) + ".json")).string();
    std::ofstream(_scene, std::ios::binary) << GetParam().scene;
  }
  std::string _scene;
};

TEST_P(AddressSpaceTest, EveryLimitEndsInTheLineOrTheResult) {
#if defined(_WIN32)
  GTEST_SKIP() << "no address-space limit to set here";
#endif
  if (QOBSanitized()) GTEST_SKIP() << "a sanitizer reserves large address spaces; no limit leaves it room";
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
  const std::regex line("qob-browse: out of memory while ([a-z ]+) \\([0-9]+ MB in use\\)(; references balanced)?\n");
  std::set<std::string> phases;
  // Evenly between the two bounds, and 1, 2 and 3 MB below the upper one:
  // the limits under which a command itself runs out may span as little as
  // 2 MB right below it (the trace's growth), narrower than the steps of
  // either, wherever the program's own size shifts the bounds.
  constexpr std::size_t kLimits = 8;
  std::vector<std::size_t> limits;
  for (std::size_t i = 0; i <= kLimits; ++i) limits.push_back(starts + (runs - starts) * i / kLimits);
  for (std::size_t below = 1024; below <= 3072; below += 1024)
    if (runs - starts > below) limits.push_back(runs - below);
  for (const std::size_t limit : limits) {
    const Outcome run = BrowseScene(limit);
    if (run.status == 0) {
      EXPECT_EQ(run.out, whole.out) << limit << " KiB";
      continue;
    }
    std::smatch match;
    EXPECT_EQ(run.status, 6) << limit << " KiB: " << run.err;
    EXPECT_TRUE(std::regex_match(run.err, match, line)) << limit << " KiB: " << run.err;
    if (match.size() > 1) phases.insert(match[1].str());
  }
  for (const std::string& phase : GetParam().phases) EXPECT_TRUE(phases.count(phase)) << "no limit ran out " << phase;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AddressSpaceTest,
    // Loading takes nearly all that a tree of a flat scene needs: the few
    // limits sampled between the two bounds need not fall where the command
    // runs out.
    ::testing::Values(Case{"FlatTree", FlatScene(50000), {"tree", "Set"}, {"loading the scene"}},
                      // The trace, and the walk's stack, take more than the scene.
                      Case{"ChainShadeTrace", ChainScene(1000), {"shade", "L1", "--trace", "--json"},
                           {"running the command"}}),
    [](const ::testing::TestParamInfo<Case>& iInfo) { return std::string(iInfo.param.name); });
}  // namespace
