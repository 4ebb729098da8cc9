// docs/scene-format.md against the loader: the document lists every key the
// loader takes, at every level, and no key the loader refuses.
//
// The document lists the keys of a level in Markdown tables whose header
// starts with the level's column title ("object key", ...); each row of such
// a table starts with one key in backticks.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QOBSceneFile.h"

namespace {
using KeysByLevel = std::map<std::string, std::set<std::string>>;

/// The level whose keys a table lists, by the first cell of its header.
const std::map<std::string, std::string> kLevelOfColumn = {
    {"top-level key", "top"}, {"object key", "object"},        {"navigatorWindow key", "navigatorWindow"},
    {"layout key", "layout"}, {"layout.window key", "window"}, {"helper key", "helper"},
};

std::string Trimmed(const std::string& iText) {
  const std::size_t first = iText.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : iText.substr(first, iText.find_last_not_of(' ') - first + 1);
}

/// The cells of a Markdown table row; none for a line that is no row.
std::vector<std::string> Cells(const std::string& iLine) {
  const std::string line = Trimmed(iLine);
  if (line.size() < 2 || line.front() != '|' || line.back() != '|') return {};
  std::vector<std::string> cells;
  for (std::size_t start = 1, bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
    cells.push_back(Trimmed(line.substr(start, bar - start)));
  return cells;
}

/// The keys that the document's key tables list, by level. A row of such a
/// table that does not start with one key in backticks fails the test.
KeysByLevel DocumentedKeys(std::istream& iDocument) {
  KeysByLevel keys;
  // Inside a table: the level it lists, or "" for a table of something else.
  std::optional<std::string> level;
  for (std::string line; std::getline(iDocument, line);) {
    const std::vector<std::string> cells = Cells(line);
    if (cells.empty()) {
      level.reset();
    } else if (!level) {
      const auto where = kLevelOfColumn.find(cells.front());
      level = where == kLevelOfColumn.end() ? std::string() : where->second;
    } else if (!level->empty() && !cells.front().starts_with("---")) {
      const std::string& key = cells.front();
      const bool oneKey =
          key.size() > 2 && key.front() == '`' && key.back() == '`' && key.find('`', 1) == key.size() - 1;
      if (oneKey)
        keys[*level].insert(key.substr(1, key.size() - 2));
      else
        ADD_FAILURE() << "a row of the " << *level << " keys does not start with one key in backticks: " << line;
    }
  }
  return keys;
}

KeysByLevel DocumentedKeys() {
  std::ifstream document(QOB_SCENE_FORMAT_DOC);
  if (!document) throw std::runtime_error("cannot read " QOB_SCENE_FORMAT_DOC);
  return DocumentedKeys(document);
}

KeysByLevel LoaderKeys() {
  KeysByLevel keys;
  for (const auto& [level, names] : QOBSceneKeys()) keys[std::string(level)] = {names.begin(), names.end()};
  return keys;
}

TEST(SceneFormatDocumentTest, ListsTheKeysTheLoaderTakesAtEveryLevel) {
  const KeysByLevel documented = DocumentedKeys();
  const KeysByLevel loader = LoaderKeys();
  for (const auto& [level, keys] : loader) {
    const auto where = documented.find(level);
    EXPECT_EQ(where == documented.end() ? std::set<std::string>() : where->second, keys) << "level " << level;
  }
  for (const auto& [level, keys] : documented) EXPECT_TRUE(loader.contains(level)) << "level " << level;
}

/// A scene that holds KEY, with the value null, at one level.
struct LevelCase {
  const char* level;
  const char* scene;
};

void PrintTo(const LevelCase& iCase, std::ostream* oOut) { *oOut << iCase.level; }

/// The line that loading `iScene` with KEY replaced by `iKey` gives, or
/// "(accepted)".
std::string LoadWithKey(std::string iScene, const std::string& iKey) {
  iScene.replace(iScene.find("KEY"), 3, iKey);
  try {
    QOBLoadScene(iScene, "t.json");
  } catch (const QOBSceneError& e) {
    return e.what();
  }
  return "(accepted)";
}

class DocumentedLevelTest : public ::testing::TestWithParam<LevelCase> {};

// The loader itself, not only its list of keys, takes each key the document
// lists (a null value may be refused, but not as an unknown key).
TEST_P(DocumentedLevelTest, EachListedKeyIsTakenAndAnUnlistedOneRefused) {
  const KeysByLevel documented = DocumentedKeys();
  ASSERT_TRUE(documented.contains(GetParam().level));
  for (const std::string& key : documented.at(GetParam().level)) {
    const std::string line = LoadWithKey(GetParam().scene, key);
    EXPECT_EQ(line.find("unknown key"), std::string::npos) << key << ": " << line;
  }
  const std::string line = LoadWithKey(GetParam().scene, "listedNowhere");
  EXPECT_NE(line.find("unknown key \"listedNowhere\""), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Levels, DocumentedLevelTest,
                         ::testing::Values(LevelCase{"top", R"({"KEY": null})"},
                                           LevelCase{"object", R"({"objects": {"O": {"KEY": null}}})"},
                                           LevelCase{"navigatorWindow", R"({"navigatorWindow": {"KEY": null}})"},
                                           LevelCase{"layout", R"({"layout": {"KEY": null}})"},
                                           LevelCase{"window", R"({"layout": {"window": {"KEY": null}}})"},
                                           LevelCase{"helper", R"({"helper": {"KEY": null}})"}),
                         [](const ::testing::TestParamInfo<LevelCase>& iInfo) { return iInfo.param.level; });

}  // namespace
