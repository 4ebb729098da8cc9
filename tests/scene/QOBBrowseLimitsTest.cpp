// qob-browse on hostile input: runaway walks end at the work limit, output
// that cannot be written is an error, scenes come from standard input and
// devices, numbers are decimal, option-like values are refused, names are
// shown safely, and any stack limit holds a walk.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

/// Objects "<prefix>1" to "<prefix>40" with `iInterfaces`, each listing the
/// next twice under `iRelation`: 2^40 paths through 40 objects. The last
/// lists `iLast` (a JSON array) instead.
std::string Doubling(const std::string& iPrefix, const std::string& iInterfaces, const std::string& iRelation,
                     const std::string& iLast = "[]", const std::string& iRest = "") {
  std::ostringstream scene;
  scene << R"({"objects": {"Content": {"interfaces": []})";
  for (int level = 1; level <= 40; ++level) {
    const std::string next = "\"" + iPrefix + std::to_string(level + 1) + "\"";
    scene << ",\n\"" << iPrefix << level << R"(": {"interfaces": )" << iInterfaces << ", \"" << iRelation
          << "\": " << (level < 40 ? "[" + next + ", " + next + "]" : iLast) << "}";
  }
  scene << "}" << iRest << "}";
  return scene.str();
}

const std::string kFrame = R"(, "layout": {"window": {"content": "Content"}}, "helper": {"roots": {"Content": ["F1"]}})";

/// What the stop says of a scene of Doubling below its first object: 2^39
/// paths from it to the last, more than any limit walks.
std::string DoublingStop(const std::string& iFirst) {
  return ": the structure below " + iFirst + " has 549,755,813,888 paths; no limit will walk them";
}

struct RunawayCase {
  const char* label;
  std::string scene;
  std::vector<std::string> command;
  std::uint64_t maxCalls;
  /// What the line on standard error says after "calls was reached".
  std::string stop;
  /// The calls made: the one after the limit raises. 0 when the elements
  /// that listings hand out end the run first.
  std::uint64_t callCount;
  /// An output list that must hold what was found so far (empty: none).
  const char* list = "";
};

void PrintTo(const RunawayCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class RunawayTest : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayTest, EndsAtTheWorkLimitWithWhatItFound) {
  const RunawayCase& c = GetParam();
  std::vector<std::string> arguments = {WriteScene(c.scene)};
  arguments.insert(arguments.end(), c.command.begin(), c.command.end());
  arguments.insert(arguments.end(), {"--json", "--max-calls", std::to_string(c.maxCalls)});
  const Outcome run = Browse(arguments);
  ASSERT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(WithoutWarningLine(run.err),
            "qob-browse: stopped: the work limit of " + std::to_string(c.maxCalls) + " calls was reached" + c.stop + "\n");
  const Json output = run.Output();
  EXPECT_EQ(output["stopped"], "work limit of " + std::to_string(c.maxCalls) + " calls reached");
  EXPECT_FALSE(output.contains("raised"));
  EXPECT_TRUE(output["result"].is_null());
  if (c.callCount)
    EXPECT_EQ(output["callCount"], c.callCount);
  else
    EXPECT_LE(output["callCount"].get<std::uint64_t>(), c.maxCalls);
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
  if (*c.list) {
    EXPECT_FALSE(output[c.list].empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, RunawayTest,
    ::testing::Values(
        RunawayCase{"ShadeThroughOccurrences",
                    Doubling("O", R"(["QOBIPLMNavOccurrence", "QOBIPLMComponent"])", "childOccurrences"),
                    {"shade", "O1"}, 1000, DoublingStop("O1"), 1001, "items"},
        RunawayCase{"ShadeThroughNavigationChildren",
                    Doubling("N", R"(["QOBINavigateObject", "QOBIPLMComponent"])", "children"),
                    {"shade", "N1"}, 1000, DoublingStop("N1"), 1001, "items"},
        RunawayCase{"RootsThroughFakeNodesThatAppendNothing",
                    Doubling("F", R"(["QOBINavigateObject"])", "children", "[]", kFrame), {"roots"}, 1000,
                    DoublingStop("F1"), 1001},
        RunawayCase{"CopyRootsThroughFakeNodes", Doubling("F", R"(["QOBINavigateObject"])", "children", "[]", kFrame),
                    {"copy-roots"}, 500, DoublingStop("F1"), 501},
        // Few calls, but each hands out thousands of children.
        RunawayCase{"ShadeThroughALongListingOnEveryPath",
                    Doubling("N", R"(["QOBINavigateObject", "QOBIPLMComponent"])", "children",
                             "[" + [] {
                               std::string nulls = "null";
                               for (int i = 1; i < 5000; ++i) nulls += ", null";
                               return nulls;
                             }() + "]"),
                    {"shade", "N1"}, 100,
                    ": the structure below N1 has 2,748,779,069,440,000 paths; no limit will walk them", 0, "items"}),
    [](const ::testing::TestParamInfo<RunawayCase>& iInfo) { return std::string(iInfo.param.label); });

/// Objects O0 to O<levels - 1> that are occurrences, each listing the next
/// twice, the last listing `iLast`: 2^(levels - 1) paths below O0.
std::string Ladder(int iLevels, const std::string& iLast = "") {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int level = 0; level < iLevels; ++level) {
    const std::string next = "\"O" + std::to_string(level + 1) + "\"";
    scene << (level ? ",\n" : "") << "\"O" << level << R"(": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"])";
    if (level + 1 < iLevels) scene << R"(, "childOccurrences": [)" << next << ", " << next << "]";
    if (level + 1 == iLevels && !iLast.empty()) scene << R"(, "childOccurrences": )" << iLast;
    scene << "}";
  }
  scene << "}}";
  return scene.str();
}

struct StopCase {
  const char* label;
  std::string scene;
  /// What the line on standard error says after "calls was reached".
  const char* stop;
};

void PrintTo(const StopCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class StopMessageTest : public ::testing::TestWithParam<StopCase> {};

// The stop names the paths below the node when they are more than any limit
// walks, counted without walking them; otherwise it says to raise the limit.
TEST_P(StopMessageTest, SaysWhetherAHigherLimitWouldHelp) {
  const StopCase& c = GetParam();
  const Outcome run = Browse({WriteScene(c.scene), "shade", "O0", "--json", "--max-calls", "1000"});
  ASSERT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(WithoutWarningLine(run.err),
            std::string("qob-browse: stopped: the work limit of 1000 calls was reached") + c.stop + "\n");
  EXPECT_EQ(run.Output()["references"], Json::parse(R"({"balanced": true})"));
}

INSTANTIATE_TEST_SUITE_P(
    Structures, StopMessageTest,
    ::testing::Values(
        StopCase{"PathsPastAnyLimit", Ladder(41),
                 ": the structure below O0 has 1,099,511,627,776 paths; no limit will walk them"},
        // A path ends where it closes a cycle.
        StopCase{"PathsPastAnyLimitThroughACycle", Ladder(41, R"(["O0"])"),
                 ": the structure below O0 has 1,099,511,627,776 paths; no limit will walk them"},
        StopCase{"PathsPastCounting", Ladder(70),
                 ": the structure below O0 has more than 18,446,744,073,709,551,615 paths; no limit will walk them"},
        StopCase{"PathsAHigherLimitWalks", Ladder(30), "; give a higher one with --max-calls N"}),
    [](const ::testing::TestParamInfo<StopCase>& iInfo) { return std::string(iInfo.param.label); });

// With --trace every call is kept, so the default limit is lower.
TEST(WorkLimitTest, IsAMillionCallsWithTrace) {
  const Outcome run = Browse(
      {WriteScene(Doubling("F", R"(["QOBINavigateObject"])", "children", "[]", kFrame)), "roots", "--trace"});
  ASSERT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("the work limit of 1000000 calls was reached"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("callCount: 1000001\n"), std::string::npos);
}

// On a terminal, a run that takes more than a second shows how far it is,
// and erases that before it ends. `script` gives the command a terminal.
TEST(ProgressTest, ShowsOnATerminalAfterASecondAndIsErased) {
#if defined(_WIN32)
  GTEST_SKIP() << "no terminal to start the command on here";
#else
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script command to give a terminal";
  const std::string scene = WriteScene(Doubling("F", R"(["QOBINavigateObject"])", "children", "[]", kFrame));
  const std::string typescript = TestDirectory() + "typescript";
  const std::string command = std::string(QOB_BROWSE) + " '" + scene + "' roots --max-calls 20000000 >/dev/null";
  const int status = std::system(("script -qec \"" + command + "\" '" + typescript + "' >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
  std::ifstream in(typescript, std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t progress = shown.find("\rqob-browse: ");
  ASSERT_NE(progress, std::string::npos) << shown;
  EXPECT_NE(shown.find(" calls made, 0 entries appended", progress), std::string::npos) << shown;
  const std::size_t erased = shown.rfind("\r\033[K");
  ASSERT_NE(erased, std::string::npos) << shown;
  EXPECT_LT(progress, erased);
  EXPECT_NE(shown.find("qob-browse: stopped: the work limit of 20000000 calls was reached", erased), std::string::npos)
      << shown;
#endif
}

// ---------------------------------------------------------------------------
// Output that cannot be written

struct UnwritableCase {
  const char* label;
  Output output;
  std::vector<std::string> arguments;
  /// What the line on standard error says after "cannot write the output".
  const char* reason;
};

void PrintTo(const UnwritableCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class UnwritableOutputTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutputTest, IsAnErrorOfItsOwn) {
  const UnwritableCase& c = GetParam();
  const Streams streams{std::nullopt, c.output};
  if (!CanStartWith(streams)) GTEST_SKIP() << "this system has no such output";
  std::vector<std::string> arguments = c.arguments;
  std::replace(arguments.begin(), arguments.end(), std::string("SCENE"), kBikeScene);
  const Outcome run = Browse(arguments, streams);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.err, std::string("qob-browse: cannot write the output") + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutputTest,
    ::testing::Values(
        UnwritableCase{"FullJson", Output::Full, {"SCENE", "shade", "Bike.1", "--json"}, ": No space left on device"},
        UnwritableCase{"FullText", Output::Full, {"SCENE", "check"}, ": No space left on device"},
        UnwritableCase{"FullHelp", Output::Full, {"--help"}, ": No space left on device"},
        UnwritableCase{"ClosedJson", Output::Closed, {"SCENE", "resolve", "Wheel.1", "--json"}, ""},
        UnwritableCase{"ClosedText", Output::Closed, {"SCENE", "roots"}, ""},
        UnwritableCase{"FullScene", Output::Full, {"SCENE", "scene"}, ": No space left on device"},
        UnwritableCase{"ClosedScene", Output::Closed, {"SCENE", "scene"}, ""}),
    [](const ::testing::TestParamInfo<UnwritableCase>& iInfo) { return std::string(iInfo.param.label); });

struct NothingToWriteCase {
  const char* label;
  Output output;
  std::vector<std::string> arguments;
  int status;
  /// The one line on standard error.
  const char* line;
};

void PrintTo(const NothingToWriteCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class NothingToWriteTest : public ::testing::TestWithParam<NothingToWriteCase> {};

// A refused scene or command line prints nothing: its status and its line
// stand, whatever standard output is.
TEST_P(NothingToWriteTest, KeepsItsStatusAndItsOneLine) {
  const NothingToWriteCase& c = GetParam();
  const Streams streams{std::nullopt, c.output};
  if (!CanStartWith(streams)) GTEST_SKIP() << "this system has no such output";
  std::vector<std::string> arguments = c.arguments;
  std::replace(arguments.begin(), arguments.end(), std::string("SCENE"), kBikeScene);
  const Outcome run = Browse(arguments, streams);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, std::string("qob-browse: ") + c.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, NothingToWriteTest,
    ::testing::Values(
        NothingToWriteCase{"ClosedMissingScene", Output::Closed, {"no-such.json", "check"}, 2,
                           "no-such.json: cannot open the file (No such file or directory)"},
        NothingToWriteCase{"FullMissingScene", Output::Full, {"no-such.json", "check"}, 2,
                           "no-such.json: cannot open the file (No such file or directory)"},
        NothingToWriteCase{"ClosedUnknownNode", Output::Closed, {"SCENE", "shade", "Wheel.9"}, 2,
                           "NODE: no object named \"Wheel.9\" (did you mean \"Wheel.1\"?)"},
        NothingToWriteCase{"ClosedUnknownOption", Output::Closed, {"SCENE", "check", "--jsn"}, 1,
                           "--jsn: unknown option (see qob-browse check --help) (did you mean \"--json\"?)"},
        NothingToWriteCase{"FullNoCommand", Output::Full, {"SCENE"}, 1,
                           "a COMMAND is required after SCENE (commands: check, resolve, is-folder, roots, "
                           "copy-roots, shade, tree, scene)"}),
    [](const ::testing::TestParamInfo<NothingToWriteCase>& iInfo) { return std::string(iInfo.param.label); });

// ---------------------------------------------------------------------------
// Where a scene is read from

TEST(SceneSourceTest, DashReadsStandardInput) {
  // A scene without warnings, which would have their line.
  const Outcome run = Browse({"-", "resolve", "A", "--json"},
                             {R"({"objects": {"A": {"interfaces": ["QOBIPLMComponent"]}},
                                 "layout": {"window": {"content": "A"}}})",
                              Output::Captured});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["getReference"]["reference"], "A");
  EXPECT_EQ(run.err, "") << "standard input is no terminal here";
}

// On a terminal the command would wait for the scene without a word; it
// says once that it reads until end of input. Not off a terminal (above).
TEST(SceneSourceTest, DashOnATerminalSaysOnceThatItReadsUntilEndOfInput) {
#if defined(_WIN32)
  GTEST_SKIP() << "no script command here to give the command a terminal";
#else
  if (std::system("script -qc true /dev/null </dev/null >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no script command to give the command a terminal";
  const std::string shown = TestDirectory() + "/terminal.txt";
  const std::string command =
      std::string("script -qc '") + QOB_BROWSE + " - check' /dev/null </dev/null >" + shown + " 2>&1";
  ASSERT_NE(std::system(command.c_str()), -1);
  std::ifstream file(shown, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string notice = "qob-browse: reading the scene from standard input until end of input";
  const std::size_t at = text.find(notice);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(notice, at + 1), std::string::npos) << text;
#endif
}

// What is wrong with a scene on standard input is said of standard input.
TEST(SceneSourceTest, DashRefusesABadSceneInOneLine) {
  const Outcome empty = Browse({"-", "check"}, {std::string(), Output::Captured});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "qob-browse: standard input: top level: the scene is empty; a scene is a JSON object\n");
  const Outcome wrong = Browse({"-", "check"}, {R"({"objects": 3})", Output::Captured});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err,
            "qob-browse: standard input: objects: must be an object of objects by name, not a number\n");
  EXPECT_EQ(wrong.out, "");
}

struct UnreadableCase {
  const char* label;
  std::string path;
  const char* message;
};

void PrintTo(const UnreadableCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class UnreadableSceneTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableSceneTest, IsRefusedWithTheReason) {
  const UnreadableCase& c = GetParam();
#if defined(_WIN32)
  GTEST_SKIP() << "the devices are those of a POSIX system";
#endif
  if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " does not exist here";
  const Outcome run = Browse({c.path, "check"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Devices, UnreadableSceneTest,
                         ::testing::Values(UnreadableCase{"ProcessMemory", "/proc/self/mem",
                                                          "cannot read the file: Input/output error"},
                                           UnreadableCase{"EndlessZeros", "/dev/zero", "NUL"}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& iInfo) {
                           return std::string(iInfo.param.label);
                         });

// ---------------------------------------------------------------------------
// Numbers and values on the command line

TEST(NumbersTest, AreDecimalEvenWithALeadingZero) {
  const Outcome flags = Browse({kBikeScene, "is-folder", "Frame", "--flags-in", "010,011", "--json"});
  ASSERT_EQ(flags.status, 0) << flags.err;
  EXPECT_EQ(flags.Output()["folder"], 10);
  EXPECT_EQ(flags.Output()["rootFolder"], 11);
  const Outcome failAt = Browse({kBikeScene, "shade", "Bike.1", "--fail-at", "010", "--json"});
  ASSERT_EQ(failAt.status, 0) << failAt.err;
  EXPECT_EQ(failAt.Output()["callCount"], 10);
  const Outcome maxCalls = Browse({kBikeScene, "shade", "Bike.1", "--max-calls", "010", "--json"});
  EXPECT_EQ(maxCalls.status, 4) << maxCalls.err;
  EXPECT_EQ(maxCalls.Output()["stopped"], "work limit of 10 calls reached");
}

// ---------------------------------------------------------------------------
// Names shown safely

/// A scene whose one object has the name `iName` (JSON-escaped as needed).
std::string Named(const std::string& iEscapedName) {
  return R"({"objects": {")" + iEscapedName + R"(": {"interfaces": ["QOBIPLMComponent"]}}})";
}

struct UnsafeNameCase {
  const char* label;
  /// The name as a JSON string literal's contents.
  std::string escaped;
  /// How the text output shows it.
  std::string shown;
};

void PrintTo(const UnsafeNameCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class UnsafeNameTest : public ::testing::TestWithParam<UnsafeNameCase> {};

TEST_P(UnsafeNameTest, IsEscapedInTextAndExactInJson) {
  const UnsafeNameCase& c = GetParam();
  const std::string scene = WriteScene(Named(c.escaped));
  const std::string name = Json::parse("\"" + c.escaped + "\"").get<std::string>();
  const Outcome text = Browse({scene, "resolve", name});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("reference: " + c.shown + "\n"), std::string::npos) << text.out;
  const Outcome json = Browse({scene, "resolve", name, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.Output()["getReference"]["reference"], name);
}

// The same name, misspelt on the command line, in the one line that says so.
TEST_P(UnsafeNameTest, IsEscapedInMessages) {
  const UnsafeNameCase& c = GetParam();
  const std::string name = Json::parse("\"" + c.escaped + "\"").get<std::string>();
  const Outcome run = Browse({kBikeScene, "resolve", name});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "qob-browse: NODE: no object named \"" + c.shown + "\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeNameTest,
    ::testing::Values(UnsafeNameCase{"TerminalEscape", R"(A\u001b[2JB)", R"(A\u001b[2JB)"},
                      UnsafeNameCase{"NewLine", R"(first\nsecond)", R"(first\u000asecond)"},
                      UnsafeNameCase{"Tab", R"(a\tb)", R"(a\u0009b)"},
                      UnsafeNameCase{"Delete", R"(a\u007fb)", R"(a\u007fb)"},
                      UnsafeNameCase{"RightToLeftOverride", R"(abc\u202edef)", R"(abc\u202edef)"},
                      UnsafeNameCase{"IsolateMark", R"(x\u2067y)", R"(x\u2067y)"},
                      UnsafeNameCase{"RightToLeftMark", R"(x\u200fy)", R"(x\u200fy)"},
                      UnsafeNameCase{"PlainUnicode", R"(Fahrrad \u00e9t\u00e9)", "Fahrrad \xc3\xa9t\xc3\xa9"},
                      UnsafeNameCase{"Long", std::string(150, 'a') + std::string(150, 'b'),
                                     std::string(99, 'a') + "..." + std::string(98, 'b')}),
    [](const ::testing::TestParamInfo<UnsafeNameCase>& iInfo) { return std::string(iInfo.param.label); });

TEST(UnsafeArgumentTest, BytesThatAreNotUtf8AreShownAsHex) {
  const Outcome run = Browse({kBikeScene, "resolve", "W\xff\xfe"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "qob-browse: NODE: no object named \"W\\xff\\xfe\"\n");
}

// ---------------------------------------------------------------------------
// Any stack limit

/// Starts the processes of its lifetime with `iResource` limited to `iBytes`
/// (POSIX systems only: elsewhere Applies() is false and nothing changes).
class ProcessLimit {
 public:
#if defined(_WIN32)
  ProcessLimit(int, unsigned long long) {}
  static bool Applies() { return false; }
#else
  ProcessLimit(int iResource, rlim_t iBytes) : _resource(iResource) {
    getrlimit(_resource, &_saved);
    rlimit limited = _saved;
    limited.rlim_cur = std::min(iBytes, _saved.rlim_max);
    setrlimit(_resource, &limited);
  }
  ~ProcessLimit() { setrlimit(_resource, &_saved); }
  static bool Applies() { return true; }

 private:
  int _resource;
  rlimit _saved{};
#endif
};

#if defined(_WIN32)
constexpr int RLIMIT_STACK = 0;
constexpr int RLIMIT_AS = 0;
#endif

/// A chain of `iLevels` occurrences "L1", "L2", ...
std::string OccurrenceChain(int iLevels) {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int level = 1; level <= iLevels; ++level) {
    scene << (level > 1 ? ",\n" : "") << "\"L" << level << R"(": {"interfaces": ["QOBIPLMNavOccurrence"])";
    if (level < iLevels) scene << R"(, "childOccurrences": ["L)" << level + 1 << "\"]";
    scene << "}";
  }
  scene << "}}";
  return scene.str();
}

TEST(StackLimitTest, AThousandLevelsRunUnderAStackOf256KiB) {
  if (!ProcessLimit::Applies()) GTEST_SKIP() << "no process limits to set here";
  const std::string scene = WriteScene(OccurrenceChain(1000));
  Outcome run;
  {
    const ProcessLimit stack(RLIMIT_STACK, 256u << 10);
    run = Browse({scene, "shade", "L1", "--json"});
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["callCount"], 3000);
}

// The sanitizers reserve more address space than the limit below allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QOB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QOB_SANITIZED 1
#endif
#endif

TEST(StackLimitTest, AFlatSceneOfManyObjectsRunsUnderAnAddressSpaceLimit) {
#if defined(QOB_SANITIZED)
  GTEST_SKIP() << "the sanitizers need more address space than the limit";
#endif
  if (!ProcessLimit::Applies()) GTEST_SKIP() << "no process limits to set here";
  std::ostringstream text;
  text << R"({"objects": {"Top": {"interfaces": ["QOBINavigateObject", "QOBIPLMComponent"], "children": [)";
  for (int i = 0; i < 200000; ++i) text << (i ? ", " : "") << "\"C" << i << '"';
  text << "]}";
  for (int i = 0; i < 200000; ++i) text << R"(, "C)" << i << R"(": {"interfaces": ["QOBIPLMComponent"]})";
  text << "}}";
  const std::string scene = WriteScene(text.str());
  Outcome run;
  {
    const ProcessLimit space(RLIMIT_AS, 1536ull << 20);
    run = Browse({scene, "shade", "Top", "--json"});
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["items"].size(), 200001u);
}

/// O0 over a doubling chain of occurrences named `iName` and a number (N1
/// to N24, each listing the next twice), all of one reference R\u001b0: a
/// walk that calls on the same few names over and over.
std::string SharedNames(const std::string& iName) {
  const auto name = [&](int iLevel) { return iLevel == 0 ? std::string("O0") : iName + std::to_string(iLevel); };
  std::ostringstream scene;
  scene << R"({"objects": {"R\u001b0": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]})";
  for (int level = 0; level <= 24; ++level) {
    const std::string next = level < 24 ? "\"" + name(level + 1) + "\"" : "";
    scene << ",\n\"" << name(level) << R"(": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"], )"
          << R"("referenceOfOccurrence": "R\u001b0", "childOccurrences": [)" << next
          << (level < 24 ? ", " + next : "") << "]}";
  }
  scene << "}}";
  return scene.str();
}

// The text trace shows each call's names safely, a long name cut the same
// way at every call on it and a control character escaped.
TEST(TraceTextTest, ShowsEachCallsNamesSafely) {
  const Outcome run = Browse({WriteScene(SharedNames("L" + std::string(300, 'y'))), "shade", "O0", "--trace",
                              "--max-calls", "40"});
  ASSERT_EQ(run.status, 4) << run.err;
  const std::string cut = "L" + std::string(98, 'y') + "..." + std::string(97, 'y') + "1";
  for (const std::string& line :
       {std::string("  #1 GetChildOccurrencesOfOccurrence on O0, unlocked 1\n"),
        "  #2 GetChildOccurrencesOfOccurrence on " + cut + ", unlocked 2\n",
        "  #5 GetChildOccurrencesOfOccurrence on " + cut.substr(0, cut.size() - 1) + "4, unlocked 5\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  EXPECT_NE(run.out.find(" on R\\u001b0, unlocked "), std::string::npos) << run.out;
}

}  // namespace
