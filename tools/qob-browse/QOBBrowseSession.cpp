// The shared run of a qob-browse command.
#include "QOBBrowseSession.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "QOBPlatformError.h"

namespace {
/// Scenes of up to this many objects are walked on the calling thread: the
/// walks go 1,000 levels deep on a stack of 1 MiB.
constexpr std::size_t kObjectsWalkedOnTheCallersStack = 1000;
/// What one level of a walk may take of the stack, with room to spare for
/// unoptimised and instrumented builds (an optimised one takes about 300
/// bytes), and what the rest of a command takes.
constexpr std::size_t kStackPerLevel = 4096;
constexpr std::size_t kStackBase = std::size_t{16} << 20;

/// The work handed to a thread of RunOnStackOf, and what it raised.
struct ThreadWork {
  const std::function<void()>& work;
  std::exception_ptr raised;
};

void* RunThreadWork(void* ioWork) {
  ThreadWork& work = *static_cast<ThreadWork*>(ioWork);
  try {
    work.work();
  } catch (...) {
    work.raised = std::current_exception();
  }
  return nullptr;
}

/// Runs `iWork` on a thread of its own with a stack of `iBytes`, and waits
/// for it; what it raises is raised here. False when no such thread can be
/// had (the work has not run then).
bool RunOnStackOf(std::size_t iBytes, const std::function<void()>& iWork) {
  ThreadWork work{iWork, nullptr};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, iBytes) == 0 &&
                       pthread_create(&thread, &attributes, RunThreadWork, &work) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  if (work.raised) std::rethrow_exception(work.raised);
  return true;
}

/// The argument that stands for a null handle or pointer.
constexpr std::string_view kNullArgument = ":null";

std::string Quote(std::string_view iText) {
  return QOBBrowseJson(std::string(iText)).dump(-1, ' ', false, QOBBrowseJson::error_handler_t::replace);
}

QOBBrowseJson Report(const QOBMemBalance& iBalance) {
  QOBBrowseJson report = {{"balanced", iBalance.balanced}};
  if (iBalance.balanced) return report;
  report["objects"] = QOBBrowseJson::object();
  for (const auto& [name, delta] : iBalance.objects) report["objects"][name] = delta;
  report["lists"] = iBalance.lists;
  return report;
}

QOBBrowseJson Calls(const std::vector<QOBMemCall>& iTrace) {
  QOBBrowseJson calls = QOBBrowseJson::array();
  for (const QOBMemCall& call : iTrace) {
    QOBBrowseJson entry = {{"op", call.op}};
    if (!call.on.empty()) entry["on"] = call.on;
    if (!call.arg.empty()) entry["arg"] = call.arg;
    entry["unlocked"] = call.unlocked;
    calls.push_back(std::move(entry));
  }
  return calls;
}
}  // namespace

QOBBrowseJson QOBBrowseResult(HRESULT iCode) {
  QOBBrowseJson name;
  if (iCode == S_OK) name = "S_OK";
  if (iCode == S_FALSE) name = "S_FALSE";
  if (iCode == E_FAIL) name = "E_FAIL";
  if (iCode == E_INVALIDARG) name = "E_INVALIDARG";
  return {{"code", iCode}, {"name", name}};
}

QOBBrowseSession::QOBBrowseSession(QOBSceneFile& ioFile, const QOBBrowseOptions& iOptions, std::string_view iCommand)
    : _file(ioFile), _options(iOptions), _output({{"command", std::string(iCommand)}}) {}

QOBMemObject* QOBBrowseSession::Object(std::string_view iWhat, const std::string& iName) const {
  if (iName == kNullArgument) return nullptr;
  QOBMemObject* object = Scene().Find(iName);
  if (!object) throw QOBBrowseArgumentError(std::string(iWhat) + ": no object named " + Quote(iName));
  return object;
}

QOBMemObject* QOBBrowseSession::Component(std::string_view iWhat, const std::string& iName) const {
  QOBMemObject* object = Object(iWhat, iName);
  if (object && !object->AnswersTo(QOBMemInterface::Component))
    throw QOBBrowseArgumentError(std::string(iWhat) + ": " + Quote(iName) + " is no PLM component (" +
                                 std::string(QOBMemInterfaceName(QOBMemInterface::Component)) + ")");
  return object;
}

QOBBaseUnknown_var QOBBrowseSession::Handle(QOBMemObject* iObject) {
  return QOBBaseUnknown_var(iObject ? iObject->Unknown() : nullptr);
}

QOBIPLMComponent_var QOBBrowseSession::ComponentHandle(QOBMemObject* iObject) {
  return QOBIPLMComponent_var(iObject ? iObject->Unknown() : nullptr);
}

QOBListValQOBBaseUnknown_var QOBBrowseSession::List(std::string_view iWhat,
                                                    const std::vector<std::string>& iNames) const {
  QOBListValQOBBaseUnknown_var list;
  for (const std::string& name : iNames) list.Append(Handle(Object(iWhat, name)));
  return list;
}

void QOBBrowseSession::Call(QOBBrowseJson& oStep, const std::function<HRESULT()>& iCall) {
  oStep["result"] = nullptr;
  if (_raised) return;
  try {
    oStep["result"] = QOBBrowseResult(iCall());
  } catch (const QOBPlatformError& e) {
    _raised = e.what();
  }
}

QOBBrowseJson QOBBrowseSession::Name(QOBBaseUnknown* iPointer) const {
  if (!iPointer) return nullptr;
  const std::string name = Scene().NameOf(iPointer);
  // A pointer that is none of the scene's objects cannot come from the
  // in-memory platform; say so rather than print nothing.
  return name.empty() ? std::string(":foreign") : name;
}

QOBBrowseJson QOBBrowseSession::Names(const QOBListValQOBBaseUnknown_var& iList) const {
  QOBBrowseJson names = QOBBrowseJson::array();
  for (int i = 1; i <= iList.Size(); ++i) names.push_back(Name(iList[i].Get()));
  return names;
}

QOBBrowseJson QOBBrowseSession::Names(QOBListPtrQOBBaseUnknown& iList) const {
  QOBBrowseJson names = QOBBrowseJson::array();
  for (int i = 1; i <= iList.Size(); ++i) names.push_back(Name(iList[i]));
  return names;
}

int QOBBrowseSession::Run(const std::function<void(QOBBrowseSession&)>& iCommand) {
  const std::size_t objects = Scene().Objects().size();
  if (objects <= kObjectsWalkedOnTheCallersStack) return _RunHere(iCommand);
  int status = QOBBrowseDone;
  const std::size_t stack = kStackBase + 2 * objects * kStackPerLevel;
  if (!RunOnStackOf(stack, [&] { status = _RunHere(iCommand); }))
    throw QOBBrowseArgumentError("cannot reserve the " + std::to_string(stack >> 20) + " MiB of stack that walking " +
                                 std::to_string(objects) + " objects may take");
  return status;
}

int QOBBrowseSession::_RunHere(const std::function<void(QOBBrowseSession&)>& iCommand) {
  QOBMemScene& scene = Scene();
  const QOBMemScene::Activation activation(scene);
  scene.ResetCalls();
  scene.SetTracing(_options.trace);
  scene.FailAt(_options.failAt);
  const QOBMemSnapshot before = scene.Snapshot();
  iCommand(*this);
  scene.FailAt(0);
  const QOBMemBalance balance = scene.BalanceSince(before);
  if (_raised) _output["raised"] = *_raised;
  _output["callCount"] = scene.CallCount();
  _output["references"] = Report(balance);
  if (_options.trace) _output["calls"] = Calls(scene.Trace());
  return balance.balanced ? QOBBrowseDone : QOBBrowseUnbalanced;
}

void QOBBrowseSession::Print(std::ostream& oOut) const {
  if (_options.json) {
    oOut << _output.dump(2, ' ', false, QOBBrowseJson::error_handler_t::replace) << '\n';
  } else {
    QOBBrowsePrintText(_output, oOut);
  }
}

// Text for people.

namespace {
bool IsResult(const QOBBrowseJson& iValue) {
  return iValue.is_object() && iValue.size() == 2 && iValue.contains("code") && iValue.contains("name");
}

std::string Scalar(const QOBBrowseJson& iValue) {
  if (iValue.is_string()) return iValue.get<std::string>();
  if (IsResult(iValue)) {
    if (iValue["name"].is_string()) return iValue["name"].get<std::string>();
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(iValue["code"].get<HRESULT>()));
    return std::to_string(iValue["code"].get<HRESULT>()) + " (" + hex + ")";
  }
  return iValue.dump(-1, ' ', false, QOBBrowseJson::error_handler_t::replace);
}

bool IsFlat(const QOBBrowseJson& iValue) { return !iValue.is_structured() || IsResult(iValue); }

/// One line for an array of scalars or an object of scalars.
std::string Inline(const QOBBrowseJson& iValue) {
  std::string line;
  for (const auto& [key, value] : iValue.items()) {
    if (!line.empty()) line += ", ";
    if (iValue.is_object()) line += key + ": ";
    line += Scalar(value);
  }
  return line.empty() ? (iValue.is_array() ? "(empty)" : "{}") : line;
}

void PrintMembers(const QOBBrowseJson& iObject, int iIndent, std::ostream& oOut) {
  const std::string indent(static_cast<std::size_t>(iIndent), ' ');
  for (const auto& [key, value] : iObject.items()) {
    oOut << indent << key << ':';
    if (IsFlat(value)) {
      oOut << ' ' << Scalar(value) << '\n';
    } else if (value.is_array() && std::all_of(value.begin(), value.end(), IsFlat)) {
      oOut << ' ' << Inline(value) << '\n';
    } else if (value.is_array()) {
      oOut << '\n';
      for (const QOBBrowseJson& entry : value)
        oOut << indent << "  - " << (IsFlat(entry) ? Scalar(entry) : Inline(entry)) << '\n';
    } else if (value.empty()) {
      oOut << " {}\n";
    } else {
      oOut << '\n';
      PrintMembers(value, iIndent + 2, oOut);
    }
  }
}
}  // namespace

void QOBBrowsePrintText(const QOBBrowseJson& iDocument, std::ostream& oOut) { PrintMembers(iDocument, 0, oOut); }
