// What the reliability tests and the fuzz target share: qob-browse run
// in-process, the command lines that apply to a scene, and the checks of a
// run with and without an injected fault.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "QOBBrowseCommandLine.h"

namespace QOBReliability {
using Json = nlohmann::json;

/// What one in-process run of qob-browse gave.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;

  /// The JSON document printed (for a run with --json).
  Json Output() const { return Json::parse(out); }
};

/// Runs qob-browse with `iArguments` (no program name) on the calling
/// thread; `iLoad` loads the scene, as for QOBBrowseMain.
Outcome Browse(const std::vector<std::string>& iArguments, const QOBBrowseSceneLoader& iLoad = {});

/// A command and its own arguments, as a scene's runs give it.
struct CommandLine {
  /// COMMAND and its options ("roots", "--preset", "A,:null").
  std::vector<std::string> words;
  /// The NODE or COMPONENT, if the command takes one. It goes after "--", so
  /// that an object whose name begins with '-' is not read as an option.
  std::optional<std::string> operand;

  const std::string& Command() const { return words.front(); }
  /// For messages: "resolve N1".
  std::string Describe() const;
  /// The whole argument list: SCENE, COMMAND and its options, `iOptions`,
  /// then the operand.
  std::vector<std::string> Arguments(const std::string& iScene, const std::vector<std::string>& iOptions) const;
};

/// The command lines that apply to a scene: check; tree; roots and copy-roots, each
/// also with preset entries; resolve and shade on every object and on null;
/// is-folder on every PLM component and on null.
std::vector<CommandLine> CommandsFor(const QOBMemScene& iScene);

/// The output lists a command prints ("roots", "items", ...).
std::vector<std::string> ListKeys(const std::string& iCommand);

/// What is wrong with a run without a fault: it must succeed, balance, close
/// every unlocker scope and raise nothing. Empty when all is well.
std::vector<std::string> CleanRunProblems(const Outcome& iRun);

/// What is wrong with a run of `iCommand` in which call `iFailAt` raised,
/// against `iBaseline`, the output of the same run without a fault: the error
/// must come out and be the last call made, references and lists must
/// balance, no unlocker scope may stay open, and every output list must be a
/// prefix of the list without the fault (resolve: every step before the one
/// that raised is as without the fault, and none after it has a result).
std::vector<std::string> FaultRunProblems(const std::string& iCommand, const Json& iBaseline, const Outcome& iRun,
                                          std::uint64_t iFailAt);

/// How much a sweep did.
struct SweepCount {
  /// Command lines swept.
  std::uint64_t runs = 0;
  /// Calls at which a fault was injected, over all of them.
  std::uint64_t injectionPoints = 0;
};

/// Runs `iCommand` on `iScene` without a fault, then with a fault injected
/// at each of the calls that made, and once at a call beyond the last (which
/// must change nothing). The run without a fault is made twice, and the
/// second is the one swept: the first may build the library's function-local
/// constants, whose construction calls come only once in a process. Returns every problem found, each naming the run;
/// adds to `ioCount`.
std::vector<std::string> SweepFaults(const std::string& iScene, const CommandLine& iCommand, SweepCount& ioCount,
                                     const QOBBrowseSceneLoader& iLoad = {});
}  // namespace QOBReliability
