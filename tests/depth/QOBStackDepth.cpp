// Measures how many levels each recursive walk of the library goes before
// the stack of its thread runs out, on threads of 1 MiB (the default of a
// Windows thread) and 8 MiB (the usual default on Linux).
//
//   QOBStackDepth [STACK-MIB ...]
//
// Each probe walks a chain of a given depth in a child process, so that a
// stack overflow ends only the probe; the depth is then narrowed down by
// bisection to the deepest chain that walks through. A walk that keeps its
// deep levels off the stack goes through chains of any depth: past
// kMaxDepth levels it is reported as going further than that.
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QOBDeepChain.h"

namespace {
/// The deepest chain a probe builds: a walk that goes through it is not
/// bounded by its stack.
constexpr std::size_t kMaxDepth = std::size_t{1} << 22;
/// The largest stack a probe is given, in MiB.
constexpr std::size_t kMaxStackMiB = 4096;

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

/// The deepest chain that walks through, exact to the level; none when
/// a chain of kMaxDepth levels does.
std::optional<std::size_t> DeepestLevel(QOBWalk iWalk, std::size_t iStackBytes) {
  std::size_t good = 0;
  std::size_t bad = 256;
  while (WalksThrough(iWalk, bad, iStackBytes)) {
    if (bad == kMaxDepth) return std::nullopt;
    good = bad;
    bad *= 2;
  }
  while (bad - good > 1) {
    const std::size_t middle = good + (bad - good) / 2;
    (WalksThrough(iWalk, middle, iStackBytes) ? good : bad) = middle;
  }
  return good;
}

/// A stack size in MiB as the command line gives it: decimal digits, from
/// 1 to kMaxStackMiB.
std::optional<std::size_t> StackMiB(std::string_view iText) {
  std::size_t mib = 0;
  const auto [end, error] = std::from_chars(iText.data(), iText.data() + iText.size(), mib);
  if (error != std::errc() || end != iText.data() + iText.size() || mib == 0 || mib > kMaxStackMiB)
    return std::nullopt;
  return mib;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> stacksMiB;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::printf("usage: QOBStackDepth [STACK-MIB ...]\n"
                  "The deepest chain each walk goes through on threads of the given stack sizes\n"
                  "(1 and 8 MiB if none is given), found by probes in child processes.\n");
      return 0;
    }
    const std::optional<std::size_t> mib = StackMiB(argument);
    if (!mib) {
      std::fprintf(stderr, "QOBStackDepth: argument %d: not a stack size in MiB from 1 to %zu (--help)\n", i,
                   kMaxStackMiB);
      return 1;
    }
    stacksMiB.push_back(*mib);
  }
  if (stacksMiB.empty()) stacksMiB = {1, 8};

  std::printf("%-20s", "walk");
  for (std::size_t mib : stacksMiB) std::printf("  %9zu MiB  bytes/level", mib);
  std::printf("\n");
  for (QOBWalk walk : QOBAllWalks()) {
    std::printf("%-20s", std::string(QOBWalkName(walk)).c_str());
    for (std::size_t mib : stacksMiB) {
      const std::size_t bytes = mib << 20;
      if (const std::optional<std::size_t> depth = DeepestLevel(walk, bytes))
        std::printf("  %13zu  %11zu", *depth, *depth ? bytes / *depth : 0);
      else
        std::printf("  %13s  %11s", (">" + std::to_string(kMaxDepth)).c_str(), "<1");
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}
