// qob-browse --strict, run in-process: the same answers as without it on
// the sample scenes, with a fault at each call too; the mode the commands
// run in; and the report of calls through released pointers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QOBIAlias.h"
#include "QOBReliability.h"

namespace {
using namespace QOBReliability;
namespace fs = std::filesystem;

/// The sample scenes, sorted.
std::vector<std::string> SampleScenes() {
  std::vector<std::string> scenes;
  for (const fs::directory_entry& entry : fs::directory_iterator(QOB_EXAMPLE_SCENES))
    if (entry.path().extension() == ".json") scenes.push_back(entry.path().string());
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

/// Runs `iCommand` on `iScene` with `--json --trace` and `iOptions`, with
/// and without --strict, and reports where the two differ: in the exit
/// status, the output (check's `strict` apart, which says the mode) or what
/// is said on standard error. Returns the calls the run without --strict made.
std::uint64_t ExpectSameStrictly(const std::string& iScene, const CommandLine& iCommand,
                                 const std::vector<std::string>& iOptions) {
  std::vector<std::string> options = {"--json", "--trace"};
  options.insert(options.end(), iOptions.begin(), iOptions.end());
  const Outcome plain = Browse(iCommand.Arguments(iScene, options));
  options.push_back("--strict");
  const Outcome strict = Browse(iCommand.Arguments(iScene, options));
  const std::string run = iCommand.Describe() + (iOptions.empty() ? "" : " " + iOptions.back());
  EXPECT_EQ(strict.status, plain.status) << run << "\n" << strict.err;
  EXPECT_EQ(strict.err, plain.err) << run;
  Json plainOutput = plain.Output(), strictOutput = strict.Output();
  if (iCommand.Command() == "check") {
    EXPECT_EQ(plainOutput["strict"], false) << run;
    EXPECT_EQ(strictOutput["strict"], true) << run;
    plainOutput.erase("strict");
    strictOutput.erase("strict");
  }
  EXPECT_EQ(strictOutput, plainOutput) << run;
  return plainOutput["callCount"].get<std::uint64_t>();
}

class SameAnswersTest : public ::testing::TestWithParam<std::string> {};

// Calls keep their numbers in both modes: the same call raises at each
// --fail-at N.
TEST_P(SameAnswersTest, EveryCommandAnswersAsWithoutStrictModeAlsoWithAFaultAtEachCall) {
  const QOBSceneFile file = QOBLoadSceneFile(GetParam());
  for (const CommandLine& command : CommandsFor(*file.scene)) {
    // The library builds the types it shares between calls at the first call
    // of the process that needs them, with calls that come only once.
    Browse(command.Arguments(GetParam(), {}));
    const std::uint64_t calls = ExpectSameStrictly(GetParam(), command, {});
    for (std::uint64_t call = 1; call <= calls; ++call)
      ExpectSameStrictly(GetParam(), command, {"--fail-at", std::to_string(call)});
  }
}

INSTANTIATE_TEST_SUITE_P(SampleScenes, SameAnswersTest, ::testing::ValuesIn(SampleScenes()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           return fs::path(iInfo.param).stem().string();
                         });

// ---------------------------------------------------------------------------
// The mode

struct ModeCase {
  const char* label;
  /// The scene's own `strict`, if any.
  const char* key;
  bool option;
  bool strict;
};

void PrintTo(const ModeCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, IsTheScenesUnlessTheCommandLineMakesItStrict) {
  const std::string text = std::string(R"({"objects": {"O": {}})") + GetParam().key + "}";
  std::vector<std::string> arguments = {"-", "check", "--json"};
  if (GetParam().option) arguments.push_back("--strict");
  const Outcome run = Browse(arguments, [&](const std::string&) { return QOBLoadScene(text); });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["strict"], GetParam().strict);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(ModeCase{"neither", "", false, false},
                                           ModeCase{"the option", "", true, true},
                                           ModeCase{"the scene", R"(, "strict": true)", false, true},
                                           ModeCase{"the option over the scene", R"(, "strict": false)", true, true}));

TEST(StrictHelpTest, NamesTheOption) {
  const Outcome run = Browse({"--help"});
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("--strict"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// A platform call that uses a pointer after its release, or that walks on
// without end: made from inside the command's first platform call, as a
// platform that calls back would make it.

/// What the callback does with object "O" of the scene.
using Misuse = std::function<void(QOBMemObject& iObject)>;

/// Loads the scene `iText` and makes `iMisuse` run inside its first call.
QOBBrowseSceneLoader LoadingWith(std::string iText, Misuse iMisuse) {
  return [text = std::move(iText), misuse = std::move(iMisuse)](const std::string&) {
    QOBSceneFile file = QOBLoadScene(text);
    QOBMemObject& object = *file.scene->Find("O");
    file.scene->CallBackAt(1, [&object, misuse] { misuse(object); });
    return file;
  };
}

const std::string kOccurrence = R"({"objects": {
  "O": {"interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject", "QOBIAlias"], "referenceOfOccurrence": "R",
        "children": []},
  "R": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]}},
  "navigatorWindow": {"root": "O"}})";

/// A pointer of "O" as alias, released already.
QOBIAlias* ReleasedAlias(QOBMemObject& iObject) {
  void* alias = nullptr;
  iObject.QueryInterface(IID_QOBIAlias, &alias);
  static_cast<QOBIAlias*>(alias)->Release();
  return static_cast<QOBIAlias*>(alias);
}

struct MisuseCase {
  const char* label;
  Misuse misuse;
  std::uint64_t usedAfterRelease;
  /// What the command reports as raised; none for nothing.
  const char* raised;
};

void PrintTo(const MisuseCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class UsedAfterReleaseTest : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(UsedAfterReleaseTest, IsReportedAndTheReferencesAreNotBalanced) {
  const Outcome run =
      Browse({"-", "resolve", "O", "--json", "--strict"}, LoadingWith(kOccurrence, GetParam().misuse));
  EXPECT_EQ(run.status, 3) << run.err;
  const Json output = run.Output();
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": false, "objects": {}, "lists": 0,
                                                   "usedAfterRelease": )" +
                                               std::to_string(GetParam().usedAfterRelease) + "}"));
  if (GetParam().raised)
    EXPECT_EQ(output["raised"], GetParam().raised);
  else
    EXPECT_FALSE(output.contains("raised"));
}

INSTANTIATE_TEST_SUITE_P(
    Misuses, UsedAfterReleaseTest,
    ::testing::Values(MisuseCase{"AddRef and Release", [](QOBMemObject& iObject) {
                                   QOBIAlias* alias = ReleasedAlias(iObject);
                                   alias->AddRef();
                                   alias->Release();
                                 },
                                 2, nullptr},
                      MisuseCase{"an operation", [](QOBMemObject& iObject) { ReleasedAlias(iObject)->GetAliasText(); },
                                 1, "the object \"O\" was used after its last release (at GetAliasText)"}));

}  // namespace
