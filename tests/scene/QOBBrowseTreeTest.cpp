// qob-browse tree: the structure of a scene along every relation, in text
// and in JSON, with objects met again and cycles marked, and chains far
// deeper than any stack or indentation could follow level by level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

const Json kBalanced = Json::parse(R"({"balanced": true})");

/// The `tree:` member of the text output, up to the next member.
std::string TextTree(const std::string& iOut) {
  const std::size_t start = iOut.find("\ntree:");
  if (start == std::string::npos) return "";
  std::size_t end = iOut.find('\n', start + 1);
  while (end != std::string::npos && iOut.compare(end + 1, 2, "  ") == 0) end = iOut.find('\n', end + 1);
  return iOut.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

struct TreeCase {
  const char* label;
  /// The `objects` of the scene.
  const char* objects;
  /// NODE, if any.
  std::vector<std::string> node;
  /// The `tree:` member of the text output.
  const char* text;
  /// The `tree` of the JSON output.
  const char* json;
};

void PrintTo(const TreeCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class TreeCommandTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  Outcome Run(std::vector<std::string> iExtra) const {
    const TreeCase& c = GetParam();
    std::vector<std::string> arguments = {WriteScene(std::string(R"({"objects": )") + c.objects + "}"), "tree"};
    arguments.insert(arguments.end(), c.node.begin(), c.node.end());
    arguments.insert(arguments.end(), iExtra.begin(), iExtra.end());
    return Browse(arguments);
  }
};

TEST_P(TreeCommandTest, PrintsTheTreeForPeople) {
  const Outcome run = Run({});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TextTree(run.out), GetParam().text) << run.out;
  EXPECT_NE(run.out.find("callCount: 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("references:\n  balanced: true\n"), std::string::npos) << run.out;
}

TEST_P(TreeCommandTest, WritesTheTreeAsNestedObjects) {
  const Outcome run = Run({"--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json output = run.Output();
  EXPECT_EQ(output["command"], "tree");
  EXPECT_EQ(output["tree"], Json::parse(GetParam().json)) << output["tree"].dump();
  EXPECT_EQ(output["callCount"], 0) << "the tree calls nothing of the library";
  EXPECT_EQ(output["references"], kBalanced);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, TreeCommandTest,
    ::testing::Values(
        TreeCase{"shared child",
                 R"({"A": {"interfaces": ["QOBINavigateObject"], "children": ["B", "C"]},
                     "B": {"interfaces": ["QOBINavigateObject"], "children": ["D"]},
                     "C": {"interfaces": ["QOBINavigateObject"], "children": ["D"]},
                     "D": {"interfaces": []}})",
                 {"A"},
                 "tree:\n"
                 "  A\n"
                 "    children: B\n"
                 "      children: D\n"
                 "    children: C\n"
                 "      children: D (again)\n",
                 R"([{"name": "A", "children": [
                      {"name": "B", "via": "children", "children": [{"name": "D", "via": "children", "children": []}]},
                      {"name": "C", "via": "children", "children": [{"name": "D", "via": "children", "again": true}]}
                    ]}])"},
        TreeCase{"child listed twice",
                 R"({"A": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["B", "B"]},
                     "B": {"interfaces": ["QOBIPLMNavOccurrence"]}})",
                 {"A"},
                 "tree:\n"
                 "  A\n"
                 "    childOccurrences: B\n"
                 "    childOccurrences: B (again)\n",
                 R"([{"name": "A", "children": [{"name": "B", "via": "childOccurrences", "children": []},
                                                 {"name": "B", "via": "childOccurrences", "again": true}]}])"},
        TreeCase{"cycle",
                 R"({"A": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["B"]},
                     "B": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["C"]},
                     "C": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["A"]}})",
                 {"B"},
                 "tree:\n"
                 "  B\n"
                 "    childOccurrences: C\n"
                 "      childOccurrences: A\n"
                 "        childOccurrences: B (cycle)\n",
                 R"([{"name": "B", "children": [{"name": "C", "via": "childOccurrences", "children": [
                      {"name": "A", "via": "childOccurrences", "children": [
                        {"name": "B", "via": "childOccurrences", "cycle": true}]}]}]}])"},
        TreeCase{"object that is its own child",
                 R"({"O": {"interfaces": ["QOBINavigateObject"], "children": ["O"]}})",
                 {},
                 "tree:\n"
                 "  O\n"
                 "    children: O (cycle)\n",
                 R"([{"name": "O", "children": [{"name": "O", "via": "children", "cycle": true}]}])"},
        TreeCase{"whole scene: the roots, then what lies on cycles only",
                 R"({"X": {"interfaces": ["QOBIImmOccurrenceNavigate"], "childNavigations": ["Y"]},
                     "R": {"interfaces": ["QOBIImmOccurrenceNavigate"], "childNavigations": ["S"]},
                     "Y": {"interfaces": ["QOBIImmOccurrenceNavigate"], "childNavigations": ["X", "S"]},
                     "S": {"interfaces": ["QOBIImmOccurrenceNavigate"]},
                     "T": {"interfaces": []}})",
                 {},
                 "tree:\n"
                 "  R\n"
                 "    childNavigations: S\n"
                 "  T\n"
                 "  X\n"
                 "    childNavigations: Y\n"
                 "      childNavigations: X (cycle)\n"
                 "      childNavigations: S (again)\n",
                 R"([{"name": "R", "children": [{"name": "S", "via": "childNavigations", "children": []}]},
                     {"name": "T", "children": []},
                     {"name": "X", "children": [{"name": "Y", "via": "childNavigations", "children": [
                       {"name": "X", "via": "childNavigations", "cycle": true},
                       {"name": "S", "via": "childNavigations", "again": true}]}]}])"},
        TreeCase{"every relation, in the scene format's order",
                 R"({"O": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMNavInstance", "QOBIPLMNavRepInstance",
                                          "QOBIPLMNavRepOccurrence", "QOBIImmKUDPLMObjectUI", "QOBINavigateObject",
                                          "QOBIPLMNavReference", "QOBIImmOccurrenceNavigate",
                                          "QOBIPLMComponentsSet", "QOBIPLMComponent"],
                           "components": ["C"], "childNavigations": ["N"], "childEntities": ["E"],
                           "repOccurrences": ["RO"], "childOccurrences": ["CO"], "children": ["K"],
                           "instanceComponent": "C", "referenceComponent": "C", "repInstanceOfRepOccurrence": "RI",
                           "referenceOfOccurrence": "R", "instanceOfOccurrence": "I",
                           "repReferenceOfRepInstance": "RR", "referenceOfInstance": "R"},
                     "R": {"interfaces": ["QOBIPLMNavReference"]}, "I": {"interfaces": ["QOBIPLMNavInstance"]},
                     "RR": {"interfaces": ["QOBIPLMNavRepReference"]}, "RI": {"interfaces": ["QOBIPLMNavRepInstance"]},
                     "RO": {"interfaces": ["QOBIPLMNavRepOccurrence"]}, "C": {"interfaces": ["QOBIPLMComponent"]},
                     "K": {"interfaces": []}, "CO": {"interfaces": ["QOBIPLMNavOccurrence"]},
                     "E": {"interfaces": ["QOBIPLMNavEntity"]}, "N": {"interfaces": ["QOBIImmOccurrenceNavigate"]}})",
                 {"O"},
                 "tree:\n"
                 "  O\n"
                 "    referenceOfInstance: R\n"
                 "    repReferenceOfRepInstance: RR\n"
                 "    instanceOfOccurrence: I\n"
                 "    referenceOfOccurrence: R (again)\n"
                 "    repInstanceOfRepOccurrence: RI\n"
                 "    referenceComponent: C\n"
                 "    instanceComponent: C (again)\n"
                 "    children: K\n"
                 "    childOccurrences: CO\n"
                 "    repOccurrences: RO\n"
                 "    childEntities: E\n"
                 "    childNavigations: N\n"
                 "    components: C (again)\n",
                 R"([{"name": "O", "children": [
                      {"name": "R", "via": "referenceOfInstance", "children": []},
                      {"name": "RR", "via": "repReferenceOfRepInstance", "children": []},
                      {"name": "I", "via": "instanceOfOccurrence", "children": []},
                      {"name": "R", "via": "referenceOfOccurrence", "again": true},
                      {"name": "RI", "via": "repInstanceOfRepOccurrence", "children": []},
                      {"name": "C", "via": "referenceComponent", "children": []},
                      {"name": "C", "via": "instanceComponent", "again": true},
                      {"name": "K", "via": "children", "children": []},
                      {"name": "CO", "via": "childOccurrences", "children": []},
                      {"name": "RO", "via": "repOccurrences", "children": []},
                      {"name": "E", "via": "childEntities", "children": []},
                      {"name": "N", "via": "childNavigations", "children": []},
                      {"name": "C", "via": "components", "again": true}]}])"},
        TreeCase{"null entries, and an empty list",
                 R"({"A": {"interfaces": ["QOBINavigateObject", "QOBIPLMComponentsSet"], "children": [null, "B"],
                           "components": [null]},
                     "B": {"interfaces": ["QOBINavigateObject", "QOBIPLMComponent"], "children": []}})",
                 {"A"},
                 "tree:\n"
                 "  A\n"
                 "    children: null\n"
                 "    children: B\n"
                 "    components: null\n",
                 R"([{"name": "A", "children": [{"name": null, "via": "children"},
                                                 {"name": "B", "via": "children", "children": []},
                                                 {"name": null, "via": "components"}]}])"},
        TreeCase{"null node", R"({"A": {"interfaces": []}})", {":null"}, "tree:\n  null\n", R"([{"name": null}])"},
        TreeCase{"scene without objects", "{}", {}, "tree: (empty)\n", "[]"},
        TreeCase{"unsafe names: safe text for people, exact in JSON",
                 R"({"A\u001b[31m": {"interfaces": ["QOBINavigateObject"], "children": ["B\u202e"]},
                     "B\u202e": {"interfaces": []}})",
                 {},
                 "tree:\n"
                 "  A\\u001b[31m\n"
                 "    children: B\\u202e\n",
                 "[{\"name\": \"A\\u001b[31m\", \"children\": "
                 "[{\"name\": \"B\\u202e\", \"via\": \"children\", \"children\": []}]}]"}),
    [](const ::testing::TestParamInfo<TreeCase>& iInfo) {
      std::string name;
      for (const char* c = iInfo.param.label; *c && *c != ':'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(TreeNodeTest, AnUnknownNodeIsRefusedInOneLine) {
  const Outcome run = Browse({kBikeScene, "tree", "Wheel.9"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("qob-browse: NODE: no object named \"Wheel.9\"")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(TreeNodeTest, EveryObjectOfASampleSceneIsExpandedOnce) {
  const Outcome run = Browse({QOB_EXAMPLE_SCENES "/shade.json", "tree", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json output = run.Output();
  EXPECT_EQ(output["references"], kBalanced);
  std::vector<std::string> expanded;
  std::vector<const Json*> pending;
  for (const Json& root : output["tree"]) pending.push_back(&root);
  while (!pending.empty()) {
    const Json& entry = *pending.back();
    pending.pop_back();
    if (!entry.contains("children")) continue;
    expanded.push_back(entry["name"]);
    for (const Json& child : entry["children"]) pending.push_back(&child);
  }
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(std::adjacent_find(expanded.begin(), expanded.end()), expanded.end()) << "an object expanded twice";
  EXPECT_EQ(expanded.size(), 29u) << "every object of the scene";
}

// ---------------------------------------------------------------------------
// Chains of 100,000 levels

constexpr int kLevels = 100000;

struct ChainCase {
  const char* relation;
  /// The interfaces of each level, a JSON array.
  const char* interfaces;
};

void PrintTo(const ChainCase& iCase, std::ostream* oOut) { *oOut << iCase.relation; }

/// Levels L1 to L100000, each the only entry of `relation` of the one above.
std::string ChainScene(const ChainCase& iCase) {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int level = 1; level <= kLevels; ++level) {
    scene << (level > 1 ? ",\n" : "") << "\"L" << level << R"(": {"interfaces": )" << iCase.interfaces;
    if (level < kLevels) scene << ", \"" << iCase.relation << "\": [\"L" << level + 1 << "\"]";
    scene << '}';
  }
  scene << "}}";
  return scene.str();
}

class TreeChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(TreeChainTest, PrintsEveryLevelWithItsIndentationCapped) {
  const Outcome run = Browse({WriteScene(ChainScene(GetParam())), "tree", "L1"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::size_t count = 0;
  std::size_t longest = 0;
  std::string line, last;
  while (std::getline(lines, line)) {
    ++count;
    longest = std::max(longest, line.size());
    if (line.find(" L") != std::string::npos || line == "  L1") last = line;
  }
  EXPECT_EQ(count, kLevels + 5u) << "command, tree, the levels, callCount, references, balanced";
  EXPECT_LE(longest, 120u) << "indentation stops growing at 40 levels";
  EXPECT_EQ(last, std::string(82, ' ') + "[99999] " + GetParam().relation + ": L100000");
  EXPECT_NE(run.out.find(std::string(82, ' ') + "[41] " + GetParam().relation + ": L42\n"), std::string::npos);
  EXPECT_NE(run.out.find("\n" + std::string(82, ' ') + GetParam().relation + ": L41\n"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("references:\n  balanced: true\n")) << run.out.substr(run.out.size() - 200);
}

TEST_P(TreeChainTest, WritesEveryLevelAsJson) {
  const Outcome run = Browse({WriteScene(ChainScene(GetParam())), "tree", "L1", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two lines a level, indented 84 spaces at most: indented two a level, it
  // would be 10^10 bytes.
  EXPECT_LT(run.out.size(), std::size_t{kLevels} * 400) << "output linear in the levels";
  const Json output = run.Output();
  EXPECT_EQ(output["references"], kBalanced);
  // Down the chain without recursion (the test's own stack is not the point).
  const Json* entry = &output["tree"][0];
  int levels = 1;
  while (entry->contains("children") && !(*entry)["children"].empty()) {
    entry = &(*entry)["children"][0];
    ++levels;
    ASSERT_EQ((*entry)["via"], GetParam().relation);
  }
  EXPECT_EQ(levels, kLevels);
  EXPECT_EQ((*entry)["name"], "L100000");
}

INSTANTIATE_TEST_SUITE_P(
    Relations, TreeChainTest,
    ::testing::Values(ChainCase{"children", R"(["QOBINavigateObject"])"},
                      ChainCase{"childNavigations", R"(["QOBIImmOccurrenceNavigate"])"},
                      ChainCase{"childEntities", R"(["QOBIPLMNavReference", "QOBIPLMNavEntity"])"}),
    [](const ::testing::TestParamInfo<ChainCase>& iInfo) { return std::string(iInfo.param.relation); });
}  // namespace
