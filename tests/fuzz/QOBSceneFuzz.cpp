#include "QOBSceneFuzz.h"

#include <algorithm>
#include <functional>

#include "QOBBrowseSession.h"
#include "QOBReliability.h"

namespace {
using namespace QOBReliability;

/// The node commands run on this many objects of a scene at most, so that a
/// large input costs about what a small one does.
constexpr std::size_t kMostNodes = 6;

/// A walk visits an object once for every path that leads to it, so a small
/// scene of shared children can take more calls than any test waits for;
/// the command's work limit stops a run after this many. Reaching it is no
/// finding.
constexpr std::uint64_t kMostCalls = 200'000;

constexpr const char* kSource = "fuzz";

/// Builds the library's document types before the first input: the calls
/// that build them are made once in a process, and every input's runs must
/// count alike.
void BuildTheConstantsOnce() {
  static const bool built = [] {
    const std::string scene = R"({"objects": {
      "O": {"interfaces": ["QOBIPLMNavOccurrence", "QOBINavigateObject"], "children": ["D"]},
      "D": {"interfaces": ["QOBIPLMComponent"], "plmType": "Document"}}})";
    Browse({"scene", "shade", "O"}, [&](const std::string&) { return QOBLoadScene(scene); });
    return true;
  }();
  (void)built;
}

/// The node commands on the first kMostNodes objects (and null), and the
/// others once.
std::vector<CommandLine> Commands(const QOBMemScene& iScene) {
  std::vector<CommandLine> kept;
  const auto& objects = iScene.Objects();
  const auto first = objects.begin();
  const auto last = objects.begin() + static_cast<std::ptrdiff_t>(std::min(objects.size(), kMostNodes));
  for (CommandLine& command : CommandsFor(iScene)) {
    if (command.operand && *command.operand != ":null" &&
        std::find(first, last, iScene.Find(*command.operand)) == last)
      continue;
    kept.push_back(std::move(command));
  }
  return kept;
}
}  // namespace

std::vector<std::string> QOBFuzzScene(std::string_view iText) {
  BuildTheConstantsOnce();
  std::vector<std::string> problems;
  const std::string text(iText);
  const QOBBrowseSceneLoader load = [&](const std::string&) { return QOBLoadScene(text, kSource); };

  QOBSceneFile file;
  try {
    file = load(kSource);
  } catch (const QOBSceneError&) {
    const Outcome refused = Browse({kSource, "check"}, load);
    const std::string prefix = std::string("qob-browse: ") + kSource + ": ";
    if (refused.status != 2) problems.push_back("a refused scene exits with " + std::to_string(refused.status));
    if (!refused.err.starts_with(prefix) || std::count(refused.err.begin(), refused.err.end(), '\n') != 1)
      problems.push_back("a refused scene is not refused with one line: " + refused.err);
    if (!refused.out.empty()) problems.push_back("a refused scene prints: " + refused.out);
    return problems;
  }

  const std::uint64_t salt = std::hash<std::string_view>{}(iText);
  std::uint64_t line = 0;
  for (const CommandLine& command : Commands(*file.scene)) {
    const std::string name = command.Describe();
    const auto run = [&](std::vector<std::string> iOptions) {
      iOptions.insert(iOptions.end(), {"--json", "--max-calls", std::to_string(kMostCalls)});
      return Browse(command.Arguments(kSource, iOptions), load);
    };
    const Outcome clean = run({});
    Json baseline = Json::parse(clean.out, nullptr, false);
    if (clean.status == QOBBrowseStopped) {
      // Stopped at the work limit: still it must have released everything.
      if (baseline.is_discarded() || !baseline["stopped"].is_string() ||
          baseline["references"] != Json{{"balanced", true}})
        problems.push_back(name + ": not stopped cleanly after " + std::to_string(kMostCalls) + " calls: " + clean.err);
      continue;
    }
    for (const std::string& problem : CleanRunProblems(clean)) problems.push_back(name + ": " + problem);
    if (baseline.is_discarded() || !baseline["callCount"].is_number_unsigned()) continue;
    const std::uint64_t calls = baseline["callCount"].get<std::uint64_t>();
    if (calls == 0) continue;
    const std::uint64_t failAt = 1 + (salt + ++line * 0x9e3779b97f4a7c15u) % calls;
    for (const std::string& problem :
         FaultRunProblems(command.Command(), baseline, run({"--fail-at", std::to_string(failAt)}), failAt))
      problems.push_back(name + " --fail-at " + std::to_string(failAt) + ": " + problem);
  }
  return problems;
}
