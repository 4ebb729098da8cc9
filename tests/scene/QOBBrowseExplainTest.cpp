// qob-browse explains itself: every entry of an output list with the calls
// that led to it, whether shade took documents in, a fault asked for
// beyond the last call, its version, and a help that says what it needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

// Each test runs qob-browse as a separate process through Browse and checks its exit status and
// what it writes to its two output streams. The append cases run the same command twice, first
// with JSON output to rebuild its lists from the trace, then as text to check that both forms tell
// the same story. The later tests cover an environment variable, a fault number past the last
// call, the version and the help. Several of them take lines out of the printed text and run them
// as new commands, so the wording and spacing of the help and of the error hints are part of what
// is tested.
struct AppendsCase {
  // Also used as the test's name suffix, which googletest limits to letters, digits and
  // underscores.
  const char* label;
  std::vector<std::string> arguments;
  /// The lists the command prints, and the entries they held on entry.
  std::map<std::string, std::size_t> lists;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// AppendsCase; failures then show the label instead of raw bytes.
void PrintTo(const AppendsCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

// Turns "scenes/shade.json" into the example folder's path followed by "/shade.json": cutting 6
// characters drops "scenes" but keeps the slash. Other arguments pass through unchanged.
std::vector<std::string> WithScenes(std::vector<std::string> iArguments) {
  for (std::string& argument : iArguments)
    if (argument.starts_with("scenes/")) argument = std::string(QOB_EXAMPLE_SCENES) + argument.substr(6);
  return iArguments;
}

class AppendsTest : public ::testing::TestWithParam<AppendsCase> {};

// The appends give back each output list, entry by entry, in order, each
// after a number of calls that never goes back and never passes the calls
// made; the text shows each among the numbered calls, after its call.
TEST_P(AppendsTest, GiveBackTheOutputsAmongTheCalls) {
  const AppendsCase& c = GetParam();
  std::vector<std::string> arguments = WithScenes(c.arguments);
  arguments.insert(arguments.end(), {"--json", "--trace"});
  const Outcome run = Browse(arguments);
  // Status 4 is the work limit, which the case with --max-calls 25 may end with; its partial lists
  // must still match the appends.
  ASSERT_TRUE(run.status == 0 || run.status == 4) << run.err;
  const Json output = run.Output();
  std::map<std::string, Json> rebuilt;
  std::uint64_t before = 0;
  for (const Json& append : output["appends"]) {
    const std::string list = append["list"];
    ASSERT_TRUE(c.lists.contains(list)) << append;
    Json& entries = rebuilt[list];
    // Positions count from 1 and include the entries present beforehand. With two preset entries,
    // the first append has position 2 + 0 + 1 = 3. The size is read before the entry is pushed, so
    // the order of these two statements matters.
    EXPECT_EQ(append["position"], c.lists.at(list) + entries.size() + 1) << append;
    entries.push_back(append["entry"]);
    // Equal values are allowed, since one call may be followed by several appends.
    EXPECT_GE(append["afterCall"].get<std::uint64_t>(), before) << append;
    before = append["afterCall"];
  }
  EXPECT_LE(before, output["callCount"].get<std::uint64_t>());
  EXPECT_EQ(output["calls"].size(), output["callCount"]);
  for (const auto& [list, preset] : c.lists) {
    const Json& whole = output[list];
    ASSERT_GE(whole.size(), preset);
    // Only the part after the preset entries is compared, because those were there before the
    // first call and have no append of their own.
    EXPECT_EQ(rebuilt[list], Json(std::vector<Json>(whole.begin() + static_cast<std::ptrdiff_t>(preset), whole.end())))
        << list;
  }

  // The second run differs only in the missing --json, so its text can be held against the first
  // run's JSON. This relies on both runs making the same calls in the same order.
  arguments.erase(std::find(arguments.begin(), arguments.end(), "--json"));
  const Outcome text = Browse(arguments);
  std::istringstream lines(text.out);
  std::uint64_t lastCall = 0;
  std::size_t shown = 0;
  for (std::string line; std::getline(lines, line);) {
    // Reads the number right after "  #"; stoull stops at the first character that is not a digit.
    // The last number seen is the call that the following "  -> " lines belong to.
    if (line.starts_with("  #")) lastCall = std::stoull(line.substr(3));
    if (!line.starts_with("  -> ")) continue;
    // Must stop the test before the next line indexes the appends, as the text could show more of
    // them than the JSON holds.
    ASSERT_LT(shown, output["appends"].size()) << line;
    const Json& append = output["appends"][shown++];
    EXPECT_EQ(lastCall, append["afterCall"]) << line;
    // A line reads, for example, "  -> roots #3: A"; a null entry is written as the bare word
    // null.
    EXPECT_EQ(line, "  -> " + append["list"].get<std::string>() + " #" + append["position"].dump() + ": " +
                        (append["entry"].is_null() ? "null" : append["entry"].get<std::string>()));
  }
  // Catches appends that the text left out; the check inside the loop only catches surplus ones.
  EXPECT_EQ(shown, output["appends"].size());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AppendsTest,
    ::testing::Values(AppendsCase{"Shade", {"scenes/shade.json", "shade", "Bike.1"}, {{"items", 0}, {"items3d", 0}}},
                      AppendsCase{"Roots", {"scenes/session.json", "roots"}, {{"roots", 0}}},
                      AppendsCase{"RootsAfterPresetEntries",
                                  {"scenes/session.json", "roots", "--preset", "Bike,:null"},
                                  {{"roots", 2}}},
                      AppendsCase{"CopyRoots", {"scenes/session.json", "copy-roots"}, {{"copyRoots", 0}}},
                      AppendsCase{"NavigatorRoots", {"scenes/navigator.json", "roots"}, {{"roots", 0}}},
                      AppendsCase{"ShadeWithAFault",
                                  {"scenes/shade.json", "shade", "Bike.1", "--fail-at", "30"},
                                  {{"items", 0}, {"items3d", 0}}},
                      AppendsCase{"ShadeStoppedByTheWorkLimit",
                                  {"scenes/shade.json", "shade", "Bike.1", "--max-calls", "25"},
                                  {{"items", 0}, {"items3d", 0}}}),
    [](const ::testing::TestParamInfo<AppendsCase>& iInfo) { return std::string(iInfo.param.label); });

TEST(TraceTest, AppendsAndCallsAreOnlyThereWithTrace) {
  const Outcome run = Browse({kBikeScene, "shade", "Bike.1", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(run.Output().contains("appends"));
  EXPECT_FALSE(run.Output().contains("calls"));
}

/// Sets an environment variable of this process, and of the commands it
/// starts, while it lives.
class Environment {
 public:
  // The old value is copied before Set runs, because the pointer from getenv may no longer be
  // valid once the variable changes. The name is kept as a pointer and must outlive this object.
  Environment(const char* iName, const char* iValue) : _name(iName) {
    if (const char* old = std::getenv(iName)) _old = old;
    Set(iValue);
  }
  ~Environment() { Set(_old ? _old->c_str() : nullptr); }

 private:
  // A null value removes the variable. On Windows this is done by passing an empty string, which
  // _putenv_s treats as removal.
  void Set(const char* iValue) {
#if defined(_WIN32)
    _putenv_s(_name, iValue ? iValue : "");
#else
    if (iValue)
      setenv(_name, iValue, 1);
    else
      unsetenv(_name);
#endif
  }
  const char* _name;
  // Empty when the variable was not set, so that the destructor removes it again instead of
  // leaving an empty value behind.
  std::optional<std::string> _old;
};

TEST(DocumentsTest, SaysWhetherShadeTookDocumentsIn) {
  const auto documents = [](const char* iSetting) {
    // Has to live until Browse returns, since the child process takes its environment when it
    // starts.
    const Environment setting("SHADDING_ODT_MODE", iSetting);
    const Outcome run = Browse({std::string(QOB_EXAMPLE_SCENES) + "/shade.json", "shade", "Bike.1", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return std::make_pair(run.Output()["documents"], run.Output()["items"]);
  };
  // Null removes the variable, so a value set in the shell that runs the tests cannot change this
  // half of the comparison.
  const auto [walked, withDocuments] = documents(nullptr);
  const auto [leftOut, withoutDocuments] = documents("0");
  EXPECT_EQ(walked, "walked");
  EXPECT_EQ(leftOut, "leftOut");
  EXPECT_GT(withDocuments.size(), withoutDocuments.size());
}

TEST(FailAtTest, BeyondTheLastCallSaysThatNothingWasRaised) {
  const Outcome run = Browse({kBikeScene, "resolve", "Wheel.1", "--fail-at", "1000", "--json"});
  EXPECT_EQ(run.status, 0);
  // The expected count comes from the run's own JSON, so the test holds however many calls resolve
  // makes, as long as they stay below 1000.
  EXPECT_EQ(WithoutWarningLine(run.err),
            "qob-browse: the command made " + run.Output()["callCount"].dump() + " calls; nothing was raised\n");
  EXPECT_FALSE(run.Output().contains("raised"));
}

TEST(VersionTest, IsThePackagesVersion) {
  const Outcome run = Browse({"--version"});
  EXPECT_EQ(run.status, 0);
  // The pieces are joined at compile time, so QOB_VERSION must be defined as a string literal.
  EXPECT_EQ(run.out, "qob-browse " QOB_VERSION "\n");
}

// The help says what each exit status means, names the environment
// variable, and gives examples that run as they stand.
TEST(HelpTest, NamesTheStatusesTheEnvironmentAndExamplesThatRun) {
  const Outcome run = Browse({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* status : {"0  done", "1  the command line", "2  the scene is refused", "3  references",
                             "4  the work limit", "5  the output could not be written", "6  out of memory"})
    EXPECT_NE(run.out.find(status), std::string::npos) << status;
  EXPECT_NE(run.out.find("SHADDING_ODT_MODE"), std::string::npos);
  // If the help has no "Examples:", substr throws out_of_range and the test fails here.
  std::istringstream lines(run.out.substr(run.out.find("Examples:")));
  int examples = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  qob-browse ")) continue;
    // Words are split at whitespace alone, so an example with a quoted argument would not be read
    // as a shell reads it.
    std::istringstream words(line.substr(std::string("  qob-browse ").size()));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) arguments.push_back(word);
    // Paths are rewritten in two steps: "examples/scenes/shade.json" becomes "scenes/shade.json",
    // and WithScenes then puts the example folder in front.
    const Outcome example = Browse(WithScenes([&] {
      for (std::string& argument : arguments)
        if (argument.starts_with("examples/scenes/")) argument = "scenes/" + argument.substr(16);
      return arguments;
    }()));
    EXPECT_EQ(example.status, 0) << line << ": " << example.err;
    ++examples;
  }
  // Keeps the loop from passing without having run anything; adding an example to the help means
  // changing this number.
  EXPECT_EQ(examples, 3);
}

// A command's usage names its own arguments and nothing more: the words it
// refuses are taken by no argument that the help shows.
TEST(HelpTest, ShowsACommandsOwnArgumentsOnly) {
  // The line break closing each usage is part of the match, so an extra argument shown after the
  // expected ones fails.
  for (const auto& [command, usage] : std::map<std::string, std::string>{
           {"check", "Usage: qob-browse SCENE check [OPTIONS]\n"},
           {"resolve", "Usage: qob-browse SCENE resolve [OPTIONS] NODE\n"}}) {
    const Outcome run = Browse({kBikeScene, command, "--help"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(usage), std::string::npos) << run.out;
  }
}

/// A command line that asks for help, and the first line it prints.
struct HelpCase {
  // Only printed, never part of a test name, so spaces and commas are fine here.
  const char* label;
  std::vector<std::string> arguments;
  std::string firstLine;
};

void PrintTo(const HelpCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

// Without a line break, find gives npos and the whole text is returned.
std::string FirstLine(const std::string& iText) { return iText.substr(0, iText.find('\n')); }

const std::string kGeneralHelp =
    "Loads a scene into the in-memory platform and runs one operation of the library on it.";
const std::string kShadeHelp = "run GetRecursiveItemsToShade on NODE into two empty lists";

class HelpLineTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpLineTest, PrintsTheHelpAskedFor) {
  const Outcome run = Browse(GetParam().arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  // Compared as it is, without WithoutWarningLine, so asking for help must not print even a
  // warning.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FirstLine(run.out), GetParam().firstLine) << run.out;
}

// A word that names a command is the command when help is asked for, so
// that a scene file named like a command is given with its folder.
INSTANTIATE_TEST_SUITE_P(
    Lines, HelpLineTest,
    ::testing::Values(HelpCase{"general", {"--help"}, kGeneralHelp},
                      HelpCase{"general, with a scene", {kBikeScene, "--help"}, kGeneralHelp},
                      HelpCase{"a command's, without a scene", {"shade", "--help"}, kShadeHelp},
                      HelpCase{"a command's, short", {"shade", "-h"}, kShadeHelp},
                      HelpCase{"a command's, help first", {"--help", "shade"}, kShadeHelp},
                      HelpCase{"a command's, with a scene", {kBikeScene, "shade", "--help"}, kShadeHelp},
                      HelpCase{"a command's, after an option's value", {"--fail-at", "2", "shade", "--help"},
                               kShadeHelp},
                      HelpCase{"a command's, with its argument", {"shade", "Bike.1", "--help"}, kShadeHelp},
                      HelpCase{"a scene named like a command, then a command", {"scene", "shade", "--help"},
                               kShadeHelp},
                      HelpCase{"a scene named like a command, given with its folder", {"./shade", "--help"},
                               kGeneralHelp}));

TEST(HelpLineTest, ACommandsUsageNamesSceneFirst) {
  const Outcome run = Browse({"shade", "--help"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Usage: qob-browse SCENE shade [OPTIONS] NODE\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("qob-browse --help"), std::string::npos) << run.out;
}

// Every hint that a refused command line gives ("(see qob-browse shade
// --help)") runs as it stands, and prints that command's help.
TEST(HelpLineTest, EveryHintOfARefusalRuns) {
  // In order: a second node, an option check does not take, an option without its value, a missing
  // node, a value given to --json, --preset without a value, --fail-at given twice, and a missing
  // component.
  const std::vector<std::vector<std::string>> refused = {
      {kBikeScene, "resolve", "Wheel.1", "Wheel.2"}, {kBikeScene, "check", "--verbose"},
      {kBikeScene, "resolve", "Wheel.1", "--reference-in"}, {kBikeScene, "shade"},
      {kBikeScene, "check", "--json=abc"}, {kBikeScene, "roots", "--preset"},
      {kBikeScene, "--fail-at", "3", "check", "--fail-at", "4"}, {kBikeScene, "is-folder"}};
  for (const std::vector<std::string>& arguments : refused) {
    const Outcome run = Browse(arguments);
    ASSERT_EQ(run.status, 1) << run.err;
    const std::size_t see = run.err.find("(see qob-browse ");
    ASSERT_NE(see, std::string::npos) << run.err;
    // Skips the 5 characters of "(see " and stops before the closing parenthesis, so "(see
    // qob-browse shade --help)" yields "qob-browse shade --help".
    const std::string hint = run.err.substr(see + 5, run.err.find(')', see) - see - 5);
    std::istringstream words(hint.substr(std::string("qob-browse ").size()));
    std::vector<std::string> hinted;
    for (std::string word; words >> word;) hinted.push_back(word);
    const Outcome help = Browse(hinted);
    EXPECT_EQ(help.status, 0) << hint << ": " << help.err;
    // Two words, as in "shade --help", name a command whose usage must start with SCENE and that
    // command. A single word asks for the general help, where only "Usage: qob-browse " is looked
    // for.
    const std::string command = hinted.size() == 2 ? hinted.front() : "";
    EXPECT_NE(help.out.find("Usage: qob-browse " + (command.empty() ? "" : "SCENE " + command + " ")),
              std::string::npos)
        << hint << ": " << FirstLine(help.out);
  }
}

}  // namespace
