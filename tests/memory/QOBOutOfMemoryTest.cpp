// qob-browse in-process on a heap of each size that makes a different
// allocation fail: each run ends with its result or with the one
// out-of-memory line and status 6, never an abort, and what was known of
// the references by then is that they balanced.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <ostream>
#include <regex>
#include <streambuf>
#include <string>
#include <vector>

#include "QOBBrowseCommandLine.h"
#include "QOBBrowseSession.h"
#include "QOBFailingNew.h"
#include "QOBMemoryScenes.h"
#include "QOBSceneFile.h"
#include "QOBTestFolder.h"

namespace {
/// A stream into a buffer of its own, which asks for no memory while it is
/// written: what the command prints while none is left still arrives.
class FixedStream : public std::ostream {
 public:
  FixedStream() : std::ostream(&_buffer) {}
  std::string Text() const { return _buffer.Text(); }
  void Clear() {
    _buffer.Reset();
    clear();
  }

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer() { Reset(); }
    void Reset() { setp(_bytes.data(), _bytes.data() + _bytes.size()); }
    std::string Text() const { return std::string(pbase(), pptr()); }

   private:
    std::array<char, std::size_t{1} << 20> _bytes;
  };
  Buffer _buffer;
};

/// One command line on a scene of its own, and the phases that its heaps
/// too small make run out of memory (a heap that leaves a failure no room
/// to unwind would show as an abort). The heap is bounded from the start,
/// or once the scene is loaded: loading needs more than the command does.
struct Case {
  const char* name;
  std::string scene;
  std::vector<std::string> arguments;
  bool fromLoaded;
  std::set<std::string> phases;
};

std::ostream& operator<<(std::ostream& oOut, const Case& iCase) { return oOut << iCase.name; }

const std::string kReading = QOBBrowsePhase::kReading;
const std::string kLoading = QOBBrowsePhase::kLoading;
const std::string kRunning = QOBBrowsePhase::kRunning;
const std::string kPrinting = QOBBrowsePhase::kPrinting;
/// The phases in the order a run goes through them.
const std::vector<std::string> kPhases = {kReading, kLoading, kRunning, kPrinting};

class OutOfMemoryTest : public ::testing::TestWithParam<Case> {
 protected:
  int Run(std::size_t iHeap) {
    std::optional<QOBFailingNew> heap;
    const auto load = [&](const std::string& iScene) {
      QOBSceneFile file = QOBLoadSceneFile(iScene);
      if (GetParam().fromLoaded) heap.emplace(iHeap);
      return file;
    };

    _out.Clear();
    _err.Clear();
    std::vector<const char*> argv{"qob-browse", _scene.c_str()};
    for (const std::string& argument : GetParam().arguments) argv.push_back(argument.c_str());
    if (!GetParam().fromLoaded) heap.emplace(iHeap);
    const int status = QOBBrowseMain(static_cast<int>(argv.size()), argv.data(), _out, _err, load);
    heap.reset();
    // Heaps that differ by less make hardly another allocation fail.
    _limits = QOBFailingNew::Limits(256);
    return status;
  }
  void SetUp() override {
    _scene = (QOBTestFolder() / (std::string(GetParam().name) + ".json")).string();
    std::ofstream(_scene, std::ios::binary) << GetParam().scene;
  }
  std::string _scene;
  FixedStream _out, _err;
  std::vector<std::size_t> _limits;
};

TEST_P(OutOfMemoryTest, EveryHeapTooSmallEndsInTheLineOrTheResult) {
  if (QOBSanitized()) GTEST_SKIP() << "a sanitizer's allocator serves this build; the heap cannot be bounded here";
  // Twice: the first run makes the function-local constants, whose
  // allocations come once in a process.
  Run(0);
  const int status = Run(0);
  const std::string out = _out.Text();
  const std::vector<std::size_t> limits = _limits;
  // The scenes' first object is named by nothing: the one warning's line.
  ASSERT_EQ(_err.Text(), "qob-browse: 1 warning; qob-browse " + _scene + " check lists them\n");
  ASSERT_FALSE(limits.empty());
  const std::regex line("qob-browse: out of memory while ([a-z ]+) \\([0-9]+ MB in use\\)(; references balanced)?\n");
  std::size_t phase = 0;
  std::set<std::string> phases;
  for (const std::size_t heap : limits) {
    const int failed = Run(heap);
    if (failed == status && _out.Text() == out) continue;
    std::smatch match;
    const std::string err = _err.Text();
    ASSERT_EQ(failed, QOBBrowseOutOfMemory) << "heap " << heap << ": " << err;
    ASSERT_TRUE(std::regex_match(err, match, line)) << "heap " << heap << ": " << err;
    const auto named = std::find(kPhases.begin(), kPhases.end(), match[1].str());
    ASSERT_NE(named, kPhases.end()) << err;
    // A later allocation fails in the same phase or a later one.
    const std::size_t now = static_cast<std::size_t>(named - kPhases.begin());
    ASSERT_GE(now, phase) << "heap " << heap << ": " << err;
    phase = now;
    phases.insert(*named);
  }
#if !defined(_WIN32)
  // Which allocations fail first depends on the C library's heap: the
  // phases are those of this one.
  EXPECT_EQ(phases, GetParam().phases);
#endif
}

INSTANTIATE_TEST_SUITE_P(Commands, OutOfMemoryTest,
                         ::testing::Values(Case{"Load", FlatScene(2000), {"tree", "Set"}, false, {kReading, kLoading}},
                                           // The buffer of the output is the most a tree takes.
                                           Case{"TreeText", FlatScene(2000), {"tree", "Set"}, true, {kPrinting}},
                                           Case{"TreeJson", FlatScene(2000), {"tree", "Set", "--json"}, true, {kPrinting}},
                                           // The trace grows with every call, past the 64 KiB that a
                                           // run holds back for its end.
                                           Case{"ShadeTraceJson", ChainScene(1000), {"shade", "L1", "--trace", "--json"},
                                                true, {kRunning}}),
                         [](const ::testing::TestParamInfo<Case>& iInfo) { return std::string(iInfo.param.name); });
}  // namespace
