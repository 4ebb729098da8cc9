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

// Tests compare the whole `references` object with this, so a report that holds any key beside
// `balanced` fails, even if `balanced` is true.
const Json kBalanced = Json::parse(R"({"balanced": true})");

/// The `tree:` member of the text output, up to the next member.
std::string TextTree(const std::string& iOut) {
  // The newline in the search text ties the match to the start of a line, so `tree:` inside
  // another line is not taken for the member. It also means that the member must not be the first
  // line of the output.
  const std::size_t start = iOut.find("\ntree:");
  // An output without the member gives an empty text, which equals no expected tree, as each of
  // those starts with `tree:`.
  if (start == std::string::npos) return "";
  // `end` stays on the newline of the last line taken. Lines indented by two spaces belong to the
  // tree, and the first line that is not, such as `callCount:`, stops the walk. When the newline
  // is the last character, the comparison starts at the end of the text, which is allowed and
  // finds no indentation.
  std::size_t end = iOut.find('\n', start + 1);
  while (end != std::string::npos && iOut.compare(end + 1, 2, "  ") == 0) end = iOut.find('\n', end + 1);
  // The length `end - start` keeps the closing newline. With `start` at 1 and `end` at 15, the 14
  // characters from 2 on are `tree: (empty)` and its newline.
  return iOut.substr(start + 1, end == std::string::npos ? std::string::npos : end - start);
}

/// The nested form of the flat lines of `tree --json`, as the table below
/// gives it: each line `{"name", "via", "children"}`, a root without `via`,
/// one met again or closing a cycle with its mark and without `children`.
/// Checks on the way that each line's parent comes before it, one level up.
Json Nested(const Json& iLines) {
  // Works in three passes: make one entry for each line, move each entry into its parent, then
  // collect the roots. The entries keep the index of their line throughout, because `parent` is
  // such an index.
  Json roots = Json::array();
  std::vector<Json> nested(iLines.size());
  for (std::size_t i = 0; i < iLines.size(); ++i) {
    const Json& line = iLines[i];
    Json& entry = nested[i];
    // Read with `at`, a missing key throws and fails the test. Plain `[]` on a constant JSON
    // object needs the key to be there, so `relation` too is read with `at` before it is read with
    // `[]`.
    entry["name"] = line.at("name");
    if (!line.at("relation").is_null()) entry["via"] = line["relation"];
    for (const char* mark : {"again", "cycle"})
      if (line.contains(mark)) entry[mark] = line[mark];
    // An expanded object gets its empty list here even if nothing follows under it, so a leaf
    // reads `"children": []`. A marked line or a null entry gets none, which is how the expected
    // JSON tells a leaf from a line that was not expanded.
    if (!line.contains("again") && !line.contains("cycle") && !line["name"].is_null()) entry["children"] = Json::array();
    const Json& parent = line.at("parent");
    if (parent.is_null()) {
      // A line without a parent must be a root in every respect: depth 0 and no relation leading
      // to it.
      EXPECT_EQ(line.at("depth"), 0) << line;
      EXPECT_TRUE(line["relation"].is_null()) << line;
      continue;
    }
    const std::size_t up = parent.get<std::size_t>();
    // Parents must come earlier for two reasons: the parent's entry is already filled when it is
    // checked below, and the backward pass can count on all children of a line having a higher
    // index than the line itself.
    EXPECT_LT(up, i) << line;
    // EXPECT_LT only records the failure and goes on, so the checks that read the parent's line
    // are left out for an index that is not an earlier one.
    if (up >= i) continue;
    EXPECT_EQ(line.at("depth").get<std::size_t>(), iLines[up]["depth"].get<std::size_t>() + 1) << line;
    // This catches a child printed below an object marked `again` or `cycle`, or below a null
    // entry. The backward pass could not show it, since its `[]` would quietly create the missing
    // `children`.
    EXPECT_TRUE(nested[up].contains("children")) << "a line under one that is not expanded: " << line;
  }
  // Children are added last first, so that each is complete when it moves.
  for (std::size_t i = iLines.size(); i-- > 0;) {
    // Only `nested` is moved from. The lines themselves stay whole, so their parents can still be
    // read here and in the last loop.
    const Json& parent = iLines[i]["parent"];
    if (parent.is_null()) continue;
    Json& children = nested[parent.get<std::size_t>()]["children"];
    // Inserting at the front undoes the backward order. For A, B, D, C, D with parents null, 0, 1,
    // 0, 3, the last D goes into C, C into A, the first D into B, and B into A before C, which
    // gives A the children B, C.
    children.insert(children.begin(), std::move(nested[i]));
  }
  // Roots are taken in a forward pass, after all moves, so they are complete and keep the order of
  // their lines.
  for (std::size_t i = 0; i < iLines.size(); ++i)
    if (iLines[i]["parent"].is_null()) roots.push_back(std::move(nested[i]));
  return roots;
}

// One scene and the tree expected of it in both forms. `text` is compared byte for byte with what
// TextTree returns, the last newline included. `json` is the nested form that Nested builds, not
// the flat lines that the command writes, so its spacing and the order of its keys do not matter.
struct TreeCase {
  // Also the source of the test's name, so the part before any colon must differ from that of
  // every other case, even once its punctuation has become underscores.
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

// Found by GoogleTest through the namespace of its argument, so it has to stay beside TreeCase.
// Failures then name the case by its label.
void PrintTo(const TreeCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

// Runs each case twice, as text and as JSON, each in a test of its own. The two therefore write
// their scene and output into different directories.
class TreeCommandTest : public ::testing::TestWithParam<TreeCase> {
 protected:
  Outcome Run(std::vector<std::string> iExtra) const {
    const TreeCase& c = GetParam();
    // The cases give only the value of `objects`; the braces around it are added here. NODE has to
    // come straight after `tree`, with the options behind it, and an empty `node` asks for the
    // whole scene.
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
  // Checked in the whole output, not in TextTree's part, because these members follow the tree.
  EXPECT_NE(run.out.find("callCount: 0\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("references:\n  balanced: true\n"), std::string::npos) << run.out;
}

// The lines come flat, in the order of the text, and their parents and
// depths give back the tree.
TEST_P(TreeCommandTest, WritesTheTreeAsFlatLines) {
  const Outcome run = Run({"--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json output = run.Output();
  EXPECT_EQ(output["command"], "tree");
  // Stops the test before Nested, which indexes the value as a list of lines.
  ASSERT_TRUE(output["tree"].is_array());
  EXPECT_EQ(Nested(output["tree"]), Json::parse(GetParam().json)) << output["tree"].dump();
  EXPECT_EQ(output["callCount"], 0) << "the tree calls nothing of the library";
  EXPECT_EQ(output["references"], kBalanced);
}

// The cases fix the rules of the walk. It goes depth first, and an object is expanded where it is
// first met. A later meeting is marked `again`, or `cycle` if the object is one of the line's own
// ancestors. The marks carry over from root to root: in the whole scene, S is expanded under R and
// is only `again` below X. Relations follow a fixed order, not that of the scene's text, so R is
// expanded under `referenceOfInstance` although the scene lists `referenceOfOccurrence` first.
// Null entries keep their place and are never marked.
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
      // GoogleTest takes only letters, digits and underscores in a name. `null entries, and an
      // empty list` becomes `null_entries__and_an_empty_list`, and `unsafe names: safe text...`
      // ends at the colon as `unsafe_names`. The cast is needed because `isalnum` is undefined for
      // negative values.
      for (const char* c = iInfo.param.label; *c && *c != ':'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// The lines as they are written: the keys in their order, a root's
// relation and parent null, a mark only where there is one.
TEST(TreeJsonTest, GivesEachLineItsRelationDepthAndParent) {
  // A has B and itself as children, and B leads back to A, so one scene shows a cycle over two
  // levels and one over a single level.
  const Outcome run = Browse({WriteScene(R"({"objects": {
      "A": {"interfaces": ["QOBINavigateObject"], "children": ["B", "A"]},
      "B": {"interfaces": ["QOBINavigateObject"], "children": ["A"]}}})"),
                              "tree", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Searched as text because parsing sorts the keys and would lose their order. `parent` is the
  // index of a line in the list: the fourth line names 0, the line of the first A, although a
  // deeper line stands just before it. The closing bracket in the search text shows that no fifth
  // line follows.
  EXPECT_NE(run.out.find(R"(
    {"name": "A", "relation": null, "depth": 0, "parent": null},
    {"name": "B", "relation": "children", "depth": 1, "parent": 0},
    {"name": "A", "relation": "children", "depth": 2, "parent": 1, "cycle": true},
    {"name": "A", "relation": "children", "depth": 1, "parent": 0, "cycle": true}
  ])"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.Output()["references"], kBalanced);
}

TEST(TreeNodeTest, AnUnknownNodeIsRefusedInOneLine) {
  const Outcome run = Browse({kBikeScene, "tree", "Wheel.9"});
  // A wrong NODE is an error of the command line: nothing goes to standard output, and the whole
  // message is one line on standard error. Only its start is fixed here, so more may follow the
  // name on that line.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("qob-browse: NODE: no object named \"Wheel.9\"")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST(TreeNodeTest, EveryObjectOfASampleSceneIsExpandedOnce) {
  // Without NODE the whole scene is walked, so each object has to turn up under some root.
  const Outcome run = Browse({QOB_EXAMPLE_SCENES "/shade.json", "tree", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json output = run.Output();
  EXPECT_EQ(output["references"], kBalanced);
  std::vector<std::string> expanded;
  for (const Json& line : output["tree"])
    if (!line.contains("again") && !line.contains("cycle") && !line["name"].is_null()) expanded.push_back(line["name"]);
  // Sorting puts equal names side by side, which is what `adjacent_find` needs to notice an object
  // expanded twice.
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(std::adjacent_find(expanded.begin(), expanded.end()), expanded.end()) << "an object expanded twice";
  // The number of objects in shade.json, kept by hand: it has to change with that scene. Together
  // with the check for duplicates it shows that no object was left out.
  EXPECT_EQ(expanded.size(), 29u) << "every object of the scene";
}

// ---------------------------------------------------------------------------
// Chains of 100,000 levels

constexpr int kLevels = 100000;

// `relation` must be one that takes a list, since ChainScene writes its value as an array. It also
// serves as the test's name, so it may hold letters, digits and underscores only.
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
    // The separator goes before each level but the first, so no comma is left after the last. With
    // `children`, level 1 gives `"L1": {"interfaces": [...], "children": ["L2"]}`.
    scene << (level > 1 ? ",\n" : "") << "\"L" << level << R"(": {"interfaces": )" << iCase.interfaces;
    // The last level names no successor, as an object L100001 does not exist.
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
  // Reads the output line by line and keeps only the count, the greatest length and the last line
  // of a level.
  std::istringstream lines(run.out);
  std::size_t count = 0;
  std::size_t longest = 0;
  std::string line, last;
  while (std::getline(lines, line)) {
    ++count;
    longest = std::max(longest, line.size());
    // A level's name follows a space and starts with a capital L, which sets these lines apart
    // from the members after the tree.
    if (line.find(" L") != std::string::npos || line == "  L1") last = line;
  }
  // Two lines before the levels and three after them: 2 + 100000 + 3 = 100005.
  EXPECT_EQ(count, kLevels + 5u) << "command, tree, the levels, callCount, references, balanced";
  // The widest line is the last one of `childNavigations`: 82 spaces, 8 characters for `[99999] `,
  // 16 for the relation, 2 for `: ` and 7 for `L100000`, 115 in all. A longer relation name could
  // need a higher limit.
  EXPECT_LE(longest, 120u) << "indentation stops growing at 40 levels";
  // Level L of number n lies at depth n - 1 and is indented by 2 + 2 * depth spaces up to depth
  // 40, which gives 82. Deeper lines stay at 82 and show their depth in brackets instead, so
  // L100000 carries `[99999]`.
  EXPECT_EQ(last, std::string(82, ' ') + "[99999] " + GetParam().relation + ": L100000");
  EXPECT_NE(run.out.find(std::string(82, ' ') + "[41] " + GetParam().relation + ": L42\n"), std::string::npos);
  // The two sides of the limit: L42 at depth 41 is the first with a number, while L41 at depth 40
  // reaches the full indentation without one. The newline in front makes the 82 spaces exact.
  EXPECT_NE(run.out.find("\n" + std::string(82, ' ') + GetParam().relation + ": L41\n"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("references:\n  balanced: true\n")) << run.out.substr(run.out.size() - 200);
}

TEST_P(TreeChainTest, WritesEveryLevelAsJson) {
  const Outcome run = Browse({WriteScene(ChainScene(GetParam())), "tree", "L1", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // One line a level, none indented more than the first: nested, or
  // indented two spaces a level, it would be 10^10 bytes.
  EXPECT_LT(run.out.size(), std::size_t{kLevels} * 120) << "output linear in the levels";
  const Json output = run.Output();
  EXPECT_EQ(output["references"], kBalanced);
  const Json& lines = output["tree"];
  // Ends the test on a wrong count, so the loop and `back()` below work on a list that is known
  // not to be empty.
  ASSERT_EQ(lines.size(), std::size_t{kLevels});
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i]["parent"], i - 1) << lines[i];
    ASSERT_EQ(lines[i]["depth"], i) << lines[i];
    ASSERT_EQ(lines[i]["relation"], GetParam().relation) << lines[i];
  }
  EXPECT_EQ(lines.back()["name"], "L100000");
}

// Each case builds, runs and reads a chain of its own for both output forms. The relation names
// hold letters only, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(
    Relations, TreeChainTest,
    ::testing::Values(ChainCase{"children", R"(["QOBINavigateObject"])"},
                      ChainCase{"childNavigations", R"(["QOBIImmOccurrenceNavigate"])"},
                      ChainCase{"childEntities", R"(["QOBIPLMNavReference", "QOBIPLMNavEntity"])"}),
    [](const ::testing::TestParamInfo<ChainCase>& iInfo) { return std::string(iInfo.param.relation); });
}  // namespace
