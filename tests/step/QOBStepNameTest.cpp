// The names of a STEP file's objects in UTF-8: the escapes of the exchange
// format, bytes in a code page, and what is no text at all. And the names of
// a real file of another CAD system whose names are cp1251 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QOBSceneFileTest.h"
#include "QOBStepBuilder.h"
#include "QOBStepFile.h"

namespace {

/// A product's name as the file writes it, the code page it is read in, the
/// name of its objects, and whether the scene warns that the name holds
/// bytes it could not read.
struct NameCase {
  const char* label;
  // Goes into the file's text with its escapes and quotes already in place; `it''s` is one quote
  // doubled, as a STEP string needs it.
  std::string written;
  // Passed on as the option; empty leaves the loader at its default, which reads UTF-8.
  std::string codePage;
  std::string name;
  bool unread = false;
};

void PrintTo(const NameCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class StepNameTest : public QOBSceneFileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(StepNameTest, IsDecodedToUtf8) {
  const NameCase& c = GetParam();
  QOBStepBuilder file;
  file.AddProduct("P", c.written);
  QOBStepOptions options;
  options.codePage = c.codePage;
  Use(QOBLoadStep(file.Text(), "test.stp", options));
  // The name is read from the set's only component rather than looked up, so a name decoded
  // wrongly is shown in the failure instead of merely not being found.
  const QOBMemObject* set = Scene().Find("test.stp");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->Rare().components.size(), 1u);
  EXPECT_EQ(set->Rare().components.front()->Name(), c.name);
  const std::vector<QOBSceneWarning> warnings = QOBSceneWarnings(File());
  // The warning is recognized by a part of its text. It must be there when the case expects it and
  // absent when it does not, so a readable name that draws a warning fails too.
  const bool unread = std::any_of(warnings.begin(), warnings.end(), [](const QOBSceneWarning& iWarning) {
    return iWarning.warning.find("not UTF-8") != std::string::npos;
  });
  EXPECT_EQ(unread, c.unread);
}

// `\S\` adds 0x80 to the character after it: `i` is 0x69 and becomes 0xE9, the letter é of ISO
// 8859-1. `\PE\` switches to ISO 8859-5, where `O`, 0x4F, becomes 0xCF, the letter Я. A 16-bit run
// takes four hex digits per code and a 32-bit run eight. What is no complete escape stays as
// written, without a warning. In the last case the code page applies to the bytes around the
// escape and not to the escape itself.
INSTANTIATE_TEST_SUITE_P(
    Escapes, StepNameTest,
    ::testing::Values(NameCase{"a doubled quote", "it''s", "", "it's"},
                      NameCase{"a doubled backslash", "a\\\\b", "", "a\\b"},
                      NameCase{"an 8-bit code", "caf\\X\\E9", "", "caf\xC3\xA9"},
                      NameCase{"a run of 16-bit codes", "\\X2\\041F04400438\\X0\\", "", "\xD0\x9F\xD1\x80\xD0\xB8"},
                      NameCase{"a surrogate pair", "\\X2\\D83DDE00\\X0\\", "", "\xF0\x9F\x98\x80"},
                      NameCase{"a run of 32-bit codes", "\\X4\\0001F6000000004B\\X0\\", "", "\xF0\x9F\x98\x80K"},
                      NameCase{"the upper half of ISO 8859-1", "caf\\S\\i", "", "caf\xC3\xA9"},
                      NameCase{"the upper half of ISO 8859-5", "\\PE\\\\S\\O", "", "\xD0\xAF"},
                      NameCase{"a 16-bit run that does not end", "\\X2\\041F", "", "\\X2\\041F"},
                      NameCase{"a backslash that escapes nothing", "a\\b", "", "a\\b"},
                      NameCase{"escapes among bytes in a code page", "\xCF\\X2\\0416\\X0\\\xE8", "cp1251",
                               "\xD0\x9F\xD0\x96\xD0\xB8"}),
    [](const ::testing::TestParamInfo<NameCase>& iInfo) {
      std::string name = iInfo.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Without a code page, each byte that is no UTF-8 is shown as `\x` and two hex digits, and the
// scene warns. With one, all bytes go through it, even those that would be valid UTF-8. In sjis a
// second byte may equal a backslash, 0x5C, and must not start an escape. A character cut short
// there gives the replacement character and no warning.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StepNameTest,
    ::testing::Values(NameCase{"UTF-8", "\xC3\x91u", "", "\xC3\x91u"},
                      NameCase{"bytes that are no UTF-8", "a\xE9\xFF", "", "a\\xe9\\xff", true},
                      NameCase{"bytes that are no UTF-8, read as UTF-8", "a\xE9", "utf8", "a\\xe9", true},
                      NameCase{"cp1251", "\xCF\xF0\xE8", "cp1251", "\xD0\x9F\xD1\x80\xD0\xB8"},
                      NameCase{"cp1251 named in upper case", "\xCF\xF0\xE8", "CP1251", "\xD0\x9F\xD1\x80\xD0\xB8"},
                      NameCase{"iso8859-1", "caf\xE9", "iso8859-1", "caf\xC3\xA9"},
                      NameCase{"sjis", "\x83\x41", "sjis", "\xE3\x82\xA2"},
                      NameCase{"sjis with letters as second bytes", "\x93\xFA\x96\x7B", "sjis",
                               "\xE6\x97\xA5\xE6\x9C\xAC"},
                      NameCase{"sjis with a backslash as second byte", "\x83\x5C", "sjis", "\xE3\x82\xBD"},
                      NameCase{"sjis cut short", "a\x83", "sjis", "a\xEF\xBF\xBD"},
                      NameCase{"a code page for all bytes, UTF-8 too", "\xC3\x91", "iso8859-1", "\xC3\x83\xC2\x91"}),
    [](const ::testing::TestParamInfo<NameCase>& iInfo) {
      std::string name = iInfo.param.label;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(StepCodePageTest, AnUnknownOneIsRefusedWithTheList) {
  QOBStepBuilder file;
  file.AddProduct("P", "p");
  QOBStepOptions options;
  options.codePage = "cp1521";
  try {
    QOBLoadStep(file.Text(), "test.stp", options);
    ADD_FAILURE() << "loaded";
  } catch (const QOBSceneError& e) {
    const std::string message = e.what();
    // Only the start of the list is compared, so code pages added further on do not break the
    // test.
    EXPECT_TRUE(message.starts_with("--step-codepage: \"cp1521\" is no code page this build knows (utf8, cp1250, "))
        << message;
  }
}

using StepNameWarningTest = QOBSceneFileTest;

TEST_F(StepNameWarningTest, NamesItCouldNotReadAreOneWarningAtTheFirst) {
  QOBStepBuilder file;
  const auto first = file.AddProduct("P1", "a\xE9");
  file.AddProduct("P2", "b\xE9");
  file.AddProduct("P3", "c\xE9");
  Use(QOBLoadStep(file.Text(), "test.stp", {}));
  const std::vector<QOBSceneWarning> warnings = QOBSceneWarnings(File());
  ASSERT_EQ(warnings.size(), 1u);
  // The place names the PRODUCT entity, which holds the name, and not the product's definition. It
  // is that of the first of the three.
  EXPECT_TRUE(warnings.front().place.ends_with("#" + std::to_string(first.product) + " PRODUCT"))
      << warnings.front().place;
  // Three names are unreadable: the first has the warning, and the other two are the count in it.
  EXPECT_EQ(warnings.front().warning,
            "its name holds bytes that are not UTF-8, shown as \\xhh, and so do the names of 2 more entities; "
            "--step-codepage NAME reads them in the code page they were written in");
}

// ---------------------------------------------------------------------------
// A real file

class CyrillicNamesTest : public QOBSceneFileTest {
 protected:
  void SetUp() override {
    const std::filesystem::path path = std::filesystem::path(QOB_SHARED_STEP) / "cyrillic-names.stp";
    // Skipping in SetUp() also keeps the test's body from running, so a checkout without the
    // shared files does not fail.
    if (!std::filesystem::exists(path))
      GTEST_SKIP() << "no " << path << " here: the STEP files are kept beside the repository";
    QOBStepOptions options;
    options.codePage = "cp1251";
    Use(QOBLoadSceneOrStepFile(path, options));
  }
};

TEST_F(CyrillicNamesTest, ReadsTheNamesInCp1251) {
  const QOBMemObject* set = Scene().Find("cyrillic-names.stp");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->Rare().components.size(), 1u);
  const QOBMemObject* top = set->Rare().components.front();
  // The literal is split before the `1` because a hex escape takes in every hex digit that
  // follows: joined, `\xB0` and `1` would be read as the single code `\xB01`.
  EXPECT_EQ(top->Name(),
            "\xD0\xA1\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0"
            "1");  // Сборка1
  ASSERT_EQ(top->childOccurrences.size(), 17u);
  EXPECT_EQ(top->childOccurrences.front()->Name(), std::string(top->Name()) + "/NAUO1");
  // An unread byte would appear in the name as `\x` and its digits, so finding no `\x` shows that
  // each child's name was decoded.
  for (const QOBMemObject* child : top->childOccurrences)
    EXPECT_EQ(child->Name().find("\\x"), std::string::npos) << child->referenceOfOccurrence->Name();
}

}  // namespace
