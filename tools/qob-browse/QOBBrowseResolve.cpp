// `resolve NODE`: the three node-resolution operations in turn, each with
// fresh outputs preset as the options say.
#include <memory>

#include "QOBBrowseCommands.h"
#include "QOBPLMRootBrowser.h"

namespace {
// The defaults are written as a user would type them, so an option left out takes the same path
// through Component as one given.
struct ResolveArguments {
  std::string node;
  std::string referenceIn = ":null";
  std::string instanceIn = ":null";
};

// Looks up all three names before the first operation, then runs each operation in a block of its
// own. The preset objects are shared, but every block builds new handles from them, so what
// GetReference writes to its output can't become the entry value of GetReferenceInstance.
void RunResolve(QOBBrowseSession& ioSession, const ResolveArguments& iArguments) {
  QOBMemObject* const referenceIn = ioSession.Component("--reference-in", iArguments.referenceIn);
  QOBMemObject* const instanceIn = ioSession.Component("--instance-in", iArguments.instanceIn);
  QOBBaseUnknown_var node = QOBBrowseSession::Handle(ioSession.Object("NODE", iArguments.node));
  QOBBrowseJson& output = ioSession.Output();
  {
    QOBBrowseJson step;
    QOBIPLMComponent_var reference = QOBBrowseSession::ComponentHandle(referenceIn);
    ioSession.Call(step, [&] { return QOBPLMRootBrowser::GetReference(node, reference); });
    // Read after the call, because the operation may have replaced the handle's preset value.
    step["reference"] = ioSession.Name(reference.Get());
    // Stored last, so an exception earlier in the block leaves no entry for this step.
    output["getReference"] = std::move(step);
  }
  {
    QOBBrowseJson step;
    QOBIPLMComponent_var instance = QOBBrowseSession::ComponentHandle(instanceIn);
    ioSession.Call(step, [&] { return QOBPLMRootBrowser::GetInstance(node, instance); });
    step["instance"] = ioSession.Name(instance.Get());
    output["getInstance"] = std::move(step);
  }
  {
    QOBBrowseJson step;
    QOBIPLMComponent_var reference = QOBBrowseSession::ComponentHandle(referenceIn);
    QOBIPLMComponent_var instance = QOBBrowseSession::ComponentHandle(instanceIn);
    ioSession.Call(step, [&] { return QOBPLMRootBrowser::GetReferenceInstance(node, reference, instance); });
    step["reference"] = ioSession.Name(reference.Get());
    step["instance"] = ioSession.Name(instance.Get());
    output["getReferenceInstance"] = std::move(step);
  }
}
}  // namespace

QOBBrowseRunner QOBBrowseDeclareResolve(CLI::App& ioSubcommand) {
  // The options are bound to these strings and fill them during parsing, after this function has
  // returned. The runner's copy of the shared pointer keeps them alive, so it must be kept until
  // parsing is over.
  auto arguments = std::make_shared<ResolveArguments>();
  QOBBrowseAddObjectArgument(ioSubcommand, "NODE", arguments->node, "the node to resolve");
  ioSubcommand.add_option("--reference-in", arguments->referenceIn,
                          "the PLM component the reference outputs hold on entry (default :null)");
  ioSubcommand.add_option("--instance-in", arguments->instanceIn,
                          "the PLM component the instance outputs hold on entry (default :null)");
  return [arguments](QOBBrowseSession& ioSession) { RunResolve(ioSession, *arguments); };
}
