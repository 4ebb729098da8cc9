// Measures how many levels each recursive walk of the library goes before
// the stack of its thread runs out, on threads of 1 MiB (the default of a
// Windows thread) and 8 MiB (the usual default on Linux).
//
//   QOBStackDepth [STACK-MIB ...]
//
// Each probe walks a chain of a given depth in a child process, so that a
// stack overflow ends only the probe; the depth is then narrowed down by
// bisection to the deepest chain that walks through.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QOBDeepChain.h"

namespace {
/// Whether a walk over `iDepth` levels ends well on a stack of `iStackBytes`.
bool WalksThrough(QOBWalk iWalk, std::size_t iDepth, std::size_t iStackBytes) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (child == 0) {
    bool done = false;
    {
      QOBDeepChain chain(iWalk, iDepth);
      QOBRunOnStack(iStackBytes, [&] { done = chain.Walk() == chain.Expected() && chain.Balanced(); });
    }
    std::_Exit(done ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The deepest chain that walks through, exact to the level.
std::size_t DeepestLevel(QOBWalk iWalk, std::size_t iStackBytes) {
  std::size_t good = 0;
  std::size_t bad = 256;
  while (WalksThrough(iWalk, bad, iStackBytes)) {
    good = bad;
    bad *= 2;
  }
  while (bad - good > 1) {
    const std::size_t middle = good + (bad - good) / 2;
    (WalksThrough(iWalk, middle, iStackBytes) ? good : bad) = middle;
  }
  return good;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> stacksMiB;
  for (int i = 1; i < argc; ++i) stacksMiB.push_back(std::strtoul(argv[i], nullptr, 10));
  if (stacksMiB.empty()) stacksMiB = {1, 8};

  std::printf("%-20s", "walk");
  for (std::size_t mib : stacksMiB) std::printf("  %9zu MiB  bytes/level", mib);
  std::printf("\n");
  for (QOBWalk walk : QOBAllWalks()) {
    std::printf("%-20s", std::string(QOBWalkName(walk)).c_str());
    for (std::size_t mib : stacksMiB) {
      const std::size_t bytes = mib << 20;
      const std::size_t depth = DeepestLevel(walk, bytes);
      std::printf("  %13zu  %11zu", depth, depth ? bytes / depth : 0);
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}
