// The result-code fields of a scene object, the names of result codes and
// the types a scene has when it gives none: what the loader reads and the
// writer writes, besides the relations (QOBSceneRelations.h).
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "QOBMemObject.h"

namespace QOBSceneFields {
/// A result-code field and the interface of the listing that returns it.
struct CodeField {
  std::string_view key;
  QOBMemInterface needs;
  QOBMemField<HRESULT> member;
};

/// The result-code fields, in the order of the format.
inline constexpr CodeField kCodeFields[] = {
    {"repOccurrencesResult", QOBMemInterface::NavOccurrence, &QOBMemObject::repOccurrencesResult},
    {"childNavigationsResult", QOBMemInterface::OccurrenceNavigate, &QOBMemRareFields::childNavigationsResult},
    {"listComponentsResult", QOBMemInterface::ComponentsSet, &QOBMemRareFields::listComponentsResult},
    // DoesObjectSupportsType is asked of a QOBILomObject, like `supports`.
    {"supportsResult", QOBMemInterface::LomObject, &QOBMemRareFields::supportsResult},
};

/// The other answers of an object and the interface each needs (none for
/// `baseObject` and `source`).
struct AnswerField {
  std::string_view key;
  std::optional<QOBMemInterface> needs;
};

/// The other answers, in the order of the format.
inline constexpr AnswerField kAnswerFields[] = {
    {"alias", QOBMemInterface::Alias},
    {"supports", QOBMemInterface::LomObject},
    {"plmType", QOBMemInterface::Component},
    {"onceInstanciable", QOBMemInterface::Component},
    {"baseObject", std::nullopt},
    // Where the object came from; the platform ignores it.
    {"source", std::nullopt},
};

/// The PLM types that a scene has as root types unless it lists them.
inline constexpr std::string_view kDocumentRootTypes[] = {"Document", "PLMDMTDocument"};

/// The knowledge types that a scene starts with: the folder types.
inline constexpr std::string_view kStartKnowledgeTypes[] = {"ZALFLD_FolderRootReference", "ZALFLD_FolderReference",
                                                            "ZALFLD_FolderInstance"};

/// The result codes that a scene may give by name.
inline constexpr std::pair<std::string_view, HRESULT> kCodeNames[] = {
    {"S_OK", S_OK}, {"S_FALSE", S_FALSE}, {"E_FAIL", E_FAIL}, {"E_INVALIDARG", E_INVALIDARG}};
}  // namespace QOBSceneFields
