// Every command but check runs the scene's warnings: one line on standard
// error and a count in the output when there are some, nothing when there
// are none, and the same exit status either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

/// A scene whose navigator window hides a layout and whose object Loose
/// nothing names: two warnings. Without them (`iWarned` false) the same
/// objects, Loose named by the helper.
std::string Scene(bool iWarned) {
  return std::string(R"({"objects": {"R": {"interfaces": ["QOBIPLMComponent", "QOBIPLMNavOccurrence"]}, "Loose": {}},
                         "navigatorWindow": {"root": "R"}, )") +
         (iWarned ? R"("layout": {"window": null}})" : R"("helper": {"types": {"T": ["Loose"]}}})");
}

/// The line that tells of `iCount` warnings of the scene at `iPath`.
std::string Line(int iCount, const std::string& iPath) {
  return "qob-browse: " + std::to_string(iCount) + (iCount == 1 ? " warning" : " warnings") + "; qob-browse " +
         iPath + " check lists them\n";
}

struct CommandCase {
  const char* label;
  /// The command and its arguments.
  std::vector<std::string> arguments;
  /// Whether the output is the document of qob-browse in JSON (not so for
  /// `scene`, which prints a scene file).
  bool counted = true;
};

void PrintTo(const CommandCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class WarningLineTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  Outcome Run(bool iWarned) {
    _path = WriteScene(Scene(iWarned), iWarned ? "warned.json" : "sound.json");
    std::vector<std::string> arguments = {_path};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    arguments.push_back("--json");
    return Browse(arguments);
  }
  std::string _path;
};

TEST_P(WarningLineTest, SaysHowManyAndLeavesTheStatusAsForASoundScene) {
  const Outcome sound = Run(false);
  const Json soundOutput = Json::parse(sound.out);
  EXPECT_FALSE(soundOutput.contains("warnings")) << sound.out;
  EXPECT_EQ(sound.err.find("warning"), std::string::npos) << sound.err;

  const Outcome warned = Run(true);
  EXPECT_EQ(warned.status, sound.status) << warned.err;
  // The line comes last, after what tells how the run went.
  EXPECT_EQ(warned.err, sound.err + Line(2, _path));
  const Json output = Json::parse(warned.out);
  if (GetParam().counted)
    EXPECT_EQ(output["warnings"], 2) << warned.out;
  else
    EXPECT_FALSE(output.contains("warnings")) << warned.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WarningLineTest,
    ::testing::Values(CommandCase{"resolve", {"resolve", "R"}}, CommandCase{"is-folder", {"is-folder", "R"}},
                      CommandCase{"roots", {"roots"}}, CommandCase{"copy-roots", {"copy-roots"}},
                      CommandCase{"shade", {"shade", "R", "--trace"}}, CommandCase{"tree", {"tree"}},
                      CommandCase{"scene", {"scene"}, false},
                      // Runs that end otherwise than done keep their status and lines.
                      CommandCase{"stopped by the work limit", {"roots", "--max-calls", "1"}},
                      CommandCase{"fail-at beyond the last call", {"roots", "--fail-at", "99"}}),
    [](const ::testing::TestParamInfo<CommandCase>& iInfo) {
      std::string name = iInfo.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(WarningLineTextTest, IsTheSameWithoutJsonWhereTheOutputHasNoCount) {
  const std::string path = WriteScene(Scene(true));
  const Outcome run = Browse({path, "roots"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, Line(2, path));
  EXPECT_EQ(run.out.find("warnings"), std::string::npos) << run.out;
}

TEST(WarningLineTextTest, IsLeftOutWhenThePictureCannotBeWritten) {
  const std::string path = WriteScene(Scene(true));
  const Outcome run = Browse({path, "roots", "--graph", TestDirectory() + "no/such/folder/picture.dot"});
  // A build that cannot draw refuses the picture at once (status 1): its
  // line comes alone too.
#if QOB_BROWSE_DRAWS
  EXPECT_EQ(run.status, 5) << run.err;
#else
  EXPECT_EQ(run.status, 1) << run.err;
#endif
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
}

TEST(WarningLineTextTest, CountsOneAsOne) {
  // Only the navigator window's warning: nothing is left that nothing names.
  const std::string path = WriteScene(R"({"objects": {"R": {}}, "navigatorWindow": {"root": "R"}, "layout": {}})");
  const Outcome run = Browse({path, "roots", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, Line(1, path));
  EXPECT_EQ(run.Output()["warnings"], 1);
}

TEST(WarningLineTextTest, NamesTheSceneAsGivenInSafeText) {
#if defined(_WIN32)
  GTEST_SKIP() << "a file name cannot hold a control character here";
#endif
  const std::string path = WriteScene(Scene(true), "a\x1b[2Jb.json");
  const Outcome run = Browse({path, "roots"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string shown = path;
  shown.replace(shown.find('\x1b'), 1, "\\u001b");
  EXPECT_EQ(run.err, Line(2, shown));
}

TEST(WarningLineTextTest, IsNotGivenByCheckWhichListsThem) {
  const Outcome run = Browse({WriteScene(Scene(true)), "check", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.Output()["warnings"].size(), 2u);
}
}  // namespace
