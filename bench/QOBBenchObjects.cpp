// What a scene's objects weigh: the heap that a scene of N objects, built
// through the in-memory platform's C++ interface, holds per object while it
// lives, beside sizeof(QOBMemObject). SceneObjects: each object is an
// occurrence and a PLM component named "O1", "O2", ... (short enough to be
// held in the name itself), a child occurrence of one root: what a chain or
// a tree scene holds. SceneComponents: each object answers to
// QOBIPLMComponent alone, named "C1", "C2", ..., listed by one components
// set: what a flat scene holds.
#include <benchmark/benchmark.h>

#include <string>

#include "QOBBenchAllocations.h"
#include "QOBMemScene.h"

namespace qobbench {
namespace {

constexpr QOBMemInterfaces kOccurrence{QOBMemInterface::NavOccurrence, QOBMemInterface::Component};

/// Builds the flat scene of `iCount` objects into `ioScene`.
void BuildFlat(QOBMemScene& ioScene, int iCount) {
  QOBMemObject& root = ioScene.Add("Root", kOccurrence);
  root.childOccurrences.reserve(static_cast<std::size_t>(iCount));
  for (int i = 1; i <= iCount; ++i) root.childOccurrences.push_back(&ioScene.Add("O" + std::to_string(i), kOccurrence));
}

/// Builds the components set and `iCount` components into `ioScene`.
void BuildComponents(QOBMemScene& ioScene, int iCount) {
  QOBMemObject& set = ioScene.Add("Set", {QOBMemInterface::ComponentsSet});
  set.EditRare().components.reserve(static_cast<std::size_t>(iCount));
  for (int i = 1; i <= iCount; ++i)
    set.EditRare().components.push_back(&ioScene.Add("C" + std::to_string(i), {QOBMemInterface::Component}));
}

/// Weighs the scene that `iBuild` makes of `state.range(0)` objects.
void Weigh(benchmark::State& state, void (*iBuild)(QOBMemScene&, int)) {
  const int count = static_cast<int>(state.range(0));
  std::int64_t held = 0;
  for (auto _ : state) {
    QOBMemScene scene;
    AllocationWindow heap;
    iBuild(scene, count);
    heap.Stop();
    held = heap.keptBytes;
    // The time is that of building and freeing the scene.
  }
  state.counters["objects"] = count;
  state.counters["heap_bytes/object"] = static_cast<double>(held) / count;
  state.counters["sizeof"] = static_cast<double>(sizeof(QOBMemObject));
}

void SceneObjects(benchmark::State& state) { Weigh(state, BuildFlat); }
void SceneComponents(benchmark::State& state) { Weigh(state, BuildComponents); }

BENCHMARK(SceneObjects)->ArgName("objects")->RangeMultiplier(10)->Range(10000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneComponents)
    ->ArgName("objects")
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qobbench
