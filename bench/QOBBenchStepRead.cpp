// The benchmark of the STEP read: reading the structure of a file into a
// scene (QOBLoadSceneOrStepFile, what qob-browse does: the file's bytes
// read, then QOBLoadStep) against Open CASCADE's parse alone of the same
// file (STEPControl_Reader::ReadFile, no transfer), side by side.
//
//   QOBBenchStepRead [--repetitions N] [--json FILE] STEP-FILE...
//
// For each file the two are timed in turn in this process, N times each
// (5 by default) after one run of each outside the timing, the first of the
// two swapped at every repetition; the fastest run of each is compared. Then each runs once more in a process of
// its own that counts the heap from its start (QOBBenchHeap.h), for the
// peak of the heap and of the resident set; one more process goes through
// the steps of the read one at a time, for the heap that each takes and
// keeps: the statement scan, the parse with the structure read from it, the
// scene; and one does nothing, for the resident set of the program alone.
// The figures go to standard output and, with --json, to a file that
// bench/figures.py tabulates.
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "QOBBenchHeap.h"
#include "QOBStepFile.h"
// The steps of the read, one at a time: private to the scene library, and
// read here only to tell what each step takes.
#include "QOBStepScene.h"
#include "QOBStepSilence.h"
#include "QOBStepStructure.h"
#include "QOBStepText.h"

namespace {
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration iDuration) { return std::chrono::duration<double>(iDuration).count(); }

/// Open CASCADE's parse of the file alone, into a reader that `iUse` sees
/// before it goes: the seconds of the parse, and those of freeing the
/// model it made.
template <class Use>
std::pair<double, double> Parse(const std::string& iPath, Use&& iUse) {
  const QOBStep::Silence silence;
  auto reader = std::make_unique<STEPControl_Reader>();
  const Clock::time_point start = Clock::now();
  const IFSelect_ReturnStatus status = reader->ReadFile(iPath.c_str());
  const double seconds = Seconds(Clock::now() - start);
  if (status != IFSelect_RetDone) throw std::runtime_error(iPath + ": Open CASCADE cannot parse the file");
  iUse();
  const Clock::time_point freeing = Clock::now();
  reader.reset();
  return {seconds, Seconds(Clock::now() - freeing)};
}

/// The read of the structure into a scene, which `iUse` sees before it
/// goes; the seconds of the read.
template <class Use>
double Read(const std::string& iPath, Use&& iUse) {
  const Clock::time_point start = Clock::now();
  const QOBSceneFile file = QOBLoadSceneOrStepFile(iPath);
  const double seconds = Seconds(Clock::now() - start);
  iUse(file);
  return seconds;
}

std::int64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

/// The steps of QOBLoadStep one at a time, each in a heap window of its
/// own, all in one: the heap each step takes at its peak and keeps, above
/// what was live before the read (0 where the heap is not counted), and the
/// seconds of each.
Json Steps(const std::string& iPath) {
  Json steps;
  std::vector<double> seconds;
  Clock::time_point start = Clock::now();
  const auto next = [&] {
    const Clock::time_point now = Clock::now();
    seconds.push_back(Seconds(now - start));
    start = now;
  };
  qobbench::HeapWindow read;
  qobbench::HeapWindow file;
  std::string bytes;
  {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(iPath.c_str(), "rb"), &std::fclose);
    if (!in) throw std::runtime_error(iPath + ": cannot open the file");
    bytes = QOBReadSceneText(in.get(), iPath);
  }
  file.Stop();
  next();
  qobbench::HeapWindow scan;
  const QOBStep::Text text(bytes, iPath);
  scan.Stop();
  next();
  // Open CASCADE's parse into its model, the structure read from the
  // model, and the model freed.
  qobbench::HeapWindow parse;
  const QOBStep::Structure structure = QOBStep::ReadStructure(bytes, text, QOBStep::CodePage());
  parse.Stop();
  next();
  qobbench::HeapWindow build;
  const QOBSceneFile scene = QOBStep::BuildScene(structure, text, std::filesystem::path(iPath).filename().string(),
                                                 QOBStepOptions().maxObjects);
  build.Stop();
  next();
  read.Stop();
  return {{"file", file.keptBytes},
          {"scan", scan.keptBytes},
          {"parsePeak", parse.peakBytes},
          {"structure", parse.keptBytes},
          {"scenePeak", build.peakBytes},
          {"scene", build.keptBytes},
          {"peak", read.peakBytes},
          {"objects", scene.scene->Objects().size()},
          {"statements", text.Statements().size()},
          {"seconds", {{"file", seconds[0]}, {"scan", seconds[1]}, {"parse", seconds[2]}, {"scene", seconds[3]}}}};
}

/// What a scene holds, by kind of object.
Json Counts(const QOBSceneFile& iFile) {
  std::size_t occurrences = 0, usages = 0, references = 0;
  for (const QOBMemObject* object : iFile.scene->Objects()) {
    occurrences += object->AnswersTo(QOBMemInterface::NavOccurrence);
    usages += object->AnswersTo(QOBMemInterface::NavInstance);
    references += object->AnswersTo(QOBMemInterface::NavReference);
  }
  return {{"objects", iFile.scene->Objects().size()},
          {"occurrences", occurrences},
          {"usages", usages},
          {"references", references}};
}

/// The child's part: one measurement, as one line of JSON.
int Measure(const std::string& iMode, const std::string& iPath) {
  qobbench::StartCountingHeap();
  Json result;
  if (iMode == "parse" || iMode == "read") {
    qobbench::HeapWindow heap;
    if (iMode == "parse")
      Parse(iPath, [&] { heap.Stop(); });
    else
      Read(iPath, [&](const QOBSceneFile&) { heap.Stop(); });
    result = {{"heapPeak", heap.peakBytes}, {"allocations", heap.allocations}};
  } else if (iMode == "steps") {
    result = Steps(iPath);
  } else if (iMode != "none") {
    throw std::invalid_argument("--measure takes parse, read, steps or none, not " + iMode);
  }
  result["rss"] = PeakResidentBytes();
  std::cout << result.dump() << std::endl;
  return 0;
}

/// `'text'` for a POSIX shell.
std::string Quoted(const std::string& iText) {
  std::string quoted = "'";
  for (const char c : iText) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

/// Runs a measurement in a process of its own.
Json Measured(const std::string& iProgram, const std::string& iMode, const std::string& iPath) {
  const std::string command = Quoted(iProgram) + " --measure " + iMode + " " + Quoted(iPath);
  struct Closer {
    void operator()(std::FILE* iPipe) const noexcept { pclose(iPipe); }
  };
  std::unique_ptr<std::FILE, Closer> pipe(popen(command.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) output.append(buffer, got);
  if (pclose(pipe.release()) != 0) throw std::runtime_error(command + " failed: " + output);
  return Json::parse(output);
}

struct Options {
  int repetitions = 5;
  std::string json;
  std::vector<std::string> files;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--repetitions" || argument == "--json") && i + 1 >= argc)
      throw std::invalid_argument(argument + " needs a value");
    if (argument == "--repetitions") {
      options.repetitions = std::stoi(argv[++i]);
      if (options.repetitions < 1) throw std::invalid_argument("--repetitions needs a positive count");
    } else if (argument == "--json") {
      options.json = argv[++i];
    } else if (argument.starts_with("--")) {
      throw std::invalid_argument("unknown option " + argument);
    } else {
      options.files.push_back(argument);
    }
  }
  if (options.files.empty()) throw std::invalid_argument("no STEP file given");
  return options;
}

Json Bench(const std::string& iProgram, const std::string& iPath, int iRepetitions) {
  Json counts;
  Read(iPath, [&](const QOBSceneFile& iFile) { counts = Counts(iFile); });
  Parse(iPath, [] {});
  std::vector<double> parse, freed, read;
  const auto timeParse = [&] {
    const auto [seconds, freeing] = Parse(iPath, [] {});
    parse.push_back(seconds);
    freed.push_back(freeing);
  };
  for (int r = 0; r < iRepetitions; ++r) {
    if (r % 2 == 0) timeParse();
    read.push_back(Read(iPath, [](const QOBSceneFile&) {}));
    if (r % 2 == 1) timeParse();
  }
  Json parsed = Measured(iProgram, "parse", iPath);
  parsed["seconds"] = parse;
  parsed["freeSeconds"] = freed;
  Json reading = Measured(iProgram, "read", iPath);
  reading["seconds"] = read;
  Json steps = Measured(iProgram, "steps", iPath);
  // The times of the steps from a run of this process, which counts no
  // heap.
  steps["seconds"] = Steps(iPath)["seconds"];
  return {{"file", std::filesystem::path(iPath).filename().string()},
          {"path", iPath},
          {"bytes", std::filesystem::file_size(iPath)},
          {"counts", counts},
          {"parse", parsed},
          {"read", reading},
          {"steps", steps},
          {"programRss", Measured(iProgram, "none", iPath)["rss"]}};
}

/// The fastest of a side's runs: what the machine disturbs only takes
/// longer, so the fastest run is the nearest to what the work costs.
double Fastest(const Json& iSeconds) {
  const std::vector<double> seconds = iSeconds.get<std::vector<double>>();
  return *std::min_element(seconds.begin(), seconds.end());
}

void Summarize(const Json& iFigures) {
  const double parse = Fastest(iFigures["parse"]["seconds"]);
  const double read = Fastest(iFigures["read"]["seconds"]);
  const double mb = 1 << 20;
  std::printf("%s: %.1f MB, %lld occurrences: parse %.3f s, read %.3f s (%.2fx); heap peak parse %.1f MB, read %.1f MB "
              "(%.2fx)\n",
              iFigures["file"].get<std::string>().c_str(), iFigures["bytes"].get<double>() / mb,
              iFigures["counts"]["occurrences"].get<long long>(), parse, read, read / parse,
              iFigures["parse"]["heapPeak"].get<double>() / mb, iFigures["read"]["heapPeak"].get<double>() / mb,
              iFigures["read"]["heapPeak"].get<double>() / std::max(1.0, iFigures["parse"]["heapPeak"].get<double>()));
  std::fflush(stdout);
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure") return Measure(argv[2], argv[3]);
  const Options options = ParseOptions(argc, argv);
  if (!qobbench::CountsHeap()) std::printf("(this build counts no heap: its figures are 0)\n");
  Json figures = {{"repetitions", options.repetitions}, {"countsHeap", qobbench::CountsHeap()}, {"files", Json::array()}};
  for (const std::string& path : options.files) {
    figures["files"].push_back(Bench(argv[0], path, options.repetitions));
    Summarize(figures["files"].back());
  }
  if (!options.json.empty()) {
    std::ofstream out(options.json);
    out << figures.dump(2) << '\n';
    if (!out) throw std::runtime_error(options.json + ": cannot write the figures");
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "QOBBenchStepRead: " << e.what() << '\n';
    return 1;
  }
}
