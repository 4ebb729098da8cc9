#include "QOBBrowseRun.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "QOBTestFolder.h"

namespace QOBBrowseRun {
namespace {
/// The text of a file. Windows programs end their lines with "\r\n"; read
/// back, lines end with "\n" on every target.
std::string Slurp(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string result = text.str();
#if defined(_WIN32)
  std::string lines;
  for (std::size_t i = 0; i < result.size(); ++i)
    if (result[i] != '\r' || i + 1 == result.size() || result[i + 1] != '\n') lines += result[i];
  result = std::move(lines);
#endif
  return result;
}

#if defined(_WIN32)
/// `iArgument` as one argument of a Windows command line, read back
/// unchanged by the C runtime's parser.
std::string QuoteArgument(const std::string& iArgument) {
  if (!iArgument.empty() && iArgument.find_first_of(" \t\n\v\"") == std::string::npos) return iArgument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : iArgument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

/// A file that a child process inherits: written anew for its standard
/// output or error, or read for its standard input.
HANDLE InheritableFile(const std::string& iPath, bool iWritten = true) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileA(iPath.c_str(), iWritten ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                                  iWritten ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + iPath);
  return file;
}

/// Runs `iProgram` with `iArguments`, its input from `iIn` (if not empty)
/// and its output into `iOut` and `iErr`; returns its exit code.
int Run(const std::string& iProgram, const std::vector<std::string>& iArguments, const std::string& iIn,
        Output, const std::string& iOut, const std::string& iErr) {
  const std::string program = std::filesystem::path(iProgram).make_preferred().string();
  std::string line = QuoteArgument(program);
  for (const std::string& argument : iArguments) line += " " + QuoteArgument(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = iIn.empty() ? GetStdHandle(STD_INPUT_HANDLE) : InheritableFile(iIn, false);
  startup.hStdOutput = InheritableFile(iOut);
  startup.hStdError = InheritableFile(iErr);
  PROCESS_INFORMATION process{};
  // Under wine on a loaded machine, a start has been seen to fail once in
  // thousands; a program that cannot start at all still fails the test.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
    started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &process);
    if (!started) {
      error = GetLastError();
      std::fprintf(stderr, "starting %s failed (error %lu), attempt %d\n", program.c_str(), error, attempt);
      Sleep(100);
    }
  }
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!iIn.empty()) CloseHandle(startup.hStdInput);
  if (!started) throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
#else
std::string ShellQuote(const std::string& iArgument) {
  std::string quoted = "'";
  for (char c : iArgument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// Runs `iProgram` with `iArguments`, its input from `iIn` (if not empty)
/// and its output as `iOutput` says (into `iOut` when captured) and its
/// errors into `iErr`; returns its exit status, or 128 plus the signal that
/// ended it.
int Run(const std::string& iProgram, const std::vector<std::string>& iArguments, const std::string& iIn,
        Output iOutput, const std::string& iOut, const std::string& iErr) {
  std::string command = ShellQuote(iProgram);
  for (const std::string& argument : iArguments) command += " " + ShellQuote(argument);
  if (!iIn.empty()) command += " <" + ShellQuote(iIn);
  switch (iOutput) {
    case Output::Captured: command += " >" + ShellQuote(iOut); break;
    case Output::Full: command += " >/dev/full"; break;
    case Output::Closed: command += " >&-"; break;
  }
  command += " 2>" + ShellQuote(iErr);
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
#endif
}  // namespace

const std::string kBikeScene = QOB_EXAMPLE_SCENES "/bike.json";

/// A directory of its own for each test, for scenes and captured output.
std::string TestDirectory() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string directory = (QOBTestFolder() / ("qob-browse-" + name)).string() + "/";
  std::filesystem::create_directories(directory);
  return directory;
}

bool CanStartWith(const Streams& iStreams) {
#if defined(_WIN32)
  return iStreams.output == Output::Captured;
#else
  (void)iStreams;
  return true;
#endif
}

/// Runs qob-browse with `iArguments`.
Outcome Browse(const std::vector<std::string>& iArguments, const Streams& iStreams) {
  if (!CanStartWith(iStreams)) throw std::invalid_argument("this system cannot start the command so");
  const std::string directory = TestDirectory();
  std::string input;
  if (iStreams.input) {
    input = directory + "in";
    std::ofstream(input, std::ios::binary) << *iStreams.input;
  }
  std::filesystem::remove(directory + "out");
  Outcome outcome;
  outcome.status = Run(QOB_BROWSE, iArguments, input, iStreams.output, directory + "out", directory + "err");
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

std::string WithoutWarningLine(const std::string& iErr) {
  static const std::regex kLine("qob-browse: [0-9]+ warnings?; qob-browse .* check lists them\n");
  // The last line starts after the end of the line before it.
  const std::size_t before = iErr.size() < 2 ? std::string::npos : iErr.rfind('\n', iErr.size() - 2);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  return std::regex_match(iErr.begin() + static_cast<std::ptrdiff_t>(start), iErr.end(), kLine) ? iErr.substr(0, start)
                                                                                             : iErr;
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
