// qob-browse SCENE COMMAND [ARGS] [--json] [--trace] [--fail-at N]
//
// Loads a scene into the in-memory platform, runs one operation of the
// library on it and prints what the operation returned.
#include "QOBBrowseCommandLine.h"

#include <charconv>
#include <map>

#include "QOBBrowseCommands.h"

namespace {
/// Accepts a positive decimal integer that the call counter can reach.
const CLI::Validator kPositiveInteger(
    [](std::string& ioText) -> std::string {
      std::uint64_t value = 0;
      const char* const end = ioText.data() + ioText.size();
      const auto [stop, error] = std::from_chars(ioText.data(), end, value);
      if (error != std::errc() || stop != end || value == 0)
        return "must be a positive integer, not \"" + ioText + "\"";
      return {};
    },
    "N>0");

void Refuse(std::ostream& oErr, const std::string& iWhat) { oErr << "qob-browse: " << iWhat << '\n'; }

std::string CommandNames() {
  std::string names;
  for (const QOBBrowseCommand& command : QOBBrowseCommands())
    names += (names.empty() ? "" : ", ") + std::string(command.name);
  return names;
}

/// The one line for a wrong command line. CLI11 words a missing or unknown
/// command as a missing "subcommand" or an unexpected argument; say it in
/// the terms of this command's usage instead.
std::string Explain(const CLI::App& iApp, const CLI::ParseError& iError) {
  if (iApp.get_subcommands().empty() && iApp.count("SCENE") > 0) {
    const std::vector<std::string> extras = iApp.remaining();
    if (!extras.empty()) return "unknown command \"" + extras.front() + "\" (commands: " + CommandNames() + ")";
    return "a COMMAND is required after SCENE (commands: " + CommandNames() + ")";
  }
  return std::string(iError.what()) + " (see --help)";
}

int Main(int argc, const char* const* argv, std::ostream& oOut, std::ostream& oErr,
         const QOBBrowseSceneLoader& iLoad) {
  CLI::App app{"Loads a scene into the in-memory platform and runs one operation of the library on it.", "qob-browse"};
  // The command line reads the same on every target: on Windows, a path such
  // as /scenes/bike.json is a scene, not a Windows-style option.
  app.allow_windows_style_options(false);
  QOBBrowseOptions options;
  app.add_option("SCENE", options.scene, "the scene file (JSON)")->required();
  app.add_flag("--json", options.json, "print one JSON object");
  app.add_flag("--trace", options.trace, "list every platform call the command made");
  app.add_option("--fail-at", options.failAt, "make the N-th platform call raise the platform's error")
      ->check(kPositiveInteger);
  app.require_subcommand(1);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Subcommands", "Commands");

  std::map<const CLI::App*, QOBBrowseRunner> runners;
  for (const QOBBrowseCommand& command : QOBBrowseCommands()) {
    CLI::App* subcommand = app.add_subcommand(command.name, command.summary);
    // The common options may come after the command's own arguments.
    subcommand->fallthrough();
    runners[subcommand] = command.declare(*subcommand);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, oOut, oErr);  // --help
    Refuse(oErr, Explain(app, e));
    return QOBBrowseBadCommandLine;
  }

  QOBSceneFile scene;
  try {
    scene = iLoad ? iLoad(options.scene) : QOBLoadSceneFile(options.scene);
  } catch (const QOBSceneError& e) {
    Refuse(oErr, e.what());
    return QOBBrowseRefused;
  }

  const CLI::App* chosen = app.get_subcommands().front();
  QOBBrowseSession session(scene, options, chosen->get_name());
  try {
    const int status = session.Run(runners.at(chosen));
    session.Print(oOut);
    return status;
  } catch (const QOBBrowseArgumentError& e) {
    Refuse(oErr, e.what());
    return QOBBrowseRefused;
  }
}
}  // namespace

int QOBBrowseMain(int argc, const char* const* argv, std::ostream& oOut, std::ostream& oErr,
                  const QOBBrowseSceneLoader& iLoad) {
  try {
    return Main(argc, argv, oOut, oErr, iLoad);
  } catch (const std::exception& e) {
    // Nothing should get here; if something does, say what rather than abort.
    Refuse(oErr, std::string("internal error: ") + e.what());
    return QOBBrowseBadCommandLine;
  }
}
