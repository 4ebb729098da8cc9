// What a typing service's call costs as the scene's types grow, from 10^2 to
// 10^6: each answer must take the same time whatever their number, so that a
// bound on the calls bounds the time.
//
// TypeKindOf: a chain of N PLM types, T1 the root and each next one deriving
// from the one before; IsKindOf of the deepest against the root, the
// question that walking the chain answers last. KnowledgeTypes: N knowledge
// types K1 ... KN; RetrieveKnowledgeType of one named near the middle of
// the sorted names, then DoesObjectSupportsType of an object (which
// supports it) with that type. SupportsType: an object that supports N
// knowledge types S1 ... SN; DoesObjectSupportsType with SN, the last one,
// which a scan of its list would reach last; the object's index of the
// list is made at the first call, before the timing (once per edit of the
// list, not per call). Each iteration asks the same question, so
// that the cache holds what it reads at every size: the figure is the work
// of the answer, not the memory's latency.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "QOBLomTypeServices.h"
#include "QOBMemScene.h"
#include "QOBPLMTypeH.h"

namespace qobbench {
namespace {

/// The name of type `iNumber` of a family.
std::string TypeName(char iFamily, std::int64_t iNumber) { return iFamily + std::to_string(iNumber); }

void TypeKindOf(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  QOBMemScene scene;
  scene.AddPLMType(TypeName('T', 1), std::nullopt);
  for (std::int64_t i = 2; i <= count; ++i) scene.AddPLMType(TypeName('T', i), TypeName('T', i - 1));
  const QOBMemScene::Activation activation(scene);
  const QOBPLMTypeH deepest(TypeName('T', count).c_str(), QOBPLMRepositoryName_Null);
  const QOBPLMTypeH root(TypeName('T', 1).c_str(), QOBPLMRepositoryName_Null);
  for (auto _ : state) benchmark::DoNotOptimize(QOBPLMTypeDescriptor::IsKindOf(deepest, root));
  if (QOBPLMTypeDescriptor::IsKindOf(deepest, root) != S_OK) state.SkipWithError("the deepest type is no root's kind");
  state.counters["types"] = static_cast<double>(count);
}

void KnowledgeTypes(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  QOBMemScene scene;
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 1; i <= count; ++i) names.push_back(TypeName('K', i));
  scene.SetKnowledgeTypes(names);
  const std::string sought = TypeName('K', count / 2);
  QOBMemObject& object = scene.Add("O", {QOBMemInterface::LomObject});
  object.EditRare().supports = {sought};
  const QOBMemScene::Activation activation(scene);
  QOBILomObject_var lom = QOBBaseUnknown_var(object.Unknown());
  unsigned char supports = 0;
  for (auto _ : state) {
    QOBIType_var type;
    QOBLomTypeProtectedServices::RetrieveKnowledgeType(sought.c_str(), type);
    QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, type, supports);
    benchmark::DoNotOptimize(supports);
  }
  if (supports != 1) state.SkipWithError("the object does not support its type");
  state.counters["types"] = static_cast<double>(count);
}

void SupportsType(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  QOBMemScene scene;
  const std::string sought = TypeName('S', count);
  scene.SetKnowledgeTypes({sought});
  QOBMemObject& object = scene.Add("O", {QOBMemInterface::LomObject});
  std::vector<std::string> supported;
  supported.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 1; i <= count; ++i) supported.push_back(TypeName('S', i));
  object.EditRare().supports = std::move(supported);
  const QOBMemScene::Activation activation(scene);
  QOBILomObject_var lom = QOBBaseUnknown_var(object.Unknown());
  QOBIType_var type;
  QOBLomTypeProtectedServices::RetrieveKnowledgeType(sought.c_str(), type);
  unsigned char supports = 0;
  QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, type, supports);
  for (auto _ : state) {
    QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, type, supports);
    benchmark::DoNotOptimize(supports);
  }
  if (supports != 1) state.SkipWithError("the object does not support its last type");
  state.counters["types"] = static_cast<double>(count);
}

BENCHMARK(TypeKindOf)->ArgName("types")->RangeMultiplier(10)->Range(100, 1000000);
BENCHMARK(KnowledgeTypes)->ArgName("types")->RangeMultiplier(10)->Range(100, 1000000);
BENCHMARK(SupportsType)->ArgName("types")->RangeMultiplier(10)->Range(100, 1000000);

}  // namespace
}  // namespace qobbench
