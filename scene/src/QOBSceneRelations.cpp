/*
 * Answers which objects each relation of a scene object leads to, and whether that relation is
 * set. One constant table ties a relation's name and interfaces to the field that holds its
 * targets, and the queries take a relation as its index there. They hand the field to a visitor
 * that turns a single pointer, a list or an optional list into one span, so callers need not know
 * how targets are stored.
 */
#include "QOBSceneRelations.h"

namespace {
using enum QOBMemInterface;

const QOBSceneRelation kRelations[QOBSceneRelationCount] = {
    {"referenceOfInstance", NavInstance, NavReference, &QOBMemObject::referenceOfInstance},
    {"repReferenceOfRepInstance", NavRepInstance, NavRepReference, &QOBMemObject::repReferenceOfRepInstance},
    {"instanceOfOccurrence", NavOccurrence, NavInstance, &QOBMemObject::instanceOfOccurrence},
    {"referenceOfOccurrence", NavOccurrence, NavReference, &QOBMemObject::referenceOfOccurrence},
    {"repInstanceOfRepOccurrence", NavRepOccurrence, NavRepInstance, &QOBMemObject::repInstanceOfRepOccurrence},
    {"referenceComponent", KUDPLMObjectUI, Component, &QOBMemRareFields::referenceComponent},
    {"instanceComponent", KUDPLMObjectUI, Component, &QOBMemRareFields::instanceComponent},
    {"children", NavigateObject, std::nullopt, &QOBMemRareFields::children},
    {"childOccurrences", NavOccurrence, NavOccurrence, &QOBMemObject::childOccurrences},
    {"repOccurrences", NavOccurrence, NavRepOccurrence, &QOBMemObject::repOccurrences},
    {"childEntities", NavReference, NavEntity, &QOBMemObject::childEntities},
    {"childNavigations", OccurrenceNavigate, OccurrenceNavigate, &QOBMemRareFields::childNavigations},
    {"components", ComponentsSet, Component, &QOBMemRareFields::components},
};

/// The targets a relation's field yields on `object`.
struct Targets {
  const QOBMemObject& object;

  std::span<QOBMemObject* const> operator()(QOBSceneRelation::Single iMember) const noexcept {
    const auto& target = iMember.Of(object);
    // The span points at the pointer `target` refers to, hence the reference: over a local copy it
    // would dangle on return. Null gives an empty span.
    return target ? std::span<QOBMemObject* const>(&target, 1) : std::span<QOBMemObject* const>();
  }
  std::span<QOBMemObject* const> operator()(QOBSceneRelation::List iMember) const noexcept {
    return iMember.Of(object);
  }
  std::span<QOBMemObject* const> operator()(QOBSceneRelation::OptionalList iMember) const noexcept {
    const auto& list = iMember.Of(object);
    return list ? std::span<QOBMemObject* const>(*list) : std::span<QOBMemObject* const>();
  }
};
}  // namespace

std::span<const QOBSceneRelation, QOBSceneRelationCount> QOBSceneRelations() noexcept { return kRelations; }

// The index is not checked, so it must be below QOBSceneRelationCount.
std::span<QOBMemObject* const> QOBSceneRelationTargets(const QOBMemObject& iObject, std::size_t iRelation) noexcept {
  return std::visit(Targets{iObject}, kRelations[iRelation].member);
}

bool QOBSceneRelationIsSingle(std::size_t iRelation) noexcept {
  return std::holds_alternative<QOBSceneRelation::Single>(kRelations[iRelation].member);
}

bool QOBSceneRelationIsSet(const QOBMemObject& iObject, std::size_t iRelation) noexcept {
  // An optional list counts as set once it is present, even with no elements: an empty `children`
  // is set here, yet adds nothing to QOBSceneHasTargets.
  if (const auto* children = std::get_if<QOBSceneRelation::OptionalList>(&kRelations[iRelation].member))
    return children->Of(iObject).has_value();
  return !QOBSceneRelationTargets(iObject, iRelation).empty();
}

bool QOBSceneHasTargets(const QOBMemObject& iObject) noexcept {
  for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation)
    if (!QOBSceneRelationTargets(iObject, relation).empty()) return true;
  return false;
}
