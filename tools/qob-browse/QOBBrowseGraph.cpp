#include "QOBBrowseGraph.h"

bool QOBBrowseCanDraw() noexcept { return false; }

std::string QOBBrowseCannotDraw() { return "--graph: this build cannot draw (it was built without Graphviz)"; }

std::string QOBBrowseWriteGraph(const QOBBrowseSession&, const std::string&) { return QOBBrowseCannotDraw(); }
