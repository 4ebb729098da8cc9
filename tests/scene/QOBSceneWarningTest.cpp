// Warnings about scenes that load: near misses of the names the library
// looks for, and objects that nothing names. Also the edit distance that
// near misses and suggestions rest on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBSceneFile.h"
#include "QOBSuggest.h"

namespace {

// ---------------------------------------------------------------------------
// The edit distance

struct DistanceCase {
  // The order of the pair does not matter, since the test measures it both ways.
  const char* a;
  const char* b;
  /// The distance, or the limit + 1 when it is beyond the limit.
  std::size_t expected;
  // Most rows leave this out and use the library's own limit; the last two set it to reach the
  // cut-off with short words.
  std::size_t limit = QOBMostEdits;
};

// There is no label here: the pair and its limit identify the case. The quotes keep an empty
// string visible in a failure.
void PrintTo(const DistanceCase& iCase, std::ostream* oOut) {
  *oOut << '"' << iCase.a << "\" to \"" << iCase.b << "\" within " << iCase.limit;
}

// Needs no setup, as the distance depends on nothing but the two texts and the limit.
class EditDistanceTest : public ::testing::TestWithParam<DistanceCase> {};

// Pairs of unequal length make the two directions different work: "" to "ab" adds two letters,
// "ab" to "" drops two. Both have to give the same count.
TEST_P(EditDistanceTest, CountsEditsWithinTheLimitBothWays) {
  const DistanceCase& c = GetParam();
  EXPECT_EQ(QOBEditDistance(c.a, c.b, c.limit), c.expected);
  EXPECT_EQ(QOBEditDistance(c.b, c.a, c.limit), c.expected);
}

// Two neighbouring letters swapped count as one edit, not two: "ab" to "ba" is 1, and "badcfe",
// with three swapped pairs, is 3. The rows with X and Y put changes at the start, the middle and
// the end. The last two rows check the cut-off: "abc" to "xyz" takes three edits but gives 2 under
// a limit of 1, and "abc" to "abd" gives 1 under a limit of 0, so a result above the limit says
// only that it was passed.
INSTANTIATE_TEST_SUITE_P(Pairs, EditDistanceTest,
                         ::testing::Values(DistanceCase{"", "", 0}, DistanceCase{"", "ab", 2},
                                           DistanceCase{"", "abc", 3}, DistanceCase{"same", "same", 0},
                                           DistanceCase{"ab", "ba", 1}, DistanceCase{"abcdef", "bacdef", 1},
                                           DistanceCase{"abcdef", "abcdfe", 1}, DistanceCase{"abcdef", "badcfe", 3},
                                           DistanceCase{"abcdef", "abXdef", 1}, DistanceCase{"abcdef", "Xbcdef", 1},
                                           DistanceCase{"abcdef", "abcdeX", 1}, DistanceCase{"abcdef", "abcdefgh", 2},
                                           DistanceCase{"abcdef", "abcdefghi", 3}, DistanceCase{"abcdef", "bcde", 2},
                                           DistanceCase{"abcdef", "aXcdeY", 2}, DistanceCase{"abcdefgh", "aXcdefYh", 2},
                                           DistanceCase{"kitten", "sitting", 3}, DistanceCase{"abc", "xyz", 2, 1},
                                           DistanceCase{"abc", "abd", 1, 0}));

// ---------------------------------------------------------------------------
// Warnings

struct WarningCase {
  // Only for failure messages; gtest numbers these cases too, so the text is free.
  const char* label;
  // JSON that has to load: these cases are about scenes that are accepted yet doubtful.
  std::string scene;
  // The complete list in the order the warnings are given. An empty list asserts that the scene
  // gets none.
  std::vector<QOBSceneWarning> expected;
};

// Prints the label alone, since the scene and the warnings would make a long parameter dump.
void PrintTo(const WarningCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class SceneWarningTest : public ::testing::TestWithParam<WarningCase> {};

// Loading and checking are separate steps: the warnings are computed from the loaded scene file,
// not while its text is parsed.
TEST_P(SceneWarningTest, AreFoundAtTheirPlaces) {
  // A scene that the loader refuses throws here, which fails the case before any warning is
  // compared.
  const QOBSceneFile file = QOBLoadScene(GetParam().scene);
  // Compares place and text of each warning as well as their number and order, so an extra warning
  // fails a case just as a missing one does.
  EXPECT_EQ(QOBSceneWarnings(file), GetParam().expected);
}

/// A scene of one object W with `iFields`, named by the helper, so that
/// only the strings can be warned about.
std::string Named(const std::string& iFields) {
  // W as a key of helper.roots is enough for it to count as named, even with an empty list.
  // Without that, each of these cases would also get the warning that nothing reaches objects.W.
  // There is no navigator window in the scene, so helper.roots is not reported as hidden either.
  return R"({"objects": {"W": {)" + iFields + R"(}}, "helper": {"roots": {"W": []}}})";
}

/// A scene whose alias is `iAlias`.
std::string Alias(const std::string& iAlias) {
  // The alias is pasted into the JSON as it stands, so a quote or a backslash in it would be read
  // as JSON syntax.
  return Named(R"("interfaces": ["QOBIAlias"], "alias": ")" + iAlias + "\"");
}

// Goes between the name and the way the text differs, so it carries the comma and space at both
// ends.
const char* const kLookedFor = ", which the library looks for, ";

/// The warning for `iText` that differs from `iName` as `iHow` says.
QOBSceneWarning Differs(const std::string& iPlace, const std::string& iText, const std::string& iName,
                        const std::string& iHow) {
  // For "Selected objects" and "only in case" this gives: "Selected objects" differs from
  // "Selected Objects", which the library looks for, only in case.
  return {iPlace, "\"" + iText + "\" differs from \"" + iName + "\"" + kLookedFor + iHow};
}

// The marker is sought within the alias rather than compared with all of it, so this message tells
// no kind or number of differences. The place is fixed, which ties the helper to scenes made by
// Alias.
QOBSceneWarning NearlyHolds(const std::string& iAlias) {
  return {"objects.W.alias",
          "\"" + iAlias + "\" does not contain \"_Working_Area\", which the library looks for, but something near it"};
}

// Compared with the whole alias, unlike the working-area marker; the cases below depart from its
// capitals, its single space and its letters.
const std::string kSelected = "Selected Objects";

/// What IsFolder does without each folder knowledge type.
const std::string kWithoutRootType =
    "no root folder is seen, and copy-roots keeps the working area and other root folders as roots";
// Lacks puts this between a colon and "; add it", so it has neither a capital nor a full stop.
const std::string kWithoutReferenceType = "no folder reference is seen as a folder";
// "Both" are is-folder and copy-roots, which Lacks names earlier in the same message; the text
// makes sense only after that part.
const std::string kWithoutInstanceType = "both answer E_FAIL unless the component supports \"ZALFLD_FolderReference\"";

/// The warning for `knowledgeTypes` without folder type `iType`.
QOBSceneWarning Lacks(const std::string& iType, const std::string& iWithout) {
  // The place is the list as a whole, without an index, because an entry that is absent has no
  // position. A misspelled entry has one and is reported at it, as in knowledgeTypes[1].
  return {"knowledgeTypes",
          "lacks \"" + iType + "\", which IsFolder looks up for is-folder and copy-roots: " + iWithout + "; add it"};
}

/// The warning for a navigator window that hides `iHidden`.
QOBSceneWarning Hides(const std::string& iHidden, const std::string& iRoot) {
  // iRoot continues the sentence right after "root", so it brings its own leading space or comma.
  // Its ending has to agree with iHidden: "never read it" for one hidden part, "read neither" for
  // two.
  return {"navigatorWindow", "hides " + iHidden + ": roots and copy-roots take the navigator window's root" + iRoot +
                                 "; make navigatorWindow null for them to be read"};
}

INSTANTIATE_TEST_SUITE_P(
    NearMisses, SceneWarningTest,
    ::testing::Values(
        // The selection child's alias.
        WarningCase{"selection alias, case",
                    Alias("Selected objects"),
                    {Differs("objects.W.alias", "Selected objects", kSelected, "only in case")}},
        WarningCase{"selection alias, spacing",
                    Alias("Selected_Objects"),
                    {Differs("objects.W.alias", "Selected_Objects", kSelected, "only in spacing")}},
        WarningCase{"selection alias, case and spacing",
                    Alias("selected  objects"),
                    {Differs("objects.W.alias", "selected  objects", kSelected, "only in case and spacing")}},
        WarningCase{"selection alias, two letters swapped",
                    Alias("Selected Objetcs"),
                    {Differs("objects.W.alias", "Selected Objetcs", kSelected, "in one letter")}},
        WarningCase{"selection alias, two letters dropped",
                    Alias("Selectd Object"),
                    {Differs("objects.W.alias", "Selectd Object", kSelected, "in two letters")}},
        WarningCase{"selection alias, exact", Alias("Selected Objects"), {}},
        WarningCase{"selection alias, three letters off", Alias("Selectd Objct"), {}},
        // The working-area marker within an alias.
        WarningCase{"marker held", Alias("Session_Working_Area"), {}},
        WarningCase{
            "marker with two letters swapped", Alias("Session_Working_Aera"), {NearlyHolds("Session_Working_Aera")}},
        WarningCase{
            "marker with two letters dropped", Alias("Session_Wrking_Ara"), {NearlyHolds("Session_Wrking_Ara")}},
        WarningCase{
            "marker in other case and spacing", Alias("session working area"), {NearlyHolds("session working area")}},
        WarningCase{"marker three letters off", Alias("Session_Wrkng_Ara"), {}},
        WarningCase{"no marker at all", Alias("Recent Objects"), {}},
        // Folder knowledge types.
        WarningCase{"knowledge type, case",
                    R"({"knowledgeTypes": ["ZALFLD_FolderRootReference", "ZALFLD_Folderinstance"]})",
                    {Differs("knowledgeTypes[1]", "ZALFLD_Folderinstance", "ZALFLD_FolderInstance", "only in case"),
                     Lacks("ZALFLD_FolderReference", kWithoutReferenceType),
                     Lacks("ZALFLD_FolderInstance", kWithoutInstanceType)}},
        WarningCase{
            "supported type, a letter dropped",
            Named(
                R"("interfaces": ["QOBILomObject"], "supports": ["ZALFLD_FolderReference", "ZALFLD_FolderRefrence"])"),
            {Differs("objects.W.supports[1]", "ZALFLD_FolderRefrence", "ZALFLD_FolderReference", "in one letter")}},
        WarningCase{"other knowledge types",
                    R"({"knowledgeTypes": ["Mine", "ZALFLD_Other", "ZALFLD_FolderRootReference",
                                           "ZALFLD_FolderReference", "ZALFLD_FolderInstance"]})",
                    {}},
        // The helper's simulation type.
        WarningCase{"helper type, a letter dropped",
                    R"({"objects": {"Rig": {"interfaces": ["QOBIPLMComponent"]}},
                        "helper": {"types": {"HUXObjSimulationObjectGeneric": ["Rig"],
                                             "HUXObjSimulationObjectGenric": []}}})",
                    {Differs("helper.types.HUXObjSimulationObjectGenric", "HUXObjSimulationObjectGenric",
                             "HUXObjSimulationObjectGeneric", "in one letter")}},
        // Document types, as types, parents and an object's type.
        WarningCase{"type and parent type",
                    R"({"plmTypes": {"Documnet": null, "Manual": "PLMDMTDocumnet", "Document": null}})",
                    {Differs("plmTypes.Documnet", "Documnet", "Document", "in one letter"),
                     Differs("plmTypes.Manual", "PLMDMTDocumnet", "PLMDMTDocument", "in one letter")}},
        WarningCase{"object type",
                    Named(R"("interfaces": ["QOBIPLMComponent"], "plmType": "document")"),
                    {Differs("objects.W.plmType", "document", "Document", "only in case")}},
        WarningCase{"other types", R"({"plmTypes": {"Part": null, "Drawing": "Document", "Docs": null}})", {}},
        // Names shown as safe text, at places as messages show them.
        WarningCase{"an unsafe alias of an unusual name",
                    R"({"objects": {"a b": {"interfaces": ["QOBIAlias"], "alias": "Selected\u001bObjects"}},
                        "navigatorWindow": {"root": "a b"}})",
                    {Differs("objects.\"a b\".alias", "Selected\\u001bObjects", kSelected, "in one letter")}}));

// Leaving the key out keeps the three folder types a scene starts with, while an empty list
// replaces them with nothing and gets all three warnings. The warnings come in the fixed order
// root, reference, instance; the order of the entries in the scene does not matter, and other
// types such as "Mine" are ignored.
INSTANTIATE_TEST_SUITE_P(
    FolderTypes, SceneWarningTest,
    ::testing::Values(
        WarningCase{"the types a scene starts with", R"({})", {}},
        WarningCase{"none", R"({"knowledgeTypes": []})",
                    {Lacks("ZALFLD_FolderRootReference", kWithoutRootType),
                     Lacks("ZALFLD_FolderReference", kWithoutReferenceType),
                     Lacks("ZALFLD_FolderInstance", kWithoutInstanceType)}},
        WarningCase{"the root type left out",
                    R"({"knowledgeTypes": ["ZALFLD_FolderInstance", "ZALFLD_FolderReference"]})",
                    {Lacks("ZALFLD_FolderRootReference", kWithoutRootType)}},
        WarningCase{"all three among others",
                    R"({"knowledgeTypes": ["Mine", "ZALFLD_FolderInstance", "ZALFLD_FolderReference",
                                           "ZALFLD_FolderRootReference"]})",
                    {}}));

// The warning needs both a navigator window and something for it to hide. A null layout or an
// empty helper.roots is nothing to hide, but a layout whose window is null still counts. An empty
// navigatorWindow object is a window with a null root, which hides the layout and fails, whereas a
// null navigatorWindow is no window and hides nothing. Each object is named somewhere in its
// scene, so that no warning about unreached objects joins in.
INSTANTIATE_TEST_SUITE_P(
    NavigatorWindow, SceneWarningTest,
    ::testing::Values(
        WarningCase{"nothing to hide: a null layout and no helper roots", R"({"objects": {"R": {}}, "navigatorWindow": {"root": "R"}, "layout": null,
                                          "helper": {"roots": {}}})",
                    {}},
        WarningCase{"hides the layout, even one without a window",
                    R"({"objects": {"R": {}}, "navigatorWindow": {"root": "R"}, "layout": {"window": null}})",
                    {Hides("layout", " and never read it")}},
        WarningCase{"hides the helper's roots", R"({"objects": {"R": {}, "C": {}},
                                                   "navigatorWindow": {"root": "R"},
                                                   "helper": {"roots": {"C": ["R"]}}})",
                    {Hides("helper.roots", " and never read it")}},
        WarningCase{"of a null root, which fails",
                    R"({"objects": {"C": {}}, "navigatorWindow": {}, "layout": {"window": {"content": "C"}}})",
                    {Hides("layout", ", which is null, so they answer E_FAIL and never read it")}},
        WarningCase{"no navigator window", R"({"objects": {"C": {}}, "navigatorWindow": null,
                                               "layout": {"window": {"content": "C"}}, "helper": {"roots": {"C": []}}})",
                    {}},
        WarningCase{"a navigator window alone", R"({"navigatorWindow": {"root": null}})", {}}));

// Says "another object" because an object that lists itself is still reported. Which object is
// meant is told by the place, not by this text.
const std::string kUnreachable =
    "nothing reaches this object: neither the frame nor the helper nor a relation of another object names it";

// An object counts as named when one other object, the frame or the helper mentions it; no path
// from a root is followed. So Below gets no warning although Top, its only parent, does, and the
// cycle of A and B passes. Being named by a part that the navigator window hides is enough too:
// Desk is found only in the layout and the helper. A layout and helper roots hidden together share
// one warning. These warnings come last, after near misses and the navigator window, in the order
// of the objects in the scene.
INSTANTIATE_TEST_SUITE_P(
    ObjectsNothingNames, SceneWarningTest,
    ::testing::Values(WarningCase{"every way of being named",
                                  R"({"objects": {
          "Root": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["Child", null]},
          "Child": {"interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject"], "children": ["Doc"]},
          "Doc": {"interfaces": ["QOBIPLMComponent"]},
          "Desk": {}, "Candidate": {}, "Typed": {"interfaces": ["QOBIPLMComponent"]}},
          "navigatorWindow": {"root": "Root"}, "layout": {"window": {"content": "Desk"}},
          "helper": {"roots": {"Desk": ["Candidate", null]}, "types": {"T": ["Typed"]}}})",
                                  {Hides("layout and helper.roots", " and read neither")}},
                      WarningCase{"alone, named by itself only, or a helper's content",
                                  R"({"objects": {
          "Top": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["Below"]},
          "Below": {"interfaces": ["QOBIPLMNavOccurrence"]},
          "Self": {"interfaces": ["QOBIPLMNavOccurrence"], "childOccurrences": ["Self"]},
          "Content": {}},
          "navigatorWindow": {"root": null}, "helper": {"roots": {"Content": []}}})",
                                  {Hides("helper.roots", ", which is null, so they answer E_FAIL and never read it"),
                                   {"objects.Top", kUnreachable},
                                   {"objects.Self", kUnreachable}}},
                      WarningCase{"a cycle is named by its own objects",
                                  R"({"objects": {
          "A": {"interfaces": ["QOBINavigateObject"], "children": ["B"]},
          "B": {"interfaces": ["QOBINavigateObject"], "children": ["A"]}}})",
                                  {}},
                      WarningCase{"after the near misses",
                                  R"({"objects": {"W": {"interfaces": ["QOBIAlias"], "alias": "Selected objects"}}})",
                                  {Differs("objects.W.alias", "Selected objects", kSelected, "only in case"),
                                   {"objects.W", kUnreachable}}}));

}  // namespace
