// The operations' page against the code: each example that
// docs/operations.md shows is an answer file in docs/rules, whose first line
// is a qob-browse command as a reader pastes it in the top folder and whose
// other lines are what the command prints. Each command is run and must
// print exactly that, so that the page cannot say what the code does not.
// qob-browse checks, after each command, that references and the lists the
// platform allocated balance, and exits 3 when they do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QOBBrowseRun.h"

namespace {
using namespace QOBBrowseRun;
namespace fs = std::filesystem;

const fs::path kRules = QOB_RULES_FOLDER;

std::string Text(const fs::path& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + iPath.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The files of docs/rules whose names end in `iExtension`, by name.
std::vector<std::string> RuleFiles(const std::string& iExtension) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kRules))
    if (entry.path().extension() == iExtension) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// The command line an answer file starts with: an optional setting of the
/// environment (`NAME=value`), then `qob-browse` and its arguments, words
/// apart by single spaces, no quotes.
struct Command {
  std::optional<std::pair<std::string, std::string>> setting;
  std::vector<std::string> arguments;
};

Command ParseCommand(const std::string& iLine) {
  if (!iLine.starts_with("$ ")) throw std::invalid_argument("does not start with \"$ \": " + iLine);
  if (iLine.find_first_of("'\"\\") != std::string::npos)
    throw std::invalid_argument("holds a quote or backslash: " + iLine);
  std::istringstream words(iLine.substr(2));
  Command command;
  std::string word;
  words >> word;
  if (const std::size_t equals = word.find('='); equals != std::string::npos) {
    command.setting.emplace(word.substr(0, equals), word.substr(equals + 1));
    words >> word;
  }
  if (word != "qob-browse") throw std::invalid_argument("runs no qob-browse: " + iLine);
  while (words >> word) command.arguments.push_back(word);
  return command;
}

/// An environment variable set for the life of the object; it was unset
/// before (the suite runs these tests with the mode setting unset).
class ScopedSetting {
 public:
  ScopedSetting(const std::string& iName, const std::string& iValue) : _name(iName) { Set(iValue.c_str()); }
  ~ScopedSetting() { Set(nullptr); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  void Set(const char* iValue) {
#if defined(_WIN32)
    _putenv_s(_name.c_str(), iValue ? iValue : "");
#else
    if (iValue)
      setenv(_name.c_str(), iValue, 1);
    else
      unsetenv(_name.c_str());
#endif
  }
  std::string _name;
};

/// One answer file, named in the test after the file.
std::string CaseName(const ::testing::TestParamInfo<std::string>& iInfo) {
  std::string name = fs::path(iInfo.param).stem().string();
  for (char& c : name)
    if (c == '-' || c == '.') c = '_';
  return name;
}

class OperationExampleTest : public ::testing::TestWithParam<std::string> {};

// Each example, run as its first line says from the top folder (where the
// suite runs these tests), prints the rest of its file and exits 0.
TEST_P(OperationExampleTest, PrintsTheAnswerThePageShows) {
  const std::string answer = Text(kRules / GetParam());
  const std::size_t firstLineEnd = answer.find('\n');
  ASSERT_NE(firstLineEnd, std::string::npos) << GetParam() << " holds no answer";
  const Command command = ParseCommand(answer.substr(0, firstLineEnd));
  std::optional<ScopedSetting> setting;
  if (command.setting) setting.emplace(command.setting->first, command.setting->second);
  const Outcome run = Browse(command.arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, answer.substr(firstLineEnd + 1)) << "stderr: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Examples, OperationExampleTest, ::testing::ValuesIn(RuleFiles(".txt")), CaseName);

/// The files that the page shows with \verbinclude, by name.
std::set<std::string> ShownFiles() {
  std::set<std::string> shown;
  std::istringstream page(Text(QOB_OPERATIONS_PAGE));
  for (std::string line; std::getline(page, line);) {
    const std::size_t at = line.find("\\verbinclude ");
    if (at == std::string::npos) continue;
    std::istringstream rest(line.substr(at + 13));
    std::string name;
    rest >> name;
    shown.insert(name);
  }
  return shown;
}

// The page shows every scene and every answer of docs/rules, and nothing
// else from there: an example that is checked but not shown, or shown but
// not checked, fails here.
TEST(OperationPageTest, ShowsEveryExampleThatIsChecked) {
  std::set<std::string> files;
  for (const char* extension : {".json", ".txt"})
    for (const std::string& name : RuleFiles(extension)) files.insert(name);
  EXPECT_EQ(ShownFiles(), files);
}

// Each scene of docs/rules is used by an answer, and each answer runs a
// scene of docs/rules, given as a path from the top folder.
TEST(OperationPageTest, EachSceneHasAnAnswer) {
  std::set<std::string> used;
  for (const std::string& name : RuleFiles(".txt")) {
    const std::string answer = Text(kRules / name);
    const Command command = ParseCommand(answer.substr(0, answer.find('\n')));
    ASSERT_FALSE(command.arguments.empty()) << name;
    const std::string& scene = command.arguments.front();
    EXPECT_TRUE(scene.starts_with("docs/rules/")) << name << ": " << scene;
    used.insert(fs::path(scene).filename().string());
  }
  const std::vector<std::string> scenes = RuleFiles(".json");
  EXPECT_EQ(used, std::set<std::string>(scenes.begin(), scenes.end()));
}
}  // namespace
