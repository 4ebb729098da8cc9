// The typing services' answers from the scene's numbered types, and the
// names that the trace reads back from the numbers it keeps.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "QOBLomTypeServices.h"
#include "QOBPLMTypeH.h"
#include "QOBSceneTest.h"

/// Prints a traced call for a failed expectation.
void PrintTo(const QOBMemCall& iCall, std::ostream* oOut) {
  *oOut << '{' << iCall.op << ", " << iCall.on << ", " << iCall.arg << ", " << iCall.unlocked << '}';
}

namespace {
using enum QOBMemInterface;

/// Declares each type with its parent (none for a root type).
void Declare(QOBMemScene& ioScene, const std::vector<std::pair<const char*, const char*>>& iTypes) {
  for (const auto& [type, parent] : iTypes)
    ioScene.AddPLMType(type, parent ? std::optional<std::string>(parent) : std::nullopt);
}

/// Whether the descriptor answers that `iType` is of kind `iKind`.
bool KindOf(const char* iType, const char* iKind) {
  const HRESULT result = QOBPLMTypeDescriptor::IsKindOf(QOBPLMTypeH(iType, QOBPLMRepositoryName_Null),
                                                        QOBPLMTypeH(iKind, QOBPLMRepositoryName_Null));
  EXPECT_TRUE(result == S_OK || result == S_FALSE) << iType << " of " << iKind;
  return result == S_OK;
}

struct KindCase {
  const char* name;
  const char* type;
  const char* kind;
  bool expected;
};

class PLMKindTest : public QOBSceneTest, public ::testing::WithParamInterface<KindCase> {};
using TypingTest = QOBSceneTest;

// Two trees, "Document" named as a parent only: a type is of its own kind
// and of its ancestors', never of a sibling's, a cousin's, a descendant's or
// another tree's.
TEST_P(PLMKindTest, AnswersFromTheTypeForest) {
  Declare(scene, {{"Sketch", "Drawing"},
                  {"Drawing", "Document"},
                  {"Manual", "Document"},
                  {"Note", "Manual"},
                  {"Part", nullptr},
                  {"Assembly", "Part"}});
  const KindCase& c = GetParam();
  EXPECT_EQ(KindOf(c.type, c.kind), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forest, PLMKindTest,
    ::testing::Values(KindCase{"Parent", "Drawing", "Document", true},
                      KindCase{"Grandparent", "Sketch", "Document", true},
                      KindCase{"Itself", "Drawing", "Drawing", true},
                      KindCase{"Descendant", "Document", "Sketch", false},
                      KindCase{"Sibling", "Drawing", "Manual", false},
                      KindCase{"SiblingBack", "Manual", "Drawing", false},
                      KindCase{"Cousin", "Sketch", "Note", false},
                      KindCase{"UncleOfALeaf", "Note", "Drawing", false},
                      KindCase{"OtherTree", "Assembly", "Document", false},
                      KindCase{"OtherRoot", "Part", "Document", false},
                      KindCase{"UndeclaredItself", "Loose", "Loose", true},
                      KindCase{"UndeclaredOfADeclared", "Loose", "Document", false},
                      KindCase{"DeclaredOfAnUndeclared", "Sketch", "Loose", false}),
    [](const auto& iInfo) { return std::string(iInfo.param.name); });

// The hierarchy may change after a question; the next one answers from the
// new hierarchy.
TEST_F(TypingTest, AnswersFromTheHierarchyAsChanged) {
  Declare(scene, {{"Sketch", "Drawing"}, {"Drawing", "Document"}, {"Manual", "Document"}});
  ASSERT_TRUE(KindOf("Sketch", "Drawing"));
  Declare(scene, {{"Sketch", "Manual"}, {"Document", "Record"}});
  EXPECT_FALSE(KindOf("Sketch", "Drawing"));
  EXPECT_TRUE(KindOf("Sketch", "Manual"));
  EXPECT_TRUE(KindOf("Sketch", "Record")) << "a root given a parent later";
}

// A cycle made through the C++ interface (the loader refuses one) answers
// from the chain, and ends.
TEST_F(TypingTest, AnswersOnACycleWithoutLooping) {
  Declare(scene, {{"A", "B"}, {"B", "A"}, {"C", "A"}, {"D", nullptr}});
  EXPECT_TRUE(KindOf("C", "B"));
  EXPECT_TRUE(KindOf("B", "A"));
  EXPECT_FALSE(KindOf("C", "D"));
  EXPECT_FALSE(KindOf("D", "A"));
}

/// A knowledge type name to look up, and where it lies among those of the
/// scene (-1: none).
struct LookUpCase {
  const char* name;
  const char* typeName;
  int position;
};

class KnowledgeLookUpTest : public QOBSceneTest, public ::testing::WithParamInterface<LookUpCase> {};

// Names out of order, one twice: a look-up finds the first of a name, and
// nothing for a name between, before, after or inside others.
TEST_P(KnowledgeLookUpTest, FindsTheFirstTypeOfTheName) {
  const std::vector<std::string> names = {"Zeta", "Alpha", "Mid", "Alpha"};
  scene.SetKnowledgeTypes(names);
  const LookUpCase& c = GetParam();
  QOBIType_var type;
  const HRESULT result = QOBLomTypeProtectedServices::RetrieveKnowledgeType(c.typeName, type);
  EXPECT_EQ(result, c.position < 0 ? E_FAIL : S_OK);
  EXPECT_EQ(!type, c.position < 0);
  if (c.position < 0) return;
  EXPECT_EQ(scene.NameOf(type.Get()), c.typeName);
  // The type found holds the reference that `type` took.
  const QOBMemSnapshot now = scene.Snapshot();
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(now.refs[scene.Objects().size() + i], static_cast<long>(i) == c.position ? 2 : 1) << names[i];
}

INSTANTIATE_TEST_SUITE_P(Names, KnowledgeLookUpTest,
                         ::testing::Values(LookUpCase{"First", "Zeta", 0}, LookUpCase{"Duplicate", "Alpha", 1},
                                           LookUpCase{"Middle", "Mid", 2}, LookUpCase{"Before", "Aaa", -1},
                                           LookUpCase{"After", "Zzz", -1}, LookUpCase{"Between", "Beta", -1},
                                           LookUpCase{"Prefix", "Alph", -1}, LookUpCase{"Longer", "Alphas", -1},
                                           LookUpCase{"Empty", "", -1}),
                         [](const auto& iInfo) { return std::string(iInfo.param.name); });

// A type of knowledge types replaced since is none of the scene's: it has
// no name there, and an object does not support it.
struct SupportsCase {
  const char* name;
  std::vector<std::string> supports;  ///< The object's list at the first call.
  const char* type;  ///< The knowledge type asked about; null for a null type.
  HRESULT supportsResult;
  HRESULT result;  ///< What each call returns.
  int first;  ///< oSupports after the first call; 7 (as given) when unwritten.
  std::optional<std::vector<std::string>> assigned;  ///< Assigned after the first call.
  std::vector<std::string> appended;  ///< Appended after that.
  int second;  ///< oSupports after the edits.
};

class SupportsTypeTest : public QOBSceneTest, public ::testing::WithParamInterface<SupportsCase> {};

/// DoesObjectSupportsType's answer for `iObject` and the knowledge type
/// `iType` (null for none), `7` when it writes none.
std::pair<HRESULT, int> Supports(QOBMemObject& iObject, const char* iType) {
  QOBIType_var type;
  if (iType) {
    EXPECT_EQ(QOBLomTypeProtectedServices::RetrieveKnowledgeType(iType, type), S_OK) << iType;
  }
  QOBILomObject_var lom = QOBBaseUnknown_var(iObject.Unknown());
  unsigned char supports = 7;
  const HRESULT result = QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, type, supports);
  return {result, supports};
}

// The answer is the list's as it is at each call: a lookup made before an
// edit answers nothing of the list it was made for.
TEST_P(SupportsTypeTest, AnswersFromTheListAsEdited) {
  const SupportsCase& c = GetParam();
  scene.SetKnowledgeTypes({"Alpha", "Beta", "Gamma"});
  QOBMemObject& folder = Add("F", {Component, LomObject});
  folder.EditRare().supports = c.supports;
  folder.EditRare().supportsResult = c.supportsResult;
  EXPECT_EQ(Supports(folder, c.type), std::make_pair(c.result, c.first));
  if (c.assigned) folder.EditRare().supports = *c.assigned;
  for (const std::string& name : c.appended) folder.EditRare().supports.push_back(name);
  EXPECT_EQ(Supports(folder, c.type), std::make_pair(c.result, c.second));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SupportsTypeTest,
    ::testing::Values(SupportsCase{"InList", {"Alpha", "Beta"}, "Beta", S_OK, S_OK, 1, std::nullopt, {}, 1},
                      SupportsCase{"NotInList", {"Alpha", "Beta"}, "Gamma", S_OK, S_OK, 0, std::nullopt, {}, 0},
                      SupportsCase{"EmptyList", {}, "Alpha", S_OK, S_OK, 0, std::nullopt, {}, 0},
                      SupportsCase{"Duplicates", {"Beta", "Alpha", "Beta"}, "Beta", S_OK, S_OK, 1, std::nullopt, {}, 1},
                      SupportsCase{"Appended", {"Alpha"}, "Gamma", S_OK, S_OK, 0, std::nullopt, {"Beta", "Gamma"}, 1},
                      SupportsCase{"AppendedToEmpty", {}, "Gamma", S_OK, S_OK, 0, std::nullopt, {"Gamma"}, 1},
                      SupportsCase{"Reassigned", {"Alpha", "Beta"}, "Alpha", S_OK, S_OK, 1,
                                   std::vector<std::string>{"Beta"}, {}, 0},
                      SupportsCase{"Emptied", {"Alpha"}, "Alpha", S_OK, S_OK, 1, std::vector<std::string>{}, {}, 0},
                      SupportsCase{"NullType", {"Alpha"}, nullptr, S_OK, E_FAIL, 7, std::nullopt, {}, 7},
                      SupportsCase{"FailingAnswer", {"Alpha"}, "Alpha", E_INVALIDARG, E_INVALIDARG, 1, std::nullopt,
                                   {}, 1}),
    [](const auto& iInfo) { return std::string(iInfo.param.name); });

TEST_F(TypingTest, AReplacedKnowledgeTypeIsNoneOfTheScene) {
  QOBMemObject& folder = Add("F", {Component, LomObject});
  folder.EditRare().supports = {"ZALFLD_FolderReference"};
  QOBIType_var old;
  ASSERT_EQ(QOBLomTypeProtectedServices::RetrieveKnowledgeType("ZALFLD_FolderReference", old), S_OK);
  scene.SetKnowledgeTypes({"ZALFLD_FolderReference"});
  EXPECT_EQ(scene.NameOf(old.Get()), "");
  QOBILomObject_var lom = QOBBaseUnknown_var(folder.Unknown());
  unsigned char supports = 7;
  EXPECT_EQ(QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, old, supports), S_OK);
  EXPECT_EQ(supports, 0);
  QOBIType_var now;
  ASSERT_EQ(QOBLomTypeProtectedServices::RetrieveKnowledgeType("ZALFLD_FolderReference", now), S_OK);
  EXPECT_NE(now.Get(), old.Get());
  EXPECT_EQ(QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, now, supports), S_OK);
  EXPECT_EQ(supports, 1);
}

// The trace keeps numbers and reads the names back: those of objects,
// declared and undeclared PLM types, knowledge types and texts that name
// nothing, each as passed, again after the calls were forgotten.
TEST_F(TypingTest, TheTraceReadsBackTheNamesPassed) {
  scene.AddPLMType("Manual", "Document");
  QOBMemObject& folder = Add("F", {Component, LomObject});
  folder.EditRare().plmType = "Manual";
  QOBIType_var type;
  QOBILomObject_var lom = QOBBaseUnknown_var(folder.Unknown());
  unsigned char supports = 0;
  const auto calls = [&](const char* iTypeName) {
    QOBLomTypeProtectedServices::RetrieveKnowledgeType(iTypeName, type);
    QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, type, supports);
    const QOBPLMTypeH own(folder.As<QOBIPLMComponent>());
    const QOBPLMTypeH kind(iTypeName, QOBPLMRepositoryName_Null);
    QOBPLMTypeDescriptor::IsKindOf(own, kind);
  };
  scene.SetTracing(true);
  calls("ZALFLD_FolderReference");
  calls("Document");
  EXPECT_EQ(scene.Trace(), (std::vector<QOBMemCall>{{"RetrieveKnowledgeType", "", "ZALFLD_FolderReference", 0},
                                                    {"DoesObjectSupportsType", "F", "ZALFLD_FolderReference", 0},
                                                    {"QOBPLMTypeH", "F", "", 0},
                                                    {"QOBPLMTypeH", "", "ZALFLD_FolderReference", 0},
                                                    {"IsKindOf", "Manual", "ZALFLD_FolderReference", 0},
                                                    {"RetrieveKnowledgeType", "", "Document", 0},
                                                    {"DoesObjectSupportsType", "F", "", 0},
                                                    {"QOBPLMTypeH", "F", "", 0},
                                                    {"QOBPLMTypeH", "", "Document", 0},
                                                    {"IsKindOf", "Manual", "Document", 0}}));
  scene.ResetCalls();
  calls("F");
  EXPECT_EQ(scene.Trace().front(), (QOBMemCall{"RetrieveKnowledgeType", "", "F", 0}));
  EXPECT_EQ(scene.Trace().back(), (QOBMemCall{"IsKindOf", "Manual", "F", 0}));
}
}  // namespace
