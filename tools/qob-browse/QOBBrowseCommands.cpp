// The table of qob-browse's commands.
#include "QOBBrowseCommands.h"

#include "QOBSafeText.h"

namespace {
// Each row ties a subcommand's name and help summary to a declaring function, which adds the
// arguments and returns the runner that later uses their parsed values. The functions below hand
// out this table and give the declaring functions shared argument handling.
constexpr QOBBrowseCommand kCommands[] = {
    {"check", "print a summary of the scene: objects, interfaces, relations", QOBBrowseDeclareCheck},
    {"resolve", "run GetReference, GetInstance and GetReferenceInstance on NODE", QOBBrowseDeclareResolve},
    {"is-folder", "run IsFolder on COMPONENT", QOBBrowseDeclareIsFolder},
    {"roots", "run RetrieveRootsNoFake, with a helper answering from the scene", QOBBrowseDeclareRoots},
    {"copy-roots", "run GetPLMCopyRoots, with a helper answering from the scene", QOBBrowseDeclareCopyRoots},
    {"shade", "run GetRecursiveItemsToShade on NODE into two empty lists", QOBBrowseDeclareShade},
    {"tree", "print the structure under NODE, or under every root, along every relation; calls nothing",
     QOBBrowseDeclareTree},
    {"scene", "print the loaded scene as a scene file (JSON, with or without --json); calls nothing",
     QOBBrowseDeclareScene},
};
}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
std::span<const QOBBrowseCommand> QOBBrowseCommands() { return kCommands; }

bool QOBBrowseLooksLikeAnOption(std::string_view iText) {
  // The length test guards the read of the second character and makes a lone "-" a value.
  if (iText.size() < 2 || iText[0] != '-') return false;
  const char next = iText[1];
  // "-5" is a value, since a digit follows the dash, while a bare "--" counts as an option.
  return next == '-' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

std::string QOBBrowseOptionAsValue(std::string_view iText) {
  return "needs a value, and " + QOBSafeQuote(iText) + " is an option";
}

CLI::Option* QOBBrowseAddObjectArgument(CLI::App& ioSubcommand, const std::string& iName, std::string& oValue,
                                        const std::string& iHelp) {
  // CLI11 keeps a reference to oValue and fills it during parsing, so the string must outlive the
  // declaring function. A name without dashes makes the argument positional.
  return ioSubcommand.add_option(iName, oValue, iHelp + " (an object name, or :null for null)")->required();
}
