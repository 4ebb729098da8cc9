// The shared run of a qob-browse command.
#include "QOBBrowseSession.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <limits>

#include "QOBBrowseDepth.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPlatformError.h"
#include "QOBSafeText.h"
#include "QOBSceneRelations.h"

namespace {
/// What one level of a walk may take of the stack, and what the rest of a
/// command takes, from the most generous to the least: an optimised build
/// takes at most about 550 bytes a level (an occurrence level whose walk
/// could not get the heap for its record; see docs/walks.md), unoptimised
/// and instrumented ones several times that. The first that the system
/// grants is taken.
struct StackBudget {
  std::size_t perLevel;
  std::size_t base;
};
constexpr StackBudget kStackBudgets[] = {
    {4096, std::size_t{16} << 20}, {1024, std::size_t{4} << 20}, {640, std::size_t{1} << 20}};

/// How often a long run looks at the clock to show its progress.
constexpr std::uint64_t kCallsBetweenProgress = std::uint64_t{1} << 16;

/// Every element a listing hands out counts as work too, this many to a
/// call, so that a long listing met along many paths ends as well.
constexpr std::uint64_t kElementsPerCall = 4;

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

std::string Quote(std::string_view iText) { return QOBSafeQuote(iText); }

/// Past this many paths below an object, no work limit lets a walk get to
/// their end in time that matters: a walk makes a few calls a path, at some
/// ten million calls a second.
constexpr std::uint64_t kWalkablePaths = 10'000'000'000;

constexpr std::uint64_t kManyPaths = std::numeric_limits<std::uint64_t>::max();

std::uint64_t AddPaths(std::uint64_t iLeft, std::uint64_t iRight) noexcept {
  return iLeft > kManyPaths - iRight ? kManyPaths : iLeft + iRight;
}

/// For every object of the scene, how many paths lead from it down the
/// scene's relations to their ends: an object that leads nowhere, a null
/// entry, or an object on the path above (a cycle ends its path). Shared
/// objects are counted once and their count reused, without recursion:
/// time and memory linear in the scene's relations, whatever the count.
/// Counts saturate at kManyPaths.
class PathCount {
 public:
  explicit PathCount(const QOBMemScene& iScene) : _objects(iScene.Objects()), _paths(_objects.size(), 0) {
    _states.assign(_objects.size(), Unseen);
    for (const QOBMemObject* object : _objects)
      if (object && _states[object->Index()] == Unseen) _CountFrom(*object);
  }

  std::uint64_t Below(const QOBMemObject& iObject) const noexcept { return _paths[iObject.Index()]; }

 private:
  enum State : std::uint8_t { Unseen, OnPath, Done };

  /// An object on the path, the next of its relations' entries, and the
  /// paths counted below it so far.
  struct Frame {
    const QOBMemObject* object;
    std::size_t relation;
    std::size_t entry;
    std::uint64_t paths;
  };

  void _CountFrom(const QOBMemObject& iRoot) {
    std::vector<Frame> path{{&iRoot, 0, 0, 0}};
    _states[iRoot.Index()] = OnPath;
    while (!path.empty()) {
      Frame& frame = path.back();
      const QOBMemObject* target = nullptr;
      if (!_Next(frame, target)) {
        const std::uint64_t paths = std::max<std::uint64_t>(frame.paths, 1);
        _paths[frame.object->Index()] = paths;
        _states[frame.object->Index()] = Done;
        path.pop_back();
        if (!path.empty()) path.back().paths = AddPaths(path.back().paths, paths);
      } else if (!target || _states[target->Index()] == OnPath) {
        frame.paths = AddPaths(frame.paths, 1);
      } else if (_states[target->Index()] == Done) {
        frame.paths = AddPaths(frame.paths, _paths[target->Index()]);
      } else {
        _states[target->Index()] = OnPath;
        path.push_back(Frame{target, 0, 0, 0});
      }
    }
  }

  /// Takes the next entry of the frame's relations; false when none is left.
  static bool _Next(Frame& ioFrame, const QOBMemObject*& oTarget) {
    for (; ioFrame.relation < QOBSceneRelationCount; ++ioFrame.relation, ioFrame.entry = 0) {
      const auto targets = QOBSceneRelationTargets(*ioFrame.object, ioFrame.relation);
      if (ioFrame.entry < targets.size()) {
        oTarget = targets[ioFrame.entry++];
        return true;
      }
    }
    return false;
  }

  const std::vector<QOBMemObject*>& _objects;
  std::vector<std::uint64_t> _paths;
  std::vector<State> _states;
};

/// `1,099,511,627,776`.
std::string Grouped(std::uint64_t iNumber) {
  std::string digits = std::to_string(iNumber);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}


}  // namespace

QOBBrowseJson QOBBrowseReferencesReport(const QOBMemBalance& iBalance, int iScopesOpen) {
  QOBBrowseJson report = {{"balanced", iBalance.balanced && iScopesOpen == 0}};
  if (report["balanced"]) return report;
  report["objects"] = QOBBrowseJson::object();
  for (const auto& [name, delta] : iBalance.objects) report["objects"][name] = delta;
  report["lists"] = iBalance.lists;
  if (iScopesOpen != 0) report["unlockers"] = iScopesOpen;
  if (iBalance.usedAfterRelease != 0) report["usedAfterRelease"] = iBalance.usedAfterRelease;
  return report;
}

QOBBrowseJson QOBBrowseResult(HRESULT iCode) {
  QOBBrowseJson name;
  if (iCode == S_OK) name = "S_OK";
  if (iCode == S_FALSE) name = "S_FALSE";
  if (iCode == E_FAIL) name = "E_FAIL";
  if (iCode == E_INVALIDARG) name = "E_INVALIDARG";
  return {{"code", iCode}, {"name", name}};
}

QOBBrowseSession::QOBBrowseSession(QOBSceneFile& ioFile, const QOBBrowseOptions& iOptions, std::string_view iCommand)
    : _file(ioFile),
      _options(iOptions),
      _output({{"command", std::string(iCommand)}}),
      _lists(ioFile.scene->Objects()) {
  // The output's members are a list that is copied, member by member and
  // deep, when it grows: room for all of them at once, so that a large
  // member is never copied (and a copy cut short by memory running out
  // never destroys what it copied, which takes memory of its own).
  _output.get_ref<QOBBrowseJson::object_t&>().reserve(kOutputMembers);
}

QOBMemObject* QOBBrowseSession::Object(std::string_view iWhat, const std::string& iName) const {
  if (iName == kNullArgument) return nullptr;
  QOBMemObject* object = Scene().Find(iName);
  if (!object)
    throw QOBBrowseArgumentError(std::string(iWhat) + ": no object named " + Quote(iName) +
                                 QOBDidYouMeanObject(Scene(), iName));
  _inputs.emplace_back(std::string(iWhat), object);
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
  // What the library appended after its last call. A call stopped by the
  // work limit raises before it notes anything: then what is left was
  // appended before that call.
  if (_options.trace) _NoteAppends(Scene().CallCount() - (Scene().WorkLimitReached() ? 1 : 0));
}

QOBBrowseJson QOBBrowseSession::Name(QOBBaseUnknown* iPointer) const {
  if (!iPointer) return nullptr;
  const std::string name = Scene().NameOf(iPointer);
  // A pointer that is none of the scene's objects cannot come from the
  // in-memory platform; say so rather than print nothing.
  return name.empty() ? std::string(":foreign") : name;
}

std::uint32_t QOBBrowseSession::_Entry(QOBBaseUnknown* iPointer) const {
  if (!iPointer) return QOBBrowseNameLists::kNull;
  const QOBMemObject* object = QOBMemObject::From(iPointer);
  return Scene().Holds(object) ? static_cast<std::uint32_t>(object->Index() + 1) : QOBBrowseNameLists::kForeign;
}

QOBBrowseJson QOBBrowseSession::Names(const QOBListValQOBBaseUnknown_var& iList) {
  std::vector<std::uint32_t> entries;
  entries.reserve(static_cast<std::size_t>(iList.Size()));
  for (int i = 1; i <= iList.Size(); ++i) entries.push_back(_Entry(iList[i].Get()));
  return _lists.Keep(std::move(entries));
}

QOBBrowseJson QOBBrowseSession::Names(QOBListPtrQOBBaseUnknown& iList) {
  std::vector<std::uint32_t> entries;
  entries.reserve(static_cast<std::size_t>(iList.Size()));
  for (int i = 1; i <= iList.Size(); ++i) entries.push_back(_Entry(iList[i]));
  return _lists.Keep(std::move(entries));
}

int QOBBrowseSession::Run(const std::function<void(QOBBrowseSession&)>& iCommand, std::ostream& oOut) {
  if (_options.strict) Scene().SetStrict(true);
  // `check` lists the warnings itself; every other command counts them.
  if (_output["command"] != "check") _warnings = QOBSceneWarnings(_file).size();
  int status = QOBBrowseDone;
  OnWalkStack([&] { status = _RunAndPrintHere(iCommand, oOut); }, QOBBrowsePhase::kRunning);
  return status;
}

void QOBBrowseSession::OnWalkStack(const std::function<void()>& iWork, const char* iPhase) {
  // The work runs on a thread of its own whose stack fits the deepest walk
  // the scene allows, whatever the stack of the calling thread is. A walk
  // takes an object onto its path at most once, or, on a strict platform,
  // an object without a base object once for each of the two pointers it
  // can arrive through (see docs/walks.md).
  const std::size_t deepest = QOBBrowseDeepestWalk(Scene());
  const std::size_t levels = (Scene().Strict() ? 2 * deepest : deepest) + 1;
  for (const StackBudget& budget : kStackBudgets) {
    if (levels > (std::numeric_limits<std::size_t>::max() - budget.base) / budget.perLevel) continue;
    if (RunOnStackOf(budget.base + levels * budget.perLevel, iWork)) return;
  }
  // Not even the least stack a walk of this depth needs could be had.
  throw QOBBrowseOutOfMemoryError(iPhase);
}

int QOBBrowseSession::_RunAndPrintHere(const std::function<void(QOBBrowseSession&)>& iCommand, std::ostream& oOut) {
  const char* phase = QOBBrowsePhase::kRunning;
  try {
    const int status = _RunHere(iCommand);
    phase = QOBBrowsePhase::kPrinting;
    Print(oOut);
    return status;
  } catch (const QOBBrowseOutOfMemoryError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw QOBBrowseOutOfMemoryError(phase, _references);
  }
}

int QOBBrowseSession::_RunHere(const std::function<void(QOBBrowseSession&)>& iCommand) {
  QOBMemScene& scene = Scene();
  const QOBMemScene::Activation activation(scene);
  scene.ResetCalls();
  scene.SetTracing(_options.trace);
  scene.FailAt(_options.failAt);
  const std::uint64_t maxCalls = _options.MaxCalls();
  // A bound past what the counters reach is no bound.
  const std::uint64_t maxElements =
      maxCalls > std::numeric_limits<std::uint64_t>::max() / kElementsPerCall ? 0 : maxCalls * kElementsPerCall;
  scene.LimitWork(maxCalls, maxElements);
  _started = std::chrono::steady_clock::now();
  // With --trace every call notes the appends made before it.
  if (_options.trace || _options.progress)
    scene.EveryCalls(_options.trace ? 1 : kCallsBetweenProgress, [this] { _OnCall(); });
  const QOBMemSnapshot before = scene.Snapshot();
  const int scopesBefore = QOBPLMExtendedNavigationUnlocker::OpenScopes();
  // A command that runs out of memory has unwound what it held: the
  // references are counted all the same, for the line that says so.
  bool outOfMemory = false;
  try {
    iCommand(*this);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  const int scopesOpen = QOBPLMExtendedNavigationUnlocker::OpenScopes() - scopesBefore;
  scene.FailAt(0);
  scene.LimitWork(0, 0);
  scene.EveryCalls(0, nullptr);
  // The lists the command watched are gone with it.
  _watched.clear();
  _ShowProgress(true);
  if (outOfMemory) {
    // Nothing of the trace is printed now: its memory makes room to count
    // the references.
    scene.ResetCalls();
    _appends = {};
  }
  const QOBMemBalance balance = scene.BalanceSince(before);
  _references = balance.balanced && scopesOpen == 0 ? QOBBrowseReferencesKnown::Balanced
                                                    : QOBBrowseReferencesKnown::Unbalanced;
  if (outOfMemory) throw QOBBrowseOutOfMemoryError(QOBBrowsePhase::kRunning, _references);
  _stopped = _raised && scene.WorkLimitReached();
  if (_stopped)
    _output["stopped"] = "work limit of " + std::to_string(maxCalls) + " calls reached";
  else if (_raised)
    _output["raised"] = *_raised;
  _output["callCount"] = scene.CallCount();
  _output["references"] = QOBBrowseReferencesReport(balance, scopesOpen);
  // In JSON, for the programs that read it; people read the line on
  // standard error. Absent when there are none, as that line.
  if (_warnings != 0 && _options.json) _output["warnings"] = _warnings;
  if (_options.trace) {
    const auto appends = std::make_shared<const QOBBrowseAppends>(std::move(_appends));
    _output["calls"] = KeepPart(QOBBrowseCallsPart(scene.Trace(), appends, _lists));
    if (!appends->lists.empty()) _output["appends"] = KeepPart(QOBBrowseAppendsPart(appends, _lists));
  }
  _failAtBeyond = _options.failAt > scene.CallCount();
  if (!balance.balanced || scopesOpen != 0) return QOBBrowseUnbalanced;
  return _stopped ? QOBBrowseStopped : QOBBrowseDone;
}

std::string QOBBrowseSession::WarningLine() const {
  if (_warnings == 0) return {};
  return std::to_string(_warnings) + (_warnings == 1 ? " warning" : " warnings") + "; qob-browse " +
         QOBSafeText(_options.scene) + " check lists them";
}

std::string QOBBrowseSession::StopMessage() const {
  const std::uint64_t limit = _options.MaxCalls();
  const std::string reached = "stopped: the work limit of " + std::to_string(limit) + " calls was reached";
  // The walk starts at the command's inputs; without any, somewhere in the
  // scene: the object with the most paths below it stands for it.
  const PathCount count(Scene());
  const QOBMemObject* widest = nullptr;
  const auto consider = [&](const QOBMemObject* iObject) {
    if (iObject && (!widest || count.Below(*iObject) > count.Below(*widest))) widest = iObject;
  };
  for (const auto& [argument, object] : _inputs) consider(object);
  if (!widest)
    for (const QOBMemObject* object : Scene().Objects()) consider(object);
  if (!widest || count.Below(*widest) <= std::max(limit, kWalkablePaths))
    return reached + "; give a higher one with --max-calls N";
  const std::uint64_t paths = count.Below(*widest);
  return reached + ": the structure below " + QOBSafeText(widest->Name()) + " has " +
         (paths == kManyPaths ? "more than " : "") + Grouped(paths) + " paths; no limit will walk them";
}

void QOBBrowseSession::Watch(std::string iKey, QOBListPtrQOBBaseUnknown& iList) {
  _appends.lists.push_back(std::move(iKey));
  _watched.push_back({[&iList] { return iList.Size(); }, [&iList](int iPosition) { return iList[iPosition]; },
                      iList.Size(), iList.Size()});
}

void QOBBrowseSession::Watch(std::string iKey, QOBListValQOBBaseUnknown_var& iList) {
  _appends.lists.push_back(std::move(iKey));
  _watched.push_back({[&iList] { return iList.Size(); },
                      [&iList](int iPosition) { return iList[iPosition].Get(); }, iList.Size(), iList.Size()});
}

void QOBBrowseSession::_OnCall() {
  const std::uint64_t calls = Scene().CallCount();
  if (_options.trace) _NoteAppends(calls - 1);
  if (calls % kCallsBetweenProgress == 0) _ShowProgress(false);
}

void QOBBrowseSession::_NoteAppends(std::uint64_t iCalls) {
  for (std::size_t list = 0; list < _watched.size(); ++list) {
    Watched& watched = _watched[list];
    for (const int size = watched.size(); watched.noted < size;) {
      ++watched.noted;
      _appends.entries.push_back({static_cast<std::uint32_t>(list), static_cast<std::uint32_t>(watched.noted),
                          _Entry(watched.entry(watched.noted)), iCalls});
    }
  }
}

void QOBBrowseSession::_ShowProgress(bool iDone) {
  if (!_options.progress) return;
  std::ostream& out = *_options.progress;
  if (iDone) {
    // Erases the line, so that what follows on the terminal starts clean.
    if (_progressShown) out << "\r\033[K" << std::flush;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - _started < std::chrono::seconds(1) || (_progressShown && now - _shown < std::chrono::milliseconds(200)))
    return;
  std::size_t entries = 0;
  for (const Watched& watched : _watched) entries += static_cast<std::size_t>(watched.size() - watched.start);
  out << "\rqob-browse: " << Scene().CallCount() << " calls made, " << entries << " entries appended" << std::flush;
  _progressShown = true;
  _shown = now;
}

void QOBBrowseSession::Print(std::ostream& oOut) const {
  if (_printInstead) return _printInstead(oOut);
  QOBBrowseWriter out(oOut);
  if (_options.json)
    QOBBrowseWriteJson(_output, _lists, out);
  else
    QOBBrowsePrintText(_output, _lists, out);
  out.Flush();
}
