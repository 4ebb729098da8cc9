// The check of scenes built in code: each fault is told as the loader tells
// the same scene written as a scene file, at the same place, in the same
// words; a scene the loader takes has no fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QOBSceneCheck.h"
#include "QOBSceneFile.h"

namespace {
using enum QOBMemInterface;

/// A scene file built in code, the scene empty at first.
QOBSceneFile EmptyFile() {
  QOBSceneFile file;
  // The builders and Checked go through file.scene without testing it, so the scene has to be in
  // place before either of them runs.
  file.scene = std::make_unique<QOBMemScene>();
  return file;
}

/// The faults of `iFile`, checked without a reference or list left over.
std::vector<QOBSceneFault> Checked(const QOBSceneFile& iFile) {
  // The snapshot is taken after the builder has run, so what the builder itself holds is on both
  // sides of the comparison and only the check's own leavings can upset the balance.
  const QOBMemSnapshot before = iFile.scene->Snapshot();
  std::vector<QOBSceneFault> faults = QOBCheckScene(iFile);
  // A non-fatal expectation, because gtest's ASSERT macros return without a value and cannot stand
  // in a function that returns the faults. The caller still gets the list and compares it.
  EXPECT_TRUE(iFile.scene->BalanceSince(before).balanced);
  return faults;
}

/// The line the loader refuses `iText` with; empty when it takes it.
std::string LoaderLine(const std::string& iText) {
  try {
    // No file name is passed, so the line can be compared word for word with QOBSceneFaultLine,
    // which is given a fault and no file.
    QOBLoadScene(iText);
  } catch (const QOBSceneError& e) {
    // The return type makes a string of the text, which therefore outlives the exception it came
    // from.
    return e.what();
  }
  // In the fault cases an empty line is a failure: it cannot equal the line made from the fault
  // that the check found.
  return {};
}

// ---------------------------------------------------------------------------
// One fault, in code and in a scene file

struct FaultCase {
  // Shown by PrintTo beside the case's number. The suite below is given no naming function, so a
  // label may hold spaces, colons and apostrophes, which a gtest test name may not.
  const char* label;
  /// The scene as a scene file.
  std::string json;
  /// The same scene built in code.
  std::function<void(QOBSceneFile&)> build;
  /// Where the first fault is.
  std::string place;
  /// How many faults the scene has: more than one where the case is about
  /// which comes first.
  std::size_t faults = 1;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FaultCase.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const FaultCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class SceneCheckTest : public ::testing::TestWithParam<FaultCase> {};

// Takes each case down three ways that must agree: the list from QOBCheckScene, the loader's
// refusal of the JSON, and the exception from QOBRequireSoundScene. The JSON and the builder of a
// case describe one scene, so a change to either needs the same change in the other.
TEST_P(SceneCheckTest, TellsTheFaultAsTheLoaderDoes) {
  const FaultCase& c = GetParam();
  QOBSceneFile file = EmptyFile();
  c.build(file);
  const std::vector<QOBSceneFault> faults = Checked(file);
  // Fatal on purpose: front() on an empty list is undefined, and the lines below call it.
  ASSERT_EQ(faults.size(), c.faults);
  EXPECT_EQ(faults.front().place, c.place);
  const std::string line = LoaderLine(c.json);
  EXPECT_EQ(QOBSceneFaultLine(faults.front()), line);
  try {
    QOBRequireSoundScene(file);
    // Reached only when QOBRequireSoundScene returns, which would mean that it took a faulty
    // scene. An exception of another type is not caught here and fails the test through gtest.
    ADD_FAILURE() << "taken";
  } catch (const QOBSceneError& e) {
    // One side is a std::string, so this compares the characters and not two pointers.
    EXPECT_EQ(e.what(), line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SceneCheckTest,
    ::testing::Values(
        FaultCase{"child occurrence without its interface",
                  R"({"objects": {"O1": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["O2", "O3"]},
                                  "O2": {"interfaces": ["QOBIPLMNavOccurrence"]},
                                  "O3": {"interfaces": ["QOBIPLMComponent"]}}})",
                  [](QOBSceneFile& f) {
                    // O2 at index 0 has the interface and O3 at index 1 has not, hence the place
                    // ends in [1]. The reference o1 is used after two more calls of Add, so it
                    // relies on objects staying where they are while the scene grows.
                    QOBMemObject& o1 = f.scene->Add("O1", {NavOccurrence});
                    o1.childOccurrences = {&f.scene->Add("O2", {NavOccurrence}), &f.scene->Add("O3", {Component})};
                  },
                  "objects.O1.childOccurrences[1]"},
        FaultCase{"single target without its interface",
                  R"({"objects": {"I": {"interfaces": ["QOBIPLMNavInstance"], "referenceOfInstance": "X"},
                                  "X": {"interfaces": ["QOBIPLMComponent"]}}})",
                  [](QOBSceneFile& f) {
                    // The right side of an assignment is evaluated first since C++17, so X is
                    // added before I, the reverse of the order in the JSON. The one fault is at
                    // I's key all the same.
                    f.scene->Add("I", {NavInstance}).referenceOfInstance = &f.scene->Add("X", {Component});
                  },
                  "objects.I.referenceOfInstance"},
        FaultCase{"relation on an object without the interface it needs",
                  R"({"objects": {"R": {"interfaces": ["QOBIPLMComponent"], "childEntities": ["E"]},
                                  "E": {"interfaces": ["QOBIPLMNavEntity"]}}})",
                  [](QOBSceneFile& f) {
                    // E does answer to its interface, so no entry of the list is wrong. The fault
                    // lies with R, which holds the list, and the place is the key without an
                    // index.
                    QOBMemObject& r = f.scene->Add("R", {Component});
                    r.childEntities = {&f.scene->Add("E", {NavEntity})};
                  },
                  "objects.R.childEntities"},
        FaultCase{"an empty children list is a list",
                  R"({"objects": {"N": {"interfaces": ["QOBIPLMComponent"], "children": []}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Component}).EditRare().children = QOBMemList<QOBMemObject*>(); },
                  "objects.N.children"},
        FaultCase{"result code without its listing's interface",
                  R"({"objects": {"N": {"interfaces": ["QOBIPLMComponent"], "listComponentsResult": "E_FAIL"}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Component}).EditRare().listComponentsResult = E_FAIL; },
                  "objects.N.listComponentsResult"},
        FaultCase{"alias without QOBIAlias",
                  R"({"objects": {"N": {"interfaces": ["QOBIPLMComponent"], "alias": "A"}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Component}).EditRare().alias = "A"; }, "objects.N.alias"},
        FaultCase{"supports without QOBILomObject",
                  R"({"objects": {"N": {"interfaces": ["QOBIPLMComponent"], "supports": ["T"]}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Component}).EditRare().supports = {"T"}; },
                  "objects.N.supports"},
        FaultCase{"PLM type without QOBIPLMComponent",
                  R"({"objects": {"N": {"interfaces": ["QOBIAlias"], "plmType": "T"}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Alias}).EditRare().plmType = "T"; }, "objects.N.plmType"},
        FaultCase{"once instantiable without QOBIPLMComponent",
                  R"({"objects": {"N": {"interfaces": [], "onceInstanciable": true}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {}).onceInstanciable = true; },
                  "objects.N.onceInstanciable"},
        FaultCase{"the keys in byte order: alias before plmType",
                  R"({"objects": {"N": {"interfaces": [], "plmType": "T", "alias": "A"}}})",
                  [](QOBSceneFile& f) {
                    // N has no interface at all, so both keys are faults, which makes two. plmType
                    // is set first here and written first in the JSON, yet alias has to be told
                    // first: the order of setting must not show.
                    QOBMemObject& n = f.scene->Add("N", {});
                    n.EditRare().plmType = "T";
                    n.EditRare().alias = "A";
                  },
                  "objects.N.alias", 2},
        FaultCase{"PLM type that is no name",
                  R"({"objects": {"N": {"interfaces": ["QOBIPLMComponent"], "plmType": ":T"}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Component}).EditRare().plmType = ":T"; },
                  "objects.N.plmType"},
        FaultCase{"supported type that is empty",
                  R"({"objects": {"N": {"interfaces": ["QOBILomObject"], "supports": ["T", ""]}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {LomObject}).EditRare().supports = {"T", ""}; },
                  "objects.N.supports[1]"},
        FaultCase{"object name beginning with ':'", R"({"objects": {":N": {}}})",
                  [](QOBSceneFile& f) { f.scene->Add(":N", {}); }, "objects.:N"},
        FaultCase{"empty object name", R"({"objects": {"": {}}})", [](QOBSceneFile& f) { f.scene->Add("", {}); },
                  "objects.\"\""},
        FaultCase{"a name's fault comes before any key's",
                  R"({"objects": {"A": {"interfaces": [], "alias": "x"}, ":B": {}}})",
                  [](QOBSceneFile& f) {
                    // Two faults: the alias of A, which has no interface, and the name :B. A is
                    // added first and written first, but the name has to lead the list.
                    f.scene->Add("A", {}).EditRare().alias = "x";
                    f.scene->Add(":B", {});
                  },
                  "objects.:B", 2},
        FaultCase{"alias holding U+0000",
                  R"({"objects": {"N": {"interfaces": ["QOBIAlias"], "alias": "a\u0000b"}}})",
                  [](QOBSceneFile& f) { f.scene->Add("N", {Alias}).EditRare().alias = std::string("a\0b", 3); },
                  "objects.N.alias"},
        FaultCase{"cycle of PLM types", R"({"plmTypes": {"A": "B", "B": "A"}})",
                  [](QOBSceneFile& f) {
                    // A and B are both on the cycle, yet the case expects a single fault, placed
                    // at A: a cycle is told once and not again for its other types.
                    f.AddPLMType("A", "B");
                    f.AddPLMType("B", "A");
                  },
                  "plmTypes.A"},
        FaultCase{"PLM type's parent that is no name", R"({"plmTypes": {"A": ":P"}})",
                  [](QOBSceneFile& f) { f.AddPLMType("A", ":P"); }, "plmTypes.A"},
        FaultCase{"knowledge type that is empty",
                  R"({"knowledgeTypes": ["ZALFLD_FolderRootReference", "ZALFLD_FolderReference",
                                         "ZALFLD_FolderInstance", ""]})",
                  [](QOBSceneFile& f) {
                    // Places count from zero, so the empty fourth entry is knowledgeTypes[3].
                    f.SetKnowledgeTypes(
                        {"ZALFLD_FolderRootReference", "ZALFLD_FolderReference", "ZALFLD_FolderInstance", ""});
                  },
                  "knowledgeTypes[3]"},
        FaultCase{"helper type that is no name",
                  R"({"objects": {"C": {"interfaces": ["QOBIPLMComponent"]}}, "helper": {"types": {":T": ["C"]}}})",
                  [](QOBSceneFile& f) { f.helper.types[":T"] = {&f.scene->Add("C", {Component})}; },
                  "helper.types.:T"}));

// ---------------------------------------------------------------------------
// Faults that only code can make

struct CodeFaultCase {
  const char* label;
  // Gets a second scene to take foreign objects from. It must not keep the references it is given,
  // as both belong to the running test.
  std::function<void(QOBSceneFile& ioFile, QOBMemScene& ioOther)> build;
  // Place and message are both spelled out, since there is no scene file here whose refusal could
  // supply the words.
  QOBSceneFault expected;
};

void PrintTo(const CodeFaultCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class SceneCheckCodeTest : public ::testing::TestWithParam<CodeFaultCase> {};

TEST_P(SceneCheckCodeTest, TellsAPointerAtNoObjectOfTheScene) {
  // Declared before the file so that it is destroyed after it: the objects the file points at are
  // still alive during the check and while the file is torn down.
  QOBMemScene other;
  QOBSceneFile file = EmptyFile();
  GetParam().build(file, other);
  // Compares whole lists, so a second fault fails the case as much as a wrong one does.
  EXPECT_EQ(Checked(file), std::vector<QOBSceneFault>{GetParam().expected});
}

// The helper content case puts "a content object " in front of this, because there the stray
// object is a key of the map and the place can name no entry.
const std::string kNoObject = "is no object of this scene (one of another scene, or one freed)";

INSTANTIATE_TEST_SUITE_P(
    Pointers, SceneCheckCodeTest,
    ::testing::Values(
        CodeFaultCase{"child occurrence of another scene",
                      [](QOBSceneFile& f, QOBMemScene& o) {
                        // The null at index 0 is there to be passed over: the one fault expected
                        // is at [1], so nulls are allowed in this list and still count towards the
                        // index. In the helper type case below a null is itself the fault.
                        f.scene->Add("O1", {NavOccurrence}).childOccurrences = {nullptr, &o.Add("O2", {NavOccurrence})};
                      },
                      {"objects.O1.childOccurrences[1]", kNoObject}},
        CodeFaultCase{"navigator root of another scene",
                      [](QOBSceneFile& f, QOBMemScene& o) {
                        f.scene->frame.navigatorWindow = true;
                        f.scene->frame.navigatorRoot = &o.Add("R", {});
                      },
                      {"navigatorWindow.root", kNoObject}},
        CodeFaultCase{"content object of another scene",
                      [](QOBSceneFile& f, QOBMemScene& o) { f.scene->frame.content = &o.Add("C", {}); },
                      {"layout.window.content", kNoObject}},
        CodeFaultCase{"helper candidate of another scene",
                      [](QOBSceneFile& f, QOBMemScene& o) {
                        // The key C belongs to this scene and gives the place its name. Of the
                        // candidates the null at [0] is accepted, and R at [1], from the other
                        // scene, is the fault.
                        f.helper.roots[&f.scene->Add("C", {})] = {nullptr, &o.Add("R", {})};
                      },
                      {"helper.roots.C[1]", kNoObject}},
        CodeFaultCase{"helper content object of another scene",
                      [](QOBSceneFile& f, QOBMemScene& o) { f.helper.roots[&o.Add("C", {})] = {}; },
                      {"helper.roots", "a content object " + kNoObject}},
        CodeFaultCase{"null component of a helper type",
                      [](QOBSceneFile& f, QOBMemScene&) { f.helper.types["T"] = {nullptr}; },
                      {"helper.types.T[0]", "must be an object, not null"}}));

// ---------------------------------------------------------------------------
// Every fault, in order

TEST(SceneCheckAllTest, ListsEveryFaultTheFirstAsTheLoaderTellsIt) {
  QOBSceneFile file = EmptyFile();
  QOBMemObject& o1 = file.scene->Add("O1", {NavOccurrence});
  QOBMemObject& x = file.scene->Add("X", {Component});
  // The same wrong object twice: each entry is told at its own index, so the repeat gives a second
  // fault and is not merged with the first.
  o1.childOccurrences = {&x, &x};
  x.EditRare().alias = "A";
  // A type that is its own parent is the shortest cycle, told as T -> T.
  file.AddPLMType("T", "T");
  // The order is part of what is tested: O1 before X, the entries of a list by index, and the
  // objects before the PLM types.
  const std::vector<QOBSceneFault> expected = {
      {"objects.O1.childOccurrences[0]", R"("X" does not answer to QOBIPLMNavOccurrence)"},
      {"objects.O1.childOccurrences[1]", R"("X" does not answer to QOBIPLMNavOccurrence)"},
      {"objects.X.alias", R"(needs the object to answer to QOBIAlias, and "X" does not)"},
      {"plmTypes.T", "the type hierarchy has a cycle: T -> T"}};
  EXPECT_EQ(Checked(file), expected);
  // The JSON carries all four faults, but the loader throws a single line, which has to be the one
  // for the first of the list.
  EXPECT_EQ(QOBSceneFaultLine(expected.front()),
            LoaderLine(R"({"objects": {"O1": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["X", "X"]},
                                       "X": {"interfaces": ["QOBIPLMComponent"], "alias": "A"}},
                           "plmTypes": {"T": "T"}})"));
}

// ---------------------------------------------------------------------------
// Scenes the loader takes

class SoundSceneCheckTest : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(SoundSceneCheckTest, HasNoFault) {
  // A file the loader refuses throws out of the test and fails it here, before the check has run.
  const QOBSceneFile file = QOBLoadSceneFile(GetParam());
  // Compared with an empty list instead of asking empty(), so that a failure shows what the list
  // holds.
  EXPECT_EQ(Checked(file), std::vector<QOBSceneFault>());
}

/// The sample scenes and the test suite's scene files, in the order of
/// their paths (a folder's listing has an order of its own on each system,
/// and both builds must hold the same cases).
std::vector<std::filesystem::path> SceneFiles() {
  std::vector<std::filesystem::path> paths;
  // Both folders are searched with their subfolders, and the extension has to be exactly .json. A
  // folder that cannot be opened throws, as no error code is passed.
  for (const char* folder : {QOB_EXAMPLE_SCENES, QOB_TEST_SCENES})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".json") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

/// A case's name: which folder, then the file's path in it.
std::string CaseName(const std::filesystem::path& iPath) {
  const std::filesystem::path examples(QOB_EXAMPLE_SCENES);
  // Compares whole path components, and iPath is in the folder when every component of the folder
  // was matched. With the folder /s/ex, the path /s/ex/a.json gives true, while /s/ex2/a.json
  // stops at ex2 and gives false, where a comparison of characters would have matched. The folder
  // must be given without a trailing separator, which would add an empty last component that
  // matches nothing.
  const bool example = std::mismatch(examples.begin(), examples.end(), iPath.begin(), iPath.end()).first == examples.end();
  // generic_string writes '/' on every system, so names do not differ between platforms. In the
  // examples folder sub/a-b.json becomes examples_sub/a-b here and examples_sub_a_b after the
  // loop.
  std::string name = (example ? "examples_" : "tests_") +
                     iPath.lexically_relative(example ? examples : std::filesystem::path(QOB_TEST_SCENES))
                         .replace_extension()
                         .generic_string();
  // gtest takes only letters, digits and underscores in a name, and refuses two cases with the
  // same one. Two files of a folder must therefore differ in more than punctuation: a-b.json and
  // a_b.json would collide. The cast is needed because isalnum is undefined for negative values,
  // which a char of non-ASCII text can have.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The folders are listed when the test program runs, so a new scene file in either one becomes a
// case without a change here.
INSTANTIATE_TEST_SUITE_P(Files, SoundSceneCheckTest, ::testing::ValuesIn(SceneFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& iInfo) {
                           return CaseName(iInfo.param);
                         });
}  // namespace
