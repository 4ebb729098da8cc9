// Benchmarks of the walks a client module waits for: shade collection from
// an occurrence and from a tree node, root retrieval on the frame road, and
// copy roots through the session's working area; a plain walk of shade
// collection to measure the library against; and chains of each recursive
// walk, to show the cost of a level as the walk goes deeper.
//
// Each benchmark first makes one run outside the timing, on a thread of its
// own, to check what the walk appended and that every reference and list
// balances afterwards, and to count platform calls, heap allocations, the
// heap beyond the outputs and the stack. The timed loop then repeats the
// walk; the caller's work between walks (releasing the entries) is left out
// of the timing. A chain runs both its untimed and its timed walks on
// threads whose stack is sized from its depth.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "QOBBenchAllocations.h"
#include "QOBBenchReferenceWalk.h"
#include "QOBBenchStack.h"
#include "QOBBenchStructures.h"
#include "QOBListPtr.h"
#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"

namespace qobbench {
namespace {

/// The timed call of a walk, kept out of line so that an instruction
/// counter can collect exactly its cost (toggle on "*TimedWalk*").
template <class Walk>
[[gnu::noinline]] void TimedWalk(Walk& iWalk) {
  iWalk();
}

/// Whether the library of this process leaves documents out of occurrence
/// walks: it took the setting from this same environment when it loaded.
bool OdtMode() { return std::getenv("SHADDING_ODT_MODE") != nullptr; }

/// The structure that `iBuild` makes for `iSize`, built once per process:
/// Google Benchmark calls a benchmark function once per batch, and with
/// interleaved repetitions comes back to each size many times.
template <class S>
S& Cached(std::unique_ptr<S> (*iBuild)(int), int iSize) {
  static std::map<std::pair<std::unique_ptr<S> (*)(int), int>, std::unique_ptr<S>> cache;
  const auto key = std::make_pair(iBuild, iSize);
  auto where = cache.find(key);
  if (where == cache.end()) where = cache.emplace(key, iBuild(iSize)).first;
  return *where->second;
}

/// The stack of the threads that walk a chain of `iLevels` levels: 1 KiB
/// per level, more than twice what the deepest-reaching walk takes per
/// level (about 400 bytes for the occurrence walk), plus 1 MiB for the
/// thread and the benchmark around the walk; more under a sanitizer.
std::size_t ChainStackBytes(std::int64_t iLevels) {
  return ((std::size_t{1} << 20) + static_cast<std::size_t>(iLevels) * 1024) * kStackFactor;
}

/// Stack bytes that the measuring thread uses for nothing at all.
std::size_t StackBaseline() {
  static const std::size_t baseline = StackBytesUsed([] {});
  return baseline;
}

/// Runs the timed loop `iLoop` on this thread, or, for a walk that needs
/// more stack than this thread may have (`iStackBytes` non-zero), on a
/// thread of its own with that stack. Google Benchmark reads the timers on
/// the thread that runs the loop, so its CPU time is that thread's.
void RunTimed(std::size_t iStackBytes, const std::function<void()>& iLoop) {
  if (iStackBytes == 0)
    iLoop();
  else
    RunOnStack(iStackBytes, iLoop);
}

/// What the untimed run found.
struct Probe {
  std::string error;
  double calls = 0;
  AllocationWindow heap;
  double stackBytes = 0;
};

/// Runs `iWalk` once on a thread of its own (with a stack of `iStackBytes`)
/// with `iScene` active, then `iCheck` (which returns an error text, empty
/// when all is well, and releases what the walk handed to the caller), then
/// checks the balance.
template <class Walk, class Check>
Probe ProbeWalk(QOBMemScene& iScene, Walk& iWalk, Check&& iCheck, std::size_t iStackBytes = kDefaultStackBytes) {
  Probe probe;
  const QOBMemSnapshot before = iScene.Snapshot();
  const std::size_t stack = StackBytesUsed(
      [&] {
        const QOBMemScene::Activation activation(iScene);
        iScene.ResetCalls();
        AllocationWindow heap;
        iWalk();
        heap.Stop();
        probe.heap = heap;
        probe.calls = static_cast<double>(iScene.CallCount());
        probe.error = iCheck();
      },
      iStackBytes);
  probe.stackBytes = static_cast<double>(stack - std::min(stack, StackBaseline()));
  const QOBMemBalance balance = iScene.BalanceSince(before);
  if (probe.error.empty() && !balance.balanced)
    probe.error = "references or lists not balanced after the walk (" + std::to_string(balance.objects.size()) +
                  " objects, " + std::to_string(balance.lists) + " lists)";
  return probe;
}

/// Reports the figures per visited node.
void Report(benchmark::State& state, const Structure& iStructure, const Probe& iProbe) {
  const double nodes = static_cast<double>(iStructure.nodes);
  state.counters["nodes"] = nodes;
  // Seconds per node: the rate of nodes per second, inverted.
  state.counters["time/node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["calls/node"] = iProbe.calls / nodes;
  state.counters["allocs/node"] = static_cast<double>(iProbe.heap.allocations) / nodes;
  // Heap the walk needed at its peak beyond what it left allocated: the
  // outputs' storage stays, everything else goes.
  state.counters["heap_bytes"] = static_cast<double>(iProbe.heap.peakBytes - iProbe.heap.keptBytes);
  state.counters["stack_bytes"] = iProbe.stackBytes;
}

/// Releases the entries of a shade list and empties it, keeping its
/// storage for the next walk.
void ReleaseEntries(QOBListPtrQOBBaseUnknown& ioList) {
  for (int position = 1; position <= ioList.Size(); ++position) {
    auto slot = ioList[position];
    if (QOBBaseUnknown* entry = slot) entry->Release();
    slot = nullptr;
  }
  ioList.RemoveAll(QOBCollec::KeepAllocatedMemory);
}

std::string CheckCount(const char* iWhat, std::int64_t iGot, std::int64_t iExpected) {
  if (iGot == iExpected) return {};
  return std::string(iWhat) + ": " + std::to_string(iGot) + " entries, " + std::to_string(iExpected) + " expected";
}

/// Whether `iGot` holds the entries of `iExpected`, in the same order.
std::string CheckSameEntries(const char* iWhat, QOBListPtrQOBBaseUnknown& iGot, QOBListPtrQOBBaseUnknown& iExpected) {
  if (std::string error = CheckCount(iWhat, iGot.Size(), iExpected.Size()); !error.empty()) return error;
  for (int position = 1; position <= iGot.Size(); ++position)
    if (static_cast<QOBBaseUnknown*>(iGot[position]) != static_cast<QOBBaseUnknown*>(iExpected[position]))
      return std::string(iWhat) + ": entry " + std::to_string(position) + " is not the library's";
  return {};
}

/// A shade walk: the library's entry or the reference walk.
using ShadeWalk = HRESULT (*)(QOBBaseUnknown_var&, QOBListPtrQOBBaseUnknown&, QOBListPtrQOBBaseUnknown&);

/// The two lists that a shade walk filled, released on destruction, and the
/// platform calls the walk made.
struct ShadeLists {
  explicit ShadeLists(const Structure& iStructure)
      : items(static_cast<int>(iStructure.items)), items3d(static_cast<int>(iStructure.items3d)) {}
  ShadeLists(const ShadeLists&) = delete;
  ShadeLists& operator=(const ShadeLists&) = delete;
  ~ShadeLists() {
    ReleaseEntries(items);
    ReleaseEntries(items3d);
  }

  QOBListPtrQOBBaseUnknown items;
  QOBListPtrQOBBaseUnknown items3d;
  std::uint64_t calls = 0;
};

/// What the library's walk appends from the root of `iStructure`, and the
/// platform calls it makes, walked on a thread with a stack of `iStackBytes`.
template <class S>
std::unique_ptr<ShadeLists> LibraryShade(S& iStructure, std::size_t iStackBytes) {
  auto lists = std::make_unique<ShadeLists>(iStructure);
  RunOnStack(iStackBytes, [&] {
    const QOBMemScene::Activation activation(iStructure.scene);
    iStructure.scene.ResetCalls();
    QOBBaseUnknown_var node(iStructure.root->Unknown());
    QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, lists->items, lists->items3d);
    lists->calls = iStructure.scene.CallCount();
  });
  return lists;
}

/// Shade collection by `iShade` from the root of `iStructure`: the caller's
/// lists are made big enough for what the walk appends, as a caller that
/// knows its structure would. With `iExpected`, the walk must append what
/// the library appended there, in the same order, with as many platform
/// calls. A non-zero `iStackBytes` runs the walks on threads with that stack.
template <class S>
void ShadeFrom(benchmark::State& state, S& iStructure, ShadeWalk iShade = &QOBPLMShadeBrowser::GetRecursiveItemsToShade,
               std::size_t iStackBytes = 0, ShadeLists* iExpected = nullptr) {
  QOBListPtrQOBBaseUnknown items(static_cast<int>(iStructure.items));
  QOBListPtrQOBBaseUnknown items3d(static_cast<int>(iStructure.items3d));
  auto walk = [&] {
    QOBBaseUnknown_var node(iStructure.root->Unknown());
    benchmark::DoNotOptimize(iShade(node, items, items3d));
  };
  Probe probe = ProbeWalk(
      iStructure.scene, walk,
      [&] {
        std::string error = CheckCount("item list", items.Size(), iStructure.items);
        if (error.empty()) error = CheckCount("3D item list", items3d.Size(), iStructure.items3d);
        if (error.empty() && iExpected) error = CheckSameEntries("item list", items, iExpected->items);
        if (error.empty() && iExpected) error = CheckSameEntries("3D item list", items3d, iExpected->items3d);
        ReleaseEntries(items);
        ReleaseEntries(items3d);
        return error;
      },
      iStackBytes ? iStackBytes : kDefaultStackBytes);
  if (probe.error.empty() && iExpected && probe.calls != static_cast<double>(iExpected->calls))
    probe.error = std::to_string(probe.calls) + " platform calls, the library " + std::to_string(iExpected->calls);
  if (!probe.error.empty()) {
    state.SkipWithError(probe.error.c_str());
    return;
  }
  RunTimed(iStackBytes, [&] {
    const QOBMemScene::Activation activation(iStructure.scene);
    for (auto _ : state) {
      TimedWalk(walk);
      state.PauseTiming();
      ReleaseEntries(items);
      ReleaseEntries(items3d);
      state.ResumeTiming();
    }
  });
  Report(state, iStructure, probe);
  state.SetLabel(OdtMode() ? "SHADDING_ODT_MODE set" : "SHADDING_ODT_MODE unset");
}

void ShadeOccurrences(benchmark::State& state) {
  ShadeFrom(state, Cached(&BuildOccurrences, static_cast<int>(state.range(0))));
}

void ShadeNodes(benchmark::State& state) {
  ShadeFrom(state, Cached(&BuildNodes, static_cast<int>(state.range(0))));
}

/// The reference walk over the structure of ShadeOccurrences; its untimed
/// run must give the library's two lists, entry for entry.
void ShadeReference(benchmark::State& state) {
  OccurrenceStructure& structure = Cached(&BuildOccurrences, static_cast<int>(state.range(0)));
  const QOBMemSnapshot before = structure.scene.Snapshot();
  {
    const std::unique_ptr<ShadeLists> library = LibraryShade(structure, kDefaultStackBytes);
    ShadeFrom(state, structure, &ReferenceShade, 0, library.get());
  }
  if (!structure.scene.BalanceSince(before).balanced)
    state.SkipWithError("references or lists not balanced after the library's walk");
}

/// A root-browsing operation that fills an output list; the list is made
/// and destroyed outside the timing. A non-zero `iStackBytes` runs the
/// walks on threads with that stack.
template <class S, class Operation>
void Roots(benchmark::State& state, S& iStructure, Operation&& iOperation, std::size_t iStackBytes = 0) {
  std::unique_ptr<QOBListValQOBBaseUnknown_var> roots;
  auto walk = [&] { benchmark::DoNotOptimize(iOperation(*roots, iStructure.helper)); };
  roots = std::make_unique<QOBListValQOBBaseUnknown_var>();
  const Probe probe = ProbeWalk(
      iStructure.scene, walk,
      [&] {
        std::string error = CheckCount("output list", roots->Size(), iStructure.items);
        roots.reset();
        return error;
      },
      iStackBytes ? iStackBytes : kDefaultStackBytes);
  if (!probe.error.empty()) {
    state.SkipWithError(probe.error.c_str());
    return;
  }
  RunTimed(iStackBytes, [&] {
    const QOBMemScene::Activation activation(iStructure.scene);
    for (auto _ : state) {
      state.PauseTiming();
      roots = std::make_unique<QOBListValQOBBaseUnknown_var>();
      state.ResumeTiming();
      TimedWalk(walk);
      state.PauseTiming();
      roots.reset();
      state.ResumeTiming();
    }
  });
  Report(state, iStructure, probe);
}

void FrameRoots(benchmark::State& state) {
  Roots(state, Cached(&BuildFrameRoots, static_cast<int>(state.range(0))), &QOBPLMRootBrowser::RetrieveRootsNoFake);
}

void CopyRoots(benchmark::State& state) {
  Roots(state, Cached(&BuildCopyRoots, static_cast<int>(state.range(0))), &QOBPLMRootBrowser::GetPLMCopyRoots);
}

/// The occurrence walk down a chain of child occurrences.
void ChainOccurrences(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  ShadeFrom(state, Cached(&BuildOccurrenceChain, levels), &QOBPLMShadeBrowser::GetRecursiveItemsToShade,
            ChainStackBytes(levels));
}

/// The node walk down a chain of navigation children.
void ChainNodes(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  ShadeFrom(state, Cached(&BuildNodeChain, levels), &QOBPLMShadeBrowser::GetRecursiveItemsToShade,
            ChainStackBytes(levels));
}

/// Root retrieval down a chain of fake nodes to the one real node.
void ChainFakeNodes(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  Roots(state, Cached(&BuildFakeNodeChain, levels), &QOBPLMRootBrowser::RetrieveRootsNoFake, ChainStackBytes(levels));
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void Common(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
}

BENCHMARK(ShadeOccurrences)->ArgName("depth")->DenseRange(3, 6)->Apply(Common);
BENCHMARK(ShadeReference)->ArgName("depth")->DenseRange(3, 6)->Apply(Common);
BENCHMARK(ShadeNodes)->ArgName("depth")->DenseRange(3, 6)->Apply(Common);
BENCHMARK(FrameRoots)->ArgName("candidates")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);
BENCHMARK(CopyRoots)->ArgName("selected")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);
BENCHMARK(ChainOccurrences)->ArgName("levels")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);
BENCHMARK(ChainNodes)->ArgName("levels")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);
BENCHMARK(ChainFakeNodes)->ArgName("levels")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);

}  // namespace
}  // namespace qobbench

BENCHMARK_MAIN();
