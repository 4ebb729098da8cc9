// qob-browse SCENE COMMAND [ARGS] [--json] [--trace] [--fail-at N] [--max-calls N] [--graph FILE] [--strict]
//            [--step-codepage NAME] [--max-objects N]
// qob-browse --help | --version
//
// Loads a scene into the in-memory platform, runs one operation of the
// library on it and prints what the operation returned.
#include "QOBBrowseCommandLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "QOBBrowseCommands.h"
#include "QOBBrowseGraph.h"
#include "QOBBrowseOutOfMemory.h"
#include "QOBSafeText.h"
#include "QOBStepFile.h"
#include "QOBSuggest.h"

namespace {
bool IsTerminal(std::FILE* iStream) {
#if defined(_WIN32)
  return _isatty(_fileno(iStream)) != 0;
#else
  return isatty(fileno(iStream)) != 0;
#endif
}

/// Accepts a positive decimal integer that the call counter can reach, and
/// hands it on without leading zeros: the parser behind the option would
/// read "010" as octal.
const CLI::Validator kPositiveInteger(
    [](std::string& ioText) -> std::string {
      if (QOBBrowseLooksLikeAnOption(ioText)) return QOBBrowseOptionAsValue(ioText);
      std::uint64_t value = 0;
      const char* const end = ioText.data() + ioText.size();
      const auto [stop, error] = std::from_chars(ioText.data(), end, value);
      if (error != std::errc() || stop != end || value == 0)
        return "must be a positive integer, not " + QOBSafeQuote(ioText);
      ioText = std::to_string(value);
      return {};
    },
    "N>0");

/// Accepts a code page that the STEP reader knows, in any case; a build
/// that reads no STEP files takes any name, as it reads no such file.
const CLI::Validator kCodePage(
    [](std::string& ioText) -> std::string {
      if (QOBBrowseLooksLikeAnOption(ioText)) return QOBBrowseOptionAsValue(ioText);
      const std::vector<std::string_view>& known = QOBStepCodePages();
      if (known.empty()) return {};
      std::string lower = ioText;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (lower == "utf-8" || std::find(known.begin(), known.end(), lower) != known.end()) return {};
      std::string list;
      for (std::string_view name : known) list += (list.empty() ? "" : ", ") + std::string(name);
      return QOBSafeQuote(ioText) + " is no code page the STEP reader knows (" + list + ")" +
             QOBDidYouMean(lower, known);
    },
    "NAME");

/// Refuses, for every option of `ioApp` and its commands that takes a
/// value, a value that looks like an option: `--preset --json` would
/// otherwise take "--json" for a name.
void RefuseOptionsAsValues(CLI::App& ioApp) {
  static const CLI::Validator notAnOption(
      [](std::string& ioText) -> std::string {
        return QOBBrowseLooksLikeAnOption(ioText) ? QOBBrowseOptionAsValue(ioText) : std::string();
      },
      "");
  for (CLI::Option* option : ioApp.get_options())
    if (option->nonpositional() && option->get_type_size_max() > 0) option->check(notAnOption);
  for (CLI::App* command : ioApp.get_subcommands({})) RefuseOptionsAsValues(*command);
}

/// Writes the one line of a refusal; whatever it quotes is shown as safe
/// text, so that the line stays one line.
void Refuse(std::ostream& oErr, const std::string& iWhat) { oErr << "qob-browse: " << QOBSafeText(iWhat, 0) << '\n'; }

/// The names of the commands, in the order the help lists them.
std::vector<std::string_view> CommandNames() {
  std::vector<std::string_view> names;
  for (const QOBBrowseCommand& command : QOBBrowseCommands()) names.push_back(command.name);
  return names;
}

/// `(commands: check, resolve, ...)`.
std::string CommandList() {
  std::string list;
  for (std::string_view name : CommandNames()) list += (list.empty() ? "" : ", ") + std::string(name);
  return "(commands: " + list + ")";
}

/// How the help is laid out: as the parser lays it out, without the hidden
/// last argument of each command that takes the words it does not expect
/// (see Main), which the usage would show as `[...]`.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* iApp, std::string iName) const override {
    // A command's usage is that of its whole command line: SCENE comes first.
    if (const CLI::App* parent = iApp->get_parent()) iName = parent->get_name() + " SCENE " + iApp->get_name();
    std::string usage = CLI::Formatter::make_usage(iApp, std::move(iName));
    if (const std::size_t at = usage.find(" [...]"); at != std::string::npos) usage.erase(at, 6);
    return usage;
  }
};

/// What --help says after the options.
constexpr const char* kHelpFooter = R"(SCENE is a scene file (JSON) or a STEP file (ISO 10303-21), told apart by
what it holds, or - for standard input. A STEP file's product structure is
read as a scene: qob-browse FILE scene prints it as a scene file. -- ends the
options: every word after it is an argument, SCENE and COMMAND included.
qob-browse COMMAND --help gives one command's arguments. A command on a scene
with warnings says how many in one line on standard error (check lists them),
and "warnings": N in JSON; the exit status stays the same.

Exit status:
  0  done
  1  the command line is wrong
  2  the scene is refused, or an argument names nothing usable
  3  references, lists or unlocker scopes are not balanced after the command
  4  the work limit was reached (--max-calls); what was found is printed
  5  the output could not be written (only when there was output to write)
  6  out of memory

Environment:
  SHADDING_ODT_MODE  when set, to any value, occurrence walks of shade leave
                     documents out, as the library does in the client

Examples:
  qob-browse examples/scenes/bike.json resolve Wheel.1
  qob-browse examples/scenes/shade.json shade Bike.1 --json --trace
  qob-browse examples/scenes/session.json copy-roots --fail-at 3)";

/// What a command's --help says after its own options.
constexpr const char* kCommandHelpFooter =
    R"(The options that every command takes (--json, --trace, --fail-at N, --max-calls N,
--graph FILE, --strict, ...), SCENE and the exit statuses: qob-browse --help.)";

/// Where the help of the command line in error is: `qob-browse resolve
/// --help`, or the whole command's.
std::string SeeHelp(const CLI::App& iApp) {
  const std::vector<CLI::App*> chosen = iApp.get_subcommands();
  return "(see qob-browse " + (chosen.empty() ? std::string() : chosen.front()->get_name() + " ") + "--help)";
}

/// The words of an error of the argument parser after its own text ("The
/// following arguments were not expected: A B").
std::vector<std::string> WordsAfterColon(const std::string& iMessage) {
  std::vector<std::string> words;
  const std::size_t colon = iMessage.find(": ");
  std::istringstream rest(colon == std::string::npos ? std::string() : iMessage.substr(colon + 2));
  for (std::string word; rest >> word;) words.push_back(word);
  return words;
}

/// The long names of the options the command line in error may take: the
/// command's own and the common ones.
std::vector<std::string> OptionNames(const CLI::App& iApp) {
  std::vector<std::string> names;
  const auto add = [&](const CLI::App& iFrom) {
    for (const CLI::Option* option : iFrom.get_options())
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  };
  add(iApp);
  for (const CLI::App* chosen : iApp.get_subcommands()) add(*chosen);
  return names;
}

/// The option an error of the argument parser names first ("--fail-at: ...").
std::string OptionNamed(const std::string& iMessage) { return QOBSafeText(iMessage.substr(0, iMessage.find(": "))); }

/// An error of the argument parser in its own words, each word safe text
/// and cut as a name is: the words may quote the command line.
std::string SafeWords(const std::string& iMessage) {
  std::string safe;
  std::size_t start = 0;
  for (std::size_t space = iMessage.find(' '); start <= iMessage.size(); space = iMessage.find(' ', start)) {
    const std::size_t end = space == std::string::npos ? iMessage.size() : space;
    safe += QOBSafeText(std::string_view(iMessage).substr(start, end - start));
    if (space == std::string::npos) break;
    safe += ' ';
    start = space + 1;
  }
  return safe;
}

/// `--json=abc`: the parser's "Could not convert: --json = abc" for a flag,
/// which takes no value.
std::string FlagWithValue(const CLI::App& iApp, const std::string& iMessage) {
  constexpr std::string_view kPrefix = "Could not convert: ";
  const std::size_t equals = iMessage.find(" = ");
  if (!iMessage.starts_with(kPrefix) || equals == std::string::npos) return {};
  const std::string name = iMessage.substr(kPrefix.size(), equals - kPrefix.size());
  const auto isFlag = [&](const CLI::App& iFrom) {
    const CLI::Option* option = iFrom.get_option_no_throw(name);
    return option && option->get_expected_max() == 0;
  };
  const std::vector<CLI::App*> chosen = iApp.get_subcommands();
  if (!isFlag(iApp) && (chosen.empty() || !isFlag(*chosen.front()))) return {};
  return QOBSafeText(name) + ": takes no value, not " + QOBSafeQuote(iMessage.substr(equals + 3)) + " " +
         SeeHelp(iApp);
}

/// The one line for a wrong command line, in the words of this command
/// rather than those of the argument parser.
std::string Explain(const CLI::App& iApp, const CLI::ParseError& iError) {
  if (iApp.get_subcommands().empty() && iApp.count("SCENE") > 0) {
    const std::vector<std::string> extras = iApp.remaining();
    if (!extras.empty())
      return "unknown command " + QOBSafeQuote(extras.front()) + " " + CommandList() +
             QOBDidYouMean(extras.front(), CommandNames());
    return "a COMMAND is required after SCENE " + CommandList();
  }
  const std::string what = iError.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&iError)) {
    // The parser lists the extras last first; an unknown option among
    // them is what the user most needs to hear of.
    std::vector<std::string> words = WordsAfterColon(what);
    std::reverse(words.begin(), words.end());
    const auto option = std::find_if(words.begin(), words.end(), QOBBrowseLooksLikeAnOption);
    if (option != words.end())
      return QOBSafeText(*option) + ": unknown option " + SeeHelp(iApp) + QOBDidYouMean(*option, OptionNames(iApp));
    return "not expected: " + QOBSafeText(words.empty() ? std::string() : words.front()) + " " + SeeHelp(iApp);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&iError)) {
    const std::string option = OptionNamed(what);
    if (what.find("At Most") != std::string::npos) return option + ": given more than once " + SeeHelp(iApp);
    return option + ": needs a value " + SeeHelp(iApp);
  }
  if (dynamic_cast<const CLI::ConversionError*>(&iError))
    if (std::string flag = FlagWithValue(iApp, what); !flag.empty()) return flag;
  return SafeWords(what) + " " + SeeHelp(iApp);
}

/// Where in `iWords` the words are that are SCENE, COMMAND or a command's
/// arguments rather than options of `iApp` or their values.
std::vector<std::size_t> Operands(const CLI::App& iApp, const std::vector<std::string>& iWords) {
  std::vector<std::size_t> operands;
  for (std::size_t i = 0; i < iWords.size(); ++i) {
    const std::string& word = iWords[i];
    if (!QOBBrowseLooksLikeAnOption(word)) {
      operands.push_back(i);
      continue;
    }
    const CLI::Option* option = word.find('=') == std::string::npos ? iApp.get_option_no_throw(word) : nullptr;
    if (option && option->get_expected_max() > 0) ++i;
  }
  return operands;
}

bool AsksForHelp(std::string_view iWord) { return iWord == "-h" || iWord == "--help"; }

/// The command line of `qob-browse COMMAND --help`, which asks for the help
/// of COMMAND, with a SCENE put before COMMAND for the argument parser,
/// which would read COMMAND as SCENE. The help reads no scene, so the first
/// word that names a command is the command unless the word after it names
/// one too (`qob-browse scene shade --help` is the help of shade); a scene
/// file named like a command is given with its folder, as `./shade`.
std::vector<std::string> WithSceneBeforeCommandHelp(const CLI::App& iApp, std::vector<std::string> iWords) {
  const std::vector<std::string> options(iWords.begin(), std::find(iWords.begin(), iWords.end(), "--"));
  if (std::none_of(options.begin(), options.end(), AsksForHelp)) return iWords;
  const std::vector<std::size_t> operands = Operands(iApp, options);
  const std::vector<std::string_view> commands = CommandNames();
  const auto isCommand = [&](std::size_t iOperand) {
    return iOperand < operands.size() &&
           std::find(commands.begin(), commands.end(), iWords[operands[iOperand]]) != commands.end();
  };
  if (!isCommand(0) || isCommand(1)) return iWords;
  iWords.insert(iWords.begin() + static_cast<std::ptrdiff_t>(operands.front()), "-");
  return iWords;
}

/// The command line with `--`, which ends the options, moved after SCENE and
/// COMMAND when it comes before them (`qob-browse -- scene.json check`): the
/// argument parser would not know the command among what follows `--`.
std::vector<std::string> WithEndOfOptionsAfterCommand(const CLI::App& iApp, std::vector<std::string> words) {
  const auto end = std::find(words.begin(), words.end(), "--");
  if (end == words.end()) return words;
  const std::size_t before = Operands(iApp, std::vector<std::string>(words.begin(), end)).size();
  const std::size_t missing = before >= 2 ? 0 : 2 - before;
  const std::size_t after = static_cast<std::size_t>(words.end() - end) - 1;
  std::rotate(end, end + 1, end + 1 + static_cast<std::ptrdiff_t>(std::min(missing, after)));
  return words;
}

/// What the argument parser may need of the heap for `argv`, generously:
/// it copies each argument a few times over.
std::size_t ParserRoom(int argc, const char* const* argv) {
  std::size_t bytes = std::size_t{256} << 10;
  for (int i = 1; i < argc; ++i) bytes += 16 * (std::strlen(argv[i]) + 64);
  return bytes;
}

/// Flushes what the command printed; a failure to write it is the run's
/// outcome, said in one line (defined below).
int Written(int iStatus, std::ostream& oOut, std::ostream& oErr);

/// The run, up to the flush of the output. `oPhase` follows the phases that
/// raise no QOBBrowseOutOfMemoryError of their own: reading the command line,
/// then running the command.
int Main(int argc, const char* const* argv, std::ostream& oOut, std::ostream& oErr,
         const QOBBrowseSceneLoader& iLoad, const char*& oPhase) {
  CLI::App app{"Loads a scene into the in-memory platform and runs one operation of the library on it.", "qob-browse"};
  app.set_version_flag("--version", "qob-browse " QOB_BROWSE_VERSION, "print the version of the package and stop");
  app.footer(kHelpFooter);
  // The command line reads the same on every target: on Windows, a path such
  // as /scenes/bike.json is a scene, not a Windows-style option.
  app.allow_windows_style_options(false);
  QOBBrowseOptions options;
  QOBStepOptions stepOptions;
  app.add_option("SCENE", options.scene, "the scene file (JSON) or STEP file")->required();
  app.add_flag("--json", options.json, "print one JSON object");
  app.add_flag("--trace", options.trace, "list every platform call the command made");
  app.add_option("--fail-at", options.failAt, "make the N-th platform call raise the platform's error")
      ->transform(kPositiveInteger);
  app.add_option("--max-calls", options.maxCalls,
                 "stop the command with the platform's error at the call after the N-th (default 100000000, "
                 "1000000 with --trace)")
      ->transform(kPositiveInteger);
  app.add_option("--graph", options.graph,
                 "also draw the scene into FILE (.svg, .png or .dot), the command's inputs marked and its outputs "
                 "highlighted")
      ->type_name("FILE");
  app.add_flag("--strict", options.strict,
               "run the platform strictly: each query hands out a pointer of its own, freed on its last release, "
               "and a call through a released pointer raises");
  app.add_option("--step-codepage", stepOptions.codePage,
                 "read the bytes of a STEP file's names that are not ASCII in this code page (cp1251, "
                 "iso8859-1, sjis, gb, ...), not as UTF-8")
      ->check(kCodePage);
  app.add_option("--max-objects", stepOptions.maxObjects,
                 "refuse a STEP file whose scene would hold more than N objects, occurrences included "
                 "(default 10000000)")
      ->transform(kPositiveInteger);
  app.require_subcommand(1);
  app.formatter(std::make_shared<HelpFormatter>());
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Subcommands", "Commands");

  std::map<const CLI::App*, QOBBrowseRunner> runners;
  // What follows a command's own arguments; after `--`, words that look
  // like options too. Any is refused.
  std::map<const CLI::App*, std::vector<std::string>> extras;
  for (const QOBBrowseCommand& command : QOBBrowseCommands()) {
    CLI::App* subcommand = app.add_subcommand(command.name, command.summary);
    // The common options may come after the command's own arguments.
    subcommand->fallthrough();
    subcommand->footer(kCommandHelpFooter);
    runners[subcommand] = command.declare(*subcommand);
    subcommand->add_option("EXTRA", extras[subcommand])->group("");
  }
  RefuseOptionsAsValues(app);

  // The argument parser allocates in places where it cannot raise: the
  // memory it may need must be there before it starts.
  QOBBrowseInPhase(QOBBrowsePhase::kReading, [&] { QOBBrowseMakeRoomFor(ParserRoom(argc, argv)); });
  try {
    std::vector<std::string> words = WithEndOfOptionsAfterCommand(
        app, WithSceneBeforeCommandHelp(app, std::vector<std::string>(argv + std::min(argc, 1), argv + argc)));
    std::reverse(words.begin(), words.end());
    app.parse(words);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, oOut, oErr);  // --help
    Refuse(oErr, Explain(app, e));
    return QOBBrowseBadCommandLine;
  }
  if (!app.get_subcommands().empty()) {
    if (const std::vector<std::string>& extra = extras[app.get_subcommands().front()]; !extra.empty()) {
      Refuse(oErr, "not expected: " + QOBSafeText(extra.front()) + " " + SeeHelp(app));
      return QOBBrowseBadCommandLine;
    }
  }

  // An empty FILE is no file, not a wish for no picture. A picture over the
  // file that the text goes to is refused before either is written.
  if (app.count("--graph") > 0) {
    const bool standardStreams = &oOut == &std::cout && &oErr == &std::cerr;
    if (const std::string refused = QOBBrowseRefuseGraph(options.graph, standardStreams); !refused.empty()) {
      Refuse(oErr, refused);
      return QOBBrowseBadCommandLine;
    }
  }

  // A scene read from a terminal is typed until end of input; without a
  // word the command would seem to hang.
  if (!iLoad && options.scene == "-" && IsTerminal(stdin))
    oErr << "qob-browse: reading the scene from standard input until end of input ("
#if defined(_WIN32)
         << "Ctrl-Z, Enter"
#else
         << "Ctrl-D"
#endif
         << " on a line of its own ends it)\n";

  QOBSceneFile scene;
  try {
    scene = QOBBrowseInPhase(QOBBrowsePhase::kLoading, [&] {
      return iLoad ? iLoad(options.scene) : QOBLoadSceneOrStepFile(options.scene, stepOptions);
    });
  } catch (const QOBSceneError& e) {
    Refuse(oErr, e.what());
    return QOBBrowseRefused;
  }

  oPhase = QOBBrowsePhase::kRunning;
  // Progress shows on a terminal only, where it can be erased again.
  if (&oErr == &std::cerr && IsTerminal(stderr)) options.progress = &oErr;
  const CLI::App* chosen = app.get_subcommands().front();
  QOBBrowseSession session(scene, options, chosen->get_name());
  int status = QOBBrowseDone;
  try {
    status = session.Run(runners.at(chosen), oOut);
  } catch (const QOBBrowseArgumentError& e) {
    Refuse(oErr, e.what());
    return QOBBrowseRefused;
  }
  // What follows tells how the run went, after its output: the stop's line
  // among them counts the paths below the input.
  oPhase = QOBBrowsePhase::kPrinting;
  if (session.FailAtBeyond())
    Refuse(oErr, "the command made " + std::to_string(session.Scene().CallCount()) + " calls; nothing was raised");
  if (session.Stopped()) Refuse(oErr, session.StopMessage());
  if (!options.graph.empty()) {
    const std::string failed =
        QOBBrowseInPhase(QOBBrowsePhase::kDrawing, [&] { return QOBBrowseWriteGraph(session, options.graph); });
    if (!failed.empty()) {
      Refuse(oErr, failed);
      return QOBBrowseOutputFailed;
    }
  }
  // Last, after what tells how the run went, and only when it went to its
  // end: a run that could not write its output or picture says that alone.
  if (const std::string warnings = session.WarningLine(); !warnings.empty()) {
    // Standard error is tied to the output: the output goes first, so that
    // a failure to write it is told with the system's reason.
    if (const int written = Written(status, oOut, oErr); written != status) return written;
    Refuse(oErr, warnings);
  }
  return status;
}

/// Whether a run that ends with `iStatus` wrote to standard output: a
/// command that ran (done, unbalanced, stopped) prints its outputs, and the
/// help and the version end as done. A refused command line or scene
/// prints nothing, and keeps its status whatever the output is.
bool PrintedOutput(int iStatus) {
  return iStatus == QOBBrowseDone || iStatus == QOBBrowseUnbalanced || iStatus == QOBBrowseStopped;
}

/// Flushes what the command printed; a failure to write it is the run's
/// outcome, said in one line.
int Written(int iStatus, std::ostream& oOut, std::ostream& oErr) {
  errno = 0;
  QOBBrowseInPhase(QOBBrowsePhase::kPrinting, [&] { oOut.flush(); });
  if (oOut || !PrintedOutput(iStatus)) return iStatus;
  const int error = errno;
  Refuse(oErr, std::string("cannot write the output") + (error ? std::string(": ") + std::strerror(error) : ""));
  return QOBBrowseOutputFailed;
}
}  // namespace

int QOBBrowseMain(int argc, const char* const* argv, std::ostream& oOut, std::ostream& oErr,
                  const QOBBrowseSceneLoader& iLoad) {
  const char* phase = QOBBrowsePhase::kReading;
  try {
    const QOBBrowseMemoryReserve reserve;
    return Written(Main(argc, argv, oOut, oErr, iLoad, phase), oOut, oErr);
  } catch (const QOBBrowseOutOfMemoryError& e) {
    // By now the scene and the output are gone, and their memory with them.
    QOBBrowseSayOutOfMemory(oErr, e);
    return QOBBrowseOutOfMemory;
  } catch (const std::bad_alloc&) {
    QOBBrowseSayOutOfMemory(oErr, QOBBrowseOutOfMemoryError(phase));
    return QOBBrowseOutOfMemory;
  } catch (const std::exception& e) {
    // Nothing should get here; if something does, say what rather than abort.
    Refuse(oErr, std::string("internal error: ") + e.what());
    return QOBBrowseBadCommandLine;
  }
}
