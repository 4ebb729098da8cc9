// qob-browse on STEP files: --step-codepage and --max-objects, a STEP file
// told from a scene file by what it holds whatever its name, standard input,
// and what --help says of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"
#include "QOBStepBuilder.h"

namespace {
using namespace QOBBrowseRun;

/// An assembly "\xCF\xF0\xE8" (cp1251 for "При") using a bolt twice.
std::string Assembly() {
  // The name's bytes go into the file as they are, since QOBStepBuilder quotes text without
  // converting it. Nothing uses the first product, so it is the root, and its name is what the
  // cases below expect among the roots.
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "\xCF\xF0\xE8");
  const auto part = file.AddProduct("B", "bolt");
  file.AddUsage(top, part, "bolt.1");
  file.AddUsage(top, part, "bolt.2");
  return file.Text();
}

// The UTF-8 form of the name that Assembly() holds in cp1251: CF, F0 and E8 become D0 9F, D1 80
// and D0 B8.
const std::string kPri = "\xD0\x9F\xD1\x80\xD0\xB8";

/// A command line, and the roots it prints (JSON), or the exit status and
/// the start of the one line on standard error (after the file's name when
/// the file is refused).
struct OptionCase {
  const char* label;
  std::vector<std::string> options;
  // Left null in the failing cases, where the test returns before comparing it.
  Json roots;
  int status = 0;
  // A prefix of the message, so a case may stop partway through a long one, as the case of cp1521
  // does after "cp1251, ".
  std::string error = "";
};

// GoogleTest finds this by argument-dependent lookup and shows the label in its messages; without
// it the parameter would be printed as raw bytes.
void PrintTo(const OptionCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class StepOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(StepOptionTest, ReadsTheFileAsTheOptionsSay) {
  const OptionCase& c = GetParam();
  const std::string path = WriteScene(Assembly(), "test.stp");
  std::vector<std::string> arguments = {path, "roots", "--json"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const Outcome run = Browse(arguments);
  // Asserted, because after a wrong status there may be no output to take the roots from.
  ASSERT_EQ(run.status, c.status) << run.err;
  if (c.status == 0) {
    EXPECT_EQ(run.Output()["roots"], c.roots);
    return;
  }
  EXPECT_EQ(run.out, "");
  // A refused file is named before its fault; a wrong command line is not.
  const std::string start = "qob-browse: " + (c.status == 2 ? path + ": " : std::string()) + c.error;
  EXPECT_TRUE(run.err.starts_with(start)) << run.err;
  // Exactly one newline means that nothing more, such as a usage text, follows the message.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// The name's bytes are not valid UTF-8, as CF opens a two-byte sequence that F0 cannot continue;
// so naming UTF-8 gives the same backslash escapes as naming no code page. The limit on objects is
// inclusive: a structure of 8 passes with 8 and is refused with 7. The last number is 2 to the
// 64th, one more than an unsigned 64-bit integer can hold.
INSTANTIATE_TEST_SUITE_P(
    Options, StepOptionTest,
    ::testing::Values(
        OptionCase{"no code page", {}, Json::array({"\\xcf\\xf0\\xe8"})},
        OptionCase{"cp1251", {"--step-codepage", "cp1251"}, Json::array({kPri})},
        OptionCase{"a code page in any case", {"--step-codepage", "Cp1251"}, Json::array({kPri})},
        OptionCase{"UTF-8 by name", {"--step-codepage", "UTF-8"}, Json::array({"\\xcf\\xf0\\xe8"})},
        OptionCase{"a code page of no such name",
                   {"--step-codepage", "cp1521"},
                   {},
                   1,
                   "--step-codepage: \"cp1521\" is no code page the STEP reader knows (utf8, cp1250, cp1251, "},
        OptionCase{"a code page without a name", {"--step-codepage"}, {}, 1, "--step-codepage: needs a value"},
        OptionCase{"as many objects as the scene has", {"--max-objects", "8"}, Json::array({"\\xcf\\xf0\\xe8"})},
        OptionCase{"fewer objects than the scene has",
                   {"--max-objects", "7"},
                   {},
                   2,
                   "the structure makes 8 objects, occurrences included; the most is 7 (--max-objects N)"},
        OptionCase{"no objects", {"--max-objects", "0"}, {}, 1, "--max-objects: must be a positive integer, not \"0\""},
        OptionCase{"a word for a number",
                   {"--max-objects", "ten"},
                   {},
                   1,
                   "--max-objects: must be a positive integer, not \"ten\""},
        OptionCase{"a negative number",
                   {"--max-objects", "-5"},
                   {},
                   1,
                   "--max-objects: must be a positive integer, not \"-5\""},
        OptionCase{"a number beyond 64 bits",
                   {"--max-objects", "18446744073709551616"},
                   {},
                   1,
                   "--max-objects: must be a positive integer, not \"18446744073709551616\""}),
    [](const ::testing::TestParamInfo<OptionCase>& iInfo) {
      // GoogleTest wants letters, digits and underscores in the name of a case, so "UTF-8 by name"
      // becomes UTF_8_by_name. Names must also be unique in the suite: two labels that differ just
      // in punctuation would clash.
      std::string name = iInfo.param.label;
      // The cast is needed because std::isalnum is undefined for negative values, which a plain
      // char can have.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(StepCodePageTest, AnUnknownOneIsRefusedWithASuggestion) {
  const Outcome run = Browse({WriteScene(Assembly(), "test.stp"), "roots", "--step-codepage", "cp1521"});
  EXPECT_EQ(run.status, 1);
  // The table above checks how this message starts; this checks the end of the list of code pages
  // and the suggestion after it. The name given is cp1251 with two digits swapped.
  EXPECT_NE(run.err.find(", sjis, euc, gb, gbk, big5) (did you mean \"cp1251\"?)"), std::string::npos) << run.err;
}

// ---------------------------------------------------------------------------
// Where a STEP file comes from

/// What a file holds, the name it has, and the roots it gives.
struct KindCase {
  const char* label;
  std::string text;
  std::string name;
  Json roots;
};

void PrintTo(const KindCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class StepKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(StepKindTest, IsToldByWhatTheFileHolds) {
  const KindCase& c = GetParam();
  // No option tells the format, so the program has just the file's name and its text to go by.
  const Outcome run = Browse({WriteScene(c.text, c.name), "roots", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["roots"], c.roots);
}

// The one object is also the root of the navigator window, so the roots must be Bike alone.
const std::string kScene = R"({"objects": {"Bike": {"interfaces": ["QOBIPLMNavOccurrence"]}},
  "navigatorWindow": {"root": "Bike"}})";

// The same assembly must give the same root under .stp, .json and no extension, and a scene must
// stay a scene under .stp. In the white space case ISO-10303-21 is not at the very start, so a
// test of the first bytes alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Files, StepKindTest,
    ::testing::Values(KindCase{"a STEP file named .stp", Assembly(), "model.stp", Json::array({"\\xcf\\xf0\\xe8"})},
                      KindCase{"a STEP file named .json", Assembly(), "model.json", Json::array({"\\xcf\\xf0\\xe8"})},
                      KindCase{"a STEP file named otherwise", Assembly(), "model", Json::array({"\\xcf\\xf0\\xe8"})},
                      KindCase{"a STEP file after white space", " \r\n\t" + Assembly(), "model.stp",
                               Json::array({"\\xcf\\xf0\\xe8"})},
                      KindCase{"a scene file named .stp", kScene, "bike.stp", Json::array({"Bike"})}),
    [](const ::testing::TestParamInfo<KindCase>& iInfo) {
      std::string name = iInfo.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(StepStandardInputTest, DashReadsAStepFile) {
  // The dash takes the place of the path, and the second argument holds the text for standard
  // input. The code page must apply there too, or the root would come out as escapes.
  const Outcome run = Browse({"-", "roots", "--json", "--step-codepage", "cp1251"}, {Assembly()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["roots"], Json::array({kPri}));
}

TEST(StepStandardInputTest, NamesItsSetAfterStandardInput) {
  const Outcome run = Browse({"-", "tree"}, {Assembly()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("command: tree\ntree:\n  standard input\n")) << run.out;
}

TEST(StepStandardInputTest, ARefusalNamesStandardInput) {
  // The header and the DATA line take 198 characters, so the cut leaves just "#1" of the first
  // statement and the text ends inside it.
  const Outcome run = Browse({"-", "check"}, {Assembly().substr(0, 200)});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // The words "standard input" stand where a path would; which line is named is left open.
  EXPECT_TRUE(run.err.starts_with("qob-browse: standard input: line ")) << run.err;
}

TEST(StepHelpTest, SaysThatSceneMayBeAStepFileAndNamesItsOptions) {
  const Outcome run = Browse({"--help"});
  ASSERT_EQ(run.status, 0);
  // Each text is looked for by itself, so a failure shows which one the help lacks.
  for (const char* text : {"STEP file", "--step-codepage", "--max-objects"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

}  // namespace
