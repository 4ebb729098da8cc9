// `is-folder COMPONENT`, `roots` and `copy-roots`: folder classification and
// the two root listings, with a helper that answers from the scene.
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QOBBrowseCommands.h"
#include "QOBPLMRootBrowser.h"
#include "QOBSafeText.h"
#include "QOBSceneHelper.h"

namespace {

/// The two flags of `--flags-in F,R`: decimal numbers from 0 to 255.
std::optional<std::array<unsigned char, 2>> ParseFlags(std::string_view iText) {
  std::array<unsigned char, 2> flags{};
  const char* next = iText.data();
  const char* const end = iText.data() + iText.size();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (i > 0 && (next == end || *next++ != ',')) return std::nullopt;
    unsigned value = 256;
    const auto [stop, error] = std::from_chars(next, end, value);
    if (error != std::errc() || value > 255) return std::nullopt;
    flags[i] = static_cast<unsigned char>(value);
    next = stop;
  }
  if (next != end) return std::nullopt;
  return flags;
}

const CLI::Validator kFlags(
    [](std::string& ioText) -> std::string {
      if (QOBBrowseLooksLikeAnOption(ioText)) return QOBBrowseOptionAsValue(ioText);
      if (ParseFlags(ioText)) return {};
      return "must be two decimal numbers from 0 to 255, F,R, not " + QOBSafeQuote(ioText);
    },
    "F,R");

struct IsFolderArguments {
  std::string component;
  /// What the folder and root-folder flags hold on entry; 2 reads "not written".
  std::string flagsIn = "2,2";
};

void RunIsFolder(QOBBrowseSession& ioSession, const IsFolderArguments& iArguments) {
  QOBIPLMComponent_var component =
      QOBBrowseSession::ComponentHandle(ioSession.Component("COMPONENT", iArguments.component));
  const std::array<unsigned char, 2> flags = ParseFlags(iArguments.flagsIn).value();
  unsigned char folder = flags[0];
  unsigned char rootFolder = flags[1];
  QOBBrowseJson& output = ioSession.Output();
  ioSession.Call(output, [&] { return QOBPLMRootBrowser::IsFolder(component.Get(), folder, rootFolder); });
  output["folder"] = folder;
  output["rootFolder"] = rootFolder;
}

struct RootsArguments {
  std::vector<std::string> preset;
};

using RootsOperation = HRESULT (*)(QOBListValQOBBaseUnknown_var&, QOBPLMRootBrowserHelper&);

void RunRoots(QOBBrowseSession& ioSession, const RootsArguments& iArguments, RootsOperation iOperation,
              const char* iOutputKey) {
  QOBListValQOBBaseUnknown_var roots = ioSession.List("--preset", iArguments.preset);
  QOBSceneHelper helper(ioSession.Scene(), ioSession.HelperAnswers());
  ioSession.Watch(iOutputKey, roots);
  QOBBrowseJson& output = ioSession.Output();
  ioSession.Call(output, [&] { return iOperation(roots, helper); });
  output[iOutputKey] = ioSession.Names(roots);
}

/// The preset entries that the values of `--preset` give: given once, the
/// value is a list of names between commas; given more than once, each value
/// is one name, commas and all, so that any name can be preset. Raises for an
/// empty entry, which names nothing.
std::vector<std::string> PresetEntries(const std::vector<std::string>& iValues) {
  std::vector<std::string> entries;
  if (iValues.size() == 1) {
    std::string_view rest = iValues.front();
    for (std::size_t comma = rest.find(','); comma != std::string_view::npos; comma = rest.find(',')) {
      entries.emplace_back(rest.substr(0, comma));
      rest.remove_prefix(comma + 1);
    }
    entries.emplace_back(rest);
  } else {
    entries = iValues;
  }
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].empty())
      throw CLI::ValidationError(
          "--preset", "entry " + std::to_string(i + 1) + (iValues.size() == 1 ? " of " + QOBSafeQuote(iValues.front()) : "") +
                          " is empty; name an object, or :null for a null handle");
  return entries;
}

QOBBrowseRunner DeclareRoots(CLI::App& ioSubcommand, RootsOperation iOperation, const char* iOutputKey) {
  auto arguments = std::make_shared<RootsArguments>();
  ioSubcommand.add_option("--preset", arguments->preset,
                          "entries the list holds on entry (:null for a null handle): NAME,... given once, or one "
                          "NAME each, commas and all, given more than once");
  // Checked once the command line is read, before the scene is loaded: an
  // empty entry is a wrong command line.
  ioSubcommand.parse_complete_callback([arguments] { arguments->preset = PresetEntries(arguments->preset); });
  return [arguments, iOperation, iOutputKey](QOBBrowseSession& ioSession) {
    RunRoots(ioSession, *arguments, iOperation, iOutputKey);
  };
}

}  // namespace

QOBBrowseRunner QOBBrowseDeclareIsFolder(CLI::App& ioSubcommand) {
  auto arguments = std::make_shared<IsFolderArguments>();
  QOBBrowseAddObjectArgument(ioSubcommand, "COMPONENT", arguments->component, "the PLM component to classify");
  ioSubcommand
      .add_option("--flags-in", arguments->flagsIn,
                  "what the folder and root-folder flags hold on entry, F,R (decimal, 0 to 255; default 2,2)")
      ->check(kFlags);
  return [arguments](QOBBrowseSession& ioSession) { RunIsFolder(ioSession, *arguments); };
}

QOBBrowseRunner QOBBrowseDeclareRoots(CLI::App& ioSubcommand) {
  return DeclareRoots(ioSubcommand, &QOBPLMRootBrowser::RetrieveRootsNoFake, "roots");
}

QOBBrowseRunner QOBBrowseDeclareCopyRoots(CLI::App& ioSubcommand) {
  return DeclareRoots(ioSubcommand, &QOBPLMRootBrowser::GetPLMCopyRoots, "copyRoots");
}
