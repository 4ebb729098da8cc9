// qob-browse run as a process: is-folder, roots, copy-roots and shade, their
// JSON output and fault injection at every call.
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

// Checks the listing commands from two tables, each row giving a scene, a command line and what
// must come back. Two tests share the first table: one compares the printed JSON with the row, the
// other takes a plain run as baseline and repeats the command with `--fail-at` 1, 2 and so on up
// to the baseline's call count. The fixture builds the command line for both, so a row added to
// that table gets both checks. The second table covers how `--preset` is split into names and
// which values are refused.
const std::string kSession = QOB_EXAMPLE_SCENES "/session.json";
const std::string kNavigator = QOB_EXAMPLE_SCENES "/navigator.json";
const std::string kShade = QOB_EXAMPLE_SCENES "/shade.json";
// QOB_TEST_SCENES, like QOB_EXAMPLE_SCENES, must expand to a string literal, as it is joined to
// the file name by literal concatenation.
const std::string kFakeCycle = QOB_TEST_SCENES "/roots/frame-fake-cycle.json";

// Occurrences that are each other's child, reached again through a document
// and a navigation child: the walk must end, each object once per path.
const std::string kShadeCycle = R"({
  "objects": {
    "O1": { "interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent", "QOBINavigateObject"],
            "childOccurrences": ["O2"], "children": ["D"] },
    "O2": { "interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"], "childOccurrences": ["O1"] },
    "D": { "interfaces": ["QOBIPLMComponent", "QOBINavigateObject"], "plmType": "Document", "children": ["O1"] }
  }
})";

/// The lists each command prints.
std::vector<std::string> ListKeys(const std::string& iCommand) {
  // The fault test compares just the lists named here. is-folder prints none and falls through to
  // the empty vector; a new list command without its line would pass with its partial lists
  // unchecked.
  if (iCommand == "roots") return {"roots"};
  if (iCommand == "copy-roots") return {"copyRoots"};
  if (iCommand == "shade") return {"items", "items3d"};
  return {};
}

struct CommandCase {
  // Becomes the end of the test's name, so it may hold letters, digits and underscores only and
  // must be unique in its table.
  const char* label;
  /// The scene file, or the text of a scene when it starts with '{'.
  std::string scene;
  // The command must come first, as Command() reads the front. `--json` and `--fail-at` are left
  // out because the tests add them.
  std::vector<std::string> arguments;
  /// What the command prints between `command` and `callCount`.
  Json expected;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const CommandCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ListingCommandTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  // Puts the scene first, then the row's arguments, then `iExtra`. An inline scene is written out
  // again on each call.
  std::vector<std::string> Arguments(std::vector<std::string> iExtra) const {
    const CommandCase& c = GetParam();
    // The very first character decides: scene text with a space or line break before its brace
    // would be taken for a path.
    std::vector<std::string> arguments = {c.scene.starts_with('{') ? WriteScene(c.scene) : c.scene};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), iExtra.begin(), iExtra.end());
    return arguments;
  }
  const std::string& Command() const { return GetParam().arguments.front(); }
};

TEST_P(ListingCommandTest, PrintsTheResultAndOutputsInTheContractsForm) {
  const Outcome run = Browse(Arguments({"--json"}));
  ASSERT_EQ(run.status, 0) << run.err;
  Json output = run.Output();
  EXPECT_EQ(output["command"], Command());
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
  EXPECT_TRUE(output["callCount"].is_number_integer());
  // Shade says whether documents were walked, as the environment says.
  if (Command() == "shade") {
    EXPECT_EQ(output["documents"], std::getenv("SHADDING_ODT_MODE") ? "leftOut" : "walked");
  }
  // Copies every key not checked above or left to other tests, so that an unexpected one, such as
  // `raised`, makes the comparison fail.
  Json shown = Json::object();
  for (const auto& [key, value] : output.items())
    // The count of the scene's warnings is the warning tests' matter.
    if (key != "command" && key != "callCount" && key != "references" && key != "documents" && key != "warnings")
      shown[key] = value;
  EXPECT_EQ(shown, GetParam().expected);
}

TEST_P(ListingCommandTest, EveryCallCanRaiseAndWhatWasAppendedStays) {
  const Json baseline = Browse(Arguments({"--json"})).Output();
  // The undisturbed run tells how many calls there are to fail, so the loop needs no count kept by
  // hand when a walk changes.
  const int callCount = baseline["callCount"].get<int>();
  for (int n = 1; n <= callCount; ++n) {
    SCOPED_TRACE("--fail-at " + std::to_string(n));
    const Outcome run = Browse(Arguments({"--json", "--fail-at", std::to_string(n)}));
    // An injected raise is reported in the JSON, not by the exit status, which stays 0.
    ASSERT_EQ(run.status, 0) << run.err;
    const Json output = run.Output();
    EXPECT_TRUE(output["raised"].is_string());
    EXPECT_TRUE(output["result"].is_null());
    EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
    // The raising call is counted and must be the last: with `--fail-at 3` a count of 4 would mean
    // the command went on calling after the raise.
    EXPECT_EQ(output["callCount"], n);
    for (const std::string& key : ListKeys(Command())) {
      const Json& partial = output[key];
      const Json& complete = baseline[key];
      // Must stop the test on failure: std::equal below takes no end for the second list and would
      // read past it if the partial list were longer.
      ASSERT_LE(partial.size(), complete.size()) << key;
      // The partial list must be a prefix of the complete one: after [Bike, Bike.Body.inst,
      // Bike.Body], [Bike] passes and [Bike.Body] does not.
      EXPECT_TRUE(std::equal(partial.begin(), partial.end(), complete.begin())) << key << ": " << partial;
    }
  }
}

Json Names(std::vector<std::string> iNames) {
  // Starts as an array so that no names give [] and not a JSON null, which would compare unequal.
  Json names = Json::array();
  for (const std::string& name : iNames) names.push_back(Name(name));
  return names;
}

// Flags going in differ from what a success sets, so 7,9 coming back shows they were left alone,
// while 0,0 becoming 1,0 shows `folder` was written. Root lists keep duplicates: Fork, preset and
// then found, stands at both ends. In ShadeThroughCycles both D and O2 lead back to O1, which is
// already on the path, so the walk ends with three items.
INSTANTIATE_TEST_SUITE_P(
    Commands, ListingCommandTest,
    ::testing::Values(
        CommandCase{"IsFolderOfTheWorkingArea", kSession, {"is-folder", "Session Folder"},
                    {{"result", Result("S_OK")}, {"folder", 1}, {"rootFolder", 1}}},
        CommandCase{"IsFolderOfAnOrdinaryFolder", kSession, {"is-folder", "Specs", "--flags-in", "0,0"},
                    {{"result", Result("S_OK")}, {"folder", 1}, {"rootFolder", 0}}},
        CommandCase{"IsFolderOfNoKnowledgeObjectLeavesTheFlags", kNavigator, {"is-folder", "Bike", "--flags-in", "7,9"},
                    {{"result", Result("S_OK")}, {"folder", 7}, {"rootFolder", 9}}},
        CommandCase{"IsFolderOfNull", kSession, {"is-folder", ":null", "--flags-in", "0,1"},
                    {{"result", Result("E_FAIL")}, {"folder", 0}, {"rootFolder", 1}}},
        CommandCase{"RootsOfTheSessionDesk", kSession, {"roots"},
                    {{"result", Result("S_OK")},
                     {"roots", Names({"Bike", "Session Folder", "Specs", "Archive", "Frame", "Fork"})}}},
        CommandCase{"RootsAfterPresetEntries", kNavigator, {"roots", "--preset", "Trailer,:null"},
                    {{"result", Result("S_OK")}, {"roots", Names({"Trailer", "null", "Bike", "Trailer"})}}},
        CommandCase{"RootsThroughACycleOfFakeNodes", kFakeCycle, {"roots"},
                    {{"result", Result("S_OK")}, {"roots", Names({"Z", "Y", "Y", "Z"})}}},
        CommandCase{"CopyRootsOfTheSessionDesk", kSession, {"copy-roots", "--preset", "Fork"},
                    {{"result", Result("S_OK")},
                     {"copyRoots", Names({"Fork", "Bike", "Wheel", "Brake", "Specs", "Frame", "Fork"})}}},
        CommandCase{"ShadeOfANullNode", kShade, {"shade", ":null"},
                    {{"result", Result("E_INVALIDARG")}, {"items", Json::array()}, {"items3d", Json::array()}}},
        CommandCase{"ShadeOfAReference", kShade, {"shade", "Bike"},
                    {{"result", Result("S_OK")},
                     {"items", Names({"Bike", "Bike.Body.inst", "Bike.Body"})},
                     {"items3d", Names({"Bike.Body.inst"})}}},
        CommandCase{"ShadeThroughCycles", kShadeCycle, {"shade", "O1"},
                    {{"result", Result("S_OK")},
                     {"items", Names({"O1", "D", "O2"})},
                     {"items3d", Json::array()}}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// --preset: one value holds names between commas; given more than once,
// each value is one name, so that a name holding a comma can be preset.

struct PresetCase {
  const char* label;
  std::vector<std::string> arguments;
  int status;
  /// The preset entries at the head of `roots`, or the line on standard error.
  std::vector<std::string> roots;
  // The text between "qob-browse: " and the help hint; not read when `status` is 0.
  const char* error;
};

void PrintTo(const PresetCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class PresetTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetTest, ReadsCommasOnlyInASingleValue) {
  const PresetCase& c = GetParam();
  // "A", "B" and "A,B" all exist, so either reading of `A,B` finds its objects and the resulting
  // list alone tells which was used. The scene has no layout, so `roots` holds nothing but the
  // presets.
  std::vector<std::string> arguments = {
      WriteScene(R"({"objects": {"A": {"interfaces": []}, "B": {"interfaces": []}, "A,B": {"interfaces": []}}})"),
      "roots", "--json"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const Outcome run = Browse(arguments);
  ASSERT_EQ(run.status, c.status) << run.err;
  // A refusal prints no JSON, so the test returns before Output() is parsed.
  if (c.status != 0) {
    EXPECT_EQ(run.err, std::string("qob-browse: ") + c.error + " (see qob-browse roots --help)\n");
    EXPECT_EQ(run.out, "");
    return;
  }
  const Json output = run.Output();
  EXPECT_EQ(output["roots"], Names(c.roots));
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
}

// Entries count from 1: `A,` splits into "A" and an empty entry 2, and an empty value is a single
// empty entry 1. With several values the number counts the values, and the message quotes none of
// them.
INSTANTIATE_TEST_SUITE_P(
    Values, PresetTest,
    ::testing::Values(
        PresetCase{"OneValueIsAList", {"--preset", "A,B"}, 0, {"A", "B"}, ""},
        PresetCase{"EachOfManyValuesIsOneName", {"--preset", "A,B", "--preset", "B"}, 0, {"A,B", "B"}, ""},
        PresetCase{"EmptyBetweenCommas", {"--preset", "A,,B"}, 1, {},
                   "--preset: entry 2 of \"A,,B\" is empty; name an object, or :null for a null handle"},
        PresetCase{"EmptyAfterAComma", {"--preset", "A,"}, 1, {},
                   "--preset: entry 2 of \"A,\" is empty; name an object, or :null for a null handle"},
        PresetCase{"EmptyValue", {"--preset", ""}, 1, {},
                   "--preset: entry 1 of \"\" is empty; name an object, or :null for a null handle"},
        PresetCase{"EmptyAmongMany", {"--preset", "A", "--preset", ""}, 1, {},
                   "--preset: entry 2 is empty; name an object, or :null for a null handle"}),
    [](const ::testing::TestParamInfo<PresetCase>& iInfo) { return std::string(iInfo.param.label); });

}  // namespace
