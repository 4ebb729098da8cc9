// The scene of a STEP file's product structure. Private to the scene
// library.
#pragma once

#include <cstdint>
#include <string_view>

#include "QOBSceneFile.h"
#include "QOBStepStructure.h"

namespace QOBStep {

/// Makes the scene of `iStructure`: a reference per product definition, an
/// instance per usage, an occurrence per path of usages from a top product,
/// the representations of the shapes that hold geometry, the documents, and
/// a components set named `iSetName` of the top occurrences, the navigator
/// window's root. Refuses (QOBSceneError) usages that form a cycle, and a
/// structure that would make more than `iMaxObjects` objects, counted before
/// any is made.
QOBSceneFile BuildScene(const Structure& iStructure, const Text& iText, std::string_view iSetName,
                        std::uint64_t iMaxObjects);

}  // namespace QOBStep
