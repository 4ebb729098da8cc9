// Safe text: which texts it keeps as they are, taken without decoding, and
// the same texts through the full pass.
#include <gtest/gtest.h>

#include <string>

#include "QOBSafeText.h"

namespace {

struct PlainCase {
  const char* label;
  std::string text;
  std::size_t maxChars;
  /// Whether the text is plain: safe text keeps it as it is.
  bool plain;
  /// Its safe text, when it is not plain.
  std::string safe;
};

void PrintTo(const PlainCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class SafeTextPlainTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(SafeTextPlainTest, IsPlainForPrintableAsciiThatIsNotCut) {
  const PlainCase& c = GetParam();
  EXPECT_EQ(QOBSafeTextIsPlain(c.text, c.maxChars), c.plain);
  EXPECT_EQ(QOBSafeText(c.text, c.maxChars), c.plain ? c.text : c.safe);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SafeTextPlainTest,
    ::testing::Values(PlainCase{"Empty", "", 200, true, ""},
                      PlainCase{"SpaceAndTilde", " a~", 200, true, ""},
                      PlainCase{"QuoteAndBackslash", R"(a"b\c)", 200, true, ""},
                      PlainCase{"UnitSeparator", "a\x1f", 200, false, "a\\u001f"},
                      PlainCase{"Delete", "a\x7f", 200, false, "a\\u007f"},
                      PlainCase{"NotAscii", "\xc3\xa9", 200, false, "\xc3\xa9"},
                      // The C1 controls, the next line among them, and the line and
                      // paragraph separators are escaped as the C0 ones are; their
                      // neighbours are kept.
                      PlainCase{"FirstC1", "a\xc2\x80", 200, false, "a\\u0080"},
                      PlainCase{"NextLine", "a\xc2\x85" "b", 200, false, "a\\u0085b"},
                      PlainCase{"ControlSequenceIntroducer", "\xc2\x9b" "31m", 200, false, "\\u009b31m"},
                      PlainCase{"LastC1", "\xc2\x9f", 200, false, "\\u009f"},
                      PlainCase{"NoBreakSpaceKept", "\xc2\xa0", 200, false, "\xc2\xa0"},
                      PlainCase{"LineSeparator", "a\xe2\x80\xa8" "b", 200, false, "a\\u2028b"},
                      PlainCase{"ParagraphSeparator", "\xe2\x80\xa9", 200, false, "\\u2029"},
                      PlainCase{"NarrowNoBreakSpaceKept", "\xe2\x80\xaf", 200, false, "\xe2\x80\xaf"},
                      PlainCase{"NotUtf8", "a\xff", 200, false, "a\\xff"},
                      // Eight bytes are looked at together, the last eight too: a
                      // byte out of range anywhere among them.
                      PlainCase{"PrintableWords", " !}~ABCDEFGHIJKLMN", 200, true, ""},
                      PlainCase{"WordWithUnitSeparator", "abcdefg\x1fhi", 200, false, "abcdefg\\u001fhi"},
                      PlainCase{"LastWordWithDelete", "abcdefghij\x7f", 200, false, "abcdefghij\\u007f"},
                      PlainCase{"WordWithDelete", "\x7f" "abcdefghi", 200, false, "\\u007fabcdefghi"},
                      PlainCase{"WordNotAscii", "abc\xc3\xa9" "defgh", 200, false, "abc\xc3\xa9" "defgh"},
                      // Four to seven bytes are two words of four.
                      PlainCase{"ShortWordsPrintable", " ~ABC", 200, true, ""},
                      PlainCase{"ShortWordsLastByte", "abcde\x1f", 200, false, "abcde\\u001f"},
                      PlainCase{"ShortWordsFirstByte", "\x7f" "abc", 200, false, "\\u007fabc"},
                      PlainCase{"AtTheLimit", std::string(10, 'a'), 10, true, ""},
                      PlainCase{"PastTheLimit", std::string(11, 'a'), 10, false, "aaaa...aaa"},
                      PlainCase{"NoLimit", std::string(300, 'a'), 0, true, ""},
                      // Three characters or fewer leave no room to cut.
                      PlainCase{"LimitTooSmallToCut", std::string(5, 'a'), 3, true, ""}),
    [](const ::testing::TestParamInfo<PlainCase>& iInfo) { return std::string(iInfo.param.label); });

TEST(SafeQuoteTest, QuotesPlainTextAndEscapesItsQuotesAndBackslashes) {
  EXPECT_EQ(QOBSafeQuote("W1"), "\"W1\"");
  EXPECT_EQ(QOBSafeQuote(R"(a"b\c)"), R"("a\"b\\c")");
  EXPECT_EQ(QOBSafeQuote(std::string(11, 'a'), 10), "\"aaaa...aaa\"");
}

}  // namespace
