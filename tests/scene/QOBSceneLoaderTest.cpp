// The scene loader: what it refuses, with which line, and what it builds
// from a scene it accepts.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QOBIPLMComponent.h"
#include "QOBIPLMNavReference.h"
#include "QOBRefusalLine.h"
#include "QOBSceneFile.h"

namespace {
using enum QOBMemInterface;
using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Refused scenes

struct BadScene {
  const char* label;
  // A std::string rather than a C string, because some cases hold NUL bytes that must reach the
  // loader with the text behind them.
  std::string text;
  /// What the message must contain after "t.json: " (ExactMessageTest:
  /// all of it).
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadScene. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadScene& iCase, std::ostream* oOut) { *oOut << iCase.label; }

/// A scene whose `objects` member is `iObjects`.
std::string Objects(const std::string& iObjects) { return R"({"objects": )" + iObjects + "}"; }

/// The name of component `iIndex` of LongNames: long, so that few of them
/// fill more than one of the loader's blocks of noted relations (64 KiB).
std::string LongName(int iIndex) { return "a component with a name of some length, number " + std::to_string(iIndex); }

/// The quoted names of the first `iCount` long-named components, comma
/// separated.
std::string LongNames(int iCount) {
  // The separator goes before each name but the first, so LongNames(2) gives two quoted names with
  // one comma between them, ready to stand inside a JSON array. The fixed part of a name is 47
  // characters, so with their numbers 3000 names come to 151,890 characters, more than two blocks
  // of 64 KiB.
  std::string names;
  for (int i = 0; i < iCount; ++i) names += (i ? ", \"" : "\"") + LongName(i) + "\"";
  return names;
}

/// The entries of the first `iCount` long-named components, comma separated.
std::string LongNamedComponents(int iCount) {
  // Each entry opens with the name LongName gives for the same index, so a list from LongNames(n)
  // finds its targets among the entries of LongNamedComponents(n), and those answer to
  // QOBIPLMComponent as the `components` relation needs.
  std::string entries;
  for (int i = 0; i < iCount; ++i)
    entries += (i ? ", \"" : "\"") + LongName(i) + R"(": {"interfaces": ["QOBIPLMComponent"]})";
  return entries;
}

// Cases that pin the telling part of a message and leave the rest of its wording free;
// ExactMessageTest compares the whole line instead.
class BadSceneTest : public ::testing::TestWithParam<BadScene> {};

// Loads the text under the name t.json and expects a QOBSceneError. FAIL returns from the test
// body and by default throws nothing, so the handler sees the loader's error and not the test's
// own failure. An exception of another type leaves the body, which GoogleTest reports as a
// failure.
TEST_P(BadSceneTest, IsRefusedWithOneLineNamingFilePlaceAndFault) {
  const BadScene& c = GetParam();
  try {
    QOBLoadScene(c.text, "t.json");
    FAIL() << "the scene was accepted";
  } catch (const QOBSceneError& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message.starts_with("t.json: ")) << message;
    // The expected text may stand anywhere in the message, so a case can leave out the place, as
    // the code range cases do, or the end of the line.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

// The inside of an object without its braces, so that a case can put further keys behind it; a key
// that follows has to begin with a comma.
const std::string kOccurrence = R"("interfaces": ["QOBIPLMNavOccurrence"])";

INSTANTIATE_TEST_SUITE_P(
    Faults, BadSceneTest,
    ::testing::Values(
        // Not JSON, or not a JSON object.
        BadScene{"syntax", "{\n  \"objects\": {},\n  \"layout\" null\n}",
                 "line 3, column 11: missing colon after the key \"layout\""},
        BadScene{"truncated", R"({"objects": {)",
                 "line 1, column 14: the text ends before the scene is closed (missing }})"},
        BadScene{"empty", "  \n", "top level: the scene is empty"},
        BadScene{"trailing text", R"({} {})", "line 1, column 4: text after the end of the scene: {"},
        BadScene{"invalid UTF-8", "{\"objects\": {\"\xff\": {}}}", "text that is not UTF-8 in a string"},
        BadScene{"raw line break in a string", "{\"objects\": {\"a\nb\": {}}}",
                 "the string \"a is not closed on its line"},
        BadScene{"number too large for JSON", Objects(R"({"S": {"interfaces": ["QOBIPLMComponentsSet"],
                                                      "listComponentsResult": 1e400}})"),
                 "objects.S.listComponentsResult: number overflow"},
        BadScene{"nested too deep", Objects(std::string(100000, '[')), "nested deeper than 64 levels"},
        BadScene{"top level not an object", "[]", "top level: must be a JSON object, not an array"},
        // Wrong JSON types.
        BadScene{"objects not an object", Objects("[]"), "objects: must be an object of objects by name, not an array"},
        BadScene{"object not an object", Objects(R"({"O": null})"), "objects.O: must be an object, not null"},
        BadScene{"relation not a name", Objects(R"({"O": {)" + kOccurrence + R"(, "referenceOfOccurrence": 3}})"),
                 "objects.O.referenceOfOccurrence: must be an object name or null, not a number"},
        BadScene{"list relation not an array", Objects(R"({"O": {)" + kOccurrence + R"(, "childOccurrences": "O"}})"),
                 "objects.O.childOccurrences: must be an array of object names (or nulls), not a string"},
        BadScene{"list entry not a name", Objects(R"({"O": {)" + kOccurrence + R"(, "childOccurrences": [true]}})"),
                 "objects.O.childOccurrences[0]: must be an object name or null, not a boolean"},
        BadScene{"flag not a boolean", Objects(R"({"O": {"baseObject": 0}})"),
                 "objects.O.baseObject: must be true or false"},
        BadScene{"source not a string", Objects(R"({"O": {"source": 12}})"),
                 "objects.O.source: must be a string, not a number"},
        BadScene{"source null", Objects(R"({"O": {"source": null}})"), "objects.O.source: must be a string, not null"},
        BadScene{"strict not a boolean", R"({"strict": "true"})", "strict: must be true or false, not a string"},
        BadScene{"strict null", R"({"strict": null})", "strict: must be true or false, not null"},
        BadScene{"knowledge types not names", R"({"knowledgeTypes": [null]})",
                 "knowledgeTypes[0]: must be a name, not null"},
        BadScene{"helper roots not lists", R"({"objects": {"C": {}}, "helper": {"roots": {"C": "C"}}})",
                 "helper.roots.C: must be an array"},
        // Unknown keys, at every level.
        BadScene{"unknown top-level key", R"({"object": {}})", "object: unknown key \"object\""},
        BadScene{"unknown object key", Objects(R"({"O": {"interface": []}})"), "objects.O.interface: unknown key"},
        BadScene{"unknown navigator window key", R"({"navigatorWindow": {"roots": null}})",
                 "navigatorWindow.roots: unknown key"},
        BadScene{"unknown window key", R"({"layout": {"window": {"contents": null}}})",
                 "layout.window.contents: unknown key"},
        BadScene{"unknown helper key", R"({"helper": {"type": {}}})", "helper.type: unknown key"},
        BadScene{"unknown interface", Objects(R"({"O": {"interfaces": ["QOBIPLMComponent", "QOBIPLMPart"]}})"),
                 "objects.O.interfaces[1]: unknown interface \"QOBIPLMPart\""},
        // Names.
        BadScene{"missing target", Objects(R"({"O1": {)" + kOccurrence + R"(, "childOccurrences": ["O1", "O9"]}})"),
                 "objects.O1.childOccurrences[1]: no object named \"O9\""},
        BadScene{"missing navigator root", R"({"navigatorWindow": {"root": "R"}})",
                 "navigatorWindow.root: no object named \"R\""},
        BadScene{"missing content", R"({"layout": {"window": {"content": "C"}}})",
                 "layout.window.content: no object named \"C\""},
        BadScene{"missing helper content", R"({"helper": {"roots": {"C": []}}})",
                 "helper.roots.C: no object named \"C\""},
        BadScene{"missing helper component", R"({"objects": {"C": {}}, "helper": {"types": {"T": ["C", "X"]}}})",
                 "helper.types.T[1]: no object named \"X\""},
        BadScene{"empty name", Objects(R"({"": {}})"), "a name must not be empty"},
        BadScene{"name beginning with a colon", Objects(R"({":null": {}})"), "a name must not begin with ':'"},
        BadScene{"type name beginning with a colon", R"({"plmTypes": {"A": ":B"}})",
                 "plmTypes.A: a name must not begin with ':'"},
        BadScene{"same object name twice", Objects(R"({"O": {}, "P": {}, "O": {}})"),
                 "objects.O: a second object named \"O\""},
        // The first entry of the name builds no object; the name is still taken.
        BadScene{"same name as an entry that is not an object", Objects(R"({"O": null, "O": {}})"),
                 "objects.O: a second object named \"O\""},
        BadScene{"same name as an entry with an unknown interface",
                 Objects(R"({"O": {"interfaces": ["QOBIPLMPart"]}, "O": {}})"), "objects.O: a second object named \"O\""},
        BadScene{"missing target after a list of names longer than the loader's blocks",
                 Objects(R"({"S": {"interfaces": ["QOBIPLMComponentsSet"], "components": [)" + LongNames(3000) +
                         R"(, "X"]}, )" + LongNamedComponents(3000) + "}"),
                 "objects.S.components[3000]: no object named \"X\""},
        BadScene{"same key twice", R"({"objects": {}, "objects": {}})", "objects: the key \"objects\" is given twice"},
        // Interfaces that relations and fields need, and that targets must answer to.
        BadScene{"relation without its interface", Objects(R"({"O": {"childOccurrences": []}})"),
                 "objects.O.childOccurrences: needs the object to answer to QOBIPLMNavOccurrence"},
        BadScene{"null relation without its interface", Objects(R"({"O": {"referenceComponent": null}})"),
                 "objects.O.referenceComponent: needs the object to answer to QOBIImmKUDPLMObjectUI"},
        BadScene{"result code without its listing", Objects(R"({"O": {"childNavigationsResult": "S_OK"}})"),
                 "objects.O.childNavigationsResult: needs the object to answer to QOBIImmOccurrenceNavigate"},
        BadScene{"answer without its interface", Objects(R"({"O": {"plmType": "Part"}})"),
                 "objects.O.plmType: needs the object to answer to QOBIPLMComponent"},
        BadScene{"target without its interface",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "referenceOfOccurrence": "I"},
                             "I": {"interfaces": ["QOBIPLMNavInstance", "QOBIPLMComponent"]}})"),
                 "objects.O.referenceOfOccurrence: \"I\" does not answer to QOBIPLMNavReference"},
        BadScene{"list target without its interface",
                 Objects(R"({"S": {"interfaces": ["QOBIPLMComponentsSet"], "components": [null, "S"]}})"),
                 "objects.S.components[1]: \"S\" does not answer to QOBIPLMComponent"},
        // Codes.
        BadScene{"unknown code name",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "repOccurrencesResult": "E_NOTIMPL"}})"),
                 "objects.O.repOccurrencesResult: \"E_NOTIMPL\" is no result code"},
        BadScene{"code above the range",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "repOccurrencesResult": 2147483648}})"),
                 "2147483648 is outside the 32-bit signed range"},
        BadScene{"code below the range",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "repOccurrencesResult": -2147483649}})"),
                 "-2147483649 is outside the 32-bit signed range"},
        BadScene{"fractional code", Objects(R"({"O": {)" + kOccurrence + R"(, "repOccurrencesResult": 1.5}})"),
                 "not a fractional number"},
        // The type hierarchy.
        BadScene{"type cycle", R"({"plmTypes": {"A": "B", "B": "C", "C": "A"}})",
                 "plmTypes.A: the type hierarchy has a cycle: A -> B -> C -> A"},
        BadScene{"type that is its own parent", R"({"plmTypes": {"Root": null, "A": "A"}})",
                 "plmTypes.A: the type hierarchy has a cycle: A -> A"},
        BadScene{"cycle above a sound type", R"({"plmTypes": {"D": "B", "B": "C", "C": "B"}})",
                 "plmTypes.B: the type hierarchy has a cycle: B -> C -> B"}));

/// Cases whose whole line is known: NUL bytes and U+0000, what follows the
/// JSON value, line ends, and names that are not safe to print as they are.
class ExactMessageTest : public ::testing::TestWithParam<BadScene> {};

// QOBRefusalLine gives the refusal without the "t.json: " prefix, so the messages of these cases
// start with the place. Comparing for equality also catches text added at the end, such as a
// suggestion that should not be there.
TEST_P(ExactMessageTest, IsRefusedWithThisLine) { EXPECT_EQ(QOBRefusalLine(GetParam().text), GetParam().message); }

// Follows a line and column: a raw NUL is reported by its position in the text, whereas an escaped
// U+0000 is reported by its place in the scene.
const std::string kNulByte = "a NUL byte, which JSON text must not hold";
// Begins with the colon that ends the place, because the cases append it straight to a path such
// as objects.A.alias.
const std::string kHoldsU0000 = ": the string holds U+0000, where the platform's strings end";
const std::string kSeparatorExpected = "missing colon after the key \"layout\"";

INSTANTIATE_TEST_SUITE_P(
    NulBytes, ExactMessageTest,
    ::testing::Values(BadScene{"at the start", "\0{}"s, "line 1, column 1: " + kNulByte},
                      BadScene{"inside a name", "{\"objects\": {\"A\0\": {}}}"s, "line 1, column 16: " + kNulByte},
                      BadScene{"after the value", "{}\n\0{\"objects\": 1}"s, "line 2, column 1: " + kNulByte},
                      BadScene{"after the value and CR line ends", "{}\r\r  \0"s, "line 3, column 3: " + kNulByte},
                      BadScene{"alone", "\0"s, "line 1, column 1: " + kNulByte}));

INSTANTIATE_TEST_SUITE_P(
    U0000, ExactMessageTest,
    ::testing::Values(
        BadScene{"in a key", Objects(R"({"O": {"inter\u0000faces": []}})"),
                 "objects.O.\"inter\\u0000faces\"" + kHoldsU0000},
        BadScene{"in an object name", Objects(R"({"O\u0000P": {}})"), "objects.\"O\\u0000P\"" + kHoldsU0000},
        BadScene{"in an alias", Objects(R"({"A": {"interfaces": ["QOBIAlias"], "alias": "Selected Objects\u0000x"}})"),
                 "objects.A.alias" + kHoldsU0000},
        BadScene{"in a type name", Objects(R"({"A": {"interfaces": ["QOBIPLMComponent"], "plmType": "Part\u0000"}})"),
                 "objects.A.plmType" + kHoldsU0000},
        BadScene{"in a source", Objects(R"({"A": {"source": "#12\u0000 PRODUCT"}})"), "objects.A.source" + kHoldsU0000},
        BadScene{"in a parent type", R"({"plmTypes": {"A": "\u0000_Working_Area"}})", "plmTypes.A" + kHoldsU0000},
        BadScene{"in an interface name", Objects(R"({"O": {"interfaces": ["QOBIAlias", "QOBIAlias\u0000"]}})"),
                 "objects.O.interfaces[1]" + kHoldsU0000},
        BadScene{"in a relation target",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "childOccurrences": [null, "O\u0000"]}})"),
                 "objects.O.childOccurrences[1]" + kHoldsU0000},
        BadScene{"in a knowledge type", R"({"knowledgeTypes": ["K", "\u0000"]})", "knowledgeTypes[1]" + kHoldsU0000},
        BadScene{"in a helper type", R"({"helper": {"types": {"Folder\u0000": []}}})",
                 "helper.types.\"Folder\\u0000\"" + kHoldsU0000},
        BadScene{"as the whole document", R"("\u0000")", "top level" + kHoldsU0000}));

INSTANTIATE_TEST_SUITE_P(
    AfterTheValue, ExactMessageTest,
    ::testing::Values(
        BadScene{"a letter", "{} x", "line 1, column 4: text after the end of the scene: \"x\""},
        BadScene{"a second value", "{}\r\n[]", "line 2, column 1: text after the end of the scene: ["},
        BadScene{"a control character", "{}\n\x01", "line 2, column 1: text after the end of the scene: \"\\u0001\""},
        BadScene{"a form feed", "{}\f", "line 1, column 3: text after the end of the scene: \"\\u000c\""}));

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ExactMessageTest,
    ::testing::Values(
        BadScene{"LF", "{\n  \"objects\": {},\n  \"layout\" null\n}", "line 3, column 11: " + kSeparatorExpected},
        BadScene{"CRLF", "{\r\n  \"objects\": {},\r\n  \"layout\" null\r\n}",
                 "line 3, column 11: " + kSeparatorExpected},
        BadScene{"CR", "{\r  \"objects\": {},\r  \"layout\" null\r}", "line 3, column 11: " + kSeparatorExpected},
        BadScene{"LF, lone CR and CRLF in a row", "{\n\r\r\n  \"layout\" null}",
                 "line 4, column 11: " + kSeparatorExpected},
        BadScene{"LF CR is two line ends", "{\n\r  \"layout\" null}", "line 3, column 11: " + kSeparatorExpected},
        BadScene{"error at the first byte after a CR", "{}\rx",
                 "line 2, column 1: text after the end of the scene: \"x\""}));

// A scene with two faults gets the line of the one checked first, wherever
// in the text each is: a syntax error, then the top level's keys (by key),
// then each object's name and interfaces (in document order), then each
// object's other keys (by key, each value in order), then the other
// sections, whichever comes first in the text.
INSTANTIATE_TEST_SUITE_P(
    FirstOfTwoFaults, ExactMessageTest,
    ::testing::Values(
        BadScene{"a syntax error after a fault", R"({"objects": {"A": 1}, "layout" null})",
                 "line 1, column 31: " + kSeparatorExpected},
        BadScene{"an unknown top-level key after an object's fault", R"({"objects": {"A": 1}, "zz": 1, "yy": 2})",
                 "yy: unknown key \"yy\" (expected one of: objects, plmTypes, knowledgeTypes, navigatorWindow, layout, "
                 "helper, strict)"},
        BadScene{"a later object's interfaces before an earlier object's relation",
                 Objects(R"({"A": {)" + kOccurrence + R"(, "childOccurrences": ["Nowhere"]},
                            "B": {"interfaces": ["QOBINoSuchThing"]}})"),
                 "objects.B.interfaces[0]: unknown interface \"QOBINoSuchThing\""},
        BadScene{"an object's keys by key, not in the order given",
                 Objects(R"({"A": {)" + kOccurrence + R"(, "plmType": 1, "childOccurrences": ["Nowhere"]}})"),
                 "objects.A.childOccurrences[0]: no object named \"Nowhere\""},
        BadScene{"an earlier element of a list before a later one",
                 Objects(R"({"A": {)" + kOccurrence + R"(, "childOccurrences": ["Later", 1]}})"),
                 "objects.A.childOccurrences[0]: no object named \"Later\""},
        BadScene{"a relation to an object of the wrong kind before a later object's key",
                 Objects(R"({"A": {)" + kOccurrence + R"(, "childOccurrences": ["B"]}, "B": {"alias": 1}})"),
                 "objects.A.childOccurrences[0]: \"B\" does not answer to QOBIPLMNavOccurrence"},
        BadScene{"an object's fault before an earlier section's",
                 R"({"helper": {"roots": 1}, "objects": {"A": {"alias": "x"}}})",
                 "objects.A.alias: needs the object to answer to QOBIAlias, and \"A\" does not"}));

// Control and direction characters are escaped in the message whether they came as a JSON escape,
// as U+2067 does here, or raw, as U+202E does; a letter such as U+00E4 stays plain. A name of 300
// letters is cut to 200 characters: the first 99, three dots and the last 98. A cycle of eight
// types is shown whole, as nine names because the first is repeated at the end; one of ten types
// is cut to its first four and last four names.
INSTANTIATE_TEST_SUITE_P(
    UnsafeText, ExactMessageTest,
    ::testing::Values(
        BadScene{"a control character in a name",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "childOccurrences": ["A\u0001B"]}})"),
                 "objects.O.childOccurrences[0]: no object named \"A\\u0001B\""},
        BadScene{"terminal escapes in an interface name",
                 Objects(R"({"O": {"interfaces": ["\u001b[2J\u001b]0;title\u0007"]}})"),
                 "objects.O.interfaces[0]: unknown interface \"\\u001b[2J\\u001b]0;title\\u0007\""},
        BadScene{"a line break in a key", Objects(R"({"a\nb": 1})"),
                 "objects.\"a\\u000ab\": must be an object, not a number"},
        BadScene{"a right-to-left override in a key", Objects("{\"A\u202eB\": 1}"),
                 "objects.\"A\\u202eB\": must be an object, not a number"},
        BadScene{"a right-to-left isolate in a name", R"({"navigatorWindow": {"root": "x\u2067y"}})",
                 "navigatorWindow.root: no object named \"x\\u2067y\""},
        BadScene{"letters beyond ASCII stay plain", Objects("{\"R\u00e4der\": 1}"),
                 "objects.R\u00e4der: must be an object, not a number"},
        BadScene{"a quote in a code name",
                 Objects(R"({"O": {)" + kOccurrence + R"(, "repOccurrencesResult": "S_\"OK"}})"),
                 "objects.O.repOccurrencesResult: \"S_\\\"OK\" is no result code; a code is a 32-bit signed integer "
                 "or one of S_OK, S_FALSE, E_FAIL, E_INVALIDARG"},
        BadScene{"a byte that is not UTF-8 in a string", "{\"objects\": {\"\xff\": {}}}",
                 "line 1, column 15: text that is not UTF-8 in a string: \\xff; a scene is UTF-8 text"},
        BadScene{
            "a byte that is not UTF-8 outside strings", "{\"objects\": \xfe}",
            "line 1, column 13: a stray \"\\xfe\" where a value is expected"},
        BadScene{
            "a raw escape in a string", "{\"objects\": {\"a\x1b[2Jb\": {}}}",
            "line 1, column 16: a control character, U+001B (ESC), in a string; write it as \\u001B"},
        BadScene{"a long name in a cycle",
                 R"({"plmTypes": {")" + std::string(300, 'T') + R"(": ")" + std::string(300, 'T') + R"("}})",
                 "plmTypes.\"" + std::string(99, 'T') + "..." + std::string(98, 'T') +
                     "\": the type hierarchy has a cycle: " + std::string(99, 'T') + "..." + std::string(98, 'T') +
                     " -> " + std::string(99, 'T') + "..." + std::string(98, 'T')},
        BadScene{"a long cycle", R"({"plmTypes": {"A": "B", "B": "C", "C": "D", "D": "E", "E": "F", "F": "G", "G": "H",
                                                  "H": "I", "I": "J", "J": "A"}})",
                 "plmTypes.A: the type hierarchy has a cycle: A -> B -> C -> D -> ... -> H -> I -> J -> A"},
        BadScene{"the longest cycle shown whole", R"({"plmTypes": {"A": "B", "B": "C", "C": "D", "D": "E", "E": "F",
                                                                  "F": "G", "G": "H", "H": "A"}})",
                 "plmTypes.A: the type hierarchy has a cycle: A -> B -> C -> D -> E -> F -> G -> H -> A"}));

// Gives the valid keys in the order the message has them. The message ends with this text when no
// valid key is near, as for "frame"; otherwise a space and the suggestion follow.
const std::string kTopKeys =
    "(expected one of: objects, plmTypes, knowledgeTypes, navigatorWindow, layout, helper, strict)";
// Names the kinds of keys with examples, whereas the messages of the other levels list the keys
// themselves.
const std::string kObjectKeys =
    "(an object has interfaces, relations such as childOccurrences, and answers such as plmType)";
const std::string kComponent = R"({"interfaces": ["QOBIPLMComponent"]})";

// An unknown key, interface or object name ends with the nearest valid one,
// when one is near: alike but for case and spacing first, then the fewest
// edits, then the first in order.
INSTANTIATE_TEST_SUITE_P(
    Suggestions, ExactMessageTest,
    ::testing::Values(
        // Keys, at every level.
        BadScene{"top-level key, a letter dropped", R"({"objets": {}})",
                 "objets: unknown key \"objets\" " + kTopKeys + " (did you mean \"objects\"?)"},
        BadScene{"top-level key, case", R"({"PlmTypes": {}})",
                 "PlmTypes: unknown key \"PlmTypes\" " + kTopKeys + " (did you mean \"plmTypes\"?)"},
        BadScene{"top-level key, far from all", R"({"frame": {}})", "frame: unknown key \"frame\" " + kTopKeys},
        BadScene{"object key, case", Objects(R"({"O": {"Interfaces": []}})"),
                 "objects.O.Interfaces: unknown key \"Interfaces\" " + kObjectKeys + " (did you mean \"interfaces\"?)"},
        BadScene{"object key, two letters swapped", Objects(R"({"O": {"chlidren": []}})"),
                 "objects.O.chlidren: unknown key \"chlidren\" " + kObjectKeys + " (did you mean \"children\"?)"},
        BadScene{"object key, spacing", Objects(R"({"O": {"child_occurrences": []}})"),
                 "objects.O.child_occurrences: unknown key \"child_occurrences\" " + kObjectKeys +
                     " (did you mean \"childOccurrences\"?)"},
        BadScene{"object key, two letters changed", Objects(R"({"O": {"listComponentResults": "S_OK"}})"),
                 "objects.O.listComponentResults: unknown key \"listComponentResults\" " + kObjectKeys +
                     " (did you mean \"listComponentsResult\"?)"},
        BadScene{"navigator window key", R"({"navigatorWindow": {"roots": null}})",
                 "navigatorWindow.roots: unknown key \"roots\" (expected one of: root) (did you mean \"root\"?)"},
        BadScene{"layout key", R"({"layout": {"windows": null}})",
                 "layout.windows: unknown key \"windows\" (expected one of: window) (did you mean \"window\"?)"},
        BadScene{"window key", R"({"layout": {"window": {"contents": null}}})",
                 "layout.window.contents: unknown key \"contents\" (expected one of: content) (did you mean "
                 "\"content\"?)"},
        BadScene{"helper key", R"({"helper": {"type": {}}})",
                 "helper.type: unknown key \"type\" (expected one of: roots, types) (did you mean \"types\"?)"},
        BadScene{"helper key, far from all", R"({"helper": {"answers": {}}})",
                 "helper.answers: unknown key \"answers\" (expected one of: roots, types)"},
        // Interfaces.
        BadScene{"interface, a letter changed", Objects(R"({"O": {"interfaces": ["QOBIPLMNavReferense"]}})"),
                 "objects.O.interfaces[0]: unknown interface \"QOBIPLMNavReferense\" (did you mean "
                 "\"QOBIPLMNavReference\"?)"},
        BadScene{"interface, case", Objects(R"({"O": {"interfaces": ["QOBIPlmComponent"]}})"),
                 "objects.O.interfaces[0]: unknown interface \"QOBIPlmComponent\" (did you mean "
                 "\"QOBIPLMComponent\"?)"},
        BadScene{"interface, far from all", Objects(R"({"O": {"interfaces": ["QOBIPLMPart"]}})"),
                 "objects.O.interfaces[0]: unknown interface \"QOBIPLMPart\""},
        // Object names, wherever a scene names an object.
        BadScene{
            "relation target, case of a short name",
            Objects(R"({"O1": {)" + kOccurrence + R"(, "childOccurrences": ["o2"]}, "O2": {)" + kOccurrence + "}}"),
            "objects.O1.childOccurrences[0]: no object named \"o2\" (did you mean \"O2\"?)"},
        BadScene{"relation target, a short name one letter off",
                 Objects(R"({"O1": {)" + kOccurrence + R"(, "childOccurrences": ["O9"]}})"),
                 "objects.O1.childOccurrences[0]: no object named \"O9\""},
        BadScene{"navigator root", R"({"objects": {"Bike.1": {}}, "navigatorWindow": {"root": "Bike.2"}})",
                 "navigatorWindow.root: no object named \"Bike.2\" (did you mean \"Bike.1\"?)"},
        BadScene{"content",
                 R"({"objects": {"Session Folder": {}}, "layout": {"window": {"content": "Session_Folder"}}})",
                 "layout.window.content: no object named \"Session_Folder\" (did you mean \"Session Folder\"?)"},
        BadScene{"helper content", R"({"objects": {"Desk": {}}, "helper": {"roots": {"Dsk": []}}})",
                 "helper.roots.Dsk: no object named \"Dsk\" (did you mean \"Desk\"?)"},
        BadScene{"helper component",
                 R"({"objects": {"Rig": )" + kComponent + R"(}, "helper": {"types": {"T": ["rig"]}}})",
                 "helper.types.T[0]: no object named \"rig\" (did you mean \"Rig\"?)"},
        BadScene{"alike beats fewer edits",
                 R"({"objects": {"Wheel.1x": {}, "WHEEL.1": {}}, "layout": {"window": {"content": "Wheel.1"}}})",
                 "layout.window.content: no object named \"Wheel.1\" (did you mean \"WHEEL.1\"?)"},
        BadScene{"fewer edits beat order",
                 R"({"objects": {"Wheel.12": {}, "Wheel.1": {}}, "navigatorWindow": {"root": "Whel.1"}})",
                 "navigatorWindow.root: no object named \"Whel.1\" (did you mean \"Wheel.1\"?)"},
        BadScene{"the first of equally near ones",
                 R"({"objects": {"Wheel.2": {}, "Wheel.3": {}}, "navigatorWindow": {"root": "Wheel.1"}})",
                 "navigatorWindow.root: no object named \"Wheel.1\" (did you mean \"Wheel.2\"?)"},
        BadScene{"a suggestion shown as safe text",
                 R"({"objects": {"Wheel\u001b1": {}}, "navigatorWindow": {"root": "Wheel\u001b2"}})",
                 "navigatorWindow.root: no object named \"Wheel\\u001b2\" (did you mean \"Wheel\\u001b1\"?)"}));

TEST(SceneSourceTest, IsShownAsSafeText) {
  try {
    QOBLoadScene("[]", "a\x1b[2Jb\xff.json");
    FAIL() << "the scene was accepted";
  } catch (const QOBSceneError& e) {
    EXPECT_EQ(std::string(e.what()), "a\\u001b[2Jb\\xff.json: top level: must be a JSON object, not an array");
  }
}

/// A scene that holds a string of 10 MB: `prefix`, the string, `suffix`.
struct LongStringCase {
  const char* label;
  const char* prefix;
  char fill;
  const char* suffix;
  /// The start and the end of the message after "t.json: ".
  const char* start;
  // Matched against the last characters of the message, so a line that is simply cut off at some
  // length fails.
  const char* end;
};

void PrintTo(const LongStringCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class LongStringTest : public ::testing::TestWithParam<LongStringCase> {};

// Builds a scene around one huge string or number and checks that the refusal stays below 1000
// characters, starts and ends as the case says and marks the cut with three dots.
TEST_P(LongStringTest, GetsOneShortLineThatCutsTheString) {
  const LongStringCase& c = GetParam();
  const std::string message = QOBRefusalLine(c.prefix + std::string(std::size_t{10} << 20, c.fill) + c.suffix);
  // The failure text is itself cut in these checks, since a message that held the whole string
  // would put 10 MB into the test log.
  EXPECT_LT(message.size(), 1000u) << message.substr(0, 1000);
  EXPECT_TRUE(message.starts_with(c.start)) << message.substr(0, 1000);
  EXPECT_TRUE(message.ends_with(c.end)) << message.substr(0, 1000);
  EXPECT_NE(message.find("..."), std::string::npos) << message.substr(0, 1000);
}

// The column in the first case follows from the sizes: the prefix has 14 characters and the string
// 10,485,760, so the line break stands at column 10,485,775. The number case is a 1 with
// 10,485,760 zeros, far above the largest double of about 1.8e308, so it is refused for its size.
// The unknown object and the unknown key have no valid name near them, so their messages end
// without a suggestion.
INSTANTIATE_TEST_SUITE_P(
    TenMegabytes, LongStringTest,
    ::testing::Values(
        LongStringCase{
            "a line break at its end", R"({"objects": {")", 'x', "\n\": {}}}",
            "line 1, column 10485775: the string that ends in ...xxx", "xxx is not closed on its line: no closing quote"},
        LongStringCase{"an unknown object", R"({"navigatorWindow": {"root": ")", 'x', R"("}})",
                       "navigatorWindow.root: no object named \"xxx", "xxx\""},
        LongStringCase{
            "an unknown key", R"({"objects": {"O": {")", 'k', R"(": 1}}})", "objects.O.\"kkk",
            "kkk\" (an object has interfaces, relations such as childOccurrences, and answers such as plmType)"},
        LongStringCase{
            "a code name", R"({"objects": {"O": {"interfaces": ["QOBIPLMNavOccurrence"], "repOccurrencesResult": ")",
            'E', R"("}}})", "objects.O.repOccurrencesResult: \"EEE",
            "EEE\" is no result code; a code is a 32-bit signed integer or one of S_OK, S_FALSE, E_FAIL, E_INVALIDARG"},
        LongStringCase{"a number too large",
                       R"({"objects": {"S": {"interfaces": ["QOBIPLMComponentsSet"], "listComponentsResult": 1)", '0',
                       "}}}", "objects.S.listComponentsResult: number overflow parsing '1000", "000'"}));

// Each block checks the message in its own handler and throws the error on, so that EXPECT_THROW
// still sees a QOBSceneError; without the rethrow the macro would report that nothing was thrown.
TEST(SceneFileTest, AMissingFileOrADirectoryIsRefusedByName) {
  // TempDir ends in a path separator, so the name can be appended directly. The test relies on no
  // file of this name being there.
  const std::string missing = ::testing::TempDir() + "no-such-scene.json";
  EXPECT_THROW(
      try { QOBLoadSceneFile(missing); } catch (const QOBSceneError& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": cannot open the file (No such file or directory)");
        throw;
      },
      QOBSceneError);
  // On some systems a directory can be opened like a file and fails only when it is read, so it is
  // a case of its own. Only the words that name the reason are checked.
  EXPECT_THROW(
      try { QOBLoadSceneFile(::testing::TempDir()); } catch (const QOBSceneError& e) {
        EXPECT_NE(std::string(e.what()).find("is a directory"), std::string::npos) << e.what();
        throw;
      },
      QOBSceneError);
}

// ---------------------------------------------------------------------------
// Accepted scenes

/// A loaded scene and access to its objects by name.
class LoadedSceneTest : public ::testing::Test {
 protected:
  // Replaces the scene held so far, so pointers have to be taken from Obj or Ptr after this call.
  // A refused scene throws out of the test body, which fails the test.
  void Load(const std::string& iText) { file = QOBLoadScene(iText); }
  // Throws for an unknown name where Find gives null, so a misspelt name in a test ends it with
  // that name instead of a null dereference.
  QOBMemObject& Obj(const std::string& iName) {
    QOBMemObject* object = file.scene->Find(iName);
    if (!object) throw std::invalid_argument("no object named " + iName);
    return *object;
  }
  QOBMemObject* Ptr(const std::string& iName) { return &Obj(iName); }

  QOBSceneFile file;
};

// Covers targets that come later in the text (O1 names O2 and R), an object that names itself, and
// null both as a single relation and as a list entry, where it keeps its position.
TEST_F(LoadedSceneTest, RelationsPointAtTheirTargetsInOrderWithNulls) {
  Load(R"({"objects": {
    "O1": {"interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject"],
           "referenceOfOccurrence": "R", "instanceOfOccurrence": null,
           "childOccurrences": ["O2", null, "O1"], "children": ["R", null]},
    "O2": {"interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject"], "children": []},
    "O3": {"interfaces": ["QOBINavigateObject"], "children": null},
    "R":  {"interfaces": ["QOBIPLMNavReference"], "childEntities": null}
  }})");
  const QOBMemObject& o1 = Obj("O1");
  EXPECT_EQ(o1.referenceOfOccurrence, Ptr("R"));
  EXPECT_EQ(o1.instanceOfOccurrence, nullptr);
  EXPECT_EQ(o1.childOccurrences, (std::vector<QOBMemObject*>{Ptr("O2"), nullptr, Ptr("O1")}));
  EXPECT_EQ(o1.Rare().children, (std::vector<QOBMemObject*>{Ptr("R"), nullptr}));
  // `children` is optional: the comparison with a vector holds only if a list is present, so []
  // and null are told apart.
  EXPECT_EQ(Obj("O2").Rare().children, std::vector<QOBMemObject*>{}) << "[] is an empty list";
  EXPECT_EQ(Obj("O3").Rare().children, std::nullopt) << "null is no list";
  EXPECT_EQ(Obj("R").Rare().children, std::nullopt) << "absent is no list";
  // `childEntities` is a plain list, so null gives an empty one and not an absent one as for
  // `children`.
  EXPECT_TRUE(Obj("R").childEntities.empty());
}

// Relations are noted in blocks and set once every object exists: a list
// whose names fill more than a block, between many small relations, that
// span several blocks too, sets every target in order.
TEST_F(LoadedSceneTest, RelationsOfManyBlocksOfNamesPointAtTheirTargetsInOrder) {
  // With at least 48 characters to a name, 3000 names take more than 144,000, so the list of S
  // alone spans more than two blocks of 64 KiB.
  constexpr int kCount = 3000;
  std::string entries;
  const auto add = [&](const std::string& iEntry) { entries += (entries.empty() ? "" : ", ") + iEntry; };
  for (int i = 0; i < kCount; ++i) {
    // S goes in half way, before component 1500: its list names 1500 objects already in the text
    // and 1500 that follow it, with small relations noted on both sides.
    if (i == kCount / 2)
      add(R"("S": {"interfaces": ["QOBIPLMComponentsSet"], "components": [)" + LongNames(kCount) + "]}");
    // Chains the components: number 0 names number 1 and so on, so the target comes later in the
    // text than the relation, and number 2999 names null.
    const std::string next = i + 1 < kCount ? R"(")" + LongName(i + 1) + R"(")" : "null";
    add(R"(")" + LongName(i) + R"(": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"], )" +
        R"("referenceOfOccurrence": null, "childOccurrences": [)" + next + "]}");
  }
  Load(Objects("{" + entries + "}"));
  std::vector<QOBMemObject*> components;
  for (int i = 0; i < kCount; ++i) components.push_back(Ptr(LongName(i)));
  EXPECT_EQ(Obj("S").Rare().components, components);
  // ASSERT stops at the first broken link, where EXPECT could report up to 2999 of them; the index
  // is in the failure text.
  for (int i = 0; i + 1 < kCount; ++i)
    ASSERT_EQ(Obj(LongName(i)).childOccurrences, std::vector<QOBMemObject*>{Ptr(LongName(i + 1))}) << i;
  // The braces make a list of one null entry, not an empty list.
  EXPECT_EQ(Obj(LongName(kCount - 1)).childOccurrences, std::vector<QOBMemObject*>{nullptr});
}

// The names are out of alphabetical order, so a loader that sorted the objects would fail the last
// check.
TEST_F(LoadedSceneTest, ObjectsAnswerToExactlyTheirInterfacesAndKeepTheSceneOrder) {
  Load(R"({"objects": {
    "Z": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIPLMComponent"]},
    "A": {"baseObject": false},
    "M": {}
  }})");
  const QOBMemSnapshot before = file.scene->Snapshot();
  {
    // These smart pointers live in an inner scope, so that what they hold is released before the
    // balance is compared with the snapshot. Z answers to the first interface and not to the
    // second, so the second stays empty.
    const QOBIPLMComponent_var component = Obj("Z").Unknown();
    const QOBIPLMNavReference_var reference = Obj("Z").Unknown();
    EXPECT_TRUE(!!component);
    EXPECT_FALSE(!!reference);
    // Goes through the list of interfaces, so one that Z answers to without naming it in the scene
    // fails as well.
    for (QOBMemInterface i : QOBMemAllInterfaces)
      EXPECT_EQ(Obj("Z").AnswersTo(i), i == NavOccurrence || i == Component);
  }
  // Starts as null and must still be null after the refused query.
  void* base = nullptr;
  EXPECT_LT(Obj("A").Unknown()->QueryInterface(CLSID_QOBBaseUnknown, &base), 0);
  EXPECT_EQ(base, nullptr) << "baseObject: false";
  // ASSERT, because the next line uses the pointer. QueryInterface hands out a reference of its
  // own, which that line releases; otherwise the balance below would not hold.
  ASSERT_EQ(Obj("M").Unknown()->QueryInterface(CLSID_QOBBaseUnknown, &base), S_OK);
  static_cast<QOBBaseUnknown*>(base)->Release();
  EXPECT_TRUE(file.scene->BalanceSince(before).balanced);

  std::vector<std::string> names;
  for (const QOBMemObject* object : file.scene->Objects()) names.emplace_back(object->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Z", "A", "M"}));
}

// Full gives answers that differ from the defaults, with codes both by name and by number, and
// Bare leaves them out to show what the loader fills in.
TEST_F(LoadedSceneTest, AnswersAreReadAndDefaultsFilledIn) {
  Load(R"({"objects": {
    "Full": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIImmOccurrenceNavigate", "QOBIPLMComponentsSet",
                            "QOBIAlias", "QOBILomObject", "QOBIPLMComponent"],
             "repOccurrencesResult": "S_FALSE", "childNavigationsResult": -1, "listComponentsResult": "E_FAIL",
             "alias": "Session_Working_Area", "supports": ["ZALFLD_FolderReference"], "supportsResult": "E_INVALIDARG",
             "plmType": "Part", "onceInstanciable": true, "source": "#12 PRODUCT_DEFINITION"},
    "Bare": {"interfaces": ["QOBIPLMNavOccurrence", "QOBIAlias", "QOBILomObject", "QOBIPLMComponent"]}
  }})");
  const QOBMemObject& full = Obj("Full");
  EXPECT_EQ(full.repOccurrencesResult, S_FALSE);
  EXPECT_EQ(full.Rare().childNavigationsResult, -1);
  EXPECT_EQ(full.Rare().listComponentsResult, E_FAIL);
  EXPECT_EQ(full.Rare().alias, "Session_Working_Area");
  EXPECT_EQ(full.Rare().supports, std::vector<std::string>{"ZALFLD_FolderReference"});
  EXPECT_EQ(full.Rare().supportsResult, E_INVALIDARG);
  EXPECT_EQ(full.Rare().plmType, "Part");
  EXPECT_TRUE(full.onceInstanciable);
  // The source text is asked of the file and not read from the object; without a `source` key it
  // is empty.
  EXPECT_EQ(file.Source(full), "#12 PRODUCT_DEFINITION");

  const QOBMemObject& bare = Obj("Bare");
  EXPECT_EQ(bare.repOccurrencesResult, S_OK);
  EXPECT_EQ(bare.Rare().alias, "");
  EXPECT_TRUE(bare.Rare().supports.empty());
  EXPECT_EQ(bare.Rare().supportsResult, S_OK);
  EXPECT_EQ(bare.Rare().plmType, "");
  EXPECT_FALSE(bare.onceInstanciable);
  // The one default checked here that is true: an object answers to a query for QOBBaseUnknown
  // unless the scene sets `baseObject` to false.
  EXPECT_TRUE(bare.baseObject);
  EXPECT_EQ(file.Source(bare), "");
}

struct CodeCase {
  // Raw JSON put into the scene as it stands, so a name carries its own quotes and a number has
  // none.
  const char* json;
  HRESULT code;
};

// Takes the parameter through WithParamInterface because LoadedSceneTest already derives from
// ::testing::Test; TestWithParam would add a second such base.
class CodeTest : public LoadedSceneTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeTest, IsReadAsTheResultCode) {
  Load(std::string(R"({"objects": {"S": {"interfaces": ["QOBIPLMComponentsSet"], "listComponentsResult": )") +
       GetParam().json + "}}}");
  EXPECT_EQ(Obj("S").Rare().listComponentsResult, GetParam().code);
}

// E_FAIL is 0x80004005; as a signed 32-bit number that is 2147500037 - 4294967296 = -2147467259,
// so name and number must give the same code. Both bounds are accepted here, while BadSceneTest
// has the next number on each side refused. The lower bound comes from numeric_limits because
// 2147483648 does not fit a 32-bit int before the minus sign is applied. The 7 shows that a code
// needs no name.
INSTANTIATE_TEST_SUITE_P(NamesAndBounds, CodeTest,
                         ::testing::Values(CodeCase{R"("S_OK")", S_OK}, CodeCase{R"("S_FALSE")", S_FALSE},
                                           CodeCase{R"("E_FAIL")", E_FAIL}, CodeCase{R"("E_INVALIDARG")", E_INVALIDARG},
                                           CodeCase{"-2147467259", E_FAIL}, CodeCase{"2147483647", 2147483647},
                                           CodeCase{"-2147483648", std::numeric_limits<HRESULT>::min()},
                                           CodeCase{"7", 7}));

// The scene gives `plmTypes` but no `knowledgeTypes`. Manual names Document as its parent although
// the scene does not list Document, which works because Document is one of the default roots.
TEST_F(LoadedSceneTest, TypesDefaultToTheFolderTypesAndTheTwoDocumentRoots) {
  Load(R"({"plmTypes": {"Part": null, "Bolt": "Part", "Manual": "Document"}})");
  const QOBMemScene& scene = *file.scene;
  for (const char* type : {"ZALFLD_FolderRootReference", "ZALFLD_FolderReference", "ZALFLD_FolderInstance"})
    EXPECT_NE(scene.KnowledgeType(type), nullptr) << type;
  EXPECT_TRUE(scene.IsKindOf("Bolt", "Part"));
  EXPECT_TRUE(scene.IsKindOf("Manual", "Document"));
  EXPECT_FALSE(scene.IsKindOf("Document", "Manual"));
  EXPECT_FALSE(scene.IsKindOf("PLMDMTDocument", "Document"));
  EXPECT_TRUE(scene.IsKindOf("Unlisted", "Unlisted")) << "a type no one lists is a root type";
  // The file notes the types given, for the writer: not the defaults.
  EXPECT_EQ(file.plmTypes, (std::map<std::string, std::optional<std::string>, std::less<>>{
                               {"Part", std::nullopt}, {"Bolt", "Part"}, {"Manual", "Document"}}));
  // nullopt says that the scene gave no list, although the loaded scene itself holds the three
  // default types.
  EXPECT_EQ(file.knowledgeTypes, std::nullopt);
}

// The one listed type replaces the default folder types as a whole, and the `plmTypes` entry for
// Document gives it a parent where it would be a root by default.
TEST_F(LoadedSceneTest, ListedTypesReplaceTheDefaults) {
  Load(R"({"knowledgeTypes": ["Mine"], "plmTypes": {"Document": "PLMDMTDocument"}})");
  EXPECT_NE(file.scene->KnowledgeType("Mine"), nullptr);
  EXPECT_EQ(file.scene->KnowledgeType("ZALFLD_FolderReference"), nullptr);
  EXPECT_TRUE(file.scene->IsKindOf("Document", "PLMDMTDocument"));
  EXPECT_EQ(file.knowledgeTypes, std::vector<std::string>{"Mine"});
}

/// The frame state expected, with "X" the only object that can be a root or content.
struct FrameState {
  // The cases fill these fields by position, so the order matters: {false, false, true} means a
  // layout and nothing else. A field added in the middle would shift the meaning of the cases
  // without a compile error.
  bool navigatorWindow = false;
  bool rootIsX = false;
  bool layout = false;
  bool layoutWindow = false;
  bool contentIsX = false;
};

struct FrameCase {
  const char* label;
  // Appended right behind the `objects` member, so it is empty or begins with a comma.
  const char* frame;
  FrameState expected;
};

void PrintTo(const FrameCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class FrameTest : public LoadedSceneTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTest, IsBuiltAsTheSceneSays) {
  Load(std::string(R"({"objects": {"X": {}})") + GetParam().frame + "}");
  const QOBMemFrame& frame = file.scene->frame;
  const FrameState& expected = GetParam().expected;
  EXPECT_EQ(frame.navigatorWindow, expected.navigatorWindow);
  // A null root is expected both without a window and with a window that names none; the check of
  // `navigatorWindow` tells the two apart.
  EXPECT_EQ(frame.navigatorRoot, expected.rootIsX ? Ptr("X") : nullptr);
  EXPECT_EQ(frame.layout, expected.layout);
  EXPECT_EQ(frame.layoutWindow, expected.layoutWindow);
  EXPECT_EQ(frame.content, expected.contentIsX ? Ptr("X") : nullptr);
}

// An empty object and null differ: a `navigatorWindow` of {} gives a window without a root, so
// {true}, while null gives no window, so {}. The same goes for the window of the layout: null sets
// the third field alone, {} the third and fourth, and a content of "X" the third to fifth.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTest,
    ::testing::Values(FrameCase{"nothing", "", {}},
                      FrameCase{"null window and layout", R"(, "navigatorWindow": null, "layout": null)", {}},
                      FrameCase{"window with a root", R"(, "navigatorWindow": {"root": "X"})", {true, true}},
                      FrameCase{"window with a null root", R"(, "navigatorWindow": {"root": null})", {true}},
                      FrameCase{"window without root", R"(, "navigatorWindow": {})", {true}},
                      FrameCase{"layout without window", R"(, "layout": {"window": null})", {false, false, true}},
                      FrameCase{"window without content", R"(, "layout": {"window": {}})", {false, false, true, true}},
                      FrameCase{"window with content",
                                R"(, "layout": {"window": {"content": "X"}})",
                                {false, false, true, true, true}}));

/// A strict mode for the scenes constructed while it lasts.
class ScenesStartStrict {
 public:
  // The initialiser reads the old default before the body sets the new one; the other way round
  // the destructor would put back the wrong value.
  explicit ScenesStartStrict(bool iStrict) : _was(QOBMemScene::StrictByDefault()) {
    QOBMemScene::SetStrictByDefault(iStrict);
  }
  // Restores the default also when a test body is left by an exception or a failed ASSERT, so
  // later tests start as they would have.
  ~ScenesStartStrict() { QOBMemScene::SetStrictByDefault(_was); }
  // A copy would restore the default a second time, when it may have been changed since.
  ScenesStartStrict(const ScenesStartStrict&) = delete;
  ScenesStartStrict& operator=(const ScenesStartStrict&) = delete;

 private:
  bool _was;
};

struct StrictCase {
  const char* label;
  /// The scene's own `strict`, if any.
  const char* key;
  /// Whether scenes start strict.
  bool byDefault;
  bool strict;
};

void PrintTo(const StrictCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class StrictKeyTest : public LoadedSceneTest, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(StrictKeyTest, MakesTheSceneStrictOrNotAndWithoutItTheSceneStartsAsScenesDo) {
  // Has to be in place before Load, because the default applies to scenes constructed while this
  // object lives, which is to the end of the test body.
  const ScenesStartStrict byDefault(GetParam().byDefault);
  Load(std::string(R"({"objects": {"X": {}})") + GetParam().key + "}");
  EXPECT_EQ(file.scene->Strict(), GetParam().strict);
}

// The scene's own key wins in both directions: true over a default of false, and false over a
// default of true. Without the key the result equals the default.
INSTANTIATE_TEST_SUITE_P(Modes, StrictKeyTest,
                         ::testing::Values(StrictCase{"absent", "", false, false},
                                           StrictCase{"absent, scenes start strict", "", true, true},
                                           StrictCase{"true", R"(, "strict": true)", false, true},
                                           StrictCase{"false", R"(, "strict": false)", false, false},
                                           StrictCase{"false, scenes start strict", R"(, "strict": false)", true,
                                                      false}));

// The roots are keyed by the loaded objects and not by their names, so lookups go through Ptr. A
// has an empty list and is present, while B has no entry at all; [] and absence stay distinct.
TEST_F(LoadedSceneTest, HelperAnswersNameTheirObjects) {
  Load(R"({"objects": {"C": {}, "A": {}, "B": {}},
           "helper": {"roots": {"C": ["B", null, "A"], "A": []}, "types": {"Folder": ["A"], "None": []}}})");
  const QOBSceneHelperAnswers& helper = file.helper;
  EXPECT_EQ(helper.roots.at(Ptr("C")), (std::vector<QOBMemObject*>{Ptr("B"), nullptr, Ptr("A")}));
  EXPECT_TRUE(helper.roots.at(Ptr("A")).empty());
  EXPECT_FALSE(helper.roots.contains(Ptr("B")));
  EXPECT_EQ(helper.types.at("Folder"), std::vector<const QOBMemObject*>{Ptr("A")});
  EXPECT_TRUE(helper.types.at("None").empty());
}

// Loads a scene from disk through QOBLoadSceneFile, where most tests above pass text.
// QOB_EXAMPLE_SCENES has to be a string literal, since it is joined with the file name at compile
// time.
TEST(SampleSceneTest, Loads) {
  const QOBSceneFile file = QOBLoadSceneFile(QOB_EXAMPLE_SCENES "/bike.json");
  ASSERT_NE(file.scene->Find("Wheel.1"), nullptr);
  // Compares the pointers, so two separate reference objects with equal contents would not do.
  EXPECT_EQ(file.scene->Find("Wheel.1")->referenceOfOccurrence, file.scene->Find("Wheel.2")->referenceOfOccurrence)
      << "the two wheels share their part reference";
}

}  // namespace
