// Reading a scene from a file that may be a scene file or a STEP file, and
// telling them apart by their content. Built with or without the STEP
// reader.
#include "QOBStepFile.h"

#include "QOBSceneFileText.h"

bool QOBIsStepText(std::string_view iText) noexcept {
  if (iText.substr(0, 3) == "\xEF\xBB\xBF") iText.remove_prefix(3);
  while (!iText.empty() && (iText.front() == ' ' || iText.front() == '\t' || iText.front() == '\n' ||
                            iText.front() == '\r'))
    iText.remove_prefix(1);
  return iText.substr(0, 13) == "ISO-10303-21;";
}

QOBSceneFile QOBLoadSceneOrStepFile(const std::filesystem::path& iPath, const QOBStepOptions& iOptions,
                                    std::size_t iMaxBytes) {
  const QOBSceneFileText::Text file = QOBSceneFileText::Read(iPath, iMaxBytes);
  return QOBIsStepText(file.text) ? QOBLoadStep(file.text, file.source, iOptions) : QOBLoadScene(file.text, file.source);
}
