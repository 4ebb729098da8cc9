// qob-browse --graph FILE: the picture read back (SVG as XML, DOT by
// Graphviz, the PNG signature), its marks, what a large scene leaves out, and
// the paths refused. A build that cannot draw holds the same cases: there
// each picture is refused in one line, and what needs a picture is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if QOB_BROWSE_DRAWS
#include <cgraph.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

const Json kBalanced = Json::parse(R"({"balanced": true})");
const std::string kShade = QOB_EXAMPLE_SCENES "/shade.json";

#if QOB_BROWSE_DRAWS
constexpr bool kDraws = true;
#else
constexpr bool kDraws = false;
#endif

/// The line a build that cannot draw gives for every --graph.
constexpr const char* kCannotDraw = "qob-browse: --graph: this build cannot draw";

std::string Slurp(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs the command with --json and --graph into the test's directory;
/// `oPicture` is the picture's path.
Outcome Draw(std::vector<std::string> iArguments, const std::string& iFile, std::string& oPicture) {
  oPicture = TestDirectory() + iFile;
  std::filesystem::remove(oPicture);
  iArguments.insert(iArguments.end(), {"--json", "--graph", oPicture});
  return Browse(iArguments);
}

/// Checks that a run was refused with one line that starts with `iLine`.
void ExpectRefused(const Outcome& iRun, int iStatus, const std::string& iLine) {
  EXPECT_EQ(iRun.status, iStatus) << iRun.err;
  EXPECT_TRUE(iRun.err.starts_with(iLine)) << iRun.err;
  EXPECT_EQ(std::count(iRun.err.begin(), iRun.err.end(), '\n'), 1) << iRun.err;
}

/// The lines of a node's label, as a picture shows them.
using Lines = std::vector<std::string>;

/// A DOT picture read back by Graphviz.
struct Dot {
  bool read = false;
  std::string title;
  /// The label lines of each node, by the object's name (its first line).
  std::vector<Lines> nodes;
  /// The fill of each node, by position in `nodes`: empty when not filled.
  std::vector<std::string> fills;
  std::vector<std::string> edgeLabels;
  /// Each edge's ends, named by the first lines of their labels ("" for a
  /// joint), and its label.
  struct Edge {
    std::string from, to, label;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  std::vector<Edge> edges;

  const Lines* Node(const std::string& iName) const {
    for (const Lines& node : nodes)
      if (!node.empty() && node.front() == iName) return &node;
    return nullptr;
  }
  /// The fill of the node named `iName`; "none" when there is no such node.
  std::string Fill(const std::string& iName) const {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (!nodes[i].empty() && nodes[i].front() == iName) return fills[i];
    return "none";
  }
  bool HasEdge(const Edge& iEdge) const { return std::find(edges.begin(), edges.end(), iEdge) != edges.end(); }
};

#if QOB_BROWSE_DRAWS
/// The text an HTML-like label shows: its tags left out, its entities and
/// doubled backslashes read.
std::string HtmlText(const std::string& iHtml) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"\\\\", '\\'}};
  std::string text;
  for (std::size_t at = 0; at < iHtml.size();) {
    if (iHtml[at] == '<') {
      at = iHtml.find('>', at);
      at = at == std::string::npos ? iHtml.size() : at + 1;
      continue;
    }
    bool read = false;
    for (const auto& [entity, character] : kEntities)
      if (std::string_view(iHtml).substr(at).starts_with(entity)) {
        text += character;
        at += entity.size();
        read = true;
        break;
      }
    if (!read) text += iHtml[at++];
  }
  return text;
}

/// The lines of a node's label: an HTML-like label's lines end at <BR/>.
Lines SplitLabel(const std::string& iLabel) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t at; (at = iLabel.find("<BR/>", start)) != std::string::npos; start = at + 5)
    lines.push_back(HtmlText(iLabel.substr(start, at - start)));
  lines.push_back(HtmlText(iLabel.substr(start)));
  return lines;
}

std::string Attribute(void* iObject, const char* iName) {
  std::string name(iName);
  const char* value = agget(iObject, name.data());
  return value ? value : "";
}

Dot ReadDot(const std::string& iText) {
  Dot dot;
  Agraph_t* graph = agmemread(iText.c_str());
  if (!graph) return dot;
  dot.read = true;
  dot.title = Attribute(graph, "label");
  for (Agnode_t* node = agfstnode(graph); node; node = agnxtnode(graph, node)) {
    // The joints of a fan drawn as a bus are points without a label.
    if (Attribute(node, "shape") != "point") {
      dot.nodes.push_back(SplitLabel(Attribute(node, "label")));
      dot.fills.push_back(Attribute(node, "style").find("filled") != std::string::npos ? Attribute(node, "fillcolor")
                                                                                        : "");
    }
    for (Agedge_t* edge = agfstout(graph, node); edge; edge = agnxtout(graph, edge)) {
      dot.edgeLabels.push_back(Attribute(edge, "label"));
      const auto end = [&](Agnode_t* iNode) {
        return Attribute(iNode, "shape") == "point" ? std::string() : SplitLabel(Attribute(iNode, "label")).front();
      };
      dot.edges.push_back({end(agtail(edge)), end(aghead(edge)), Attribute(edge, "label")});
    }
  }
  agclose(graph);
  return dot;
}

/// The texts of an SVG picture's <text> elements, or nothing with
/// `oWellFormed` false when the picture is not well-formed XML.
std::vector<std::string> SvgTexts(const std::string& iSvg, bool& oWellFormed) {
  std::vector<std::string> texts;
  xmlDocPtr document = xmlReadMemory(iSvg.data(), static_cast<int>(iSvg.size()), "picture.svg", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  oWellFormed = document != nullptr;
  if (!document) return texts;
  std::vector<xmlNodePtr> pending = {xmlDocGetRootElement(document)};
  while (!pending.empty()) {
    xmlNodePtr node = pending.back();
    pending.pop_back();
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
      if (child->type == XML_ELEMENT_NODE) pending.push_back(child);
    if (!node || node->type != XML_ELEMENT_NODE || xmlStrcmp(node->name, BAD_CAST "text") != 0) continue;
    xmlChar* content = xmlNodeGetContent(node);
    texts.emplace_back(reinterpret_cast<const char*>(content));
    xmlFree(content);
  }
  xmlFreeDoc(document);
  return texts;
}
#else
Dot ReadDot(const std::string&) { return {}; }
std::vector<std::string> SvgTexts(const std::string&, bool& oWellFormed) {
  oWellFormed = false;
  return {};
}
#endif

bool Holds(const std::vector<std::string>& iTexts, const std::string& iText) {
  return std::find(iTexts.begin(), iTexts.end(), iText) != iTexts.end();
}

// ---------------------------------------------------------------------------
// The formats, on the sample scene's shade

enum class Format { Svg, Png, Dot };

struct FormatCase {
  const char* label;
  const char* file;
  Format format;
};

void PrintTo(const FormatCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

void CheckSvg(const std::string& iPicture) {
  bool wellFormed = false;
  const std::vector<std::string> texts = SvgTexts(iPicture, wellFormed);
  ASSERT_TRUE(wellFormed) << iPicture.substr(0, 400);
  for (const char* text : {"Bike.1", "in: NODE", "out: items #1", "Bike.1.Body", "out: items3d #10",
                           "out: items3d #4, #8", "childOccurrences", "referenceOfOccurrence"})
    EXPECT_TRUE(Holds(texts, text)) << text;
}

void CheckDot(const std::string& iPicture) {
  const Dot dot = ReadDot(iPicture);
  ASSERT_TRUE(dot.read) << iPicture.substr(0, 400);
  EXPECT_EQ(dot.nodes.size(), 29u) << "every object of the scene";
  const Lines* bike = dot.Node("Bike.1");
  ASSERT_NE(bike, nullptr);
  EXPECT_EQ(*bike, (Lines{"Bike.1", "QOBIPLMComponent", "QOBIPLMNavOccurrence", "QOBINavigateObject", "in: NODE",
                          "out: items #1"}));
  const Lines* rim = dot.Node("Wheel.Rim.inst");
  ASSERT_NE(rim, nullptr);
  EXPECT_EQ(rim->back(), "out: items3d #4, #8");
  EXPECT_EQ(std::count(dot.edgeLabels.begin(), dot.edgeLabels.end(), "childOccurrences"), 5);
  EXPECT_EQ(std::count(dot.edgeLabels.begin(), dot.edgeLabels.end(), "children"), 4);
}

void CheckPng(const std::string& iPicture) {
  ASSERT_GE(iPicture.size(), 24u);
  EXPECT_EQ(iPicture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(iPicture.substr(12, 4), "IHDR");
}

class GraphFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(GraphFormatTest, WritesThePictureInTheFormatOfItsExtension) {
  std::string path;
  const Outcome run = Draw({kShade, "shade", "Bike.1"}, GetParam().file, path);
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    EXPECT_FALSE(std::filesystem::exists(path));
    GTEST_SKIP() << "this build cannot draw";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(WithoutWarningLine(run.err), "");
  EXPECT_EQ(run.Output()["references"], kBalanced);
  const std::string picture = Slurp(path);
  switch (GetParam().format) {
    case Format::Svg: CheckSvg(picture); break;
    case Format::Png: CheckPng(picture); break;
    case Format::Dot: CheckDot(picture); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, GraphFormatTest,
                         ::testing::Values(FormatCase{"svg", "shade.svg", Format::Svg},
                                           FormatCase{"svg_in_capitals", "SHADE.SVG", Format::Svg},
                                           FormatCase{"png", "shade.png", Format::Png},
                                           FormatCase{"dot", "shade.dot", Format::Dot},
                                           FormatCase{"hidden_file_with_an_extension", ".shade.svg", Format::Svg}),
                         [](const ::testing::TestParamInfo<FormatCase>& iInfo) { return iInfo.param.label; });

// ---------------------------------------------------------------------------
// The marks of each command's inputs and outputs

/// A scene whose helper answers the layout's content with A five times.
const std::string kRootsScene = R"({
  "objects": {"C": {"interfaces": []}, "A": {"interfaces": ["QOBIPLMComponent"]},
              "P": {"interfaces": ["QOBIPLMComponent"]}, "Q": {"interfaces": []}},
  "layout": {"window": {"content": "C"}}, "helper": {"roots": {"C": ["A", "A", "A", "A", "A"]}}})";

struct MarksCase {
  const char* label;
  /// The scene file, or the text of a scene when it starts with '{'.
  std::string scene;
  std::vector<std::string> command;
  /// Objects and the last lines of their labels: their marks.
  std::vector<std::pair<std::string, Lines>> marked;
};

void PrintTo(const MarksCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

/// Runs the command with --graph into a DOT file of the test: in a build
/// that draws, checks that it succeeded and balanced, and gives the picture
/// read back; in one that cannot, checks the one line that says so, and gives
/// nothing.
std::optional<Dot> DrawnDot(const std::vector<std::string>& iArguments, const std::string& iFile) {
  std::string path;
  const Outcome run = Draw(iArguments, iFile, path);
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    return std::nullopt;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["references"], kBalanced);
  return ReadDot(Slurp(path));
}

class GraphMarksTest : public ::testing::TestWithParam<MarksCase> {};

TEST_P(GraphMarksTest, MarkInputsAndOutputsWithTheirListAndPosition) {
  const MarksCase& c = GetParam();
  std::vector<std::string> arguments = {c.scene.starts_with('{') ? WriteScene(c.scene) : c.scene};
  arguments.insert(arguments.end(), c.command.begin(), c.command.end());
  const std::optional<Dot> drawn = DrawnDot(arguments, "picture.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  const Dot& dot = *drawn;
  ASSERT_TRUE(dot.read);
  std::size_t marked = 0;
  for (const Lines& node : dot.nodes)
    marked += std::any_of(node.begin(), node.end(),
                          [](const std::string& iLine) { return iLine.starts_with("in: ") || iLine.starts_with("out: "); });
  EXPECT_EQ(marked, c.marked.size()) << "no other object is marked";
  for (const auto& [name, marks] : c.marked) {
    const Lines* node = dot.Node(name);
    ASSERT_NE(node, nullptr) << name;
    ASSERT_GE(node->size(), marks.size()) << name;
    EXPECT_EQ(Lines(node->end() - static_cast<std::ptrdiff_t>(marks.size()), node->end()), marks) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, GraphMarksTest,
    ::testing::Values(
        MarksCase{"resolve_with_presets",
                  kBikeScene,
                  {"resolve", "Wheel.1", "--reference-in", "Frame", "--instance-in", "Frame.i1"},
                  {{"Wheel.1", {"in: NODE"}},
                   {"Frame", {"in: --reference-in", "out: getReference.reference",
                              "out: getReferenceInstance.reference"}},
                   {"Frame.i1", {"in: --instance-in"}},
                   {"Wheel.i1", {"out: getInstance.instance", "out: getReferenceInstance.instance"}}}},
        MarksCase{"roots_with_presets_and_an_entry_many_times",
                  kRootsScene,
                  {"roots", "--preset", "P,Q"},
                  {{"P", {"in: --preset #1", "out: roots #1"}},
                   {"Q", {"in: --preset #2", "out: roots #2"}},
                   {"A", {"out: roots #3, #4, #5 and 2 more"}}}},
        MarksCase{"roots_with_a_preset_naming_one_object_many_times",
                  kRootsScene,
                  {"roots", "--preset", "P,P,P,P,Q"},
                  {{"P", {"in: --preset #1, #2, #3 and 1 more", "out: roots #1, #2, #3 and 1 more"}},
                   {"Q", {"in: --preset #5", "out: roots #5"}},
                   {"A", {"out: roots #6, #7, #8 and 2 more"}}}},
        MarksCase{"is_folder", kBikeScene, {"is-folder", "Frame"}, {{"Frame", {"in: COMPONENT"}}}},
        MarksCase{"tree", kBikeScene, {"tree", "Wheel.1"}, {{"Wheel.1", {"in: NODE"}}}},
        MarksCase{"check", kBikeScene, {"check"}, {}}),
    [](const ::testing::TestParamInfo<MarksCase>& iInfo) { return iInfo.param.label; });

TEST(GraphNamesTest, ShowsNamesAsSafeTextThatGraphvizTakesLiterally) {
  const std::string scene = WriteScene(R"({"objects": {
    "a\\Nb": {"interfaces": ["QOBINavigateObject"], "children": ["x&amp;y", "e\u001bf", null]},
    "x&amp;y": {"interfaces": []}, "e\u001bf": {"interfaces": []}, "<tag> \"q\"": {"interfaces": []}}})");
  std::string path;
  const Outcome run = Draw({scene, "tree"}, "names.svg", path);
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    GTEST_SKIP() << "this build cannot draw";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["references"], kBalanced);
  bool wellFormed = false;
  const std::vector<std::string> texts = SvgTexts(Slurp(path), wellFormed);
  ASSERT_TRUE(wellFormed);
  for (const char* text : {"a\\Nb", "x&amp;y", "e\\u001bf", "<tag> \"q\"", "null"}) EXPECT_TRUE(Holds(texts, text)) << text;
}

// ---------------------------------------------------------------------------
// Scenes of more than 300 objects

/// `iCount` objects L1, L2, ..., each the navigation child of the one above;
/// with `iFanFrom`, L1 names L`iFanFrom` and every one below it as well.
std::string Chain(int iCount, int iFanFrom = 0) {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int i = 1; i <= iCount; ++i) {
    scene << (i > 1 ? ",\n" : "") << "\"L" << i << R"(": {"interfaces": ["QOBINavigateObject", "QOBIPLMComponent"])";
    if (i < iCount) scene << ", \"children\": [\"L" << i + 1 << '"';
    for (int fanned = iFanFrom; i == 1 && fanned > 2 && fanned <= iCount; ++fanned) scene << ", \"L" << fanned << '"';
    if (i < iCount) scene << ']';
    scene << '}';
  }
  scene << "}}";
  return scene.str();
}

/// 400 objects unrelated to an occurrence O, its reference and instance,
/// and N, which names O.
std::string Crowd() {
  std::ostringstream scene;
  scene << R"({"objects": {
    "O": {"interfaces": ["QOBIPLMNavOccurrence"], "referenceOfOccurrence": "R", "instanceOfOccurrence": "I"},
    "R": {"interfaces": ["QOBIPLMNavReference", "QOBIPLMComponent"]},
    "I": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"]},
    "N": {"interfaces": ["QOBINavigateObject"], "children": ["O"]})";
  for (int i = 1; i <= 400; ++i) scene << ",\n\"X" << i << R"(": {"interfaces": []})";
  scene << "}}";
  return scene.str();
}

/// 300 objects, each naming five others: more relations than are drawn.
std::string Dense() {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int i = 0; i < 300; ++i) {
    scene << (i > 0 ? ",\n" : "") << "\"D" << i << R"(": {"interfaces": ["QOBINavigateObject"], "children": [)";
    for (int step : {1, 7, 31, 101, 211}) scene << (step > 1 ? ", " : "") << "\"D" << (i + step) % 300 << '"';
    scene << "]}";
  }
  scene << "}}";
  return scene.str();
}

struct LargeCase {
  const char* label;
  std::string scene;
  std::vector<std::string> command;
  std::size_t drawn;
  /// What the picture's title says of what it left out.
  const char* leftOut;
};

void PrintTo(const LargeCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class GraphLargeSceneTest : public ::testing::TestWithParam<LargeCase> {};

TEST_P(GraphLargeSceneTest, DrawsAroundTheInputsAndOutputsAndSaysWhatItLeftOut) {
  const LargeCase& c = GetParam();
  std::vector<std::string> arguments = {WriteScene(c.scene)};
  arguments.insert(arguments.end(), c.command.begin(), c.command.end());
  const std::optional<Dot> drawn = DrawnDot(arguments, "large.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  const Dot& dot = *drawn;
  ASSERT_TRUE(dot.read);
  EXPECT_EQ(dot.nodes.size(), c.drawn);
  EXPECT_NE(dot.title.find(c.leftOut), std::string::npos) << dot.title;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, GraphLargeSceneTest,
    ::testing::Values(LargeCase{"more_outputs_than_are_drawn", Chain(400), {"shade", "L1"}, 300,
                                "shows 300 of 400 objects, the command's inputs and outputs and those next to them: "
                                "100 objects left out"},
                      LargeCase{"few_inputs_and_outputs", Crowd(), {"resolve", "O"}, 4,
                                "shows 4 of 404 objects, the command's inputs and outputs and those next to them: "
                                "400 objects left out"},
                      LargeCase{"neither", Crowd(), {"check"}, 300,
                                "shows 300 of 404 objects, the first in scene order (the command has no inputs or "
                                "outputs): 104 objects left out"},
                      LargeCase{"more_relations_than_are_drawn", Dense(), {"tree", "D0"}, 300,
                                "shows 450 edges: 1050 more relation entries between the objects shown left out"}),
    [](const ::testing::TestParamInfo<LargeCase>& iInfo) { return iInfo.param.label; });

// ---------------------------------------------------------------------------
// Layouts bounded whatever the shape

struct LayoutCase {
  const char* label;
  std::string scene;
  std::size_t drawn;
  /// What the title says of a cheaper layout; empty for none.
  const char* layout;
};

void PrintTo(const LayoutCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class GraphLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GraphLayoutTest, LongRelationsGetACheaperLayoutThatTheTitleNames) {
  const LayoutCase& c = GetParam();
  const std::optional<Dot> drawn = DrawnDot({WriteScene(c.scene), "check"}, "layout.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  ASSERT_TRUE(drawn->read);
  EXPECT_EQ(drawn->nodes.size(), c.drawn);
  const std::size_t note = drawn->title.find("a cheaper layout");
  if (std::string(c.layout).empty())
    EXPECT_EQ(note, std::string::npos) << drawn->title;
  else
    EXPECT_NE(drawn->title.find(c.layout), std::string::npos) << drawn->title;
}

// A chain whose first object also names its lower half took minutes to lay
// out with dot as it is: every relation to the lower half crosses dozens of
// ranks.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GraphLayoutTest,
    ::testing::Values(LayoutCase{"a_chain", Chain(110), 110, ""},
                      LayoutCase{"a_chain_with_a_fan_to_its_lower_half", Chain(110, 70), 110,
                                 "a cheaper layout: ranked, with the layout's iterations limited and edges straight"},
                      LayoutCase{"a_long_chain_with_a_wide_fan", Chain(300, 151), 300,
                                 "a cheaper layout: without ranks (too many long relations to rank in seconds), "
                                 "edges straight"}),
    [](const ::testing::TestParamInfo<LayoutCase>& iInfo) { return iInfo.param.label; });

// ---------------------------------------------------------------------------
// Paths refused, and pictures that cannot be written

struct RefusedPathCase {
  const char* label;
  const char* path;
  /// Whether `path` is given inside the test's directory, or as it is
  /// (relative to where the command runs).
  bool inDirectory;
};

void PrintTo(const RefusedPathCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class GraphRefusedPathTest : public ::testing::TestWithParam<RefusedPathCase> {};

TEST_P(GraphRefusedPathTest, IsRefusedInOneLineBeforeTheCommandRuns) {
  const std::string path = (GetParam().inDirectory ? TestDirectory() : std::string()) + GetParam().path;
  const Outcome run = Browse({kShade, "shade", "Bike.1", "--graph", path});
  ExpectRefused(run, 1,
                kDraws ? "qob-browse: --graph: FILE's name must have the extension .svg, .png or .dot, not \""
                       : kCannotDraw);
  EXPECT_EQ(run.out, "") << "the command did not run";
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A name that is only an extension is a name without one, alone or after
// a folder: one rule for both forms.
INSTANTIATE_TEST_SUITE_P(Paths, GraphRefusedPathTest,
                         ::testing::Values(RefusedPathCase{"pdf", "picture.pdf", true},
                                           RefusedPathCase{"no_extension", "picture", true},
                                           RefusedPathCase{"svg_then_another", "picture.svg.bak", true},
                                           RefusedPathCase{"jpeg", "picture.jpeg", true},
                                           RefusedPathCase{"svg_without_a_dot", "svg", true},
                                           RefusedPathCase{"only_the_extension", ".svg", false},
                                           RefusedPathCase{"only_the_extension_in_a_folder", ".svg", true},
                                           RefusedPathCase{"a_folder_named_svg", "picture.svg/", true}),
                         [](const ::testing::TestParamInfo<RefusedPathCase>& iInfo) { return iInfo.param.label; });

struct SameFileCase {
  const char* label;
  /// What the picture's name links to: a file of the test's directory (the
  /// command's output is captured into "out", its errors into "err"), or a
  /// path as it is when it starts with '/'.
  const char* target;
  const char* stream;
};

void PrintTo(const SameFileCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class GraphSameFileTest : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(GraphSameFileTest, APictureOverAStandardStreamIsRefusedBeforeAnythingIsWritten) {
#if defined(_WIN32)
  GTEST_SKIP() << "links and /dev/stdout are POSIX systems' here";
#endif
  const SameFileCase& c = GetParam();
  const std::string link = TestDirectory() + "picture.svg";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(c.target[0] == '/' ? std::string(c.target) : TestDirectory() + c.target, link);
  const Outcome run = Browse({kShade, "shade", "Bike.1", "--graph", link});
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    GTEST_SKIP() << "this build cannot draw";
  }
  ExpectRefused(run, 1,
                "qob-browse: --graph: \"" + link + "\" is the file that " + c.stream +
                    " writes to; draw the picture into a file of its own");
  EXPECT_EQ(run.out, "") << "neither the command's output nor the picture was written";
}

INSTANTIATE_TEST_SUITE_P(
    Links, GraphSameFileTest,
    ::testing::Values(SameFileCase{"to_the_output_file", "out", "standard output"},
                      SameFileCase{"to_dev_stdout", "/dev/stdout", "standard output"},
                      SameFileCase{"to_the_error_file", "err", "standard error"}),
    [](const ::testing::TestParamInfo<SameFileCase>& iInfo) { return iInfo.param.label; });

// ---------------------------------------------------------------------------
// The stack the picture is made on

/// Starts the processes of its lifetime with a main-thread stack of
/// `iBytes` (POSIX systems only).
class MainThreadStack {
 public:
#if defined(_WIN32)
  explicit MainThreadStack(std::size_t) {}
#else
  explicit MainThreadStack(rlim_t iBytes) {
    getrlimit(RLIMIT_STACK, &_saved);
    rlimit limited = _saved;
    limited.rlim_cur = std::min(iBytes, _saved.rlim_max);
    setrlimit(RLIMIT_STACK, &limited);
  }
  ~MainThreadStack() { setrlimit(RLIMIT_STACK, &_saved); }
  MainThreadStack(const MainThreadStack&) = delete;
  MainThreadStack& operator=(const MainThreadStack&) = delete;

 private:
  rlimit _saved{};
#endif
};

// 20 KiB: less than reading the command line and loading the scene take,
// which run on a thread of their own too.
TEST(GraphStackTest, APictureIsDrawnUnderAMainThreadStackOf20KiB) {
#if defined(_WIN32)
  GTEST_SKIP() << "no process limits to set here";
#endif
  std::string path = TestDirectory() + "small-stack.svg";
  std::filesystem::remove(path);
  Outcome run;
  {
    const MainThreadStack small(20u << 10);
    run = Browse({kShade, "shade", "Bike.1", "--json", "--graph", path});
  }
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    GTEST_SKIP() << "this build cannot draw";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["references"], kBalanced);
  CheckSvg(Slurp(path));
}

TEST(GraphWriteTest, APictureThatCannotBeWrittenIsOneLineAndStatus5) {
  const std::string folder = TestDirectory() + "taken.svg";
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths = {TestDirectory() + "no/such/folder/picture.svg", folder};
#if !defined(_WIN32)
  // A named pipe that nothing reads is not waited on.
  const std::string pipe = TestDirectory() + "unread.svg";
  std::filesystem::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  paths.push_back(pipe);
#endif
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Outcome run = Browse({kShade, "shade", "Bike.1", "--json", "--graph", path});
    if (!kDraws) {
      ExpectRefused(run, 1, kCannotDraw);
      continue;
    }
    ExpectRefused(run, 5, "qob-browse: --graph: cannot write \"" + path + "\": ");
    EXPECT_EQ(run.Output()["references"], kBalanced) << "the command ran and printed";
  }
  if (!kDraws) GTEST_SKIP() << "this build cannot draw";
}
// ---------------------------------------------------------------------------
// What decides an answer, on each object

struct AttributesCase {
  const char* label;
  /// One object's members besides its name.
  std::string object;
  /// The lines under its name, before its interfaces.
  Lines attributes;
};

void PrintTo(const AttributesCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class GraphAttributesTest : public ::testing::TestWithParam<AttributesCase> {};

TEST_P(GraphAttributesTest, ShowTheAttributesThatDecideAnswersUnderTheName) {
  const std::string scene = WriteScene(R"({"objects": {"X": {)" + GetParam().object + "}}}");
  const std::optional<Dot> drawn = DrawnDot({scene, "check"}, "attributes.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  ASSERT_TRUE(drawn->read);
  const Lines* node = drawn->Node("X");
  ASSERT_NE(node, nullptr);
  const auto interfaces = std::find_if(node->begin(), node->end(), [](const std::string& iLine) { return iLine.starts_with("QOBI"); });
  EXPECT_EQ(Lines(node->begin() + 1, interfaces), GetParam().attributes);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, GraphAttributesTest,
    ::testing::Values(
        AttributesCase{"none", R"("interfaces": ["QOBIPLMComponent"])", {}},
        AttributesCase{"plm_type_and_once_instanciable",
                       R"("interfaces": ["QOBIPLMComponent"], "plmType": "Bolt", "onceInstanciable": true)",
                       {"plmType: Bolt", "onceInstanciable"}},
        AttributesCase{"alias_in_safe_text", R"("interfaces": ["QOBIAlias"], "alias": "Selected\u001b<b>")",
                       {"alias: \"Selected\\u001b<b>\""}},
        AttributesCase{"the_first_supports", R"("interfaces": ["QOBILomObject"],
                          "supports": ["A", "B", "C", "D", "E", "F"], "supportsResult": "E_FAIL")",
                       {"supports: A, B, C, D and 2 more", "supportsResult: E_FAIL"}},
        AttributesCase{"no_base_object_and_a_numbered_code", R"("interfaces": ["QOBIImmOccurrenceNavigate"],
                          "baseObject": false, "childNavigationsResult": 7)",
                       {"baseObject: false", "childNavigationsResult: 7"}},
        AttributesCase{"a_long_type_cut_as_names_are",
                       R"("interfaces": ["QOBIPLMComponent"], "plmType": ")" + std::string(300, 'T') + "\"",
                       {"plmType: " + std::string(99, 'T') + "..." + std::string(98, 'T')}}),
    [](const ::testing::TestParamInfo<AttributesCase>& iInfo) { return iInfo.param.label; });

// ---------------------------------------------------------------------------
// Shade's two lists, each in its own fill

TEST(GraphFillTest, ItemsAndItems3dHaveFillsOfTheirOwnAndBothAreSplit) {
  const std::optional<Dot> drawn = DrawnDot({kShade, "shade", "Bike.1"}, "fills.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  ASSERT_TRUE(drawn->read);
  const std::string items = drawn->Fill("Frame.1");
  const std::string items3d = drawn->Fill("Wheel.Rim.inst");
  EXPECT_NE(items, "");
  EXPECT_NE(items3d, "");
  EXPECT_NE(items, items3d);
  EXPECT_EQ(drawn->Fill("Wheel.Spokes.inst"), items + ";0.5:" + items3d) << "in both lists";
  EXPECT_EQ(drawn->Fill("Bike"), "") << "in neither";
  for (const char* legend : {"in items", "in items3d", "in both"})
    EXPECT_NE(drawn->title.find(legend), std::string::npos) << legend;
}

// ---------------------------------------------------------------------------
// The frame and the helper of the root listings

struct FrameCase {
  const char* label;
  std::string scene;
  std::vector<std::string> command;
  /// The road the title names.
  const char* road;
  std::vector<Dot::Edge> edges;
  /// The frame parts drawn, with the note of those not used.
  std::vector<Lines> parts;
};

void PrintTo(const FrameCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class GraphFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(GraphFrameTest, TheRootListingsDrawTheFrameAndTheHelperWithTheRoadTaken) {
  const FrameCase& c = GetParam();
  std::vector<std::string> arguments = {c.scene.starts_with('{') ? WriteScene(c.scene) : c.scene};
  arguments.insert(arguments.end(), c.command.begin(), c.command.end());
  const std::optional<Dot> drawn = DrawnDot(arguments, "frame.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  ASSERT_TRUE(drawn->read);
  EXPECT_NE(drawn->title.find(c.road), std::string::npos) << drawn->title;
  for (const Dot::Edge& edge : c.edges) EXPECT_TRUE(drawn->HasEdge(edge)) << edge.from << " -> " << edge.to << " " << edge.label;
  for (const Lines& part : c.parts) {
    const Lines* node = drawn->Node(part.front());
    ASSERT_NE(node, nullptr) << part.front();
    EXPECT_EQ(*node, part);
  }
}

const std::string kBothRoads = R"({"objects": {"R": {"interfaces": []}, "C": {"interfaces": []},
  "A": {"interfaces": ["QOBIPLMComponent"]}},
  "navigatorWindow": {"root": "R"}, "layout": {"window": {"content": "C"}}, "helper": {"roots": {"C": ["A", null]}}})";

INSTANTIATE_TEST_SUITE_P(
    Scenes, GraphFrameTest,
    ::testing::Values(
        FrameCase{"frame_road", QOB_EXAMPLE_SCENES "/session.json", {"copy-roots"}, "frame road",
                  {{"frame layout", "window", "window"}, {"window", "Desk", "content"},
                   {"helper", "Session Folder", "roots of Desk"}, {"helper", "Group", "roots of Desk"}},
                  {{"frame layout"}, {"window"}, {"helper"}}},
        FrameCase{"navigator_road", QOB_EXAMPLE_SCENES "/navigator.json", {"roots"}, "navigator road",
                  {{"navigator window", "Workbench Set", "root"}}, {{"navigator window"}, {"helper"}}},
        FrameCase{"navigator_window_hides_layout_and_helper_roots", kBothRoads, {"roots"}, "navigator road",
                  {{"navigator window", "R", "root"}, {"window", "C", "content"}, {"helper", "A", "roots of C"},
                   {"helper", "null", "roots of C"}},
                  {{"frame layout", "not used: the navigator window comes first"},
                   {"window", "not used: the navigator window comes first"},
                   {"helper", "roots not used: the navigator window comes first"}}},
        FrameCase{"no_frame_at_all", R"({"objects": {"A": {"interfaces": []}}})", {"roots"},
                  "frame road, without a frame layout: nothing is listed", {}, {}}),
    [](const ::testing::TestParamInfo<FrameCase>& iInfo) { return iInfo.param.label; });

TEST(GraphFrameTest, OtherCommandsDrawNoFrame) {
  const std::optional<Dot> drawn = DrawnDot({kBothRoads.starts_with('{') ? WriteScene(kBothRoads) : kBothRoads, "check"},
                                            "no-frame.dot");
  if (!drawn) GTEST_SKIP() << "this build cannot draw";
  ASSERT_TRUE(drawn->read);
  EXPECT_EQ(drawn->nodes.size(), 3u) << "the objects only";
  EXPECT_EQ(drawn->title.find("road"), std::string::npos) << drawn->title;
}

// ---------------------------------------------------------------------------
// Wide pictures wrapped, and a title that grows with them

/// An occurrence P with `iChildren` child occurrences C1, C2, ...
std::string Fan(int iChildren) {
  std::ostringstream scene;
  scene << R"({"objects": {"P": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": [)";
  for (int i = 1; i <= iChildren; ++i) scene << (i > 1 ? ", " : "") << "\"C" << i << '"';
  scene << "]}";
  for (int i = 1; i <= iChildren; ++i) scene << ",\n\"C" << i << R"(": {"interfaces": ["QOBIPLMNavOccurrence"]})";
  scene << "}}";
  return scene.str();
}

/// `iCount` objects without relations.
std::string Loners(int iCount) {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int i = 1; i <= iCount; ++i) scene << (i > 1 ? ",\n" : "") << "\"X" << i << R"(": {"interfaces": []})";
  scene << "}}";
  return scene.str();
}

struct AspectCase {
  const char* label;
  std::string scene;
  std::vector<std::string> command;
};

void PrintTo(const AspectCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

/// A length of an SVG picture's root element, in points.
double SvgLength(const std::string& iSvg, const std::string& iAttribute) {
  const std::size_t at = iSvg.find(" " + iAttribute + "=\"");
  return at == std::string::npos ? 0 : std::atof(iSvg.c_str() + at + iAttribute.size() + 3);
}

class GraphAspectTest : public ::testing::TestWithParam<AspectCase> {};

TEST_P(GraphAspectTest, APictureIsAtMostThreeTimesWiderThanHighAndItsTitleGrowsWithIt) {
  std::string path;
  std::vector<std::string> arguments = {WriteScene(GetParam().scene)};
  arguments.insert(arguments.end(), GetParam().command.begin(), GetParam().command.end());
  const Outcome run = Draw(arguments, "aspect.svg", path);
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    GTEST_SKIP() << "this build cannot draw";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["references"], kBalanced);
  const std::string svg = Slurp(path);
  const double width = SvgLength(svg, "width"), height = SvgLength(svg, "height");
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  EXPECT_LE(width, 3 * height) << width << " x " << height;
  // The title is the first text; at the picture's width over 100 or more,
  // it shows at 15 pixels or more when the picture fills a screen 1,500
  // pixels wide.
  const std::size_t size = svg.find("font-size=\"");
  ASSERT_NE(size, std::string::npos);
  EXPECT_GE(std::atof(svg.c_str() + size + 11), std::min(width / 100, 14.0) - 1) << width;
  EXPECT_GE(std::atof(svg.c_str() + size + 11), width / 100 * 0.75) << width;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GraphAspectTest,
                         ::testing::Values(AspectCase{"a_fan_of_40", Fan(40), {"shade", "P"}},
                                           AspectCase{"a_fan_of_299_in_a_larger_scene", Fan(400), {"shade", "P"}},
                                           AspectCase{"a_fan_of_9", Fan(9), {"tree"}},
                                           AspectCase{"objects_without_relations", Loners(300), {"check"}}),
                         [](const ::testing::TestParamInfo<AspectCase>& iInfo) { return iInfo.param.label; });

// ---------------------------------------------------------------------------
// Tall bitmaps

struct BitmapCase {
  const char* label;
  int levels;
  /// The least height the bitmap must keep, and the least width, in pixels.
  unsigned minHeight, minWidth;
};

void PrintTo(const BitmapCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

/// The width and height of a PNG file's image, from its header.
std::pair<unsigned, unsigned> PngSize(const std::string& iPng) {
  const auto at = [&](std::size_t iOffset) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(iPng[iOffset + i]);
    return value;
  };
  return iPng.size() < 24 ? std::pair<unsigned, unsigned>{0, 0} : std::pair{at(16), at(20)};
}

class GraphBitmapTest : public ::testing::TestWithParam<BitmapCase> {};

// A bitmap is shrunk only past a number of pixels, or past the side the
// renderer takes: a long chain keeps names that can be read, where
// holding each side to 4,800 pixels made a 300-level chain 52 pixels wide.
TEST_P(GraphBitmapTest, ATallPictureKeepsItsSizeUntilItsPixelsAreTooMany) {
  std::string path;
  const Outcome run = Draw({WriteScene(Chain(GetParam().levels)), "tree", "L1"}, "tall.png", path);
  if (!kDraws) {
    ExpectRefused(run, 1, kCannotDraw);
    GTEST_SKIP() << "this build cannot draw";
  }
  ASSERT_EQ(run.status, 0) << run.err;
  const auto [width, height] = PngSize(Slurp(path));
  EXPECT_GE(height, GetParam().minHeight) << width << " x " << height;
  EXPECT_GE(width, GetParam().minWidth) << width << " x " << height;
  EXPECT_LE(height, 32767u) << width << " x " << height;
}

INSTANTIATE_TEST_SUITE_P(Chains, GraphBitmapTest,
                         ::testing::Values(BitmapCase{"sixty_levels_as_laid_out", 60, 5000, 100},
                                           BitmapCase{"three_hundred_levels_within_the_side", 300, 20000, 200}),
                         [](const ::testing::TestParamInfo<BitmapCase>& iInfo) { return iInfo.param.label; });
}  // namespace
