// qob-browse SCENE COMMAND [ARGS] [--json] [--trace] [--fail-at N] [--max-calls N] [--graph FILE] [--strict]
#include <fcntl.h>

#include <cstdio>
#include <iostream>

#include "QOBBrowseCommandLine.h"
#include "QOBBrowseOutOfMemory.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {
/// Whether the process was started with its standard output closed. The
/// descriptor is then taken by the null device, so that no file the command
/// opens gets it and receives the output instead.
bool StandardOutputWasClosed() {
#if defined(_WIN32)
  if (_get_osfhandle(_fileno(stdout)) != -1) return false;
  return true;
#else
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return false;
  const int null = open("/dev/null", O_WRONLY);
  if (null != -1 && null != STDOUT_FILENO) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  return true;
#endif
}

/// The command line, and what the run that it asks for ends with.
struct Run {
  int argc;
  char** argv;
  int status = 0;
};

/// Runs `ioRun` here.
void RunHere(Run& ioRun) { ioRun.status = QOBBrowseMain(ioRun.argc, ioRun.argv, std::cout, std::cerr); }

#if !defined(_WIN32)
/// The stack of the thread that runs a command line: what a process
/// commonly gets, whatever `ulimit -s` gave this one. Loading a scene and
/// reading the command line need a few hundred KiB of it; the walks and the
/// picture run on threads of their own, sized by the scene.
constexpr std::size_t kMainStack = std::size_t{8} << 20;

void* RunOnThread(void* ioRun) {
  RunHere(*static_cast<Run*>(ioRun));
  return nullptr;
}

/// Runs `ioRun` on a thread with a stack of kMainStack; false, and nothing
/// is run, when no such thread can be had.
bool RunOnSizedThread(Run& ioRun) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kMainStack) == 0 &&
                       pthread_create(&thread, &attributes, RunOnThread, &ioRun) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}
#endif
}  // namespace

int main(int argc, char** argv) {
  // Before the thread that runs the command line.
  QOBBrowseUseOneHeap();
  // Writing to a closed output must not pass for success.
  if (StandardOutputWasClosed()) std::cout.setstate(std::ios::badbit);
  Run run{argc, argv};
#if !defined(_WIN32)
  // The process's own stack may be far smaller than loading needs (a
  // `ulimit -s` of some KiB); without a thread, the run takes its chance
  // on it.
  if (RunOnSizedThread(run)) return run.status;
#endif
  RunHere(run);
  return run.status;
}
