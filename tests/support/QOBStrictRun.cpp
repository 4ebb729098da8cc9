// Linked into the test programs that call the library's walks: when the
// environment says so (QOB_TEST_STRICT=1, as CTest's ".Strict" tests set
// it), every scene the program makes is strict from the start, so that each
// of its tests also runs on a platform that hands out a pointer of its own at
// each query.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QOBMemScene.h"

namespace {
/// Read once, before any test makes a scene.
[[maybe_unused]] const bool kStrictRun = [] {
  const char* value = std::getenv("QOB_TEST_STRICT");
  if (!value || std::strcmp(value, "0") == 0) return false;
  if (std::strcmp(value, "1") != 0) {
    std::fprintf(stderr, "QOB_TEST_STRICT is \"%s\": set it to 1 for a strict run, or to 0 or nothing\n", value);
    std::exit(2);
  }
  QOBMemScene::SetStrictByDefault(true);
  return true;
}();
}  // namespace
