// The names of qob-browse's answers, byte for byte: each object's text for
// people and its JSON text are made once and printed wherever the object
// comes again, names that need escaping as well as names that need none.
#include <gtest/gtest.h>

#include <string>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;

struct NameCase {
  const char* label;
  /// The name as a JSON string's contents in the scene file.
  std::string escaped;
  /// How the text output shows it.
  std::string shown;
  /// How the JSON output writes it, quotes included.
  std::string json;
};

void PrintTo(const NameCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class NameListTest : public ::testing::TestWithParam<NameCase> {
 protected:
  /// An occurrence R whose two child occurrences are the one object named by
  /// the case: shade lists it twice, the tree shows it again.
  std::string Scene() const {
    const std::string name = "\"" + GetParam().escaped + "\"";
    return WriteScene(R"({"objects": {"R": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"],
                                            "childOccurrences": [)" +
                      name + ", " + name + "]}, " + name +
                      R"(: {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"]}}})");
  }
};

TEST_P(NameListTest, AListShowsEachEntryAsItsObjectsText) {
  const NameCase& c = GetParam();
  const std::string scene = Scene();
  const Outcome text = Browse({scene, "shade", "R"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("\nitems: R, " + c.shown + ", " + c.shown + "\nitems3d: (empty)\n"), std::string::npos)
      << text.out;
  const Outcome json = Browse({scene, "shade", "R", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\n  \"items\": [\n    \"R\",\n    " + c.json + ",\n    " + c.json + "\n  ],\n"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(json.Output()["references"], Json::parse(R"({"balanced": true})"));
}

TEST_P(NameListTest, TheTreeShowsTheObjectAndThenShowsItAgain) {
  const NameCase& c = GetParam();
  const std::string scene = Scene();
  const Outcome text = Browse({scene, "tree", "R"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("tree:\n  R\n    childOccurrences: " + c.shown + "\n    childOccurrences: " + c.shown +
                          " (again)\n"),
            std::string::npos)
      << text.out;
  const Outcome json = Browse({scene, "tree", "R", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("{\"name\": " + c.json + ", \"relation\": \"childOccurrences\", \"depth\": 1, \"parent\": 0},\n"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": " + c.json +
                          ", \"relation\": \"childOccurrences\", \"depth\": 1, \"parent\": 0, \"again\": true}"),
            std::string::npos)
      << json.out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameListTest,
    ::testing::Values(
        NameCase{"Plain", "W1", "W1", R"("W1")"},
        // Safe for people as it is, escaped in JSON.
        NameCase{"QuoteAndBackslash", R"(a\"b\\c)", R"(a"b\c)", R"("a\"b\\c")"},
        NameCase{"TerminalEscape", R"(A\u001b[2J)", R"(A\u001b[2J)", R"("A\u001b[2J")"},
        // Escaped for people, as it is in JSON.
        NameCase{"Delete", R"(a\u007fb)", R"(a\u007fb)", "\"a\x7f" "b\""},
        NameCase{"RightToLeftOverride", R"(x\u202ey)", R"(x\u202ey)", "\"x\xe2\x80\xaey\""},
        // Neither: not ASCII, yet printed as it is in both.
        NameCase{"PlainUnicode", R"(\u00e9t\u00e9)", "\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
        NameCase{"AsLongAsShownWhole", std::string(200, 'a'), std::string(200, 'a'), '"' + std::string(200, 'a') + '"'},
        NameCase{"CutForPeople", std::string(201, 'a'), std::string(99, 'a') + "..." + std::string(98, 'a'),
                 '"' + std::string(201, 'a') + '"'},
        // Longer than all that the output gathers before it writes.
        NameCase{"LongerThanTheOutputBuffer", std::string(70000, 'n'),
                 std::string(99, 'n') + "..." + std::string(98, 'n'), '"' + std::string(70000, 'n') + '"'}),
    [](const ::testing::TestParamInfo<NameCase>& iInfo) { return std::string(iInfo.param.label); });

}  // namespace
