// The table of qob-browse's commands.
#include "QOBBrowseCommands.h"

namespace {
constexpr QOBBrowseCommand kCommands[] = {
    {"check", "print a summary of the scene: objects, interfaces, relations", QOBBrowseDeclareCheck},
    {"resolve", "run GetReference, GetInstance and GetReferenceInstance on NODE", QOBBrowseDeclareResolve},
    {"is-folder", "run IsFolder on COMPONENT", QOBBrowseDeclareIsFolder},
    {"roots", "run RetrieveRootsNoFake, with a helper answering from the scene", QOBBrowseDeclareRoots},
    {"copy-roots", "run GetPLMCopyRoots, with a helper answering from the scene", QOBBrowseDeclareCopyRoots},
    {"shade", "run GetRecursiveItemsToShade on NODE into two empty lists", QOBBrowseDeclareShade},
};
}  // namespace

std::span<const QOBBrowseCommand> QOBBrowseCommands() { return kCommands; }

CLI::Option* QOBBrowseAddObjectArgument(CLI::App& ioSubcommand, const std::string& iName, std::string& oValue,
                                        const std::string& iHelp) {
  return ioSubcommand.add_option(iName, oValue, iHelp + " (an object name, or :null for null)")->required();
}
