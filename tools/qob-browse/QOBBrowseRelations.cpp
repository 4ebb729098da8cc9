/*
 * Keeps one table of an object's relations, so that code following them can use a number instead
 * of naming a member. A number picks a row, and the kind of member pointer in that row decides how
 * its entries are read. The spans handed out point into the object itself, so they hold only while
 * it lives and its lists are not changed. Relation numbers are not checked here; callers keep them
 * below QOBBrowseRelationCount.
 */
#include "QOBBrowseRelations.h"

#include <variant>

namespace {
using SingleRelation = QOBMemObject* QOBMemObject::*;
using ListRelation = std::vector<QOBMemObject*> QOBMemObject::*;
using OptionalListRelation = std::optional<std::vector<QOBMemObject*>> QOBMemObject::*;

struct Relation {
  const char* name;
  std::variant<SingleRelation, ListRelation, OptionalListRelation> member;
};

// A row's position is its relation number. A missing row would still compile, leaving a null name
// and a null member pointer.
const Relation kRelations[QOBBrowseRelationCount] = {
    {"referenceOfInstance", &QOBMemObject::referenceOfInstance},
    {"repReferenceOfRepInstance", &QOBMemObject::repReferenceOfRepInstance},
    {"instanceOfOccurrence", &QOBMemObject::instanceOfOccurrence},
    {"referenceOfOccurrence", &QOBMemObject::referenceOfOccurrence},
    {"repInstanceOfRepOccurrence", &QOBMemObject::repInstanceOfRepOccurrence},
    {"referenceComponent", &QOBMemObject::referenceComponent},
    {"instanceComponent", &QOBMemObject::instanceComponent},
    {"children", &QOBMemObject::children},
    {"childOccurrences", &QOBMemObject::childOccurrences},
    {"repOccurrences", &QOBMemObject::repOccurrences},
    {"childEntities", &QOBMemObject::childEntities},
    {"childNavigations", &QOBMemObject::childNavigations},
    {"components", &QOBMemObject::components},
};

/// The targets a relation member yields on `iObject`.
struct Targets {
  const QOBMemObject& object;

  std::span<QOBMemObject* const> operator()(SingleRelation iMember) const noexcept {
    // Bound by reference because the span points at the member itself; a local copy would be gone
    // on return.
    const auto& target = object.*iMember;
    return target ? std::span<QOBMemObject* const>(&target, 1) : std::span<QOBMemObject* const>();
  }
  std::span<QOBMemObject* const> operator()(ListRelation iMember) const noexcept { return object.*iMember; }
  std::span<QOBMemObject* const> operator()(OptionalListRelation iMember) const noexcept {
    const auto& list = object.*iMember;
    return list ? std::span<QOBMemObject* const>(*list) : std::span<QOBMemObject* const>();
  }
};
}  // namespace

const char* QOBBrowseRelationName(std::size_t iRelation) noexcept { return kRelations[iRelation].name; }

std::span<QOBMemObject* const> QOBBrowseRelationTargets(const QOBMemObject& iObject, std::size_t iRelation) noexcept {
  return std::visit(Targets{iObject}, kRelations[iRelation].member);
}

bool QOBBrowseRelationIsSingle(std::size_t iRelation) noexcept {
  return std::holds_alternative<SingleRelation>(kRelations[iRelation].member);
}

bool QOBBrowseRelationIsSet(const QOBMemObject& iObject, std::size_t iRelation) noexcept {
  // An optional list counts as set even when empty: with zero entries this yields true, while
  // QOBBrowseRelationTargets yields an empty span.
  if (const auto* children = std::get_if<OptionalListRelation>(&kRelations[iRelation].member))
    return (iObject.*(*children)).has_value();
  return !QOBBrowseRelationTargets(iObject, iRelation).empty();
}

// A list holding only null entries counts as having targets, since the span's size is tested and
// not its entries.
bool QOBBrowseHasTargets(const QOBMemObject& iObject) noexcept {
  for (std::size_t relation = 0; relation < QOBBrowseRelationCount; ++relation)
    if (!QOBBrowseRelationTargets(iObject, relation).empty()) return true;
  return false;
}
