// The structure that the STEP reader makes of a file, checked against what
// Open CASCADE's full XCAF read of the same file finds: the top products
// (count, order, names), every path of usages from each top with the names
// of its usages and products, and which paths end at geometry. Each file is
// read once by each. Where the two differ on a file, the case states each
// difference and why it is right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "QOBStepFile.h"
#include "QOBXcafRead.h"

namespace {

struct CheckCase {
  const char* label;
  /// The folder (QOB_SHARED_STEP: the real files, which may be absent; or
  /// QOB_EXAMPLE_STEP) and the file.
  const char* folder;
  const char* file;
  /// The code page of the names' bytes beyond ASCII: the reader's name, and
  /// the STEP library's.
  const char* codePage = "";
  const char* xcafCodePage = "";
  /// The usages that XCAF names otherwise, each as {the reader's name,
  /// XCAF's}, wherever they are on a path; and why.
  std::vector<std::pair<std::string, std::string>> renamed = {};
  const char* renamedWhy = "";
  /// The lines that still differ, and why.
  std::vector<std::string> differences = {};
  const char* differencesWhy = "";
};

void PrintTo(const CheckCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

std::string Bytes(const std::filesystem::path& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

/// The lines of `iXcaf` and `iOurs` that the other does not hold, in order
/// (a longest common subsequence): `XCAF only: ...` and `ours only: ...`.
std::vector<std::string> Differences(std::string_view iWhat, const std::vector<std::string>& iXcaf,
                                     const std::vector<std::string>& iOurs) {
  const std::size_t n = iXcaf.size(), m = iOurs.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      common[i][j] = iXcaf[i] == iOurs[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<std::string> differences;
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && iXcaf[i] == iOurs[j]) {
      ++i, ++j;
    } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
      differences.push_back(std::string(iWhat) + ", XCAF only: " + iXcaf[i++]);
    } else {
      differences.push_back(std::string(iWhat) + ", ours only: " + iOurs[j++]);
    }
  }
  return differences;
}

class StepCheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  void TearDown() override {
    if (!_file.scene) return;
    const QOBMemBalance balance = _file.scene->BalanceSince(_before);
    EXPECT_TRUE(balance.balanced);
  }

  QOBSceneFile _file;
  QOBMemSnapshot _before;
};

TEST_P(StepCheckTest, ReadsTheStructureThatXcafReads) {
  const CheckCase& c = GetParam();
  if (!std::filesystem::is_directory(c.folder))
    GTEST_SKIP() << c.folder << " is absent: the STEP files from other systems are not checked";
  const std::filesystem::path path = std::filesystem::path(c.folder) / c.file;
  QOBStepOptions options;
  options.codePage = c.codePage;
  _file = QOBLoadStep(Bytes(path), path.string(), options);
  _before = _file.scene->Snapshot();
  const QOBReadStructure ours = QOBSceneStructure(_file);
  const QOBReadStructure xcaf = QOBXcafStructure(path.string(), c.xcafCodePage);

  // The reader's names are unique among the usages of a file (an id, when
  // the name is blank), XCAF's may not be: ours are renamed.
  std::vector<QOBReadPath> ourPaths = ours.paths;
  std::set<std::string> renamed;
  for (QOBReadPath& path : ourPaths)
    for (auto& [usage, product] : path.steps)
      for (const auto& [ourName, xcafName] : c.renamed)
        if (usage == ourName) {
          usage = xcafName;
          renamed.insert(ourName);
          break;
        }
  std::vector<std::string> differences = Differences("tops", xcaf.tops, ours.tops);
  for (std::string& difference : Differences("paths", QOBPathLines(xcaf.paths), QOBPathLines(ourPaths)))
    differences.push_back(std::move(difference));
  for (std::string& difference : Differences("documents", xcaf.documents, ours.documents))
    differences.push_back(std::move(difference));
  EXPECT_EQ(differences, c.differences) << c.differencesWhy;
  for (const auto& [ourName, xcafName] : c.renamed)
    EXPECT_TRUE(renamed.contains(ourName)) << "the reader names no usage " << ourName << ": " << c.renamedWhy;
  EXPECT_FALSE(ours.paths.empty());
}

// Open CASCADE 7.6 names a component after its usage's description, else
// its name, else its id, a blank one counting as none; the reader names an
// instance after the usage's name, else its id.
const char* const kDescriptions =
    "the usages' names are blank and their descriptions hold the names: XCAF takes the description, the reader "
    "the id (a blank name counts as none)";

INSTANTIATE_TEST_SUITE_P(
    Files, StepCheckTest,
    ::testing::Values(
        CheckCase{.label = "as1", .folder = QOB_SHARED_STEP, .file = "as1.stp"},
        // The names are cp1251 bytes, without escapes; the usages' names
        // are blank, and so are their descriptions: both take the id.
        CheckCase{.label = "cyrillic_names",
                  .folder = QOB_SHARED_STEP,
                  .file = "cyrillic-names.stp",
                  .codePage = "cp1251",
                  .xcafCodePage = "CP1251"},
        // Five parts are defined in other files (DOCUMENT_FILE, absent here):
        // XCAF reads those as files to load and keeps no document in its
        // labels; the reader makes a document object of each.
        CheckCase{.label = "external_references",
                  .folder = QOB_SHARED_STEP,
                  .file = "external-references.stp",
                  .differences = {"documents, ours only: assembly_with_extern_ref 12.1.1 : document",
                                  "documents, ours only: assembly_with_extern_ref 12.1.2.1 : document",
                                  "documents, ours only: assembly_with_extern_ref 12.1.2.2 : document",
                                  "documents, ours only: assembly_with_extern_ref 12.2 : document",
                                  "documents, ours only: assembly_with_extern_ref 12.4.1 : document"},
                  .differencesWhy = "XCAF keeps no documents; the reader makes one object of each"},
        CheckCase{.label = "is1", .folder = QOB_SHARED_STEP, .file = "is1.stp"},
        CheckCase{.label = "motor", .folder = QOB_SHARED_STEP, .file = "motor.stp"},
        CheckCase{.label = "rotor", .folder = QOB_SHARED_STEP, .file = "rotor.stp"},
        CheckCase{.label = "s1",
                  .folder = QOB_SHARED_STEP,
                  .file = "s1.stp",
                  .renamed = {{"1001", "S1_FOOT_FRONT"},
                              {"1002", "S1_FOOT_BACK"},
                              {"1003", "S1_HEAD_FRONT"},
                              {"1004", "S1_HEAD_BACK"},
                              {"1005", "S1_TAIL_MIDDLE"},
                              {"1006", "S1_TAIL_TURBINE"},
                              {"1007", "S1_TAIL_TURBINE"},
                              {"1008", "S1_MAIN_BODY_FRONT"},
                              {"1009", "S1_MAIN_BODY_BACK"},
                              {"1010", "S1_MAINBODY_ASSY"},
                              {"1011", "S1_TAIL_ASSY"},
                              {"1012", "S1_HEAD_ASSY"},
                              {"1013", "S1_FOOT_ASSY"},
                              {"1014", "S1_FOOT_ASSY"}},
                  .renamedWhy = kDescriptions},
        // The project's own samples, written by Open CASCADE's XCAF writer.
        CheckCase{.label = "bench_vise", .folder = QOB_EXAMPLE_STEP, .file = "bench-vise.stp"},
        CheckCase{.label = "bracket", .folder = QOB_EXAMPLE_STEP, .file = "bracket.stp"}),
    [](const auto& iInfo) { return std::string(iInfo.param.label); });

}  // namespace
