#include "QOBSceneFuzz.h"

#include <algorithm>
#include <functional>

#include "QOBBrowseSession.h"
#include "QOBReliability.h"
#include "QOBStepFile.h"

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

/// The most objects a STEP file's scene may hold here: a small file whose
/// usages share their parts makes millions of occurrences, and a scene of
/// tens of thousands takes every command seconds under the sanitizers. The
/// refusal of more is fuzzed as well.
constexpr std::uint64_t kMostStepObjects = 2'000;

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

/// What is wrong with the run of a scene that `iLoad` refuses: it must exit
/// with status 2, print nothing and say why in one line. Returns that line
/// with the problems.
std::string RefusalProblems(const QOBBrowseSceneLoader& iLoad, std::vector<std::string>& ioProblems) {
  const Outcome refused = Browse({kSource, "check"}, iLoad);
  const std::string prefix = std::string("qob-browse: ") + kSource + ": ";
  if (refused.status != 2) ioProblems.push_back("a refused scene exits with " + std::to_string(refused.status));
  if (!refused.err.starts_with(prefix) || std::count(refused.err.begin(), refused.err.end(), '\n') != 1)
    ioProblems.push_back("a refused scene is not refused with one line: " + refused.err);
  if (!refused.out.empty()) ioProblems.push_back("a refused scene prints: " + refused.out);
  return refused.err.substr(std::min(prefix.size(), refused.err.size()));
}

/// Runs every command on a scene that `iLoad` loads as `iFile`, once
/// without a fault and once with a fault at a call chosen by `iSalt`.
void RunCommands(const QOBSceneFile& iFile, const QOBBrowseSceneLoader& iLoad, std::uint64_t iSalt,
                 std::vector<std::string>& ioProblems) {
  std::uint64_t line = 0;
  for (const CommandLine& command : Commands(*iFile.scene)) {
    const std::string name = command.Describe();
    const auto run = [&](std::vector<std::string> iOptions) {
      iOptions.insert(iOptions.end(), {"--json", "--max-calls", std::to_string(kMostCalls)});
      return Browse(command.Arguments(kSource, iOptions), iLoad);
    };
    const Outcome clean = run({});
    Json baseline = Json::parse(clean.out, nullptr, false);
    if (clean.status == QOBBrowseStopped) {
      // Stopped at the work limit: still it must have released everything.
      if (baseline.is_discarded() || !baseline["stopped"].is_string() ||
          baseline["references"] != Json{{"balanced", true}})
        ioProblems.push_back(name + ": not stopped cleanly after " + std::to_string(kMostCalls) +
                             " calls: " + clean.err);
      continue;
    }
    for (const std::string& problem : CleanRunProblems(clean)) ioProblems.push_back(name + ": " + problem);
    if (baseline.is_discarded() || !baseline["callCount"].is_number_unsigned()) continue;
    const std::uint64_t calls = baseline["callCount"].get<std::uint64_t>();
    if (calls == 0) continue;
    const std::uint64_t failAt = 1 + (iSalt + ++line * 0x9e3779b97f4a7c15u) % calls;
    for (const std::string& problem :
         FaultRunProblems(command.Command(), baseline, run({"--fail-at", std::to_string(failAt)}), failAt))
      ioProblems.push_back(name + " --fail-at " + std::to_string(failAt) + ": " + problem);
  }
}

/// The names of a scene's objects, in order, each with its source.
std::vector<std::string> NamesAndSources(const QOBSceneFile& iFile) {
  std::vector<std::string> names;
  for (const QOBMemObject* object : iFile.scene->Objects())
    names.push_back(std::string(object->Name()) + " " +
                    (object->Index() < iFile.sources.size() ? iFile.sources[object->Index()] : std::string()));
  return names;
}

/// Whether a STEP file's refusal names its place: a line, or the file as a
/// whole for a structure that is empty or too large.
bool NamesThePlace(const std::string& iMessage) {
  static constexpr std::string_view kWholeFile[] = {"the file holds no product structure", "the structure has ",
                                                    "the structure makes "};
  return iMessage.starts_with("line ") ||
         std::any_of(std::begin(kWholeFile), std::end(kWholeFile),
                     [&](std::string_view iStart) { return iMessage.starts_with(iStart); });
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
    RefusalProblems(load, problems);
    return problems;
  }
  RunCommands(file, load, std::hash<std::string_view>{}(iText), problems);
  return problems;
}

std::vector<std::string> QOBFuzzStep(std::string_view iText) {
  BuildTheConstantsOnce();
  std::vector<std::string> problems;
  // Each input is read in a code page of its own choosing, or in none.
  const std::uint64_t salt = std::hash<std::string_view>{}(iText);
  const std::vector<std::string_view>& codePages = QOBStepCodePages();
  QOBStepOptions options;
  options.maxObjects = kMostStepObjects;
  if (const std::size_t choice = salt % (codePages.size() + 1); choice < codePages.size())
    options.codePage = codePages[choice];
  const QOBBrowseSceneLoader load = [&](const std::string&) { return QOBLoadStep(iText, kSource, options); };
  QOBSceneFile file;
  try {
    file = load(kSource);
  } catch (const QOBSceneError&) {
    const std::string message = RefusalProblems(load, problems);
    if (!NamesThePlace(message)) problems.push_back("a refused STEP file is refused without its place: " + message);
    return problems;
  }
  if (NamesAndSources(load(kSource)) != NamesAndSources(file)) problems.push_back("a second load names otherwise");
  RunCommands(file, load, salt, problems);
  return problems;
}
