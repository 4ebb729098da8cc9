// qob-browse SCENE COMMAND [ARGS] [--json] [--trace] [--fail-at N] [--max-calls N] [--graph FILE] [--strict]
#include <fcntl.h>

#include <cstdio>
#include <iostream>

#include "QOBBrowseCommandLine.h"

#if defined(_WIN32)
#include <io.h>
#else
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
}  // namespace

int main(int argc, char** argv) {
  // Writing to a closed output must not pass for success.
  if (StandardOutputWasClosed()) std::cout.setstate(std::ios::badbit);
  return QOBBrowseMain(argc, argv, std::cout, std::cerr);
}
