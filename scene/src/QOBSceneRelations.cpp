#include "QOBSceneRelations.h"

namespace {
using enum QOBMemInterface;

const QOBSceneRelation kRelations[QOBSceneRelationCount] = {
    {"referenceOfInstance", NavInstance, NavReference, &QOBMemObject::referenceOfInstance},
    {"repReferenceOfRepInstance", NavRepInstance, NavRepReference, &QOBMemObject::repReferenceOfRepInstance},
    {"instanceOfOccurrence", NavOccurrence, NavInstance, &QOBMemObject::instanceOfOccurrence},
    {"referenceOfOccurrence", NavOccurrence, NavReference, &QOBMemObject::referenceOfOccurrence},
    {"repInstanceOfRepOccurrence", NavRepOccurrence, NavRepInstance, &QOBMemObject::repInstanceOfRepOccurrence},
    {"referenceComponent", KUDPLMObjectUI, Component, &QOBMemObject::referenceComponent},
    {"instanceComponent", KUDPLMObjectUI, Component, &QOBMemObject::instanceComponent},
    {"children", NavigateObject, std::nullopt, &QOBMemObject::children},
    {"childOccurrences", NavOccurrence, NavOccurrence, &QOBMemObject::childOccurrences},
    {"repOccurrences", NavOccurrence, NavRepOccurrence, &QOBMemObject::repOccurrences},
    {"childEntities", NavReference, NavEntity, &QOBMemObject::childEntities},
    {"childNavigations", OccurrenceNavigate, OccurrenceNavigate, &QOBMemObject::childNavigations},
    {"components", ComponentsSet, Component, &QOBMemObject::components},
};

/// The targets a relation's field yields on `object`.
struct Targets {
  const QOBMemObject& object;

  std::span<QOBMemObject* const> operator()(QOBSceneRelation::Single iMember) const noexcept {
    const auto& target = object.*iMember;
    return target ? std::span<QOBMemObject* const>(&target, 1) : std::span<QOBMemObject* const>();
  }
  std::span<QOBMemObject* const> operator()(QOBSceneRelation::List iMember) const noexcept { return object.*iMember; }
  std::span<QOBMemObject* const> operator()(QOBSceneRelation::OptionalList iMember) const noexcept {
    const auto& list = object.*iMember;
    return list ? std::span<QOBMemObject* const>(*list) : std::span<QOBMemObject* const>();
  }
};
}  // namespace

std::span<const QOBSceneRelation, QOBSceneRelationCount> QOBSceneRelations() noexcept { return kRelations; }

std::span<QOBMemObject* const> QOBSceneRelationTargets(const QOBMemObject& iObject, std::size_t iRelation) noexcept {
  return std::visit(Targets{iObject}, kRelations[iRelation].member);
}

bool QOBSceneRelationIsSingle(std::size_t iRelation) noexcept {
  return std::holds_alternative<QOBSceneRelation::Single>(kRelations[iRelation].member);
}

bool QOBSceneRelationIsSet(const QOBMemObject& iObject, std::size_t iRelation) noexcept {
  if (const auto* children = std::get_if<QOBSceneRelation::OptionalList>(&kRelations[iRelation].member))
    return (iObject.*(*children)).has_value();
  return !QOBSceneRelationTargets(iObject, iRelation).empty();
}

bool QOBSceneHasTargets(const QOBMemObject& iObject) noexcept {
  for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation)
    if (!QOBSceneRelationTargets(iObject, relation).empty()) return true;
  return false;
}
