// The generator of STEP assemblies: the committed samples are the bytes it
// writes now, a file it writes reads back as its description says, and a
// description it cannot make is refused in one line that says where.
#include <gtest/gtest.h>

#include <Standard_Version.hxx>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QOBMakeStep.h"
#include "QOBStepFile.h"
#include "QOBXcafRead.h"

namespace {

std::string Bytes(const std::filesystem::path& iPath) {
  // Binary, so that line ends reach the comparison as they are on every platform. A file that
  // cannot be opened gives an empty string and no error; the comparison or the reading of the JSON
  // then fails instead.
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // On an rvalue stream, str() can hand over its buffer instead of copying it.
  return std::move(bytes).str();
}

/// The Open CASCADE that wrote the samples: another version's writer may
/// write other bytes for the same solids.
constexpr std::string_view kSamplesMadeWith = "7.6.3";

// The parameter is a file name without extension: `bench-vise` stands for a description,
// bench-vise.json, and the sample made of it, bench-vise.stp, side by side in the directory
// QOB_EXAMPLE_STEP.
class SampleTest : public ::testing::TestWithParam<const char*> {
 protected:
  std::filesystem::path Path(const char* iExtension) const {
    return std::filesystem::path(QOB_EXAMPLE_STEP) / (std::string(GetParam()) + iExtension);
  }
  QOBStepDescription Description() const {
    const std::filesystem::path path = Path(".json");
    // The path goes along so that a refusal can name the description it is about, as "d.json" does
    // in RefusedTest.
    return QOBReadStepDescription(Bytes(path), path.string());
  }
};

TEST_P(SampleTest, IsWhatTheGeneratorWritesNow) {
  // GTEST_SKIP leaves the test, so the bytes are compared only under the version that wrote them.
  // ReadsBackAsDescribed does not depend on it and still runs.
  if (std::string_view(OCC_VERSION_COMPLETE) != kSamplesMadeWith)
    GTEST_SKIP() << "the samples were written by Open CASCADE " << kSamplesMadeWith << ", this build has "
                 << OCC_VERSION_COMPLETE << ": run scripts/make-step-samples";
  // QOBMakeStep gets only the file name of this path. The directory of the checkout, which differs
  // between machines, thus cannot get into the compared bytes through that argument.
  const std::filesystem::path sample = Path(".stp");
  // Not EXPECT_EQ: a difference would print both files whole.
  EXPECT_TRUE(QOBMakeStep(Description(), sample.filename().string()) == Bytes(sample))
      << sample << " is not what qob-make-step writes of " << Path(".json") << ": run scripts/make-step-samples";
}

/// The paths that a description gives, as QOBPathLines writes them: usages
/// without a name are `<product>.<n>`, n counting the product's uses in
/// the assembly.
void AddPaths(const QOBStepDescription& iDescription, const std::string& iProduct, QOBReadPath iPath,
              std::vector<QOBReadPath>& oPaths) {
  // A name that is no assembly is taken for a part: it gets a shape and ends the path. An unknown
  // name would pass for a part as well, so call this only with a description that QOBMakeStep has
  // accepted. That also rules out cycles, on which the recursion would not end.
  const auto assembly = std::find_if(iDescription.assemblies.begin(), iDescription.assemblies.end(),
                                     [&](const QOBStepAssembly& a) { return a.name == iProduct; });
  iPath.shape = assembly == iDescription.assemblies.end();
  // An assembly's own path comes before those of its uses, in the order of the description.
  oPaths.push_back(iPath);
  if (iPath.shape) return;
  std::map<std::string, int> uses;
  for (const QOBStepUse& use : assembly->uses) {
    QOBReadPath path = iPath;
    // Counts uses with a name too. If an assembly uses `pin` first under a name of its own and
    // then without one, the second is `pin.2`, not `pin.1`. The count starts anew in each
    // assembly.
    const int count = ++uses[use.product];
    path.steps.emplace_back(use.name.empty() ? use.product + "." + std::to_string(count) : use.name, use.product);
    AddPaths(iDescription, use.product, std::move(path), oPaths);
  }
}

TEST_P(SampleTest, ReadsBackAsDescribed) {
  const QOBStepDescription description = Description();
  const std::filesystem::path sample = Path(".stp");
  // Reads back what is generated now, not the committed sample, so the test holds under any
  // version of Open CASCADE. The sample's path serves only as a name here.
  const QOBSceneFile file = QOBLoadStep(QOBMakeStep(description, sample.filename().string()), sample.string());
  // Taken after loading, so the check at the end covers just the reading of the structure: it must
  // leave the balance of the scene's memory as it found it.
  const QOBMemSnapshot before = file.scene->Snapshot();
  // A product that no assembly uses is a top one, be it an assembly or a lone part.
  std::set<std::string> used;
  for (const QOBStepAssembly& assembly : description.assemblies)
    for (const QOBStepUse& use : assembly.uses) used.insert(use.product);
  // Compared in order: first the unused assemblies, then the unused parts, each as the description
  // lists them.
  std::vector<std::string> tops;
  std::vector<QOBReadPath> paths;
  for (const QOBStepAssembly& assembly : description.assemblies)
    if (!used.contains(assembly.name)) tops.push_back(assembly.name);
  for (const QOBStepPart& part : description.parts)
    if (!used.contains(part.name)) tops.push_back(part.name);
  for (const std::string& top : tops) AddPaths(description, top, QOBReadPath{top, {}, false}, paths);

  const QOBReadStructure read = QOBSceneStructure(file);
  EXPECT_EQ(read.tops, tops);
  // Both sides go through QOBPathLines, so what is compared, and shown on a failure, is the
  // written form of the paths.
  EXPECT_EQ(QOBPathLines(read.paths), QOBPathLines(paths));
  EXPECT_TRUE(file.scene->BalanceSince(before).balanced);
}

// GoogleTest allows no `-` in a test name, hence `bench_vise`; GetParam() keeps the hyphen that
// the files have.
INSTANTIATE_TEST_SUITE_P(Samples, SampleTest, ::testing::Values("bench-vise", "bracket"),
                         [](const auto& iInfo) {
                           std::string name = iInfo.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

/// A description and the line it is refused with, after `d.json: `.
struct RefusedCase {
  // Used as the test name without any change, so it may hold only letters, digits and underscores,
  // and each must be different.
  const char* label;
  const char* json;
  const char* message;
};

void PrintTo(const RefusedCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, InOneLine) {
  const RefusedCase& c = GetParam();
  // Stays when nothing is thrown, so a description that is wrongly accepted shows up as "(made)"
  // against the expected message.
  std::string message = "(made)";
  try {
    // Reading and making share one try block because either may refuse. An exception of another
    // type is not caught here and fails the test.
    QOBMakeStep(QOBReadStepDescription(c.json, "d.json"), "d.stp", "d.json");
  } catch (const QOBStepMakeError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, std::string("d.json: ") + c.message);
}

// A macro and not a constant, because it is joined to the raw strings around it as adjacent
// literals, which works only with literals. Each use closes the raw string before it and opens a
// new one behind it.
#define QOB_PIN R"({"name": "pin", "cylinder": [2, 10]})"

// Places count from 0 and give the name where there is one: in `"box": [1, "1", 1]` the string is
// parts[0] ("a").box[1]. Text that is no JSON has a line and column instead; the second line of
// not_json has 12 characters, so its end is column 13. A cycle is placed at the assembly whose use
// closes it, b for a-b-a. On a box of 4, a fillet of 5 gives no solid, while one of 2.5 gives an
// invalid one, which has a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, RefusedTest,
    ::testing::Values(
        // What the JSON says.
        RefusedCase{"not_json", "{\n  \"parts\": [", "line 2, column 13: not JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        RefusedCase{"not_an_object", "[]", "top level: a description is a JSON object, not an array"},
        RefusedCase{"unknown_key", R"({"part": []})", "top level: no key \"part\" (the keys here: parts, assemblies)"},
        RefusedCase{"key_twice", R"({"parts": [{"name": "a", "name": "b", "box": [1, 1, 1]}]})",
                    "top level: the key \"name\" is given twice in one object"},
        RefusedCase{"too_deep", R"({"parts": [[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]})",
                    "top level: nested 17 levels deep; a description has 4"},
        RefusedCase{"part_not_an_object", R"({"parts": [1]})", "parts[0]: expected an object, not a number"},
        RefusedCase{"no_name", R"({"parts": [{"box": [1, 1, 1]}]})", "parts[0]: no \"name\", which belongs here"},
        RefusedCase{"no_solid", R"({"parts": [{"name": "a"}]})",
                    "parts[0] (\"a\"): no solid: one of \"box\", \"cylinder\", \"cone\" and \"prism\" belongs here"},
        RefusedCase{"two_solids", R"({"parts": [{"name": "a", "box": [1, 1, 1], "cylinder": [1, 1]}]})",
                    "parts[0] (\"a\"): both \"box\" and \"cylinder\"; a solid is one of them"},
        RefusedCase{"sizes_short", R"({"parts": [{"name": "a", "box": [1, 1]}]})",
                    "parts[0] (\"a\").box: expected an array of 3 numbers, not one of 2"},
        RefusedCase{"size_a_string", R"({"parts": [{"name": "a", "box": [1, "1", 1]}]})",
                    "parts[0] (\"a\").box[1]: expected a number, not a string"},
        RefusedCase{"prism_sides", R"({"parts": [{"name": "a", "prism": [2.5, 1, 1]}]})",
                    "parts[0] (\"a\").prism[0]: a prism has 3 to 64 sides, not 2.5"},
        RefusedCase{"use_unknown_key", R"({"parts": [)" QOB_PIN R"(], "assemblies": [{"name": "h", "uses": [{"use": "pin", "turn": 90}]}]})",
                    "assemblies[0] (\"h\").uses[0]: no key \"turn\" (the keys here: use, name, at, axis, angle)"},
        // What the values mean.
        RefusedCase{"nothing", "{}", "top level: no parts and no assemblies: the file would hold no product"},
        RefusedCase{"name_twice", R"({"parts": [)" QOB_PIN "," QOB_PIN "]}",
                    "parts[1] (\"pin\").name: a second part or assembly named \"pin\""},
        RefusedCase{"name_empty", R"({"parts": [{"name": "", "box": [1, 1, 1]}]})",
                    "parts[0] (\"\").name: an empty name; a product and a usage need one"},
        RefusedCase{"name_with_a_space_around", R"({"parts": [{"name": "pin ", "box": [1, 1, 1]}]})",
                    "parts[0] (\"pin \").name: the name \"pin \" starts or ends with a space, which the writer drops"},
        RefusedCase{"name_with_a_control_character", R"({"parts": [{"name": "a\tb", "box": [1, 1, 1]}]})",
                    "parts[0] (\"a\\u0009b\").name: the name \"a\\u0009b\" holds a control character or bytes that are no UTF-8"},
        RefusedCase{"size_zero", R"({"parts": [{"name": "a", "box": [1, 0, 1]}]})",
                    "parts[0] (\"a\").box[1]: a size of 0; it lies from 0.001 to 100000"},
        RefusedCase{"prism_radius_negative", R"({"parts": [{"name": "a", "prism": [6, -1, 1]}]})",
                    "parts[0] (\"a\").prism[1]: a size of -1; it lies from 0.001 to 100000"},
        RefusedCase{"number_out_of_range", R"({"parts": [)" QOB_PIN R"(], "assemblies": [{"name": "h", "uses": [{"use": "pin", "at": [0, 1e999, 0]}]}]})",
                    "top level: not JSON that can be read: number overflow parsing '1e999'"},
        RefusedCase{"placement_too_far", R"({"parts": [)" QOB_PIN R"(], "assemblies": [{"name": "h", "uses": [{"use": "pin", "at": [0, 2e6, 0]}]}]})",
                    "assemblies[0] (\"h\").uses[0].at: a coordinate of 2000000; it lies from -1000000 to 1000000"},
        RefusedCase{"cone_a_cylinder", R"({"parts": [{"name": "a", "cone": [1, 1, 1]}]})",
                    "parts[0] (\"a\"): a cone with the same radius at its foot and its top: that is a cylinder"},
        RefusedCase{"axis_zero", R"({"parts": [{"name": "a", "box": [1, 1, 1], "axis": [0, 0, 0]}]})",
                    "parts[0] (\"a\").axis: an axis of length 0"},
        RefusedCase{"fillet_and_chamfer", R"({"parts": [{"name": "a", "box": [9, 9, 9], "fillet": 1, "chamfer": 1}]})",
                    "parts[0] (\"a\"): both a fillet and a chamfer; a body's edges get one of them"},
        RefusedCase{"unknown_product", R"({"parts": [)" QOB_PIN R"(], "assemblies": [{"name": "h", "uses": [{"use": "pn"}]}]})",
                    "assemblies[0] (\"h\").uses[0].use: no part or assembly named \"pn\""},
        RefusedCase{"uses_nothing", R"({"assemblies": [{"name": "h", "uses": []}]})",
                    "assemblies[0] (\"h\").uses: an assembly that uses nothing"},
        RefusedCase{"cycle", R"({"assemblies": [{"name": "a", "uses": [{"use": "b"}]}, {"name": "b", "uses": [{"use": "a"}]}]})",
                    "assemblies[1] (\"b\"): uses \"a\", which uses it in turn: assemblies form no cycle"},
        RefusedCase{"uses_itself", R"({"assemblies": [{"name": "a", "uses": [{"use": "a"}]}]})",
                    "assemblies[0] (\"a\"): uses \"a\", which uses it in turn: assemblies form no cycle"},
        // What the modelling cannot make.
        RefusedCase{"fillet_too_large", R"({"parts": [{"name": "a", "box": [4, 4, 4], "fillet": 5}]})",
                    "parts[0] (\"a\").fillet: Open CASCADE cannot make it, or it leaves no solid"},
        RefusedCase{"fillet_that_makes_an_invalid_solid", R"({"parts": [{"name": "a", "box": [4, 4, 4], "fillet": 2.5}]})",
                    "parts[0] (\"a\").fillet: Open CASCADE makes an invalid solid of it"},
        RefusedCase{"cut_leaves_nothing", R"({"parts": [{"name": "a", "box": [4, 4, 4], "cut": [{"box": [9, 9, 9], "at": [-1, -1, -1]}]}]})",
                    "parts[0] (\"a\").cut[0]: Open CASCADE cannot make it, or it leaves no solid"}),
    [](const auto& iInfo) { return std::string(iInfo.param.label); });

/// A chain of `iAssemblies` assemblies, a1 using a2 and so on, a part at
/// its foot; listed from the top down, or from the foot up.
QOBStepDescription Chain(std::size_t iAssemblies, bool iFromTheFoot) {
  QOBStepDescription description;
  // The reference stays good because no second part is added; growing the vector could move its
  // elements.
  QOBStepPart& pin = description.parts.emplace_back();
  pin.name = "pin";
  pin.body.kind = QOBStepSolid::Kind::Cylinder;
  pin.body.size = {2, 10};
  for (std::size_t a = 1; a <= iAssemblies; ++a) {
    QOBStepAssembly& assembly = description.assemblies.emplace_back();
    assembly.name = "a" + std::to_string(a);
    // The last assembly uses the part. The uses get no name, so their occurrences are called a2.1,
    // a3.1 and, at the foot, pin.1.
    assembly.uses.emplace_back().product = a < iAssemblies ? "a" + std::to_string(a + 1) : "pin";
  }
  // Only the list is turned round, not who uses whom: a1 is still the top, but now stands last.
  if (iFromTheFoot) std::reverse(description.assemblies.begin(), description.assemblies.end());
  return description;
}

// The parameter is iFromTheFoot of Chain(). How deep a chain nests must not depend on whether an
// assembly is listed before or after the ones it uses.
class LevelsTest : public ::testing::TestWithParam<bool> {};

TEST_P(LevelsTest, WritesAssembliesAsDeepAsTheMostAndRefusesDeeper) {
  // The part at the foot is a level as well: with a most of 100 levels, 99 assemblies and the pin
  // just fit, and 100 assemblies make the 101 of the message.
  const std::size_t most = QOBStepMaxLevels - 1;
  const QOBSceneFile file = QOBLoadStep(QOBMakeStep(Chain(most, GetParam()), "d.stp"), "d.stp");
  // The top product stands under its plain name and each step below it under its usage's:
  // a1/a2.1/a3.1 and so on to a99.1/pin.1. Finding that one occurrence shows that no level was
  // lost.
  std::string deepest = "a1";
  for (std::size_t a = 2; a <= most; ++a) deepest += "/a" + std::to_string(a) + ".1";
  EXPECT_NE(file.scene->Find(deepest + "/pin.1"), nullptr) << "no occurrence " << deepest << "/pin.1";
  // a1 is blamed in both orders, as the whole depth hangs below it. Of 100 assemblies it is the
  // first, index 0, or once reversed the last, index 99.
  const std::string place = GetParam() ? "assemblies[99]" : "assemblies[0]";
  try {
    QOBMakeStep(Chain(most + 1, GetParam()), "d.stp", "d.json");
    // Reached only if nothing was thrown; without it a chain that is too deep but gets written
    // would pass unnoticed.
    ADD_FAILURE() << "made";
  } catch (const QOBStepMakeError& e) {
    EXPECT_EQ(e.what(), "d.json: " + place + " (\"a1\"): nests 101 levels deep, more than the 100 that are written");
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, LevelsTest, ::testing::Values(false, true),
                         [](const auto& iInfo) { return iInfo.param ? "listed_from_the_foot" : "listed_from_the_top"; });

}  // namespace
