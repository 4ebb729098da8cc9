// qob-browse on STEP files that are refused: cut short anywhere, bytes that
// are no STEP text, entities missing or of the wrong type, usages in a
// cycle, structures beyond --max-objects, and texts beyond what Open
// CASCADE reads. Each is one line on standard error naming the place, exit
// status 2 and nothing on standard output. And the limits that still load.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"
#include "QOBStepBuilder.h"

namespace {
using namespace QOBBrowseRun;

/// What a refused run must give: exit status 2, nothing on standard output,
/// and on standard error the one line `qob-browse: PATH: iMessage`.
void ExpectRefused(const Outcome& iRun, const std::string& iPath, const std::string& iMessage) {
  // EXPECT, unlike ASSERT, goes on after a failure, so a wrong status still shows what the run
  // printed. The error text is compared whole: a second line, or no line end after the message,
  // fails as much as a wrong word. iPath must be the very path handed to Browse(), since the
  // message repeats it.
  EXPECT_EQ(iRun.status, 2) << iRun.err;
  EXPECT_EQ(iRun.out, "");
  EXPECT_EQ(iRun.err, "qob-browse: " + iPath + ": " + iMessage + "\n");
}

/// A file with something of every kind the structure reads: two products,
/// a usage, a shape with geometry, a document, and a comment. Its strings
/// hold what a scan must read past: `;`, `''`, `(` and `*/`.
std::string EveryKind() {
  // The order of these calls settles the entity numbers that the expected messages spell out: the
  // top product is #5 to #7, the part #8 to #10 and the usage #11. A product added before the
  // usage would shift them. The comment gets no number but takes up a line, so cases built on this
  // text look their line up with LineOf() instead of writing it out.
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "assembly; (it''s */ one)");
  const auto part = file.AddProduct("P", "part");
  file.AddLine("/* a comment; with ' and ( */");
  file.AddUsage(top, part, "part.1", "u1");
  file.AddShape(part);
  file.AddDocumentReference(file.AddDocumentFile("drawing.pdf"), {part.definition});
  return file.Text();
}

/// Replaces the first `iFrom` of `iText` by `iTo`.
std::string Replaced(std::string iText, const std::string& iFrom, const std::string& iTo) {
  // Throwing keeps a case honest: if the builder came to write its entities otherwise, a
  // replacement that finds nothing would leave a sound file, and the case would no longer test
  // what its label says.
  const std::size_t at = iText.find(iFrom);
  if (at == std::string::npos) throw std::invalid_argument("no " + iFrom + " in the text");
  return iText.replace(at, iFrom.size(), iTo);
}

/// The line `iFound` is on in `iText`, from 1.
int LineOf(const std::string& iText, const std::string& iFound) {
  // Takes the first match, as Replaced() does, so a case that passes the same text to both gets
  // the line of the very place it altered. Look it up in the text before the replacement, where
  // iFound still stands.
  const std::size_t at = iText.find(iFound);
  if (at == std::string::npos) throw std::invalid_argument("no " + iFound + " in the text");
  return 1 + static_cast<int>(std::count(iText.begin(), iText.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// ---------------------------------------------------------------------------
// Cut short anywhere

/// Where a text is cut: after each `;` (each statement's end), in the
/// middle of each string that is not empty, and in the middle of each
/// comment; not at the end of the file.
std::vector<std::size_t> CutPoints(const std::string& iText) {
  std::vector<std::size_t> cuts;
  // Starts behind the opening statement, so even the shortest cut keeps `ISO-10303-21;` whole. The
  // loop counter is also moved inside the body, to jump over strings and comments.
  for (std::size_t at = std::string_view("ISO-10303-21;").size(); at < iText.size(); ++at) {
    if (iText[at] == ';') {
      // The count of bytes to keep, so the `;` itself stays in: the statement is complete and what
      // lacks is the rest of the file.
      cuts.push_back(at + 1);
    } else if (iText[at] == '\'') {
      // Finds the closing quote. A quote followed by another is a doubled one within the string
      // and is stepped over as a pair; stepping by one would take its second half for the end. In
      // `'it''s'` the scan passes the pair and stops at the last quote.
      std::size_t end = at + 1;
      while (iText[end] != '\'' || iText[end + 1] == '\'') end += iText[end] == '\'' ? 2 : 1;
      // The middle of the content, kept off an empty string, which has no inside to cut. For
      // `'part'` with its opening quote at 100, end is 105 and the cut (101 + 105) / 2 = 103,
      // which leaves `'pa`.
      if (end > at + 1) cuts.push_back((at + 1 + end) / 2);
      at = end;
    } else if (iText.compare(at, 2, "/*") == 0) {
      const std::size_t end = iText.find("*/", at);
      cuts.push_back((at + end) / 2);
      // The `/` that ends the comment; the loop's own step then leaves it. Without the jump the
      // `'` inside the comment in EveryKind() would be taken for the start of a string.
      at = end + 1;
    }
  }
  // Drops the cut after the last `;`, where the file is complete: a run on it would load and fail
  // the test. This needs a text whose last cut is that one, as EveryKind() gives.
  cuts.pop_back();
  return cuts;
}

// The parameter is the number of bytes of EveryKind() that are kept. The text is built anew for
// the cuts and for each test, so the builder must give the same bytes each time.
class TruncatedTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TruncatedTest, IsRefusedAsCutShortAtItsLine) {
  const std::string text = EveryKind().substr(0, GetParam());
  const std::string path = WriteScene(text, "cut.stp");
  const Outcome run = Browse({path, "check"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  // Only the start and the end of the message are held against the run, since the line and what
  // stands between differ from cut to cut. The count of line ends below makes sure that both
  // belong to one line.
  EXPECT_TRUE(run.err.starts_with("qob-browse: " + path + ": line ")) << run.err;
  EXPECT_TRUE(run.err.ends_with("cut short\n")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Everywhere, TruncatedTest, ::testing::ValuesIn(CutPoints(EveryKind())),
                         [](const ::testing::TestParamInfo<std::size_t>& iInfo) {
                           // Test names must differ within a suite. Each cut lies behind the one
                           // before it, so its byte count serves as the name and also tells where
                           // to cut to see a failure again.
                           return "after_" + std::to_string(iInfo.param) + "_bytes";
                         });

// ---------------------------------------------------------------------------
// Refused files

/// A file, the options of the run, and the message after "PATH: ".
struct RefusedCase {
  const char* label;
  // The whole STEP text, built when the tests are registered, before the first of them runs.
  // Something thrown while building it therefore stops more than its own case.
  std::string text;
  std::vector<std::string> options;
  std::string message;
};

// GoogleTest finds this by its name and prints a failing parameter with it. The label is enough;
// without it the struct would be printed as raw bytes.
void PrintTo(const RefusedCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, IsRefusedWithOneLineNamingThePlace) {
  const RefusedCase& c = GetParam();
  const std::string path = WriteScene(c.text, "test.stp");
  // The options go behind the command, as in `test.stp check --max-objects 2`.
  std::vector<std::string> arguments = {path, "check"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  ExpectRefused(Browse(arguments), path, c.message);
}

template <class Case>
std::string TestName(const ::testing::TestParamInfo<Case>& iInfo) {
  // GoogleTest takes only letters, digits and underscores in a name, so the rest become `_`: "a )
  // dropped" gives `a___dropped`. Two labels of one instantiation that differ only in such
  // characters would give the same name, which GoogleTest rejects. The cast to unsigned char is
  // needed because isalnum() is undefined for negative values.
  std::string name = iInfo.param.label;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

/// The line of `iFound` in EveryKind(), as messages name it.
std::string LineInEveryKind(const std::string& iFound) { return "line " + std::to_string(LineOf(EveryKind(), iFound)); }

INSTANTIATE_TEST_SUITE_P(
    Bytes, RefusedTest,
    ::testing::Values(
        RefusedCase{"garbage between statements",
                    Replaced(EveryKind(), "/* a comment", "\x01\x02garbage\n/*"),
                    {},
                    LineInEveryKind("/* a comment") +
                        ": expected an entity instance such as #12 = ..., or ENDSEC, found \"\\u0001\\u0002garbage\""},
        RefusedCase{"a ( flipped to )",
                    Replaced(EveryKind(), "OCCURRENCE(", "OCCURRENCE)"),
                    {},
                    LineInEveryKind("OCCURRENCE(") +
                        ", #11: expected ( after NEXT_ASSEMBLY_USAGE_OCCURRENCE, found \")'u1','part.1','',#7,#10\""},
        RefusedCase{"a ) dropped",
                    Replaced(EveryKind(), ",$);", ",$;"),
                    {},
                    LineInEveryKind(",$);") + ", #11: 1 ( left open before its ;"},
        RefusedCase{"a byte that is no text in an entity type",
                    Replaced(EveryKind(), "PRODUCT_DEFINITION_FORMATION", "PRODUCT_DEFINITION_\xff"),
                    {},
                    LineInEveryKind("PRODUCT_DEFINITION_FORMATION") +
                        ", #6: expected ( after PRODUCT_DEFINITION_, found \"\\xff('','',#5);\""},
        RefusedCase{"a NUL byte in a string",
                    Replaced(EveryKind(), "'part'", std::string("'pa\0rt'", 7)),
                    {},
                    LineInEveryKind("'part'") + ": a NUL byte, which a STEP file holds nowhere"},
        RefusedCase{"a NUL byte between statements",
                    Replaced(EveryKind(), "/* a comment", std::string("\0/*", 3)),
                    {},
                    LineInEveryKind("/* a comment") + ": a NUL byte, which a STEP file holds nowhere"},
        RefusedCase{"no HEADER section",
                    Replaced(EveryKind(), "HEADER;", "HEADR;"),
                    {},
                    "line 2: expected the HEADER section, found \"HEADR;\""}),
    TestName<RefusedCase>);

/// A file of `iProducts` products named P1, P2, ..., each using the next
/// `iUses` times (the last none).
std::string Chain(int iProducts, int iUses = 1) {
  QOBStepBuilder file;
  std::vector<QOBStepBuilder::Product> products;
  // The products are all added before the first usage, so product i, from 1, has the numbers 3i +
  // 2 to 3i + 4, whatever iUses is.
  for (int i = 1; i <= iProducts; ++i) products.push_back(file.AddProduct("P" + std::to_string(i), ""));
  // Each level multiplies the paths by iUses while the file grows only by iUses lines. Chain(3)
  // has 1 + 1 + 1 = 3 occurrences, Chain(3, 2) has 1 + 2 + 4 = 7.
  for (int i = 0; i + 1 < iProducts; ++i)
    for (int use = 1; use <= iUses; ++use) file.AddUsage(products[i], products[i + 1], "u" + std::to_string(use));
  return file.Text();
}

/// A file whose products, named after the letters of `iNames`, each use
/// the next, and the last the one at `iBack`: a cycle.
std::string Cycle(const std::string& iNames, std::size_t iBack = 0) {
  QOBStepBuilder file;
  std::vector<QOBStepBuilder::Product> products;
  // Number and name are the same letter, which is what the case with an unreadable name looks for:
  // `'B','B'`. It alters the second, the name, and the message shows that one.
  for (char name : iNames) products.push_back(file.AddProduct(std::string(1, name), std::string(1, name)));
  for (std::size_t i = 0; i + 1 < products.size(); ++i) file.AddUsage(products[i], products[i + 1], "");
  file.AddUsage(products.back(), products[iBack], "");
  return file.Text();
}

/// A top product using a part through `iUsage`, the raw text of a usage.
std::string UsageOf(const std::string& iUsage) {
  QOBStepBuilder file;
  file.AddProduct("A", "assembly");
  file.AddProduct("P", "part");
  file.AddRaw(iUsage);
  return file.Text();
}

// The places follow from the builder's numbering, so a change there shows here first. A long cycle
// names its first three and last two products and counts the rest: of A to H, D, E and F are the
// "3 more". The two --max-objects cases tell two counts apart. Chain(3) has 3 occurrences, too
// many for 2; with 3 that count passes, and the 9 objects in all are refused instead.
INSTANTIATE_TEST_SUITE_P(
    Structure, RefusedTest,
    ::testing::Values(
        RefusedCase{"a usage of an entity the file does not hold",
                    UsageOf("NEXT_ASSEMBLY_USAGE_OCCURRENCE('u','p','',#7,#999,$)"),
                    {},
                    "line 18, #11: NEXT_ASSEMBLY_USAGE_OCCURRENCE refers to #999, which the file does not hold"},
        RefusedCase{"a usage of a product, not its definition",
                    UsageOf("NEXT_ASSEMBLY_USAGE_OCCURRENCE('u','p','',#7,#8,$)"),
                    {},
                    "line 18, #11: NEXT_ASSEMBLY_USAGE_OCCURRENCE refers to #8, a PRODUCT, the wrong type for its "
                    "related_product_definition"},
        RefusedCase{"a usage of nothing",
                    UsageOf("NEXT_ASSEMBLY_USAGE_OCCURRENCE('u','p','',#7,$,$)"),
                    {},
                    "line 18, #11: NEXT_ASSEMBLY_USAGE_OCCURRENCE: the STEP library cannot read it (Parameter n0.5 "
                    "(product_definition_relationship.related_product_definition) not an Entity)"},
        RefusedCase{"a formation of a context, not a product",
                    Replaced(UsageOf("NEXT_ASSEMBLY_USAGE_OCCURRENCE('u','p','',#7,#10,$)"),
                             "PRODUCT_DEFINITION_FORMATION('','',#8)", "PRODUCT_DEFINITION_FORMATION('','',#3)"),
                    {},
                    "line 16, #9: PRODUCT_DEFINITION_FORMATION refers to #3, a PRODUCT_CONTEXT, the wrong type for its "
                    "of_product"},
        RefusedCase{
            "a shape of a point, not a representation",
            [] {
              QOBStepBuilder file;
              const auto part = file.AddProduct("P", "part");
              const auto point = file.AddRaw("CARTESIAN_POINT('',(0.,0.,0.))");
              const auto shape = file.AddRaw("PRODUCT_DEFINITION_SHAPE('',''," + QOBStepRef(part.definition) + ")");
              file.AddRaw("SHAPE_DEFINITION_REPRESENTATION(" + QOBStepRef(shape) + "," + QOBStepRef(point) + ")");
              return file.Text();
            }(),
            {},
            "line 17, #10: SHAPE_DEFINITION_REPRESENTATION refers to #8, a CARTESIAN_POINT, the wrong type for its "
            "used_representation"},
        RefusedCase{"a document reference to a document that is not there",
                    [] {
                      QOBStepBuilder file;
                      const auto part = file.AddProduct("P", "part");
                      file.AddDocumentReference(99, {part.definition});
                      return file.Text();
                    }(),
                    {},
                    "line 15, #8: APPLIED_DOCUMENT_REFERENCE refers to #99, which the file does not hold"},
        RefusedCase{"a product using itself", Cycle("A"), {}, "line 15, #8: A uses A"},
        RefusedCase{"two products using each other", Cycle("AB"), {}, "line 19, #12: A uses B, which uses A"},
        RefusedCase{
            "a cycle below a top product", Cycle("TABC", 1), {}, "line 27, #20: A uses B, which uses C, which uses A"},
        RefusedCase{
            "a long cycle",
            Cycle("ABCDEFGH"),
            {},
            "line 43, #36: A uses B, which uses C, which uses ... (3 more), which uses G, which uses H, which uses A"},
        RefusedCase{"a name that is no text in a cycle",
                    Replaced(Cycle("AB"), "'B','B'", "'B','\xff\x01'"),
                    {},
                    "line 19, #12: A uses \\xff\\u0001, which uses A"},
        RefusedCase{"more occurrences than --max-objects",
                    Chain(3),
                    {"--max-objects", "2"},
                    "the structure has 3 occurrences; the most is 2 (--max-objects N)"},
        RefusedCase{"more objects than --max-objects",
                    Chain(3),
                    {"--max-objects", "3"},
                    "the structure makes 9 objects, occurrences included; the most is 3 (--max-objects N)"},
        RefusedCase{
            "an empty DATA section",
            QOBStepBuilder().Text().substr(0, QOBStepBuilder().Text().find("#1=")) + "ENDSEC;\nEND-ISO-10303-21;\n",
            {},
            "the file holds no product structure"},
        RefusedCase{"no product definition", QOBStepBuilder().Text(), {}, "the file holds no product structure"},
        RefusedCase{"a product without a definition",
                    [] {
                      // A PRODUCT alone, with neither a formation nor a definition: it is not
                      // taken for structure, and the answer is the same as for a file with no
                      // product at all.
                      QOBStepBuilder file;
                      file.AddRaw("PRODUCT('P','part','',(#3))");
                      return file.Text();
                    }(),
                    {},
                    "the file holds no product structure"}),
    TestName<RefusedCase>);

/// A part with an entity `#iId=iEntity;` of its own after it, at line 15,
/// where messages place it.
std::string WithEntity(const std::string& iEntity, const std::string& iId = "#99") {
  QOBStepBuilder file;
  file.AddProduct("P", "part");
  file.AddLine(iId + "=" + iEntity + ";");
  return file.Text();
}

/// A part named `iName` (as the file writes it).
std::string PartNamed(const std::string& iName) {
  // The name goes in raw, so quotes in it are not doubled and can end the string early: `x'`
  // followed by spaces puts those spaces behind a string of one letter. The two quotes around the
  // name count towards the length: 15,998 letters make a string of 16,000 bytes, 15,999 one too
  // long.
  QOBStepBuilder file;
  file.AddProduct("P", iName);
  return file.Text();
}

std::string Nested(int iLevels) {
  // The parentheses of FOO are a level too, so Nested(64) is 65 levels deep and refused, and
  // Nested(63) is 64 deep and loads.
  return "FOO(" + std::string(static_cast<std::size_t>(iLevels), '(') + "1" +
         std::string(static_cast<std::size_t>(iLevels), ')') + ")";
}

std::string ListOf(std::size_t iElements) {
  // The first element is written here, so the loop adds iElements - 1 more. Even 0 gives a list of
  // one.
  std::string list = "FOO((1";
  for (std::size_t i = 1; i < iElements; ++i) list += ",1";
  return list + "))";
}

/// `iText` with each line end `iEnd`.
std::string WithLineEnds(std::string iText, const std::string& iEnd) {
  // The search resumes behind what was put in. With "\r\n" a line end at 10 becomes the bytes 10
  // and 11, and the next search starts at 12; starting at 11 would find the same '\n' for ever.
  for (std::size_t at = iText.find('\n'); at != std::string::npos; at = iText.find('\n', at + iEnd.size()))
    iText.replace(at, 1, iEnd);
  return iText;
}

/// EveryKind() after `iStart`, with the line ends of `iEnd`, its usage
/// referring to #999.
std::string MissingWithLineEnds(const std::string& iEnd, const std::string& iStart = "") {
  // iStart is put in front last and keeps its own line ends. The altered usage is what makes the
  // run name a line, and so shows that CRLF and CR count as one line end each, that a byte order
  // mark adds none, and that two empty lines before the start add two.
  return iStart + WithLineEnds(Replaced(EveryKind(), "#7,#10,$", "#7,#999,$"), iEnd);
}

// Without the line, since each case computes its own.
const std::string kMissing = ", #11: NEXT_ASSEMBLY_USAGE_OCCURRENCE refers to #999, which the file does not hold";

// Beyond what Open CASCADE reads (it would crash, take hours, fail without
// a place or read another entity), and what it reads otherwise than the
// exchange format has it.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusedTest,
    ::testing::Values(
        RefusedCase{"parameters nested 65 levels",
                    WithEntity(Nested(64)),
                    {},
                    "line 15, #99: parameters nested deeper than 64 levels, which the STEP library does not read"},
        RefusedCase{"parameters nested 100,000 levels",
                    WithEntity(Nested(100'000)),
                    {},
                    "line 15, #99: parameters nested deeper than 64 levels, which the STEP library does not read"},
        RefusedCase{"an entity number of 30 digits",
                    WithEntity("FOO(1)", "#" + std::string(30, '7')),
                    {},
                    "line 15: an entity number larger than 2147483647, the largest that the STEP library reads"},
        RefusedCase{"a reference beyond 32 bits that the library would read as #5",
                    WithEntity("FOO(#4294967301)"),
                    {},
                    "line 15, #99: an entity number larger than 2147483647, the largest that the STEP library reads"},
        RefusedCase{"an entity numbered 0",
                    WithEntity("FOO(1)", "#0"),
                    {},
                    "line 15, #0: the STEP library reads no entity numbered 0"},
        RefusedCase{"a string of 16,001 bytes",
                    PartNamed(std::string(15'999, 'x')),
                    {},
                    "line 12, #5: a string longer than the STEP library reads in one piece (16000 bytes, with the "
                    "white space after it)"},
        RefusedCase{"a string with 16,000 spaces after it",
                    PartNamed("x'" + std::string(16'000, ' ') + "'"),
                    {},
                    "line 12, #5: a string longer than the STEP library reads in one piece (16000 bytes, with the "
                    "white space after it)"},
        RefusedCase{"a word of 16,001 bytes",
                    WithEntity("FOO(." + std::string(15'999, 'A') + ".)"),
                    {},
                    "line 15, #99: a word longer than the STEP library reads in one piece (16000 bytes)"},
        RefusedCase{"an entity type of 16,001 bytes",
                    WithEntity(std::string(16'001, 'F') + "(1)"),
                    {},
                    "line 15, #99: a word longer than the STEP library reads in one piece (16000 bytes)"},
        RefusedCase{"a comment line of 16,001 bytes",
                    WithEntity("FOO(1) /*" + std::string(16'001, 'c') + "*/"),
                    {},
                    "line 15, #99: a line of a comment longer than the STEP library reads in one piece (16000 bytes)"},
        RefusedCase{"a list of 100,001 elements",
                    WithEntity(ListOf(100'001)),
                    {},
                    "line 15, #99: a list of more than 100000 elements, more than the STEP library reads in a "
                    "reasonable time"},
        RefusedCase{"a tab after a string",
                    Replaced(PartNamed("part"), "'part',", "'part'\t,"),
                    {},
                    "line 12, #5: expected , or ) after a string, with only spaces and line ends between them, found "
                    "\"\\u0009,'',(#3));\""},
        RefusedCase{"a comment after a string",
                    Replaced(PartNamed("part"), "'part',", "'part' /**/,"),
                    {},
                    "line 12, #5: expected , or ) after a string, with only spaces and line ends between them, found "
                    "\"/**/,'',(#3));\""},
        RefusedCase{"'' before a , in a string",
                    PartNamed("it'',s"),
                    {},
                    "line 12, #5: a string with '' before , or ), which the STEP library takes for the end of the "
                    "string"},
        RefusedCase{"'' and a line end before a ) in a string",
                    PartNamed("(it''\n)"),
                    {},
                    "line 12, #5: a string with '' before , or ), which the STEP library takes for the end of the "
                    "string"},
        RefusedCase{"an entity where a ) and a ; are missing",
                    Replaced(PartNamed("part"), "(#3));", "(#3)"),
                    {},
                    "line 13, #5: #6 = among the parameters, which the STEP library reads as another entity: a ) or ; "
                    "is missing before it"},
        RefusedCase{"a second entity type after the parameters",
                    Replaced(PartNamed("part"), "(#3));", "(#3)) FOO(1);"),
                    {},
                    "line 12, #5: expected ; after the parameters, found \"FOO(1);\""},
        RefusedCase{"a header entity without parameters",
                    Replaced(PartNamed("part"), "FILE_DESCRIPTION(('a test'),'2;1');", "FILE_DESCRIPTION;"),
                    {},
                    "line 3: expected ( after FILE_DESCRIPTION, found \";\""},
        RefusedCase{"a line end between an entity number and its =",
                    Replaced(PartNamed("part"), "#5=", "#5\n="),
                    {},
                    "line 12, #5: expected = right after the entity number and spaces, found the end of the line"},
        RefusedCase{"a space before the ; of HEADER",
                    Replaced(PartNamed("part"), "HEADER;", "HEADER ;"),
                    {},
                    "line 2: expected ; right after HEADER, found \" ;\""},
        RefusedCase{"a space before the ; of ENDSEC",
                    Replaced(PartNamed("part"), "ENDSEC;", "ENDSEC ;"),
                    {},
                    "line 6: expected ; right after ENDSEC, found \" ;\""},
        RefusedCase{"a DATA section with a name",
                    Replaced(PartNamed("part"), "DATA;", "DATA('d',('S'));"),
                    {},
                    "line 7: a DATA section with a name or schemas, which the STEP library does not read"},
        RefusedCase{"CRLF line ends", MissingWithLineEnds("\r\n"), {}, LineInEveryKind("#7,#10,$") + kMissing},
        RefusedCase{"CR line ends", MissingWithLineEnds("\r"), {}, LineInEveryKind("#7,#10,$") + kMissing},
        RefusedCase{
            "a byte order mark", MissingWithLineEnds("\n", "\xEF\xBB\xBF"), {}, LineInEveryKind("#7,#10,$") + kMissing},
        RefusedCase{"a byte order mark and lines before the start",
                    MissingWithLineEnds("\n", "\xEF\xBB\xBF\n\n"),
                    {},
                    "line " + std::to_string(LineOf(EveryKind(), "#7,#10,$") + 2) + kMissing}),
    TestName<RefusedCase>);

// Counted, not made: the paths of 40 levels that each use the next twice
// would take a structure of 2^41 objects and days.
TEST(OccurrenceCountTest, RefusesTwoToTheFortyPathsAtOnce) {
  // 41 products have 40 steps between them, each doubling the paths: 1 + 2 + 4 + ... + 2^40 = 2^41
  // - 1 = 2,199,023,255,551 occurrences, from a file of only 80 usages.
  const std::string path = WriteScene(Chain(41, 2), "test.stp");
  // Taken after the file is written, so only the run itself is timed. The steady clock does not
  // jump when the system's time is set.
  const auto start = std::chrono::steady_clock::now();
  const Outcome run = Browse({path, "check"});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  // No option is given, so this also pins the default of --max-objects, 10,000,000.
  ExpectRefused(run, path, "the structure has 2,199,023,255,551 occurrences; the most is 10,000,000 (--max-objects N)");
  // Wide enough for a slow machine to start the process, yet far too short for visiting the
  // occurrences one by one.
  EXPECT_LT(took.count(), 5.0);
}

// ---------------------------------------------------------------------------
// What still loads

/// Starts the processes of its lifetime with a stack of `iBytes` at most
/// (POSIX systems only: elsewhere Applies() is false and nothing changes).
class StackLimit {
 public:
#if defined(_WIN32)
  explicit StackLimit(unsigned long long) {}
  static bool Applies() { return false; }
#else
  explicit StackLimit(rlim_t iBytes) {
    // Read before anything is set: _saved is both the base of the new limit and what the
    // destructor puts back.
    getrlimit(RLIMIT_STACK, &_saved);
    rlimit limited = _saved;
    // Only the soft limit is lowered, and never above the hard one, which setrlimit() would
    // refuse. As the hard limit stays, the destructor may raise the soft one again without special
    // rights.
    limited.rlim_cur = std::min(iBytes, _saved.rlim_max);
    setrlimit(RLIMIT_STACK, &limited);
  }
  // Limits belong to the whole process and are inherited by the ones it starts, so leaving this
  // one lowered would carry over into later tests.
  ~StackLimit() { setrlimit(RLIMIT_STACK, &_saved); }
  // The destructor of a copy would lift the limit while the first object still relies on it.
  StackLimit(const StackLimit&) = delete;
  StackLimit& operator=(const StackLimit&) = delete;
  static bool Applies() { return true; }

 private:
  rlimit _saved{};
#endif
};

/// A file at a limit, or with what a writer may put in a file, and the
/// top occurrences that `roots` finds in it.
struct LoadsCase {
  const char* label;
  std::string text;
  // The names as read, not as written: `it''s` in the file is `it's` here.
  std::vector<std::string> roots;
};

void PrintTo(const LoadsCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class LoadsTest : public ::testing::TestWithParam<LoadsCase> {};

// Under a stack of 256 KiB: what the scan lets through must not take the
// STEP library's recursion beyond it.
TEST_P(LoadsTest, LoadsUnderASmallStack) {
  const LoadsCase& c = GetParam();
  const std::string path = WriteScene(c.text, "test.stp");
  // Declared outside the block, so that the run is over and the usual stack limit is back before
  // its output is parsed and compared.
  Outcome run;
  {
    // 256 << 10 is 262,144 bytes. It holds for the process that Browse() starts, which must
    // therefore start within the block.
    const StackLimit stack(256u << 10);
    run = Browse({path, "roots", "--json"});
  }
  // Stops here on failure, since a refused run gives no output to parse.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Output()["roots"], Json(c.roots));
}

/// PartNamed() with every line end of the DATA section a space.
std::string OneLine(const std::string& iPadding) {
  std::string text = PartNamed("part");
  // The header has an ENDSEC of its own, so the search for the closing one begins at DATA.
  const std::size_t from = text.find("DATA;"), to = text.find("ENDSEC;", from);
  std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to), '\n',
               ' ');
  // The padding stands between two statements, where it belongs to no string, word or comment, so
  // the limit of 16,000 bytes for one piece does not concern it.
  return Replaced(text, "#5=", iPadding + "#5=");
}

// Most of these sit just inside a limit whose other side is refused above; change both together.
// The largest entity number, 2^31 - 1, is used as a number and as a reference at once, the entity
// referring to itself. The comment of 100,000 line ends is far beyond 16,000 bytes but has no long
// line, and it is the line that counts.
INSTANTIATE_TEST_SUITE_P(
    Limits, LoadsTest,
    ::testing::Values(
        LoadsCase{"parameters nested 64 levels", WithEntity(Nested(63)), {"part"}},
        LoadsCase{"a string of 16,000 bytes", PartNamed(std::string(15'998, 'x')), {std::string(15'998, 'x')}},
        LoadsCase{"the largest entity number", WithEntity("FOO(#2147483647)", "#2147483647"), {"part"}},
        LoadsCase{"a DATA section on one line of a megabyte", OneLine(std::string(1 << 20, ' ')), {"part"}},
        LoadsCase{"CRLF line ends", WithLineEnds(EveryKind(), "\r\n"), {"assembly; (it's */ one)"}},
        LoadsCase{"a byte order mark", "\xEF\xBB\xBF" + EveryKind(), {"assembly; (it's */ one)"}},
        LoadsCase{"an entity type of the writer's own", WithEntity("!MINE('x')"), {"part"}},
        LoadsCase{"a tab between an entity number and its =", Replaced(PartNamed("part"), "#5=", "#5\t="), {"part"}},
        LoadsCase{"a comment of many lines", WithEntity("FOO(1) /*" + std::string(100'000, '\n') + "*/"), {"part"}}),
    TestName<LoadsCase>);

}  // namespace
