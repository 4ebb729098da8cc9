// `--graph FILE` in a build without Graphviz's libraries: refused in one line.
#include "QOBBrowseGraph.h"

bool QOBBrowseCanDraw() noexcept { return false; }

std::string QOBBrowseCannotDraw() { return "--graph: this build cannot draw (it was built without Graphviz)"; }

std::string QOBBrowseRefuseGraph(const std::string&, bool) { return QOBBrowseCannotDraw(); }

std::string QOBBrowseWriteGraph(QOBBrowseSession&, const std::string&) { return QOBBrowseCannotDraw(); }
