// The benchmark of the scene loader: QOBLoadSceneFile against a bare
// nlohmann read, parse and free of the same file, the two timed one after
// the other in each repetition so that both see the same machine. Prints a
// line per file and, with --json, writes the fastest of each:
//
//     QOBBenchLoad [--repetitions N] [--json OUT] SCENE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QOBSceneFile.h"

namespace {
using Clock = std::chrono::steady_clock;

/// What one file measured: its size and the fastest of each way to read it.
struct Figures {
  std::string path;
  std::uintmax_t bytes = 0;
  double bareSeconds = 1e300;
  double loadSeconds = 1e300;
  std::size_t objects = 0;
};

/// The seconds that `iRun` takes.
template <class Run>
double Seconds(Run&& iRun) {
  const Clock::time_point start = Clock::now();
  iRun();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Reads the whole file into a string, as plainly as can be.
std::string ReadAll(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  std::string text(std::filesystem::file_size(iPath), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  return text;
}

void Measure(Figures& ioFigures) {
  ioFigures.bareSeconds = std::min(ioFigures.bareSeconds, Seconds([&] {
    const nlohmann::json document = nlohmann::json::parse(ReadAll(ioFigures.path));
    if (!document.is_object()) throw std::runtime_error(ioFigures.path + ": not a JSON object");
  }));
  ioFigures.loadSeconds = std::min(ioFigures.loadSeconds, Seconds([&] {
    const QOBSceneFile file = QOBLoadSceneFile(ioFigures.path);
    ioFigures.objects = file.scene->Objects().size();
  }));
}

void WriteJson(const std::string& iPath, const std::vector<Figures>& iFigures) {
  nlohmann::json runs = nlohmann::json::array();
  for (const Figures& f : iFigures)
    runs.push_back({{"file", f.path},
                    {"bytes", f.bytes},
                    {"objects", f.objects},
                    {"bare_seconds", f.bareSeconds},
                    {"load_seconds", f.loadSeconds}});
  std::ofstream(iPath) << nlohmann::json{{"load", runs}}.dump(2) << '\n';
}

int Run(int iArgc, char** iArgv) {
  int repetitions = 3;
  std::string json;
  std::vector<Figures> figures;
  for (int i = 1; i < iArgc; ++i) {
    const std::string argument = iArgv[i];
    if ((argument == "--repetitions" || argument == "--json") && i + 1 < iArgc) {
      const std::string value = iArgv[++i];
      if (argument == "--json")
        json = value;
      else
        repetitions = std::max(1, std::stoi(value));
    } else {
      figures.push_back({argument, std::filesystem::file_size(argument)});
    }
  }
  if (figures.empty()) {
    std::cerr << "usage: QOBBenchLoad [--repetitions N] [--json OUT] SCENE...\n";
    return 1;
  }
  for (Figures& f : figures) {
    for (int r = 0; r < repetitions; ++r) Measure(f);
    std::printf("%s: %ju bytes, %zu objects, bare parse %.3f s, load %.3f s, %.2f times\n", f.path.c_str(), f.bytes,
                f.objects, f.bareSeconds, f.loadSeconds, f.loadSeconds / f.bareSeconds);
  }
  if (!json.empty()) WriteJson(json, figures);
  return 0;
}
}  // namespace

int main(int iArgc, char** iArgv) {
  try {
    return Run(iArgc, iArgv);
  } catch (const std::exception& e) {
    std::cerr << "QOBBenchLoad: " << e.what() << '\n';
    return 1;
  }
}
