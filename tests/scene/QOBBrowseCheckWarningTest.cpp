// qob-browse's warnings and suggestions: check lists the scene's warnings in
// JSON and in text without failing, and a name on the command line that no
// object has gets the nearest one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

// Loose is named by nothing, the alias differs from the known one only in case, and the knowledge
// type has one wrong letter. The misspelt type counts as absent, so it brings a near-miss warning
// and also a "lacks" warning for the right spelling; with the two other names missing from the
// list, one entry gives four warnings.
const char* const kWarnedScene = R"({
  "objects": {
    "Selection": {"interfaces": ["QOBIAlias"], "alias": "Selected objects"},
    "Loose": {}
  },
  "navigatorWindow": {"root": "Selection"},
  "knowledgeTypes": ["ZALFLD_FolderReferense"]
})";

/// A warning as check prints it in JSON.
Json Warning(const std::string& iPlace, const std::string& iWarning) {
  // Each inner pair starts with a string, so nlohmann reads the braces as an object with two keys
  // and not as an array of arrays.
  return {{"place", iPlace}, {"warning", iWarning}};
}

// The order is part of the expectation, because the JSON test compares the whole array. A new
// warning for this scene has to be inserted where check prints it.
const Json kWarnings = Json::array(
    {Warning("objects.Selection.alias",
             R"("Selected objects" differs from "Selected Objects", which the library looks for, only in case)"),
     Warning("knowledgeTypes[0]", R"("ZALFLD_FolderReferense" differs from "ZALFLD_FolderReference", )"
                                  "which the library looks for, in one letter"),
     Warning("knowledgeTypes",
             R"(lacks "ZALFLD_FolderRootReference", which IsFolder looks up for is-folder and copy-roots: no root )"
             "folder is seen, and copy-roots keeps the working area and other root folders as roots; add it"),
     Warning("knowledgeTypes",
             R"(lacks "ZALFLD_FolderReference", which IsFolder looks up for is-folder and copy-roots: no folder )"
             "reference is seen as a folder; add it"),
     Warning("knowledgeTypes",
             R"(lacks "ZALFLD_FolderInstance", which IsFolder looks up for is-folder and copy-roots: both answer )"
             R"(E_FAIL unless the component supports "ZALFLD_FolderReference"; add it)"),
     Warning("objects.Loose",
             "nothing reaches this object: neither the frame nor the helper nor a relation of another object names "
             "it")});

TEST(CheckWarningsTest, AreListedInJsonAndLeaveTheStatusAlone) {
  const Outcome run = Browse({WriteScene(kWarnedScene), "check", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Comparing whole arrays also fails on an extra, missing or reordered warning, which the search
  // in the text test below would partly let through.
  EXPECT_EQ(run.Output()["warnings"], kWarnings);
}

TEST(CheckWarningsTest, AreListedOneALineInText) {
  const Outcome run = Browse({WriteScene(kWarnedScene), "check"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const Json& warning : kWarnings) {
    // The text form is rebuilt from the same expected list, so both formats are held to the same
    // wording.
    const std::string line = "  - place: " + warning["place"].get<std::string>() +
                             ", warning: " + warning["warning"].get<std::string>() + "\n";
    // The leading newline requires the heading to stand at the start of a line, after some other
    // output.
    EXPECT_NE(run.out.find("\nwarnings:\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
}

// R is the navigator's root, so something reaches it. The scene has no knowledgeTypes at all, and
// that brings no "lacks" warnings, unlike a list that leaves names out. The key must still be
// there, with an empty array.
TEST(CheckWarningsTest, AreAnEmptyListForASoundScene) {
  const Outcome run =
      Browse({WriteScene(R"({"objects": {"R": {}}, "navigatorWindow": {"root": "R"}})"), "check", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["warnings"], Json::array());
}

struct SuggestionCase {
  const char* label;
  // What follows the scene path on the command line: the command first, then its words.
  std::vector<std::string> arguments;
  /// The whole of standard error.
  std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Failures then show the label.
void PrintTo(const SuggestionCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class CommandLineSuggestionTest : public ::testing::TestWithParam<SuggestionCase> {};

TEST_P(CommandLineSuggestionTest, EndsTheLineThatRefusesTheName) {
  std::vector<std::string> arguments = {kBikeScene};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const Outcome run = Browse(arguments);
  // A name that no object has gives status 2, and nothing may reach standard output before the
  // refusal.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().err);
}

// The message is compared exactly, so the hint's place at the end of the line counts too. In
// "Bike.1,Farme.1" the first entry exists and only the second is refused. "Saddle" resembles no
// object, so its line ends right after the name.
INSTANTIATE_TEST_SUITE_P(
    Names, CommandLineSuggestionTest,
    ::testing::Values(
        SuggestionCase{"node, a letter off",
                       {"resolve", "Wheel.9"},
                       "qob-browse: NODE: no object named \"Wheel.9\" (did you mean \"Wheel.1\"?)\n"},
        SuggestionCase{"component, case",
                       {"is-folder", "wheel"},
                       "qob-browse: COMPONENT: no object named \"wheel\" (did you mean \"Wheel\"?)\n"},
        SuggestionCase{"preset entry, two letters swapped",
                       {"roots", "--preset", "Bike.1,Farme.1"},
                       "qob-browse: --preset: no object named \"Farme.1\" (did you mean \"Frame.1\"?)\n"},
        SuggestionCase{"reference preset, a letter changed",
                       {"resolve", "Bike.1", "--reference-in", "Wheel.2_ui"},
                       "qob-browse: --reference-in: no object named \"Wheel.2_ui\" (did you mean \"Wheel.2.ui\"?)\n"},
        SuggestionCase{
            "far from every object", {"shade", "Saddle"}, "qob-browse: NODE: no object named \"Saddle\"\n"}));

}  // namespace
