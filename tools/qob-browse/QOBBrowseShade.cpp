// `shade NODE`: GetRecursiveItemsToShade into two empty lists.
#include <memory>

#include "QOBBrowseCommands.h"
#include "QOBGetEnv.h"
#include "QOBPLMShadeBrowser.h"

namespace {

/// Whether the library leaves documents out of occurrence walks: it took
/// the setting from the environment of this same process when it loaded,
/// and so does this.
const bool kDocumentsLeftOut = QOBGetEnv("SHADDING_ODT_MODE") != nullptr;

/// A list that shade collection fills: each entry carries a reference that
/// the command owns, released when the list goes, whatever happened.
class ShadeList {
 public:
  ShadeList() : _list(0) {}
  ShadeList(const ShadeList&) = delete;
  ShadeList& operator=(const ShadeList&) = delete;
  ~ShadeList() {
    for (int position = 1; position <= _list.Size(); ++position)
      if (QOBBaseUnknown* entry = _list[position]) entry->Release();
    _list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }
  QOBListPtrQOBBaseUnknown& operator*() noexcept { return _list; }

 private:
  QOBListPtrQOBBaseUnknown _list;
};

struct ShadeArguments {
  std::string node;
};

void RunShade(QOBBrowseSession& ioSession, const ShadeArguments& iArguments) {
  QOBBaseUnknown_var node = QOBBrowseSession::Handle(ioSession.Object("NODE", iArguments.node));
  ShadeList items;
  ShadeList items3D;
  ioSession.Watch("items", *items);
  ioSession.Watch("items3d", *items3D);
  QOBBrowseJson& output = ioSession.Output();
  ioSession.Call(output, [&] { return QOBPLMShadeBrowser::GetRecursiveItemsToShade(node, *items, *items3D); });
  output["items"] = ioSession.Names(*items);
  output["items3d"] = ioSession.Names(*items3D);
  output["documents"] = kDocumentsLeftOut ? "leftOut" : "walked";
}

}  // namespace

QOBBrowseRunner QOBBrowseDeclareShade(CLI::App& ioSubcommand) {
  auto arguments = std::make_shared<ShadeArguments>();
  QOBBrowseAddObjectArgument(ioSubcommand, "NODE", arguments->node, "the node to collect the items to shade under");
  return [arguments](QOBBrowseSession& ioSession) { RunShade(ioSession, *arguments); };
}
