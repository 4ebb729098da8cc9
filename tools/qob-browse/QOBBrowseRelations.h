// The relations of a scene object under their scene-file names: what the
// tree and the picture of a scene follow.
#pragma once

#include <cstddef>
#include <span>

#include "QOBMemObject.h"

/// How many relations an object has: referenceOfInstance to components, in
/// the order of the scene format.
inline constexpr std::size_t QOBBrowseRelationCount = 13;

/// The scene-file name of relation number `iRelation` (below
/// QOBBrowseRelationCount).
const char* QOBBrowseRelationName(std::size_t iRelation) noexcept;

/// What relation number `iRelation` of `iObject` yields, in order: nothing
/// for a single relation that yields nothing or for `children` when the
/// object has no list; a list's null entries as null.
std::span<QOBMemObject* const> QOBBrowseRelationTargets(const QOBMemObject& iObject, std::size_t iRelation) noexcept;

/// Whether relation number `iRelation` yields one object at most (rather
/// than a list).
bool QOBBrowseRelationIsSingle(std::size_t iRelation) noexcept;

/// Whether relation number `iRelation` of `iObject` differs from its
/// default: a single relation that yields an object, a list that is not
/// empty, or `children` when the object has a list at all (an empty one
/// included).
bool QOBBrowseRelationIsSet(const QOBMemObject& iObject, std::size_t iRelation) noexcept;

/// Whether any relation of `iObject` yields anything.
bool QOBBrowseHasTargets(const QOBMemObject& iObject) noexcept;
