// Running qob-browse as a process from a test, and the JSON forms its
// output uses.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace QOBBrowseRun {
using Json = nlohmann::json;

/// The sample bike scene.
extern const std::string kBikeScene;

/// What one run of the command gave.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;

  Json Output() const { return Json::parse(out); }
};

/// Where the command's standard output goes.
enum class Output {
  /// A file, read back into Outcome::out.
  Captured,
  /// A device that is always full (/dev/full).
  Full,
  /// Nowhere: the descriptor is closed.
  Closed,
};

/// What the command is started with besides its arguments.
struct Streams {
  /// The text of its standard input, if any.
  std::optional<std::string> input;
  Output output = Output::Captured;
};

/// Whether this system can start the command with `iStreams` (a full
/// device and a closed output exist only on POSIX systems here).
bool CanStartWith(const Streams& iStreams);

/// A directory of its own for each test, for scenes and captured output.
std::string TestDirectory();
/// Runs qob-browse with `iArguments`.
Outcome Browse(const std::vector<std::string>& iArguments, const Streams& iStreams = {});
/// Writes a scene into the test's directory; returns its path.
std::string WriteScene(const std::string& iText, const std::string& iName = "scene.json");
/// The `{code, name}` form of a named result; null for "null".
Json Result(const std::string& iName);
/// An object name, or JSON null for "null".
Json Name(const std::string& iName);
/// Standard error without the last line when it is the count of the scene's
/// warnings ("qob-browse: 2 warnings; qob-browse SCENE check lists them"),
/// for the tests of the other lines; the warning tests look at it.
std::string WithoutWarningLine(const std::string& iErr);
/// The keys of a JSON object, in order.
std::vector<std::string> Keys(const Json& iObject);
}  // namespace QOBBrowseRun
