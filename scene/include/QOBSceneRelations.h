// The relations of a scene object: the fields of QOBMemObject that name
// other objects, under their scene-file names. The loader reads them,
// `check`, `tree` and the picture of a scene show them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "QOBSceneExport.h"
#include "QOBMemObject.h"

/// One relation: its scene-file name, the interface its object needs, the
/// one each target must answer to (none: anything), and the field.
struct QOBSceneRelation {
  using Single = QOBMemField<QOBMemObject*>;
  using List = QOBMemField<QOBMemList<QOBMemObject*>>;
  /// `children`, where no list and an empty list differ.
  using OptionalList = QOBMemField<QOBMemOptionalList<QOBMemObject*>>;

  std::string_view key;
  QOBMemInterface needs;
  std::optional<QOBMemInterface> target;
  std::variant<Single, List, OptionalList> member;
};

/// How many relations an object has.
inline constexpr std::size_t QOBSceneRelationCount = 13;

/// Every relation, referenceOfInstance to components, in the order of the
/// scene format.
QOBSCENE_EXPORT std::span<const QOBSceneRelation, QOBSceneRelationCount> QOBSceneRelations() noexcept;

/// What relation number `iRelation` of `iObject` yields, in order: nothing
/// for a single relation that yields nothing or for `children` when the
/// object has no list; a list's null entries as null.
QOBSCENE_EXPORT std::span<QOBMemObject* const> QOBSceneRelationTargets(const QOBMemObject& iObject, std::size_t iRelation) noexcept;

/// Whether relation number `iRelation` yields one object at most (rather
/// than a list).
QOBSCENE_EXPORT bool QOBSceneRelationIsSingle(std::size_t iRelation) noexcept;

/// Whether relation number `iRelation` of `iObject` differs from its
/// default: a single relation that yields an object, a list that is not
/// empty, or `children` when the object has a list at all (an empty one
/// included).
QOBSCENE_EXPORT bool QOBSceneRelationIsSet(const QOBMemObject& iObject, std::size_t iRelation) noexcept;

/// Whether any relation of `iObject` yields anything.
QOBSCENE_EXPORT bool QOBSceneHasTargets(const QOBMemObject& iObject) noexcept;
