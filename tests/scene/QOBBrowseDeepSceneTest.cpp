// qob-browse on scenes whose structures are deeper than the stack of the
// process's main thread could walk: the command walks them to the end.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cctype>
#include <sstream>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

/// Deeper than any walk goes on the main-thread stack the command is given:
/// 1 MiB (below) or, on Windows, what the program was linked with (2 MiB).
/// On 1 MiB the walks go 2,600 to 6,500 levels.
constexpr int kLevels = 16000;

/// Gives the processes started while it lives a main-thread stack of 1 MiB.
class SmallMainThreadStack {
 public:
#if defined(_WIN32)
  SmallMainThreadStack() = default;
#else
  SmallMainThreadStack() {
    getrlimit(RLIMIT_STACK, &_saved);
    rlimit small = _saved;
    small.rlim_cur = std::size_t{1} << 20;
    setrlimit(RLIMIT_STACK, &small);
  }
  ~SmallMainThreadStack() { setrlimit(RLIMIT_STACK, &_saved); }

 private:
  rlimit _saved{};
#endif
};

/// A chain of kLevels objects "L1", "L2", ..., each with `iInterfaces`
/// (a JSON array) and linked to the next by `iRelation`; `iLast` is what the
/// last one links to (or nothing), `iRest` more of the scene.
std::string Chain(const std::string& iInterfaces, const std::string& iRelation, const std::string& iLast,
                  const std::string& iRest) {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  for (int level = 1; level <= kLevels; ++level) {
    const std::string next = level < kLevels ? "\"L" + std::to_string(level + 1) + "\"" : iLast;
    scene << "\"L" << level << R"(": {"interfaces": )" << iInterfaces;
    if (!next.empty()) scene << ", \"" << iRelation << "\": [" << next << "]";
    scene << "},\n";
  }
  scene << R"("Real": {"interfaces": ["QOBIPLMComponent"]}, "Content": {"interfaces": []}})" << iRest << "}";
  return scene.str();
}

struct DeepCase {
  const char* label;
  std::string scene;
  std::vector<std::string> command;
  /// The list the command prints, and how long it is.
  const char* list;
  std::size_t length;
};

void PrintTo(const DeepCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

const std::string kFrame =
    R"(, "layout": {"window": {"content": "Content"}}, "helper": {"roots": {"Content": ["L1"]}})";

class DeepSceneTest : public ::testing::TestWithParam<DeepCase> {};

TEST_P(DeepSceneTest, IsWalkedToTheEndOnASmallMainThreadStack) {
  const DeepCase& c = GetParam();
  std::vector<std::string> arguments = {WriteScene(c.scene)};
  arguments.insert(arguments.end(), c.command.begin(), c.command.end());
  arguments.push_back("--json");
  Outcome run;
  {
    [[maybe_unused]] const SmallMainThreadStack small;
    run = Browse(arguments);
  }
  ASSERT_EQ(run.status, 0) << run.err;
  const Json output = run.Output();
  EXPECT_EQ(output["result"], Result("S_OK"));
  EXPECT_EQ(output[c.list].size(), c.length);
  EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DeepSceneTest,
    ::testing::Values(
        DeepCase{"occurrences", Chain(R"(["QOBIPLMNavOccurrence", "QOBIPLMComponent"])", "childOccurrences", "", ""),
                 {"shade", "L1"}, "items", kLevels},
        DeepCase{"navigation children", Chain(R"(["QOBINavigateObject", "QOBIPLMComponent"])", "children", "", ""),
                 {"shade", "L1"}, "items", kLevels},
        DeepCase{"fake nodes", Chain(R"(["QOBINavigateObject"])", "children", "\"Real\"", kFrame), {"roots"}, "roots",
                 1},
        DeepCase{"fake nodes under copy roots", Chain(R"(["QOBINavigateObject"])", "children", "\"Real\"", kFrame),
                 {"copy-roots"}, "copyRoots", 1}),
    [](const ::testing::TestParamInfo<DeepCase>& iInfo) {
      std::string name = iInfo.param.label;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });
// ---------------------------------------------------------------------------
// JSON nesting

/// How deep the arrays and objects of a JSON text nest, read off the text.
std::size_t Nesting(const std::string& iJson) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < iJson.size(); ++i) {
    const char c = iJson[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

/// Nesting that the common JSON readers all take.
constexpr std::size_t kMostNesting = 6;

class JsonNestingTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// On a chain hundreds of levels deep, what every command writes nests no
// deeper than a few levels, whatever the chain's depth.
TEST_P(JsonNestingTest, StaysAFewLevelsDeepOnADeepChain) {
  std::ostringstream scene;
  scene << R"({"objects": {)";
  constexpr int kChain = 300;
  for (int level = 1; level <= kChain; ++level) {
    scene << "\"L" << level << R"(": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent", "QOBINavigateObject"])";
    if (level < kChain) scene << R"(, "childOccurrences": ["L)" << level + 1 << R"("], "children": ["L)" << level + 1 << "\"]";
    scene << "},\n";
  }
  scene << R"("Content": {"interfaces": []}})" << kFrame << "}";
  std::vector<std::string> arguments = {WriteScene(scene.str())};
  arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
  arguments.insert(arguments.end(), {"--json", "--trace"});
  const Outcome run = Browse(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_LE(Nesting(run.out), kMostNesting);
  const Json output = run.Output();
  // `scene` prints the scene file alone; its status says the references balance.
  if (GetParam().front() != "scene") {
    EXPECT_EQ(output["references"], Json::parse(R"({"balanced": true})"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, JsonNestingTest,
    ::testing::Values(std::vector<std::string>{"check"}, std::vector<std::string>{"resolve", "L1"},
                      std::vector<std::string>{"is-folder", "L1"}, std::vector<std::string>{"roots"},
                      std::vector<std::string>{"copy-roots"}, std::vector<std::string>{"shade", "L1"},
                      std::vector<std::string>{"tree"}, std::vector<std::string>{"tree", "L1"},
                      std::vector<std::string>{"scene"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& iInfo) {
      std::string name;
      for (const std::string& word : iInfo.param)
        for (char c : word) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
