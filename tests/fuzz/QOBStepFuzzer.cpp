// The libFuzzer target of the STEP reader: a STEP file, loaded and run
// through every command of qob-browse (QOBFuzzStep). Whatever goes wrong
// aborts, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "QOBSceneFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  const std::vector<std::string> problems = QOBFuzzStep(std::string_view(reinterpret_cast<const char*>(iData), iSize));
  if (problems.empty()) return 0;
  for (const std::string& problem : problems) std::fprintf(stderr, "qob-fuzz: %s\n", problem.c_str());
  std::abort();
}
