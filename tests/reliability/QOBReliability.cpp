/*
 * Runs qob-browse inside the test process and judges the JSON it prints. CommandsFor turns a scene
 * into command lines, CommandLine::Arguments lays each one out, and Browse runs it and keeps its
 * status and both streams. CleanRunProblems and FaultRunProblems return what they find in such an
 * outcome as text, an empty list meaning that the run passed. SweepFaults joins these: two runs
 * without a fault give the baseline, then each call in turn is made to fail.
 */
#include "QOBReliability.h"

#include <algorithm>
#include <sstream>

#include "QOBBrowseCommands.h"
#include "QOBBrowseSession.h"

namespace QOBReliability {
namespace {
// In the order in which the steps run; FaultRunProblems takes the first one without a result as
// the place where the error came.
const char* const kResolveSteps[] = {"getReference", "getInstance", "getReferenceInstance"};

/// The output of a run that should have printed JSON, or a problem.
bool Parsed(const Outcome& iRun, Json& oOutput, std::vector<std::string>& ioProblems) {
  // With exceptions turned off, text that is not JSON gives a discarded value instead of a throw,
  // so a bad run becomes a message and the sweep goes on.
  oOutput = Json::parse(iRun.out, nullptr, false);
  if (oOutput.is_discarded()) {
    ioProblems.push_back("printed no JSON (exit status " + std::to_string(iRun.status) + "): " + iRun.err);
    return false;
  }
  return true;
}

/// The command's own report covers references, lists and the unlocker
/// scopes of the thread it ran on.
void CheckBalanced(const Json& iOutput, const Outcome& iRun, std::vector<std::string>& ioProblems) {
  if (iRun.status != QOBBrowseDone) ioProblems.push_back("exit status " + std::to_string(iRun.status));
  if (iOutput["references"] != Json{{"balanced", true}})
    ioProblems.push_back("references, lists or unlocker scopes unbalanced: " + iOutput["references"].dump());
}
}  // namespace

Outcome Browse(const std::vector<std::string>& iArguments, const QOBBrowseSceneLoader& iLoad) {
  std::vector<const char*> argv = {"qob-browse"};
  // argv borrows the characters of iArguments, which outlives the call below.
  for (const std::string& argument : iArguments) argv.push_back(argument.c_str());
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = QOBBrowseMain(static_cast<int>(argv.size()), argv.data(), out, err, iLoad);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

std::string CommandLine::Describe() const {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return operand ? line + " " + *operand : line;
}

std::vector<std::string> CommandLine::Arguments(const std::string& iScene,
                                                const std::vector<std::string>& iOptions) const {
  std::vector<std::string> arguments = {iScene};
  arguments.insert(arguments.end(), words.begin(), words.end());
  arguments.insert(arguments.end(), iOptions.begin(), iOptions.end());
  // Last, because nothing after -- is read as an option: resolve on N1 with --json gives SCENE
  // resolve --json -- N1.
  if (operand) arguments.insert(arguments.end(), {"--", *operand});
  return arguments;
}

std::vector<CommandLine> CommandsFor(const QOBMemScene& iScene) {
  std::vector<CommandLine> commands = {{{"check"}, {}}, {{"tree"}, {}}, {{"roots"}, {}}, {{"copy-roots"}, {}}};
  std::vector<std::string> nodes = {":null"}, components = {":null"};
  for (const QOBMemObject* object : iScene.Objects()) {
    if (!object) continue;
    nodes.emplace_back(object->Name());
    if (object->AnswersTo(QOBMemInterface::Component)) components.emplace_back(object->Name());
  }
  // The root listings also after entries the list holds on entry, which must
  // stay in front whatever happens. --preset parts its names at commas, and
  // refuses a value that reads as an option, so it can name only an object
  // whose name is neither.
  for (const std::string& node : nodes)
    if (node != ":null" && node.find(',') == std::string::npos && !QOBBrowseLooksLikeAnOption(node)) {
      // One pair is enough, with the object before null in one and after it in the other, as
      // N0,:null and :null,N0. A scene without a usable name gets neither.
      commands.push_back({{"roots", "--preset", node + ",:null"}, {}});
      commands.push_back({{"copy-roots", "--preset", ":null," + node}, {}});
      break;
    }
  // Three objects, two of them components and at least one usable as a preset, give 4 plain lines,
  // 2 with presets, 4 resolve, 3 is-folder and 4 shade: 17 in all.
  for (const std::string& node : nodes) commands.push_back({{"resolve"}, node});
  for (const std::string& component : components) commands.push_back({{"is-folder"}, component});
  for (const std::string& node : nodes) commands.push_back({{"shade"}, node});
  return commands;
}

std::vector<std::string> ListKeys(const std::string& iCommand) {
  if (iCommand == "roots") return {"roots"};
  if (iCommand == "copy-roots") return {"copyRoots"};
  if (iCommand == "shade") return {"items", "items3d"};
  return {};
}

std::vector<std::string> CleanRunProblems(const Outcome& iRun) {
  std::vector<std::string> problems;
  Json output;
  if (!Parsed(iRun, output, problems)) return problems;
  CheckBalanced(output, iRun, problems);
  if (output.contains("raised")) problems.push_back("raised without a fault: " + output["raised"].dump());
  return problems;
}

std::vector<std::string> FaultRunProblems(const std::string& iCommand, const Json& iBaseline, const Outcome& iRun,
                                          std::uint64_t iFailAt) {
  std::vector<std::string> problems;
  Json output;
  if (!Parsed(iRun, output, problems)) return problems;
  // The exit status must be QOBBrowseDone here too: an injected fault shows in raised, not in the
  // status.
  CheckBalanced(output, iRun, problems);
  if (!output["raised"].is_string()) problems.push_back("the error did not come out");
  // With iFailAt 3, calls 1 and 2 succeed and call 3 raises, so the count must stop at 3; a 4
  // means that work went on after the error.
  if (output["callCount"] != iFailAt)
    problems.push_back("the call that raised was not the last one: " + output["callCount"].dump() + " calls");

  if (iCommand == "resolve") {
    std::size_t done = 0;
    while (done < std::size(kResolveSteps) && !output[kResolveSteps[done]]["result"].is_null()) ++done;
    // A fault must leave at least one step without a result. If it hit getInstance, done is 1:
    // getReference is compared with the baseline and getReferenceInstance must be null.
    if (done == std::size(kResolveSteps)) problems.push_back("every step has a result");
    for (std::size_t i = 0; i < done; ++i)
      if (output[kResolveSteps[i]] != iBaseline[kResolveSteps[i]])
        problems.push_back(std::string(kResolveSteps[i]) + " differs from the run without a fault: " +
                           output[kResolveSteps[i]].dump());
    for (std::size_t i = done; i < std::size(kResolveSteps); ++i)
      if (!output[kResolveSteps[i]]["result"].is_null())
        problems.push_back(std::string(kResolveSteps[i]) + " ran after the step that raised");
  } else if (!output["result"].is_null()) {
    problems.push_back("a result came out of the call that raised: " + output["result"].dump());
  }

  for (const std::string& key : ListKeys(iCommand)) {
    const Json& partial = output[key];
    const Json& whole = iBaseline[key];
    // The size test comes first because std::equal reads as many elements of whole as partial has.
    // Of [A, B, C], both [A, B] and [] pass, while [B] does not.
    if (!partial.is_array() || partial.size() > whole.size() ||
        !std::equal(partial.begin(), partial.end(), whole.begin()))
      problems.push_back(key + " " + partial.dump() + " is no prefix of " + whole.dump());
  }
  return problems;
}

std::vector<std::string> SweepFaults(const std::string& iScene, const CommandLine& iCommand, SweepCount& ioCount,
                                     const QOBBrowseSceneLoader& iLoad) {
  std::vector<std::string> problems;
  const std::string name = iCommand.Describe();
  const auto note = [&](const std::string& iRun, const std::vector<std::string>& iProblems) {
    for (const std::string& problem : iProblems) problems.push_back(iRun + ": " + problem);
  };
  const auto run = [&](std::uint64_t iFailAt) {
    std::vector<std::string> options = {"--json"};
    // Calls are numbered from 1, so 0 is free to mean a run without a fault.
    if (iFailAt) options.insert(options.end(), {"--fail-at", std::to_string(iFailAt)});
    return Browse(iCommand.Arguments(iScene, options), iLoad);
  };

  // The first run in the process may build the library's function-local
  // constants, which costs calls that no later run makes; the sweep is of
  // the runs after it, which must print the same.
  const Outcome first = run(0);
  note(name, CleanRunProblems(first));
  if (!problems.empty()) return problems;
  const Outcome clean = run(0);
  note(name, CleanRunProblems(clean));
  if (!problems.empty()) return problems;
  const Json baseline = clean.Output();
  Json firstOutput = first.Output();
  // Only the number of calls may differ between the two runs, so it is made equal before the rest
  // is compared.
  firstOutput["callCount"] = baseline["callCount"];
  if (firstOutput != baseline) problems.push_back(name + ": a second run printed other outputs than the first");
  const std::uint64_t calls = baseline["callCount"].get<std::uint64_t>();
  // Reached only when both runs without a fault passed. A line with 5 calls adds 1 to runs and 5
  // to injectionPoints, though the program runs 8 times: 2 clean, 5 with a fault and 1 beyond.
  ++ioCount.runs;
  ioCount.injectionPoints += calls;

  for (std::uint64_t failAt = 1; failAt <= calls; ++failAt)
    note(name + " --fail-at " + std::to_string(failAt),
         FaultRunProblems(iCommand.Command(), baseline, run(failAt), failAt));
  const Outcome beyond = run(calls + 1);
  if (beyond.status != clean.status || beyond.out != clean.out)
    problems.push_back(name + " --fail-at " + std::to_string(calls + 1) + ": a call never made changed the run");
  return problems;
}
}  // namespace QOBReliability
