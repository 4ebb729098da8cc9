// Scene text that is not JSON: each gets one line that says what is likely
// wrong, at the place where it is, in the words of this loader rather than
// those of the JSON parser.
#include <gtest/gtest.h>

#include <string>

#include "QOBRefusalLine.h"
#include "QOBSceneFile.h"

namespace {
/// A broken text and the whole line it gets after "t.json: ".
struct SyntaxCase {
  // Shown through PrintTo only. The instantiations pass no name generator, so gtest numbers the
  // cases and a label may hold spaces and brackets.
  const char* label;
  // Held as std::string rather than a pointer because a case may be built at run time, and
  // compared by value, never by address.
  std::string text;
  // Compared whole, so a change in wording, line or column fails the case. Lines and columns count
  // from 1.
  std::string message;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SyntaxCase.
// Without it a failure would show the parameter as raw bytes instead of its label.
void PrintTo(const SyntaxCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

// Holds no state: each case is one text and one line, so a new group of mistakes needs only
// another instantiation.
class SyntaxErrorTest : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrorTest, SaysWhatIsLikelyWrongWhereItIs) { EXPECT_EQ(QOBRefusalLine(GetParam().text), GetParam().message); }

const std::string kTwoObjects = "{\n  \"objects\": {\n    \"A\": {\"interfaces\": [\"QOBIAlias\"]}\n    \"B\": {}\n  }\n}";

// A missing comma is placed one column past the value before it: in {"a": [1 2]} the 1 is at
// column 8, so the place is 9. A comma too many is placed at the comma itself, and of two in a row
// at the second, columns 24 and 25 giving 25. The escaped quote case checks that the value before
// is found whole: "x\"" takes columns 8 to 12, and a search that stopped at the inner quote would
// show only part of it.
INSTANTIATE_TEST_SUITE_P(
    Commas, SyntaxErrorTest,
    ::testing::Values(
        // The place is the end of the value before, not the next line.
        SyntaxCase{"missing between members", kTwoObjects, "line 3, column 39: missing comma after }, before \"B\""},
        SyntaxCase{"missing between elements", "{\"knowledgeTypes\": [\"A\"\n  \"B\"]}",
                   "line 1, column 24: missing comma after \"A\", before \"B\""},
        SyntaxCase{"missing after a number", "{\"a\": [1 2]}", "line 1, column 9: missing comma after 1, before 2"},
        SyntaxCase{"missing after a string holding an escaped quote", R"({"a": ["x\"" "y"]})",
                   R"(line 1, column 13: missing comma after "x\"", before "y")"},
        SyntaxCase{"trailing before }", "{\"objects\": {},\n}", "line 1, column 15: a comma before }: the last member "
                                                                "takes none"},
        SyntaxCase{"trailing before ]", "{\"knowledgeTypes\": [\"A\", ]}",
                   "line 1, column 24: a comma before ]: the last element takes none"},
        SyntaxCase{"two in a row", "{\"knowledgeTypes\": [\"A\",, \"B\"]}", "line 1, column 25: two commas in a row"},
        SyntaxCase{"before the first key", "{, \"objects\": {}}", "line 1, column 2: a comma before the first key"},
        SyntaxCase{"before the first element", "{\"a\": [, 1]}", "line 1, column 8: a comma before the first element"}));

// The place is mostly where the wrong token starts. The lone minus differs: it is at column 12,
// but the place is 13, where the digit should follow. A bad escape is placed at its backslash,
// column 16, not at the start of its string. A single quote with no partner on its line gets the
// short message, as there is no complete text to show in double quotes. The last case needs both
// bytes of the UTF-8 character in the message; one alone would be broken text.
INSTANTIATE_TEST_SUITE_P(
    NotJson, SyntaxErrorTest,
    ::testing::Values(
        SyntaxCase{"single quotes around a value",
                   "{\"objects\": {\"A\": {\"interfaces\": ['QOBIAlias'\n   ], \"alias\": \"x\"}}}",
                   "line 1, column 35: single quotes around 'QOBIAlias'; JSON strings are in double quotes: "
                   "\"QOBIAlias\""},
        SyntaxCase{"single quotes around a key", "{'objects': {}}",
                   "line 1, column 2: single quotes around 'objects'; JSON strings are in double quotes: \"objects\""},
        SyntaxCase{"a single quote left open", "{\"a\": 'x\n}", "line 1, column 7: a single quote; JSON strings are "
                                                              "in double quotes"},
        SyntaxCase{"a line comment", "{\n  // the parts\n  \"objects\": {}\n}",
                   "line 2, column 3: a // comment, which JSON does not allow"},
        SyntaxCase{"a block comment", "{\"objects\": {} /* x */}",
                   "line 1, column 16: a /* comment */, which JSON does not allow"},
        SyntaxCase{"an unquoted key", "{objects: {}}",
                   "line 1, column 2: the key objects is not in double quotes: write \"objects\""},
        SyntaxCase{"an unquoted value", "{\"objects\": {\"A\": {\"alias\": Selected}}}",
                   "line 1, column 29: the text Selected is not in double quotes: a string is written \"Selected\""},
        SyntaxCase{"true in capitals", "{\"strict\": True}", "line 1, column 12: True is written true in JSON, in "
                                                             "lower case"},
        SyntaxCase{"null cut short", "{\"strict\": nul}", "line 1, column 12: nul is no JSON value; did you mean null?"},
        SyntaxCase{"a stray character", "{\"strict\": ;}", "line 1, column 12: a stray \";\" where a value is expected"},
        SyntaxCase{"a stray character for a colon", "{\"objects\" = {}}",
                   "line 1, column 12: expected a colon after the key \"objects\", not \"=\""},
        SyntaxCase{"a number key", "{1: 2}", "line 1, column 2: expected a key in double quotes, not 1"},
        SyntaxCase{"a leading zero", "{\"a\": [01]}", "line 1, column 8: a number may not begin with 0: 01"},
        SyntaxCase{"a minus alone", "{\"strict\": -}", "line 1, column 13: a number cut short: a digit must follow '-'"},
        SyntaxCase{"an unknown escape", R"({"objects": {"a\qb": {}}})",
                   "line 1, column 16: \\q is no escape in a JSON string (a backslash is written \\\\)"},
        SyntaxCase{"a character of another script stays as it is", "{\"a\": \xc3\xa9}",
                   "line 1, column 7: a stray \"\xc3\xa9\" where a value is expected"}));

// An unclosed string is placed at its opening quote, column 29 in both cases, while a text that
// ends too early is placed one past its last character: 14 for the 13 characters of {"objects": [.
// The missing brackets are listed in the order they have to be typed, innermost first, so that
// text lacks ]}. A key without a colon is placed just after the key or at the bracket that follows
// it, which is the same column when nothing stands between them.
INSTANTIATE_TEST_SUITE_P(
    LeftOpen, SyntaxErrorTest,
    ::testing::Values(
        SyntaxCase{"a string at the end of its line", "{\"objects\": {\"A\": {\"alias\": \"Selected Objects}\n}}}",
                   "line 1, column 29: the string \"Selected Objects} is not closed on its line: no closing quote"},
        SyntaxCase{"a string at the end of the text", "{\"objects\": {\"A\": {\"alias\": \"Selected",
                   "line 1, column 29: the string \"Selected is not closed before the end of the text: no closing "
                   "quote"},
        SyntaxCase{"brackets at the end of the text", "{\"objects\": {\"A\": {\"interfaces\": [\"QOBIAlias\"]}",
                   "line 1, column 48: the text ends before the scene is closed (missing }})"},
        SyntaxCase{"a value at the end of the text", "{\"objects\": [",
                   "line 1, column 14: the text ends where a value is expected (missing ]})"},
        SyntaxCase{"a literal at the end of the text", "{\"strict\": tru",
                   "line 1, column 15: the text ends where a value is expected (missing })"},
        SyntaxCase{"a key without a value", "{\"objects\": {}, \"layout\"}",
                   "line 1, column 25: the key \"layout\" has no colon and no value"},
        SyntaxCase{"a colon without a value", "{\"objects\": }", "line 1, column 12: the key \"objects\" has no value"},
        SyntaxCase{"a missing colon", "{\n  \"objects\": {},\n  \"layout\" null\n}",
                   "line 3, column 11: missing colon after the key \"layout\""},
        SyntaxCase{"a bracket that closes an object", "{\"knowledgeTypes\": [\"A\"}",
                   "line 1, column 24: mismatched bracket: } where the open array needs ] or a comma"},
        SyntaxCase{"a bracket that closes an array", "{\"objects\": {]",
                   "line 1, column 14: mismatched bracket: ] where the open object needs a key or }"},
        SyntaxCase{"a bracket too many", "{\"objects\": {}}}",
                   "line 1, column 16: one } too many: the scene has ended before it"}));

// Lines and columns count as editors do, whatever ends the lines, and the
// place of a missing comma is on the line of the value before.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, SyntaxErrorTest,
    ::testing::Values(SyntaxCase{"LF", "{\"a\": [1\n\n 2]}", "line 1, column 9: missing comma after 1, before 2"},
                      SyntaxCase{"CRLF", "{\r\n\"a\": [1\r\n 2]}", "line 2, column 8: missing comma after 1, before 2"},
                      SyntaxCase{"CR", "{\r\r\"a\": [1\r 2]}", "line 3, column 8: missing comma after 1, before 2"}));

// What the window around the stop does not hold is not guessed at: a value
// before it out of sight gives the plain form, and a string longer than the
// window is shown by its end.
TEST(SyntaxErrorBoundTest, AStringLongerThanTheWindowIsShownByItsEnd) {
  // The opening quote is at column 7 and the x's fill columns 8 to 100007, so the line feed stands
  // at column 100008. That is the place expected here, unlike the short unclosed strings above,
  // which are placed at their opening quote.
  const std::string message = QOBRefusalLine("{\"a\": \"" + std::string(100000, 'x') + "\n\"}");
  // Thirty characters of the string's end are shown, after "...", which keeps the message short
  // however long the string is.
  EXPECT_EQ(message, "line 1, column 100008: the string that ends in ..." + std::string(30, 'x') +
                         " is not closed on its line: no closing quote");
}

// This is the mistake of [1 2] again, but with so long a string after the 1 that the value before
// it is out of reach.
TEST(SyntaxErrorBoundTest, AValueOutOfSightGivesWhatWasExpected) {
  // The long string opens at column 10, its x's fill columns 11 to 100010, and its closing quote
  // is at 100011, the place reported.
  const std::string message = QOBRefusalLine("{\"a\": [1 \"" + std::string(100000, 'x') + "\"]}");
  // Neither the 1 nor the string is named: the message says only what could have come next in an
  // open array.
  EXPECT_EQ(message, "line 1, column 100011: expected a comma or ]");
}
}  // namespace
