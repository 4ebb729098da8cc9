// Reading a scene from a file that may be a scene file or a STEP file, and
// telling them apart by their content. Built with or without the STEP
// reader.
#include "QOBStepFile.h"

#include "QOBSafeText.h"
#include "QOBSceneFileText.h"
#include "QOBSceneInput.h"

namespace {
/// Whether `iStart`, the start of a text, says whether the text is a STEP
/// file's: it reaches the 13 bytes of a STEP file's first line past a
/// byte-order mark and leading whitespace.
bool TellsStep(std::string_view iStart) noexcept {
  if (iStart.substr(0, 3) == "\xEF\xBB\xBF") iStart.remove_prefix(3);
  const std::size_t text = iStart.find_first_not_of(" \t\n\r");
  return text != std::string_view::npos && iStart.size() - text >= 13;
}
}  // namespace

bool QOBIsStepText(std::string_view iText) noexcept {
  if (iText.substr(0, 3) == "\xEF\xBB\xBF") iText.remove_prefix(3);
  while (!iText.empty() && (iText.front() == ' ' || iText.front() == '\t' || iText.front() == '\n' ||
                            iText.front() == '\r'))
    iText.remove_prefix(1);
  return iText.substr(0, 13) == "ISO-10303-21;";
}

QOBSceneFile QOBLoadSceneOrStepFile(const std::filesystem::path& iPath, const QOBStepOptions& iOptions,
                                    std::size_t iMaxBytes) {
  // A scene file is parsed as it is read; a STEP file, or a text whose
  // first chunk does not tell, is read whole first.
  const QOBSceneFileText::Stream stream = QOBSceneFileText::Open(iPath);
  QOBSceneInput input(stream.file.get(), QOBSafeText(stream.source), iMaxBytes);
  input.Next();
  if (TellsStep(input.Chunk()) && !QOBIsStepText(input.Chunk())) return QOBLoadSceneInput(input);
  const std::string text = input.Rest();
  return QOBIsStepText(text) ? QOBLoadStep(text, stream.source, iOptions) : QOBLoadScene(text, stream.source);
}
