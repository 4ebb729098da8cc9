// The STEP reader: the text read as statements, the structure read with
// Open CASCADE, the scene made of it.
#include <filesystem>
#include <mutex>

#include "QOBStepFile.h"
#include "QOBStepScene.h"
#include "QOBStepStructure.h"
#include "QOBStepText.h"

namespace {
/// The STEP library keeps settings and a messenger for the whole process:
/// one read at a time.
std::mutex gReading;

/// The name of the components set of a file's top occurrences: the file's
/// own name.
std::string SetName(std::string_view iSource) {
  const std::string name = std::filesystem::path(std::string(iSource)).filename().string();
  return name.empty() ? std::string(iSource) : name;
}
}  // namespace

bool QOBReadsStepFiles() noexcept { return true; }

const std::vector<std::string_view>& QOBStepCodePages() { return QOBStep::CodePageNames(); }

QOBSceneFile QOBLoadStep(std::string_view iText, std::string_view iSource, const QOBStepOptions& iOptions) {
  const QOBStep::CodePage codePage = iOptions.codePage.empty() ? QOBStep::CodePage() : QOBStep::CodePage(iOptions.codePage);
  const std::lock_guard lock(gReading);
  const QOBStep::Text text(iText, iSource);
  const QOBStep::Structure structure = QOBStep::ReadStructure(iText, text, codePage);
  return QOBStep::BuildScene(structure, text, SetName(iSource), iOptions.maxObjects);
}
