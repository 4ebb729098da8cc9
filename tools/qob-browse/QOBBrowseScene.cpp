// `scene`: the loaded scene written back as a scene file by the scene
// library's writer, so that a scene read from elsewhere can be kept and
// edited. It calls nothing; its output is that file, with or without --json.
#include "QOBBrowseCommands.h"
#include "QOBSceneWriter.h"

namespace {
void RunScene(QOBBrowseSession& ioSession) {
  ioSession.PrintInstead([&file = ioSession.File()](std::ostream& oOut) { QOBWriteSceneFile(file, oOut); });
}
}  // namespace

QOBBrowseRunner QOBBrowseDeclareScene(CLI::App&) { return RunScene; }
