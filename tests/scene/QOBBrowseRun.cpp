#include "QOBBrowseRun.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace QOBBrowseRun {
namespace {
std::string Slurp(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ShellQuote(const std::string& iArgument) {
  std::string quoted = "'";
  for (char c : iArgument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}
}  // namespace

const std::string kBikeScene = QOB_EXAMPLE_SCENES "/bike.json";

/// A directory of its own for each test, for scenes and captured output.
std::string TestDirectory() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string directory = ::testing::TempDir() + "qob-browse-" + name + "/";
  std::filesystem::create_directories(directory);
  return directory;
}

/// Runs qob-browse with `iArguments`.
Outcome Browse(const std::vector<std::string>& iArguments) {
  const std::string directory = TestDirectory();
  std::string command = ShellQuote(QOB_BROWSE);
  for (const std::string& argument : iArguments) command += " " + ShellQuote(argument);
  command += " >" + ShellQuote(directory + "out") + " 2>" + ShellQuote(directory + "err");
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  outcome.out = Slurp(directory + "out");
  outcome.err = Slurp(directory + "err");
  return outcome;
}

/// Writes a scene into the test's directory; returns its path.
std::string WriteScene(const std::string& iText, const std::string& iName) {
  const std::string path = TestDirectory() + iName;
  std::ofstream(path, std::ios::binary) << iText;
  return path;
}

/// The `{code, name}` form of a named result; null for "null".
Json Result(const std::string& iName) {
  if (iName == "null") return nullptr;
  const std::pair<const char*, int> codes[] = {
      {"S_OK", 0}, {"S_FALSE", 1}, {"E_FAIL", -2147467259}, {"E_INVALIDARG", -2147024809}};
  for (const auto& [name, code] : codes)
    if (iName == name) return {{"code", code}, {"name", name}};
  throw std::invalid_argument("no result named " + iName);
}

/// An object name, or JSON null for "null".
Json Name(const std::string& iName) { return iName == "null" ? Json() : Json(iName); }

std::vector<std::string> Keys(const Json& iObject) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : iObject.items()) keys.push_back(key);
  return keys;
}

}  // namespace QOBBrowseRun
