// `is-folder COMPONENT`, `roots` and `copy-roots`: folder classification and
// the two root listings, with a helper that answers from the scene.
#include <array>
#include <memory>

#include "QOBBrowseCommands.h"
#include "QOBPLMRootBrowser.h"
#include "QOBSceneHelper.h"

namespace {

struct IsFolderArguments {
  std::string component;
  /// What the folder and root-folder flags hold on entry; 2 reads "not written".
  std::array<int, 2> flagsIn{2, 2};
};

void RunIsFolder(QOBBrowseSession& ioSession, const IsFolderArguments& iArguments) {
  QOBIPLMComponent_var component =
      QOBBrowseSession::ComponentHandle(ioSession.Component("COMPONENT", iArguments.component));
  unsigned char folder = static_cast<unsigned char>(iArguments.flagsIn[0]);
  unsigned char rootFolder = static_cast<unsigned char>(iArguments.flagsIn[1]);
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
  QOBBrowseJson& output = ioSession.Output();
  ioSession.Call(output, [&] { return iOperation(roots, helper); });
  output[iOutputKey] = ioSession.Names(roots);
}

QOBBrowseRunner DeclareRoots(CLI::App& ioSubcommand, RootsOperation iOperation, const char* iOutputKey) {
  auto arguments = std::make_shared<RootsArguments>();
  ioSubcommand.add_option("--preset", arguments->preset, "entries the list holds on entry (:null for a null handle)")
      ->delimiter(',');
  return [arguments, iOperation, iOutputKey](QOBBrowseSession& ioSession) {
    RunRoots(ioSession, *arguments, iOperation, iOutputKey);
  };
}

}  // namespace

QOBBrowseRunner QOBBrowseDeclareIsFolder(CLI::App& ioSubcommand) {
  auto arguments = std::make_shared<IsFolderArguments>();
  QOBBrowseAddObjectArgument(ioSubcommand, "COMPONENT", arguments->component, "the PLM component to classify");
  ioSubcommand
      .add_option("--flags-in", arguments->flagsIn, "what the folder and root-folder flags hold on entry (F,R)")
      ->delimiter(',')
      ->check(CLI::Range(0, 255));
  return [arguments](QOBBrowseSession& ioSession) { RunIsFolder(ioSession, *arguments); };
}

QOBBrowseRunner QOBBrowseDeclareRoots(CLI::App& ioSubcommand) {
  return DeclareRoots(ioSubcommand, &QOBPLMRootBrowser::RetrieveRootsNoFake, "roots");
}

QOBBrowseRunner QOBBrowseDeclareCopyRoots(CLI::App& ioSubcommand) {
  return DeclareRoots(ioSubcommand, &QOBPLMRootBrowser::GetPLMCopyRoots, "copyRoots");
}
