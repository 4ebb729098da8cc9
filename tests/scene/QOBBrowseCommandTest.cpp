// qob-browse run as a process: its JSON output for check and resolve, its
// exit statuses, fault injection at every call, and wrong command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

// ---------------------------------------------------------------------------
// check

TEST(CheckCommandTest, SummarisesObjectsInterfacesRelationsAndFrame) {
  // The scene has a null inside a list, an empty list and a null helper root, since these are the
  // values a summary could easily drop. The strings hold JSON as the tool reads it, written to a
  // file by WriteScene.
  const Outcome run = Browse({WriteScene(R"({
    "objects": {
      "O": {"interfaces": ["QOBINavigateObject", "QOBIPLMNavOccurrence"], "referenceOfOccurrence": "R",
            "childOccurrences": [null], "children": []},
      "R": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavReference"], "plmType": "Part", "source": "#12 PRODUCT"}
    },
    "navigatorWindow": {"root": "O"},
    "helper": {"roots": {"R": ["O", null]}}
  })"),
                              "check", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The object is const, and nlohmann's const operator[] needs the key to exist, so a key that
  // should be absent is tested with contains, as for "calls" below.
  const Json output = run.Output();
  EXPECT_EQ(output["command"], "check");
  // Only O and R count; the null entries in childOccurrences and in the helper's roots are not
  // objects.
  EXPECT_EQ(output["objectCount"], 2);
  // The interfaces come back in another order than the scene gives them: O lists
  // QOBINavigateObject first there and last here. JSON arrays compare in order, so this order is
  // fixed by the test.
  EXPECT_EQ(output["objects"]["O"], Json::parse(R"({
    "interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject"], "referenceOfOccurrence": "R",
    "childOccurrences": [null], "children": []})"));
  EXPECT_EQ(output["objects"]["R"], Json::parse(R"({"interfaces": ["QOBIPLMComponent", "QOBIPLMNavReference"],
                                                    "plmType": "Part", "source": "#12 PRODUCT"})"));
  EXPECT_EQ(output["navigatorWindow"], Json::parse(R"({"root": "O"})"));
  // The scene describes no layout, and the output says so with an explicit null instead of leaving
  // the key out.
  EXPECT_EQ(output["layout"], nullptr);
  EXPECT_EQ(output["helper"]["roots"], Json::parse(R"({"R": ["O", null]})"));
  // check reads the scene without making a traced call, so the count is zero and the references
  // are balanced from the start.
  EXPECT_EQ(output["callCount"], 0);
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
  EXPECT_FALSE(output.contains("calls"));
}

TEST(CheckCommandTest, PrintsForPeopleWithoutJson) {
  const Outcome run = Browse({kBikeScene, "check"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Wheel.1:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("referenceOfOccurrence: Wheel"), std::string::npos) << run.out;
  // Json::accept only tells whether the text parses, so this fails if the output without --json
  // were JSON after all.
  EXPECT_FALSE(Json::accept(run.out));
}

// ---------------------------------------------------------------------------
// resolve, over the kinds of node

/// One operation's expected result and outputs ("null" for null).
struct Step {
  // The name of the result code, such as "S_OK", which Expected passes through Result to get the
  // form the tool prints.
  const char* result;
  // A nullptr here means that the operation has no such output and the key must be absent. The
  // text "null" means that the key is there and its value is null. Mixing up the two makes the
  // comparison in the test fail.
  const char* reference = nullptr;
  const char* instance = nullptr;
};

struct ResolveCase {
  const char* label;
  /// The `objects` of the scene.
  const char* objects;
  /// NODE and any options.
  std::vector<std::string> arguments;
  // The three steps are initialised by position, in the order the operations run. getReference
  // leaves its third member unset, getInstance passes nullptr as its second, and
  // getReferenceInstance gives both names.
  Step getReference;
  Step getInstance;
  Step getReferenceInstance;
};

void PrintTo(const ResolveCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

// Builds the object with just the keys that the step names, so that comparing it also catches an
// output that should not be there. {"S_OK", nullptr, "N"} gives a result and an instance but no
// reference key.
Json Expected(const Step& iStep) {
  Json step = {{"result", Result(iStep.result)}};
  if (iStep.reference) step["reference"] = Name(iStep.reference);
  if (iStep.instance) step["instance"] = Name(iStep.instance);
  return step;
}

class ResolveCommandTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveCommandTest, PrintsEachOperationsResultAndOutputs) {
  const ResolveCase& c = GetParam();
  // Only the objects are wrapped in a scene; there is no navigator window. For the null node, "{}"
  // becomes {"objects": {}} and the argument ":null" stands for the node.
  std::vector<std::string> arguments = {WriteScene(std::string(R"({"objects": )") + c.objects + "}"), "resolve"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  // The flag comes last, after the options of the case, so a case must not end with an option that
  // still waits for its value.
  arguments.push_back("--json");
  const Outcome run = Browse(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  Json output = run.Output();
  // The count of the scene's warnings (the nodes that nothing names, here)
  // is the warning tests' matter.
  output.erase("warnings");
  // The full list of top-level keys is checked, so a "calls" key without --trace, or a "raised"
  // key without --fail-at, fails here. The warnings are erased first because they depend on the
  // scene and not on resolve.
  EXPECT_EQ(Keys(output), (std::vector<std::string>{"callCount", "command", "getInstance", "getReference",
                                                    "getReferenceInstance", "references"}));
  EXPECT_EQ(output["command"], "resolve");
  // Each operation is compared as a whole object: its result code together with the outputs it
  // has.
  EXPECT_EQ(output["getReference"], Expected(c.getReference));
  EXPECT_EQ(output["getInstance"], Expected(c.getInstance));
  EXPECT_EQ(output["getReferenceInstance"], Expected(c.getReferenceInstance));
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
}

// The combined operation is not just the other two side by side. For an instance without
// reference, getInstance alone gives N, yet getReferenceInstance gives E_FAIL and a null instance
// too. With P preset in both outputs the same node gives S_OK: the reference stays P and the
// instance becomes N. References and representation references give S_FALSE with a null instance,
// while a plain component gives S_OK with a null one.
INSTANTIATE_TEST_SUITE_P(
    Nodes, ResolveCommandTest,
    ::testing::Values(
        ResolveCase{
            "null node", "{}", {":null"}, {"E_FAIL", "null"}, {"E_FAIL", nullptr, "null"}, {"E_FAIL", "null", "null"}},
        ResolveCase{"instance",
                    R"({"N": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"], "referenceOfInstance": "R"},
                        "R": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "R"},
                    {"S_OK", nullptr, "N"},
                    {"S_OK", "R", "N"}},
        ResolveCase{"instance without reference",
                    R"({"N": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"E_FAIL", "null"},
                    {"S_OK", nullptr, "N"},
                    {"E_FAIL", "null", "null"}},
        ResolveCase{"instance without reference, outputs preset",
                    R"({"N": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"]},
                        "P": {"interfaces": ["QOBIPLMComponent"]}})",
                    {"N", "--reference-in", "P", "--instance-in", "P"},
                    {"S_OK", "P"},
                    {"S_OK", nullptr, "N"},
                    {"S_OK", "P", "N"}},
        ResolveCase{"occurrence",
                    R"({"N": {"interfaces": ["QOBIPLMNavOccurrence"], "referenceOfOccurrence": "R",
                              "instanceOfOccurrence": "I"},
                        "R": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]},
                        "I": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "R"},
                    {"S_OK", nullptr, "I"},
                    {"S_OK", "R", "I"}},
        ResolveCase{"occurrence without instance, instance preset",
                    R"({"N": {"interfaces": ["QOBIPLMNavOccurrence"], "referenceOfOccurrence": "R"},
                        "R": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]},
                        "P": {"interfaces": ["QOBIPLMComponent"]}})",
                    {"N", "--instance-in", "P"},
                    {"S_OK", "R"},
                    {"S_OK", nullptr, "P"},
                    {"S_OK", "R", "P"}},
        ResolveCase{"representation occurrence",
                    R"({"N": {"interfaces": ["QOBIPLMNavRepOccurrence", "QOBIPLMComponent"],
                              "repInstanceOfRepOccurrence": "RI"},
                        "RI": {"interfaces": ["QOBIPLMNavRepInstance", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "N"},
                    {"S_OK", nullptr, "RI"},
                    {"S_OK", "N", "RI"}},
        ResolveCase{"representation instance",
                    R"({"N": {"interfaces": ["QOBIPLMNavRepInstance", "QOBIPLMComponent"],
                              "repReferenceOfRepInstance": "RR"},
                        "RR": {"interfaces": ["QOBIPLMNavRepReference", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "RR"},
                    {"S_OK", nullptr, "N"},
                    {"S_OK", "RR", "N"}},
        ResolveCase{"reference",
                    R"({"N": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "N"},
                    {"S_FALSE", nullptr, "null"},
                    {"S_FALSE", "N", "null"}},
        ResolveCase{"representation reference",
                    R"({"N": {"interfaces": ["QOBIPLMNavRepReference", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "N"},
                    {"S_FALSE", nullptr, "null"},
                    {"S_FALSE", "N", "null"}},
        ResolveCase{"UI object",
                    R"({"N": {"interfaces": ["QOBIImmKUDPLMObjectUI"], "referenceComponent": "R",
                              "instanceComponent": "I"},
                        "R": {"interfaces": ["QOBIPLMComponent"]}, "I": {"interfaces": ["QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "R"},
                    {"S_OK", nullptr, "I"},
                    {"S_OK", "R", "I"}},
        ResolveCase{"UI object without components",
                    R"({"N": {"interfaces": ["QOBIImmKUDPLMObjectUI", "QOBIPLMComponent"]}})",
                    {"N"},
                    {"E_FAIL", "null"},
                    {"S_OK", nullptr, "null"},
                    {"E_FAIL", "null", "null"}},
        ResolveCase{"plain component",
                    R"({"N": {"interfaces": ["QOBIPLMComponent"]}})",
                    {"N"},
                    {"S_OK", "N"},
                    {"S_OK", nullptr, "null"},
                    {"S_OK", "N", "null"}},
        ResolveCase{"none of the kinds",
                    R"({"N": {"interfaces": ["QOBINavigateObject"]}})",
                    {"N"},
                    {"E_FAIL", "null"},
                    {"S_OK", nullptr, "null"},
                    {"E_FAIL", "null", "null"}}));

TEST(ResolveTraceTest, ListsEveryCallWithTheOpenUnlockersAndCountsThem) {
  // The UI object answers through its component getters, which makes its calls easy to list in
  // full.
  const Outcome traced = Browse({kBikeScene, "resolve", "Wheel.2.ui", "--json", "--trace"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  const Json output = traced.Output();
  // Builds the trace entry expected for a call. Every entry here is on the same object with one
  // unlocker open, so only the operation's name varies.
  const auto call = [](const char* iOp) { return Json{{"op", iOp}, {"on", "Wheel.2.ui"}, {"unlocked", 1}}; };
  // The pair of calls appears twice because the combined operation asks again for what the two
  // single ones have already asked. The array comparison fixes the order as well as the number.
  EXPECT_EQ(output["calls"], Json::array({call("GetReferenceComponent"), call("GetInstanceComponent"),
                                          call("GetReferenceComponent"), call("GetInstanceComponent")}));
  EXPECT_EQ(output["callCount"], 4);

  const Outcome untraced = Browse({kBikeScene, "resolve", "Wheel.2.ui", "--json"});
  // Calls are counted whether or not they are traced, so the count stays 4 and only the list
  // disappears. The --fail-at sweep relies on this when it reads the count from a run without
  // --trace.
  EXPECT_EQ(untraced.Output()["callCount"], 4);
  EXPECT_FALSE(untraced.Output().contains("calls"));
}

TEST(ResolveTextTest, PrintsForPeopleWithoutJson) {
  const Outcome run = Browse({kBikeScene, "resolve", "Wheel.1"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The newline in the searched text matters: without it, "reference: Wheel" would also match a
  // longer name such as "Wheel.1".
  EXPECT_NE(run.out.find("reference: Wheel\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("instance: Wheel.i1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("S_OK"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------------------
// --fail-at, at every call

struct SweepCase {
  const char* label;
  /// The scene file, or the text of a scene when it starts with '{'.
  std::string scene;
  // The node and any options for resolve. Each case has to cause at least one call, or the sweep
  // below stops at its assertion.
  std::vector<std::string> arguments;
};

void PrintTo(const SweepCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class FailAtSweepTest : public ::testing::TestWithParam<SweepCase> {
 protected:
  // Puts together scene, "resolve", the words of the case and then iExtra, so that every run of a
  // sweep differs only in its last options.
  std::vector<std::string> Arguments(std::vector<std::string> iExtra) const {
    const SweepCase& c = GetParam();
    // The first character tells scene text from a path. Text is written out again on each call, so
    // every run gets a file of its own making and not a leftover handle.
    std::vector<std::string> arguments = {c.scene.starts_with('{') ? WriteScene(c.scene) : c.scene, "resolve"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), iExtra.begin(), iExtra.end());
    return arguments;
  }
};

// The keys in the order in which the steps run. The sweep counts finished steps from the front, so
// reordering them would break its reasoning.
const char* const kSteps[] = {"getReference", "getInstance", "getReferenceInstance"};

// Runs the command once without a fault to learn the number of calls, then once for each call with
// the fault placed there. A case with four calls thus takes six runs: the baseline, four faults
// and one past the end.
TEST_P(FailAtSweepTest, EveryCallCanRaiseAndEverythingIsReleased) {
  const Outcome plain = Browse(Arguments({"--json"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Json baseline = plain.Output();
  const int callCount = baseline["callCount"].get<int>();
  // With a count of zero the loop would not run and the sweep would pass without having tested
  // anything.
  ASSERT_GT(callCount, 0);
  for (int n = 1; n <= callCount; ++n) {
    // Adds the fault's position to each failure message in this pass, since the assertions are the
    // same for all positions.
    SCOPED_TRACE("--fail-at " + std::to_string(n));
    const Outcome run = Browse(Arguments({"--json", "--trace", "--fail-at", std::to_string(n)}));
    // A raised call is a result that the tool reports, not a failure of the tool, so the status
    // stays 0.
    ASSERT_EQ(run.status, 0) << run.err;
    const Json output = run.Output();
    EXPECT_TRUE(output["raised"].is_string());
    // What was acquired before the fault must have been released despite it; this is the main
    // thing the sweep looks for.
    EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
    // The call that raises is itself counted, so a fault at the third call gives a count of 3.
    EXPECT_EQ(output["callCount"], n) << "no call after the one that raised";
    // The trace lists the raising call too. The cast avoids comparing a signed with an unsigned
    // number.
    EXPECT_EQ(output["calls"].size(), static_cast<std::size_t>(n));
    // The steps before the one that raised are as without --fail-at; from
    // there on none has a result.
    std::size_t done = 0;
    while (done < 3 && !output[kSteps[done]]["result"].is_null()) ++done;
    // At least one step must lack a result, otherwise the fault would have gone unnoticed. This
    // also keeps the index in range for the loops below.
    ASSERT_LT(done, 3u);
    // If the second step raised, done is 1: the first step must equal the baseline, and the second
    // and third must have null results.
    for (std::size_t i = 0; i < done; ++i) EXPECT_EQ(output[kSteps[i]], baseline[kSteps[i]]) << kSteps[i];
    for (std::size_t i = done; i < 3; ++i) EXPECT_TRUE(output[kSteps[i]]["result"].is_null()) << kSteps[i];
  }
  // One past the last call. The whole output has to equal the baseline, so not even a "raised" key
  // may appear.
  const Outcome beyond = Browse(Arguments({"--json", "--fail-at", std::to_string(callCount + 1)}));
  EXPECT_EQ(beyond.Output(), baseline) << "a call that is never made raises nothing";
}

// The bike cases cover the ordinary kinds of node. The two scenes given as text have objects that
// answer to interfaces of several kinds at once, and so may take more than one path through
// resolve. Presets are included because the objects passed in must be released as well.
INSTANTIATE_TEST_SUITE_P(
    Scenes, FailAtSweepTest,
    ::testing::Values(SweepCase{"bike occurrence", kBikeScene, {"Wheel.1"}},
                      SweepCase{"bike representation occurrence", kBikeScene, {"Wheel.2.3D"}},
                      SweepCase{"bike UI object, outputs preset",
                                kBikeScene,
                                {"Wheel.2.ui", "--reference-in", "Frame", "--instance-in", "Frame.i1"}},
                      SweepCase{"bike instance", kBikeScene, {"Frame.i1"}},
                      SweepCase{"reference that is also a UI object",
                                R"({"objects": {"N": {"interfaces": ["QOBIPLMNavReference", "QOBIImmKUDPLMObjectUI",
                                                                     "QOBIPLMComponent"]}}})",
                                {"N", "--instance-in", "N"}},
                      SweepCase{"occurrence that is a representation instance too",
                                R"({"objects": {"N": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMNavRepInstance",
                                                                     "QOBIPLMComponent"],
                                                      "referenceOfOccurrence": "R", "instanceOfOccurrence": "I",
                                                      "repReferenceOfRepInstance": "RR"},
                                  "R": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]},
                                  "I": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"]},
                                  "RR": {"interfaces": ["QOBIPLMNavRepReference", "QOBIPLMComponent"]}}})",
                                {"N"}}));

// ---------------------------------------------------------------------------
// Wrong command lines and refused scenes

struct BadLineCase {
  // The label shown by PrintTo when a case fails.
  const char* label;
  /// The arguments; "SCENE" stands for the bike scene, "EMPTY" for an empty
  /// file, "BLANK" for a file of white space, "DIR" for a directory, "BAD" for
  /// a scene with a fault.
  std::vector<std::string> arguments;
  // 1 when the command line itself is wrong, 2 when it is well formed but the scene cannot be used
  // or a name does not fit it. "--flags-in 256,0" gives 1; a preset that names nothing gives 2.
  int status;
  /// What the one line on standard error must contain.
  const char* message;
};

void PrintTo(const BadLineCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class BadCommandLineTest : public ::testing::TestWithParam<BadLineCase> {};

// Replaces the placeholders in a copy of the arguments, runs the tool, and checks status, empty
// output and the single line of error. The cases can stay constant data because the files are
// written here, while the test runs.
TEST_P(BadCommandLineTest, GetsOneLineAndItsStatus) {
  std::vector<std::string> arguments = GetParam().arguments;
  // By reference, so that the vector passed to Browse has the real paths. Only a whole argument
  // equal to a placeholder is replaced.
  for (std::string& argument : arguments) {
    if (argument == "SCENE") argument = kBikeScene;
    if (argument == "EMPTY") argument = WriteScene("");
    // The file name is given because the expected message contains it; the same holds for bad.json
    // below.
    if (argument == "BLANK") argument = WriteScene(" \n\t\r\n", "blank.json");
    if (argument == "DIR") argument = TestDirectory();
    // O1 has childOccurrences but lists no interfaces, and the scene reader refuses a relation
    // whose interface the object lacks.
    if (argument == "BAD") argument = WriteScene(R"({"objects": {"O1": {"childOccurrences": []}}})", "bad.json");
    // "DEEP" stands for a million opening brackets. The reader has to stop at its limit of 64
    // levels; a parser that recursed on every bracket could exhaust the stack before it reported
    // anything.
    if (argument == "DEEP") argument = WriteScene(std::string(1000000, '['), "deep.json");
  }
  const Outcome run = Browse(arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("qob-browse: ")) << run.err;
  // Exactly one newline: the message may neither spread over several lines nor be followed by a
  // usage text.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // Only a part is searched for, so a case can leave out the path of a temporary file or the hint
  // at the end.
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

// Numbers must be plain decimal digits: a sign, a space, "0x10", "1e3" and "1.5" are refused. So
// is 99999999999999999999, which is more than 64 bits can hold. A word that starts with a dash is
// not taken as an option's value, so "--fail-at --json" reports the missing value. A misspelling
// close to a known word gets a suggestion, as "resolv" does, but "frobnicate" is only checked for
// being refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLineTest,
    ::testing::Values(
        BadLineCase{"nothing", {}, 1, "SCENE is required"},
        BadLineCase{"no command", {"SCENE"}, 1, "a COMMAND is required"},
        BadLineCase{"unknown command", {"SCENE", "frobnicate", "--json"}, 1, "unknown command \"frobnicate\""},
        BadLineCase{"unknown command with arguments", {"SCENE", "resolv", "Wheel.1"}, 1,
                    "unknown command \"resolv\" (commands: check, resolve, is-folder, roots, copy-roots, shade, tree, "
                    "scene) "
                    "(did you mean \"resolve\"?)"},
        BadLineCase{"missing node", {"SCENE", "resolve"}, 1, "NODE is required"},
        BadLineCase{"missing node to shade", {"SCENE", "shade", "--json"}, 1, "NODE is required"},
        BadLineCase{"missing component", {"SCENE", "is-folder"}, 1, "COMPONENT is required"},
        BadLineCase{"extra argument", {"SCENE", "resolve", "Wheel.1", "Wheel.2"}, 1,
                    "not expected: Wheel.2 (see qob-browse resolve --help)"},
        BadLineCase{"argument to check", {"SCENE", "check", "Wheel.1"}, 1, "not expected: Wheel.1"},
        BadLineCase{"argument to roots", {"SCENE", "roots", "Wheel.1"}, 1, "not expected: Wheel.1"},
        BadLineCase{"argument to copy-roots", {"SCENE", "copy-roots", "Wheel.1"}, 1, "not expected: Wheel.1"},
        BadLineCase{"argument to scene", {"SCENE", "scene", "Wheel.1"}, 1, "not expected: Wheel.1"},
        BadLineCase{"extra argument to is-folder", {"SCENE", "is-folder", "Wheel", "Frame"}, 1, "not expected: Frame"},
        BadLineCase{"extra argument to shade", {"SCENE", "shade", "Wheel.1", "Wheel.2"}, 1, "not expected: Wheel.2"},
        BadLineCase{"unknown option", {"SCENE", "check", "--verbose"}, 1,
                    "--verbose: unknown option (see qob-browse check --help)"},
        BadLineCase{"unknown short option", {"SCENE", "shade", "Wheel.1", "-x"}, 1, "-x: unknown option"},
        BadLineCase{"misspelt option", {"SCENE", "resolve", "Wheel.1", "--refrence-in", "Frame"}, 1,
                    "--refrence-in: unknown option (see qob-browse resolve --help) (did you mean \"--reference-in\"?)"},
        BadLineCase{"option without its value", {"SCENE", "resolve", "Wheel.1", "--reference-in"}, 1,
                    "--reference-in: needs a value (see qob-browse resolve --help)"},
        BadLineCase{"preset without its value", {"SCENE", "roots", "--preset"}, 1, "--preset: needs a value"},
        BadLineCase{"fail-at zero", {"SCENE", "check", "--fail-at", "0"}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{"fail-at negative", {"SCENE", "check", "--fail-at", "-2"}, 1, "--fail-at"},
        BadLineCase{"fail-at without its value", {"SCENE", "check", "--fail-at"}, 1, "--fail-at"},
        BadLineCase{"fail-at empty", {"SCENE", "check", "--fail-at", ""}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{
            "fail-at with a sign", {"SCENE", "check", "--fail-at", "+1"}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{
            "fail-at with a space", {"SCENE", "check", "--fail-at", " 1"}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{
            "fail-at hexadecimal", {"SCENE", "check", "--fail-at", "0x10"}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{"fail-at with an exponent",
                    {"SCENE", "check", "--fail-at", "1e3"},
                    1,
                    "--fail-at: must be a positive integer"},
        BadLineCase{"fail-at twice", {"SCENE", "--fail-at", "3", "check", "--fail-at", "4"}, 1,
                    "--fail-at: given more than once"},
        BadLineCase{
            "fail-at not a number", {"SCENE", "check", "--fail-at", "two"}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{
            "fail-at fractional", {"SCENE", "check", "--fail-at", "1.5"}, 1, "--fail-at: must be a positive integer"},
        BadLineCase{"fail-at too large",
                    {"SCENE", "check", "--fail-at", "99999999999999999999"},
                    1,
                    "--fail-at: must be a positive integer"},
        BadLineCase{"fail-at taking an option", {"SCENE", "check", "--fail-at", "--json"}, 1,
                    "--fail-at: needs a value, and \"--json\" is an option"},
        BadLineCase{"max-calls zero", {"SCENE", "check", "--max-calls", "0"}, 1,
                    "--max-calls: must be a positive integer, not \"0\""},
        BadLineCase{"max-calls taking an option", {"SCENE", "check", "--max-calls", "--trace"}, 1,
                    "--max-calls: needs a value, and \"--trace\" is an option"},
        BadLineCase{"flags-in taking an option", {"SCENE", "is-folder", "Frame", "--flags-in", "1", "--json"}, 1,
                    "--flags-in: must be two decimal numbers from 0 to 255, F,R, not \"1\""},
        BadLineCase{"flags-in out of range", {"SCENE", "is-folder", "Frame", "--flags-in", "256,0"}, 1,
                    "--flags-in: must be two decimal numbers from 0 to 255"},
        BadLineCase{"flags-in of three", {"SCENE", "is-folder", "Frame", "--flags-in", "1,2,3"}, 1,
                    "--flags-in: must be two decimal numbers from 0 to 255"},
        BadLineCase{"preset taking an option", {"SCENE", "roots", "--preset", "--json"}, 1,
                    "--preset: needs a value, and \"--json\" is an option"},
        BadLineCase{"reference preset taking an option", {"SCENE", "resolve", "Wheel.1", "--reference-in", "-x"}, 1,
                    "--reference-in: needs a value, and \"-x\" is an option"},
        BadLineCase{"graph without a file name", {"SCENE", "check", "--graph", ""}, 1, "--graph: "},
        BadLineCase{"flag given a value", {"SCENE", "check", "--json=abc"}, 1,
                    "--json: takes no value, not \"abc\" (see qob-browse check --help)"},
        // After --, a word that looks like an option is an argument.
        BadLineCase{"option after the end of options", {"SCENE", "check", "--", "--json"}, 1,
                    "not expected: --json (see qob-browse check --help)"},
        BadLineCase{"node after the end of options", {"SCENE", "resolve", "--", "--json"}, 2,
                    "NODE: no object named \"--json\""},
        BadLineCase{"scene is a directory", {"DIR", "check"}, 2, "is a directory"},
        BadLineCase{"scene is an empty file", {"EMPTY", "check"}, 2, "the scene is empty"},
        BadLineCase{
            "scene is white space", {"BLANK", "resolve", "Wheel.1"}, 2, "blank.json: top level: the scene is empty"},
        BadLineCase{
            "scene is missing", {"/no/such/scene.json", "check"}, 2, "/no/such/scene.json: cannot open the file"},
        BadLineCase{"scene has a fault",
                    {"BAD", "resolve", "O1"},
                    2,
                    "bad.json: objects.O1.childOccurrences: needs the object to answer to QOBIPLMNavOccurrence"},
        BadLineCase{"scene nested a million deep", {"DEEP", "check"}, 2, "nested deeper than 64 levels"},
        BadLineCase{"node names nothing", {"SCENE", "resolve", "Wheel.9"}, 2, "NODE: no object named \"Wheel.9\""},
        BadLineCase{"reference preset names nothing",
                    {"SCENE", "resolve", "Wheel.1", "--reference-in", "X"},
                    2,
                    "--reference-in: no object named \"X\""},
        BadLineCase{"reference preset no component",
                    {"SCENE", "resolve", "Wheel.1", "--reference-in", "Wheel.1"},
                    2,
                    "--reference-in: \"Wheel.1\" is no PLM component"},
        BadLineCase{"instance preset no component",
                    {"SCENE", "resolve", "Frame.1", "--instance-in", "Wheel.2.ui"},
                    2,
                    "--instance-in: \"Wheel.2.ui\" is no PLM component"}));

// Words of the command line come back in a message as safe text, cut as
// names are: a long or unprintable value still makes one short line.
class UnsafeWordTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// Each case puts a very long or an unprintable word in a place where the message quotes it back: a
// flag's value, an unknown option, a command, an extra argument or an option's value.
TEST_P(UnsafeWordTest, ComesBackAsOneShortSafeLine) {
  std::vector<std::string> arguments = GetParam();
#if !defined(QOB_BROWSE_READS_STEP)
  // A build that reads no STEP file takes any code page.
  if (std::count(arguments.begin(), arguments.end(), "--step-codepage"))
    GTEST_SKIP() << "this build reads no STEP file";
#endif
  // The explicit std::string is needed because std::replace takes the old and the new value as the
  // same type.
  std::replace(arguments.begin(), arguments.end(), std::string("SCENE"), kBikeScene);
  const Outcome run = Browse(arguments);
  // All these words are refused as a wrong command line, before any lookup in the scene could give
  // status 2.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // The long word has 20,000 characters, so a line under 700 shows that it was cut. The failure
  // message is shortened too, to keep the test log readable.
  EXPECT_LT(run.err.size(), 700u) << run.err.substr(0, 1000);
  // Looks for single bytes that occur raw in kUnsafeWord, such as \x1b and \xc2. They must have
  // been escaped or replaced before the word was printed.
  EXPECT_EQ(run.err.find_first_of("\x1b\x7f\xc2"), std::string::npos) << run.err.substr(0, 1000);
}

// Long, yet short enough for a Windows command line (at most 32,767
// characters in all).
const std::string kLongWord(20000, 'x');
// The literal is split after \x9b because a hexadecimal escape takes every hex digit that follows;
// joined, the 1 would become part of the escape.
const std::string kUnsafeWord = "\x1b[2J\xc2\x9b" "1m\xe2\x80\xa8";

// Both words are tried with "--json=", as an option and as a command, since each takes its own
// path to a message. The preset ends with a comma, which makes the list itself malformed: it gives
// status 1, where a well-formed list with an unknown name would give 2.
INSTANTIATE_TEST_SUITE_P(
    Words, UnsafeWordTest,
    ::testing::Values(std::vector<std::string>{"SCENE", "check", "--json=" + kLongWord},
                      std::vector<std::string>{"SCENE", "check", "--json=" + kUnsafeWord},
                      std::vector<std::string>{"SCENE", "check", "--" + kLongWord},
                      std::vector<std::string>{"SCENE", "check", "--" + kUnsafeWord},
                      std::vector<std::string>{"SCENE", kLongWord},
                      std::vector<std::string>{"SCENE", kUnsafeWord},
                      std::vector<std::string>{"SCENE", "check", kLongWord},
                      std::vector<std::string>{"SCENE", "check", "--fail-at", kLongWord},
                      std::vector<std::string>{"SCENE", "check", "--max-calls=" + kUnsafeWord},
                      std::vector<std::string>{"SCENE", "check", "--step-codepage", kLongWord},
                      std::vector<std::string>{"SCENE", "is-folder", "Frame", "--flags-in", kLongWord},
                      std::vector<std::string>{"SCENE", "roots", "--preset", kLongWord + ","}));

// The marker ends the options but not the arguments: scene and command are still recognised after
// it, and --json counts because it stands before it.
TEST(EndOfOptionsTest, MayComeBeforeSceneAndCommand) {
  // The marker stands before the scene in the first line and between scene and command in the
  // second.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--json", "--", kBikeScene, "check"},
        std::vector<std::string>{"--json", kBikeScene, "--", "check"}}) {
    const Outcome run = Browse(arguments);
    // A failed ASSERT leaves the whole test, so the second line is not tried if the first is
    // refused.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.Output()["command"], "check");
    EXPECT_EQ(run.Output()["references"], Json::parse(R"({"balanced": true})"));
  }
}

// Help needs neither scene nor command, and unlike the wrong command lines it goes to standard
// output with status 0.
TEST(HelpTest, PrintsUsageAndSucceeds) {
  const Outcome run = Browse({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage: qob-browse"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("resolve"), std::string::npos) << run.out;
}

TEST(OptionsTest, MayComeBeforeOrAfterTheCommand) {
  // Here the options surround the scene, with --fail-at and its value between scene and command.
  // The value "1" must not be taken for the command.
  const Outcome before = Browse({"--json", kBikeScene, "--fail-at", "1", "resolve", "Wheel.1"});
  const Outcome after = Browse({kBikeScene, "resolve", "Wheel.1", "--fail-at", "1", "--json"});
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.Output(), after.Output());
  // Equal outputs alone could mean that --fail-at was ignored in both places. A raised call in one
  // run, together with the equality above, shows that it worked in both.
  EXPECT_TRUE(before.Output()["raised"].is_string());
}

}  // namespace
