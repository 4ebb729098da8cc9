// Benchmarks of the walks a client module waits for: shade collection from
// an occurrence and from a tree node, root retrieval on the frame road, and
// copy roots through the session's working area.
//
// Each benchmark first makes one run outside the timing, on a thread of its
// own, to check what the walk appended and that every reference and list
// balances afterwards, and to count platform calls, heap allocations, the
// heap beyond the outputs and the stack. The timed loop then repeats the
// walk; the caller's work between walks (releasing the entries) is left out
// of the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "QOBBenchAllocations.h"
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

/// The structure of type `S` of size `iSize`, built once per process:
/// Google Benchmark calls a benchmark function once per batch, and with
/// interleaved repetitions comes back to each size many times.
template <class S>
S& Cached(std::unique_ptr<S> (*iBuild)(int), int iSize) {
  static std::map<int, std::unique_ptr<S>> cache;
  auto where = cache.find(iSize);
  if (where == cache.end()) where = cache.emplace(iSize, iBuild(iSize)).first;
  return *where->second;
}

/// Stack bytes that the measuring thread uses for nothing at all.
std::size_t StackBaseline() {
  static const std::size_t baseline = StackBytesUsed([] {});
  return baseline;
}

/// What the untimed run found.
struct Probe {
  std::string error;
  double calls = 0;
  AllocationWindow heap;
  double stackBytes = 0;
};

/// Runs `iWalk` once on a thread of its own with `iScene` active, then
/// `iCheck` (which returns an error text, empty when all is well, and
/// releases what the walk handed to the caller), then checks the balance.
template <class Walk, class Check>
Probe ProbeWalk(QOBMemScene& iScene, Walk& iWalk, Check&& iCheck) {
  Probe probe;
  const QOBMemSnapshot before = iScene.Snapshot();
  const std::size_t stack = StackBytesUsed([&] {
    const QOBMemScene::Activation activation(iScene);
    iScene.ResetCalls();
    AllocationWindow heap;
    iWalk();
    heap.Stop();
    probe.heap = heap;
    probe.calls = static_cast<double>(iScene.CallCount());
    probe.error = iCheck();
  });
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

/// Shade collection from `iRoot`: the caller's lists are made big enough
/// for what the walk appends, as a caller that knows its structure would.
template <class S>
void ShadeFrom(benchmark::State& state, S& iStructure) {
  QOBListPtrQOBBaseUnknown items(static_cast<int>(iStructure.items));
  QOBListPtrQOBBaseUnknown items3d(static_cast<int>(iStructure.items3d));
  auto walk = [&] {
    QOBBaseUnknown_var node(iStructure.root->Unknown());
    benchmark::DoNotOptimize(QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, items, items3d));
  };
  const Probe probe = ProbeWalk(iStructure.scene, walk, [&] {
    std::string error = CheckCount("item list", items.Size(), iStructure.items);
    if (error.empty()) error = CheckCount("3D item list", items3d.Size(), iStructure.items3d);
    ReleaseEntries(items);
    ReleaseEntries(items3d);
    return error;
  });
  if (!probe.error.empty()) {
    state.SkipWithError(probe.error.c_str());
    return;
  }
  const QOBMemScene::Activation activation(iStructure.scene);
  for (auto _ : state) {
    TimedWalk(walk);
    state.PauseTiming();
    ReleaseEntries(items);
    ReleaseEntries(items3d);
    state.ResumeTiming();
  }
  Report(state, iStructure, probe);
  state.SetLabel(OdtMode() ? "SHADDING_ODT_MODE set" : "SHADDING_ODT_MODE unset");
}

void ShadeOccurrences(benchmark::State& state) {
  ShadeFrom(state, Cached(&BuildOccurrences, static_cast<int>(state.range(0))));
}

void ShadeNodes(benchmark::State& state) {
  ShadeFrom(state, Cached(&BuildNodes, static_cast<int>(state.range(0))));
}

/// A root-browsing operation that fills an output list; the list is made
/// and destroyed outside the timing.
template <class S, class Operation>
void Roots(benchmark::State& state, S& iStructure, Operation&& iOperation) {
  std::unique_ptr<QOBListValQOBBaseUnknown_var> roots;
  auto walk = [&] { benchmark::DoNotOptimize(iOperation(*roots, iStructure.helper)); };
  roots = std::make_unique<QOBListValQOBBaseUnknown_var>();
  const Probe probe = ProbeWalk(iStructure.scene, walk, [&] {
    std::string error = CheckCount("output list", roots->Size(), iStructure.items);
    roots.reset();
    return error;
  });
  if (!probe.error.empty()) {
    state.SkipWithError(probe.error.c_str());
    return;
  }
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
  Report(state, iStructure, probe);
}

void FrameRoots(benchmark::State& state) {
  Roots(state, Cached(&BuildFrameRoots, static_cast<int>(state.range(0))), &QOBPLMRootBrowser::RetrieveRootsNoFake);
}

void CopyRoots(benchmark::State& state) {
  Roots(state, Cached(&BuildCopyRoots, static_cast<int>(state.range(0))), &QOBPLMRootBrowser::GetPLMCopyRoots);
}

double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void Common(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
}

BENCHMARK(ShadeOccurrences)->ArgName("depth")->DenseRange(3, 6)->Apply(Common);
BENCHMARK(ShadeNodes)->ArgName("depth")->DenseRange(3, 6)->Apply(Common);
BENCHMARK(FrameRoots)->ArgName("candidates")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);
BENCHMARK(CopyRoots)->ArgName("selected")->RangeMultiplier(10)->Range(1000, 100000)->Apply(Common);

}  // namespace
}  // namespace qobbench

BENCHMARK_MAIN();
