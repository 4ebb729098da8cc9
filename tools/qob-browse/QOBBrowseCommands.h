// The commands of qob-browse. A command is a declaring function and one row
// of the table in QOBBrowseCommands.cpp.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <span>

#include "QOBBrowseSession.h"

/// Runs a command whose arguments have been parsed.
using QOBBrowseRunner = std::function<void(QOBBrowseSession&)>;

/// A command of qob-browse.
struct QOBBrowseCommand {
  const char* name;
  const char* summary;
  /// Declares the command's own arguments on its subcommand and returns the
  /// function that runs it with their parsed values.
  QOBBrowseRunner (*declare)(CLI::App& ioSubcommand);
};

/// Every command, in the order the help lists them.
std::span<const QOBBrowseCommand> QOBBrowseCommands();

/// `check`: prints a summary of the scene; calls nothing.
QOBBrowseRunner QOBBrowseDeclareCheck(CLI::App& ioSubcommand);
/// `resolve NODE [--reference-in NAME] [--instance-in NAME]`: GetReference,
/// GetInstance and GetReferenceInstance in turn.
QOBBrowseRunner QOBBrowseDeclareResolve(CLI::App& ioSubcommand);
/// `is-folder COMPONENT [--flags-in F,R]`: IsFolder with the component's pointer.
QOBBrowseRunner QOBBrowseDeclareIsFolder(CLI::App& ioSubcommand);
/// `roots [--preset NAME,...]`: RetrieveRootsNoFake into a list holding the preset entries.
QOBBrowseRunner QOBBrowseDeclareRoots(CLI::App& ioSubcommand);
/// `copy-roots [--preset NAME,...]`: GetPLMCopyRoots, likewise.
QOBBrowseRunner QOBBrowseDeclareCopyRoots(CLI::App& ioSubcommand);
/// `shade NODE`: GetRecursiveItemsToShade into two empty lists, whose entries
/// are printed and then released.
QOBBrowseRunner QOBBrowseDeclareShade(CLI::App& ioSubcommand);
/// `tree [NODE]`: the structure under NODE, or under every object that no
/// other names, along every relation, read from the scene; calls nothing.
QOBBrowseRunner QOBBrowseDeclareTree(CLI::App& ioSubcommand);
/// `scene`: the loaded scene written as a scene file, the same with and
/// without --json; calls nothing.
QOBBrowseRunner QOBBrowseDeclareScene(CLI::App& ioSubcommand);

/// Whether a command-line word reads as an option ("--json", "-x") rather
/// than as a value.
bool QOBBrowseLooksLikeAnOption(std::string_view iText);
/// What the message for an option's value that is an option says.
std::string QOBBrowseOptionAsValue(std::string_view iText);

/// Declares a positional argument naming a scene object (or ":null").
CLI::Option* QOBBrowseAddObjectArgument(CLI::App& ioSubcommand, const std::string& iName, std::string& oValue,
                                        const std::string& iHelp);
