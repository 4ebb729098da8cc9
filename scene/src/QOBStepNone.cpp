// A build without the STEP reader: it says so for each STEP file.
#include "QOBSafeText.h"
#include "QOBStepFile.h"

bool QOBReadsStepFiles() noexcept { return false; }

const std::vector<std::string_view>& QOBStepCodePages() {
  static const std::vector<std::string_view> none;
  return none;
}

QOBSceneFile QOBLoadStep(std::string_view, std::string_view iSource, const QOBStepOptions&) {
  throw QOBSceneError(QOBSafeText(iSource) + ": this build reads no STEP files (it was built without Open CASCADE)");
}
