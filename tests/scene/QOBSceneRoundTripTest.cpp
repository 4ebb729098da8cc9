// qob-browse scene, run in-process: what it prints loads back, is printed
// the same again, and gives every command the same output as the scene it
// came from, for the sample scenes, the test suite's scenes, generated
// scenes, a scene built in code and STEP files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "QOBReliability.h"
#include "QOBSceneGenerator.h"
#include "QOBStepFile.h"

namespace {
using namespace QOBReliability;
namespace fs = std::filesystem;

/// What every run names its scene: the same for a scene and its printed
/// copy, so that their outputs (check's `scene` among them) compare whole.
const std::string kSceneName = "scene.json";

/// A loader that builds the scene with `iBuild`, whatever SCENE says.
QOBBrowseSceneLoader Loader(std::function<QOBSceneFile()> iBuild) {
  return [iBuild = std::move(iBuild)](const std::string&) { return iBuild(); };
}

/// A loader of the scene text `iText`.
QOBBrowseSceneLoader TextLoader(const std::string& iText) {
  return Loader([iText] { return QOBLoadScene(iText, kSceneName); });
}

/// What `scene` prints, with `iOptions`, for the scene `iLoad` gives; a run
/// that does not succeed with nothing on standard error but the count of
/// the scene's warnings fails the test.
std::string Printed(const QOBBrowseSceneLoader& iLoad, std::vector<std::string> iOptions = {}) {
  iOptions.insert(iOptions.begin(), {kSceneName, "scene"});
  const Outcome run = Browse(iOptions, iLoad);
  EXPECT_EQ(run.status, 0) << run.err;
  static const std::regex kWarningLine("(qob-browse: [0-9]+ warnings?; qob-browse scene\\.json check lists them\n)?");
  EXPECT_TRUE(std::regex_match(run.err, kWarningLine)) << run.err;
  return run.out;
}

/// What is wrong with the scene `iLoad` gives and its printed copy: the copy
/// must load, be printed the same again, and give every command line of the
/// scene the same status, output and messages (JSON, with the trace).
/// Empty when all is well. `iMostCommands` bounds the command lines run,
/// taken evenly from all of them, for scenes that are slow to load.
std::vector<std::string> RoundTripProblems(const QOBBrowseSceneLoader& iLoad,
                                           std::size_t iMostCommands = std::numeric_limits<std::size_t>::max()) {
  const std::string printed = Printed(iLoad);
  try {
    QOBLoadScene(printed, "printed");
  } catch (const QOBSceneError& e) {
    return {std::string("the printed scene is refused: ") + e.what() + "\n" + printed};
  }
  std::vector<std::string> problems;
  const QOBBrowseSceneLoader loadPrinted = TextLoader(printed);
  if (Printed(loadPrinted) != printed) problems.push_back("printed again, it is other text:\n" + printed);
  const std::vector<CommandLine> commands = CommandsFor(*iLoad(kSceneName).scene);
  const std::size_t stride = std::max<std::size_t>(1, commands.size() / std::max<std::size_t>(1, iMostCommands));
  for (std::size_t at = 0; at < commands.size(); at += stride) {
    const CommandLine& command = commands[at];
    const std::vector<std::string> arguments = command.Arguments(kSceneName, {"--json", "--trace"});
    const Outcome original = Browse(arguments, iLoad);
    const Outcome copy = Browse(arguments, loadPrinted);
    if (copy.status != original.status || copy.out != original.out || copy.err != original.err)
      problems.push_back(command.Describe() + ": the printed scene answers otherwise:\n" + original.out + original.err +
                         "\nand\n" + copy.out + copy.err);
  }
  return problems;
}

std::string Text(const fs::path& iPath) {
  std::ifstream file(iPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

/// The sample scenes and the scenes of the test suite, sorted.
std::vector<std::string> SceneFiles() {
  std::vector<std::string> scenes;
  for (const fs::directory_entry& entry : fs::directory_iterator(QOB_EXAMPLE_SCENES))
    if (entry.path().extension() == ".json") scenes.push_back(entry.path().string());
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QOB_TEST_SCENES))
    if (entry.is_regular_file() && entry.path().extension() == ".json") scenes.push_back(entry.path().string());
  std::sort(scenes.begin(), scenes.end());
  return scenes;
}

class RoundTripTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The first shade that meets a document builds the library's document
    // types, which takes calls that no later run makes; build them first,
    // so that a scene and its copy count their calls alike.
    Browse({QOB_EXAMPLE_SCENES "/shade.json", "shade", "Bike.1"});
  }
};

class SceneFileRoundTripTest : public RoundTripTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SceneFileRoundTripTest, PrintedSceneAnswersAsTheFile) {
  for (const std::string& problem : RoundTripProblems(TextLoader(Text(GetParam())))) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneFileRoundTripTest, ::testing::ValuesIn(SceneFiles()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           // "roots/frame-fake-cycle.json" -> "roots_frame_fake_cycle"
                           std::string name = fs::path(iInfo.param).parent_path().filename().string() + "_" +
                                              fs::path(iInfo.param).stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

/// The STEP files of the samples and, where that folder is present, those
/// that other systems wrote (kept outside the repository), sorted; a file
/// that names the folder when it is absent.
std::vector<std::string> StepFiles() {
  std::vector<std::string> files;
  for (const char* folder : {QOB_EXAMPLE_STEP, QOB_SHARED_STEP}) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      files.push_back(std::string(folder) + "/(absent)");
      continue;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".stp" || entry.path().extension() == ".step")
        files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class StepFileRoundTripTest : public RoundTripTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(StepFileRoundTripTest, PrintedSceneAnswersAsTheFile) {
  if (!QOBReadsStepFiles()) GTEST_SKIP() << "this build reads no STEP files";
  if (fs::path(GetParam()).filename() == "(absent)")
    GTEST_SKIP() << fs::path(GetParam()).parent_path().string() << " is absent";
  const std::string text = Text(GetParam());
  // The read's warnings (names without a code page that are not UTF-8, the
  // STEP library's own) are about the file, not about the scene it became:
  // the printed scene has none to give.
  const QOBBrowseSceneLoader load = Loader([text] {
    QOBSceneFile file = QOBLoadStep(text, kSceneName);
    file.typeWarnings.clear();
    return file;
  });
  // Each command line parses the file again: a dozen of them, spread over
  // the objects, keep the test within seconds on the larger files.
  for (const std::string& problem : RoundTripProblems(load, 12)) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Step, StepFileRoundTripTest, ::testing::ValuesIn(StepFiles()),
                         [](const ::testing::TestParamInfo<std::string>& iInfo) {
                           const fs::path path(iInfo.param);
                           // ".../shared/step/as1.stp" -> "shared_as1"
                           std::string name = path.parent_path().parent_path().filename().string() + "_" +
                                              (path.filename() == "(absent)" ? "absent" : path.stem().string());
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

/// Generated scenes come in blocks, each a test of its own, so that they
/// can run side by side.
constexpr std::uint64_t kGeneratedScenesPerBlock = 75;

class GeneratedRoundTripTest : public RoundTripTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(GeneratedRoundTripTest, PrintedSceneAnswersAsTheGeneratedOne) {
  for (std::uint64_t scene = 0; scene < kGeneratedScenesPerBlock; ++scene) {
    const std::uint64_t seed = GetParam() * kGeneratedScenesPerBlock + scene;
    const std::string text = QOBGenerateScene(seed);
    for (const std::string& problem : RoundTripProblems(TextLoader(text)))
      ADD_FAILURE() << "seed " << seed << ": " << problem << "\n" << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedRoundTripTest, ::testing::Range<std::uint64_t>(0, 4));

/// A scene built in code as a reader of another format builds one: a product
/// of one part, the set at the navigator's root, the types it names, and
/// where each object came from.
QOBSceneFile BuiltScene() {
  using enum QOBMemInterface;
  QOBSceneFile file;
  file.scene = std::make_unique<QOBMemScene>();
  QOBMemScene& scene = *file.scene;
  QOBMemObject& product = scene.Add("as1", {NavReference, Component});
  QOBMemObject& part = scene.Add("nut", {NavReference, Component});
  QOBMemObject& usage = scene.Add("nut.1", {NavInstance, Component});
  QOBMemObject& top = scene.Add("as1.occ", {NavOccurrence, Component, NavigateObject});
  QOBMemObject& child = scene.Add("as1/nut.1", {NavOccurrence, Component, NavigateObject});
  QOBMemObject& set = scene.Add("as1.stp", {ComponentsSet, NavigateObject});
  product.EditRare().plmType = "Product";
  part.EditRare().plmType = "Part";
  usage.referenceOfInstance = &part;
  top.referenceOfOccurrence = &product;
  top.childOccurrences = {&child};
  top.EditRare().children = {&child};
  child.referenceOfOccurrence = &part;
  child.instanceOfOccurrence = &usage;
  child.EditRare().children = std::vector<QOBMemObject*>();
  set.EditRare().components = {&top};
  set.EditRare().children = {&top};
  set.EditRare().listComponentsResult = E_FAIL;
  file.SetSource(product, "#10 PRODUCT_DEFINITION");
  file.SetSource(part, "#20 PRODUCT_DEFINITION");
  file.SetSource(usage, "#30 NEXT_ASSEMBLY_USAGE_OCCURRENCE");
  file.AddPLMType("Product", std::nullopt);
  file.AddPLMType("Part", std::nullopt);
  file.AddPLMType("Document", std::nullopt);
  file.SetKnowledgeTypes({"ZALFLD_FolderReference"});
  scene.frame.navigatorWindow = true;
  scene.frame.navigatorRoot = &set;
  file.helper.types["HUXObjSimulationObjectGeneric"] = {&set};
  return file;
}

TEST_F(RoundTripTest, ASceneBuiltInCodeIsPrintedWithItsKeysThatAreNotTheDefault) {
  EXPECT_EQ(Printed(Loader(BuiltScene)), R"({
  "objects": {
    "as1": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavReference"], "plmType": "Product", "source": "#10 PRODUCT_DEFINITION"},
    "nut": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavReference"], "plmType": "Part", "source": "#20 PRODUCT_DEFINITION"},
    "nut.1": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavInstance"], "referenceOfInstance": "nut", "source": "#30 NEXT_ASSEMBLY_USAGE_OCCURRENCE"},
    "as1.occ": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavOccurrence", "QOBINavigateObject"], "referenceOfOccurrence": "as1", "children": ["as1/nut.1"], "childOccurrences": ["as1/nut.1"]},
    "as1/nut.1": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavOccurrence", "QOBINavigateObject"], "instanceOfOccurrence": "nut.1", "referenceOfOccurrence": "nut", "children": []},
    "as1.stp": {"interfaces": ["QOBINavigateObject", "QOBIPLMComponentsSet"], "children": ["as1.occ"], "components": ["as1.occ"], "listComponentsResult": "E_FAIL"}
  },
  "plmTypes": {
    "Document": null,
    "Part": null,
    "Product": null
  },
  "knowledgeTypes": ["ZALFLD_FolderReference"],
  "navigatorWindow": {"root": "as1.stp"},
  "helper": {
    "types": {
      "HUXObjSimulationObjectGeneric": ["as1.stp"]
    }
  }
}
)");
}

TEST_F(RoundTripTest, ASceneBuiltInCodeAnswersAsItsPrintedCopy) {
  for (const std::string& problem : RoundTripProblems(Loader(BuiltScene))) ADD_FAILURE() << problem;
}

TEST_F(RoundTripTest, ASceneBuiltInCodeWithDefaultsOnlyIsPrintedWithoutThem) {
  const auto build = [] {
    QOBSceneFile file;
    file.scene = std::make_unique<QOBMemScene>();
    file.scene->Add("A", {});
    file.AddPLMType("PLMDMTDocument", std::nullopt);
    file.SetKnowledgeTypes({"ZALFLD_FolderRootReference", "ZALFLD_FolderReference", "ZALFLD_FolderInstance"});
    return file;
  };
  EXPECT_EQ(Printed(Loader(build)), "{\n  \"objects\": {\n    \"A\": {}\n  }\n}\n");
}

/// Options of the command line that leave the output of `scene` as it is,
/// and one that changes the scene it prints.
struct OptionCase {
  const char* label;
  std::vector<std::string> options;
  /// What the output has after the plain one's last object and frame.
  std::string added;
};

void PrintTo(const OptionCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class SceneOptionTest : public RoundTripTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(SceneOptionTest, ChangesTheOutputOnlyAsTheSceneRunsDifferently) {
  const QOBBrowseSceneLoader load = TextLoader(Text(QOB_EXAMPLE_SCENES "/bike.json"));
  std::string expected = Printed(load);
  if (!GetParam().added.empty()) expected.insert(expected.rfind("\n}"), GetParam().added);
  EXPECT_EQ(Printed(load, GetParam().options), expected);
}

INSTANTIATE_TEST_SUITE_P(Options, SceneOptionTest,
                         ::testing::Values(OptionCase{"json", {"--json"}, ""},
                                           OptionCase{"trace", {"--json", "--trace"}, ""},
                                           OptionCase{"max_calls", {"--max-calls", "5"}, ""},
                                           OptionCase{"strict", {"--strict"}, ",\n  \"strict\": true"}),
                         [](const ::testing::TestParamInfo<OptionCase>& iInfo) { return iInfo.param.label; });

}  // namespace
