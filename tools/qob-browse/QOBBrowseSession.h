// What every command of qob-browse shares: its arguments naming scene
// objects, the run with fail-at and trace, the output document with its
// results and names, the references report and the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QOBBrowseJsonTeardown.h"
#include "QOBBrowseOutOfMemory.h"
#include "QOBBrowseOutput.h"
#include "QOBIPLMComponent.h"
#include "QOBListPtr.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBSceneFile.h"

/// The exit statuses of qob-browse.
enum QOBBrowseStatus : int {
  QOBBrowseDone = 0,
  QOBBrowseBadCommandLine = 1,
  /// The scene is refused, or an argument names nothing usable.
  QOBBrowseRefused = 2,
  QOBBrowseUnbalanced = 3,
  /// The work limit stopped the command; what it found so far is printed.
  QOBBrowseStopped = 4,
  /// The output could not be written.
  QOBBrowseOutputFailed = 5,
  /// Memory ran out (QOBBrowseOutOfMemoryError); said in one line.
  QOBBrowseOutOfMemory = 6,
};

/// The options every command takes.
struct QOBBrowseOptions {
  std::string scene;
  bool json = false;
  bool trace = false;
  /// The counted call that is to raise; 0 for none.
  std::uint64_t failAt = 0;
  /// Where to draw the scene (--graph); empty for nowhere.
  std::string graph;
  /// The calls the command may make before the next one raises; 0 for the
  /// default, which depends on `trace`.
  std::uint64_t maxCalls = 0;
  /// Whether the platform runs strictly (--strict), whatever the scene says.
  bool strict = false;

  /// Where to show the progress of a long run (a terminal); none when null.
  std::ostream* progress = nullptr;

  /// The work limit in force: `maxCalls`, or the default.
  std::uint64_t MaxCalls() const noexcept { return maxCalls ? maxCalls : trace ? 1'000'000 : 100'000'000; }
};

/// An argument that names no object, or an object that cannot be used
/// where it is given. Refused like a bad scene.
class QOBBrowseArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One run of one command on a loaded scene. The command reads its
/// arguments through the session, makes its library calls through Call and
/// writes its outputs into Output(); Run adds what every command reports.
class QOBBrowseSession {
 public:
  QOBBrowseSession(QOBSceneFile& ioFile, const QOBBrowseOptions& iOptions, std::string_view iCommand);

  QOBMemScene& Scene() const noexcept { return *_file.scene; }
  const QOBSceneHelperAnswers& HelperAnswers() const noexcept { return _file.helper; }
  const QOBSceneFile& File() const noexcept { return _file; }
  const QOBBrowseOptions& Options() const noexcept { return _options; }

  // Arguments. `iWhat` names the argument in messages ("NODE", "--reference-in").

  /// The object an argument names; null for ":null".
  QOBMemObject* Object(std::string_view iWhat, const std::string& iName) const;
  /// Like Object, and the object must be a PLM component.
  QOBMemObject* Component(std::string_view iWhat, const std::string& iName) const;
  /// A handle on the object's base-object pointer; null for null.
  static QOBBaseUnknown_var Handle(QOBMemObject* iObject);
  /// The object cast to a component handle; null for null.
  static QOBIPLMComponent_var ComponentHandle(QOBMemObject* iObject);
  /// A list of handles on the objects named, in order (":null" for a null handle).
  QOBListValQOBBaseUnknown_var List(std::string_view iWhat, const std::vector<std::string>& iNames) const;

  // Calls and outputs.

  /// Makes one library call and writes its `result` into `oStep`. Once a call
  /// has raised, no further call is made and their `result` is null.
  void Call(QOBBrowseJson& oStep, const std::function<HRESULT()>& iCall);
  /// The output document; commands add their outputs to it.
  QOBBrowseJson& Output() noexcept { return _output; }
  /// The name of the object behind a pointer (any interface); null for null.
  QOBBrowseJson Name(QOBBaseUnknown* iPointer) const;
  /// The names of the entries of a list, for the output document (kept
  /// compact until printed; see QOBBrowseNameLists).
  QOBBrowseJson Names(const QOBListValQOBBaseUnknown_var& iList);
  QOBBrowseJson Names(QOBListPtrQOBBaseUnknown& iList);

  /// Runs the command with the scene active, counting (and failing, tracing,
  /// bounding) the platform calls it makes, then adds `stopped` or `raised`,
  /// `callCount`, `references`, `warnings` (with --json, when the scene has
  /// some) and `calls` to the output. The command must
  /// have released everything it received when it returns. Returns the exit
  /// status. QOBBrowseArgumentError passes through; memory running out is
  /// raised as QOBBrowseOutOfMemoryError, naming the phase (running or
  /// printing) and, once the command has returned, its references.
  ///
  /// The walks of the library recurse once per level of the structure. The
  /// command runs on a thread whose stack fits the deepest walk the scene
  /// allows, so that no scene makes it overflow its stack.
  /// The output is printed to `oOut` on the same thread.
  int Run(const std::function<void(QOBBrowseSession&)>& iCommand, std::ostream& oOut);

  /// Runs `iWork` on a thread of its own whose stack is sized as Run sizes
  /// the command's, and waits for it; what it raises is raised here. Work
  /// that follows the scene's structure after the command (the picture of
  /// --graph) runs so, whatever the stack of the calling thread is.
  /// When no such thread can be had, QOBBrowseOutOfMemoryError naming
  /// `iPhase`, the phase of the run that the work is.
  void OnWalkStack(const std::function<void()>& iWork, const char* iPhase);

  /// Follows an output list of the command, named `iKey` as in the output:
  /// its entries count in the progress of a long run, and with --trace each
  /// entry the library appends is recorded among the calls (`appends`).
  /// The list must live until the command returns.
  void Watch(std::string iKey, QOBListPtrQOBBaseUnknown& iList);
  void Watch(std::string iKey, QOBListValQOBBaseUnknown_var& iList);

  /// Whether the work limit stopped the command.
  bool Stopped() const noexcept { return _stopped; }
  /// The line that says the work limit stopped the command, and what to do:
  /// raise the limit, or, when the structure below the command's input has
  /// more paths than any limit lets a walk through, how many it has.
  std::string StopMessage() const;
  /// Whether --fail-at chose a call beyond the last one the command made, so
  /// that nothing was raised.
  bool FailAtBeyond() const noexcept { return _failAtBeyond; }
  /// The number of the scene's warnings (QOBSceneWarnings), which Run finds
  /// for every command but `check`, which lists them; 0 before Run.
  std::size_t WarningCount() const noexcept { return _warnings; }
  /// The line that tells of the scene's warnings, "2 warnings; qob-browse
  /// SCENE check lists them", SCENE as given; empty when there are none.
  std::string WarningLine() const;

  /// Prints the output: the JSON document, or the same for people; or what
  /// the command chose to print instead (PrintInstead).
  void Print(std::ostream& oOut) const;
  /// Makes Print write with `iWrite`, in both forms, instead of the output
  /// document: for a command whose output is a document of another kind
  /// (`scene`). The references are checked all the same, for the exit
  /// status.
  void PrintInstead(std::function<void(std::ostream&)> iWrite) { _printInstead = std::move(iWrite); }

  /// The scene objects the command's arguments named, in order, with the
  /// argument each came through ("NODE", "--preset", ...).
  const std::vector<std::pair<std::string, const QOBMemObject*>>& Inputs() const noexcept { return _inputs; }
  /// The name lists the output document's placeholders stand for.
  const QOBBrowseNameLists& Lists() const noexcept { return _lists; }
  /// Keeps a part of the output that writes itself (QOBBrowsePart) and
  /// returns the placeholder that stands for it in Output().
  QOBBrowseJson KeepPart(std::unique_ptr<const QOBBrowsePart> iPart) { return _lists.KeepPart(std::move(iPart)); }

 private:
  int _RunHere(const std::function<void(QOBBrowseSession&)>& iCommand);
  /// Runs the command and prints its output, here.
  int _RunAndPrintHere(const std::function<void(QOBBrowseSession&)>& iCommand, std::ostream& oOut);
  /// Shows how far the run is, on the progress stream, once it has run a
  /// second; `iDone` erases what was shown.
  void _ShowProgress(bool iDone);
  /// What the command does at a counted call: note the appends made since
  /// the one before, and show the progress when it is due.
  void _OnCall();
  /// Notes the entries appended to the watched lists since the last time,
  /// each after `iCalls` calls.
  void _NoteAppends(std::uint64_t iCalls);
  /// The entry of a name list for the object behind `iPointer`.
  std::uint32_t _Entry(QOBBaseUnknown* iPointer) const;

  QOBSceneFile& _file;
  QOBBrowseOptions _options;
  /// The most members the output of a command has.
  static constexpr std::size_t kOutputMembers = 32;
  QOBBrowseJson _output;
  /// Takes the output apart before it is destroyed, so that a large one
  /// needs no memory to go.
  QOBBrowseJsonTeardown _outputTeardown{_output};
  std::function<void(std::ostream&)> _printInstead;
  std::optional<std::string> _raised;
  bool _stopped = false;
  bool _failAtBeyond = false;
  std::size_t _warnings = 0;
  /// What the references came to, once the command has returned.
  QOBBrowseReferencesKnown _references = QOBBrowseReferencesKnown::No;
  /// A list the command follows: its size and entries, and how many of
  /// them are noted already.
  struct Watched {
    std::function<int()> size;
    std::function<QOBBaseUnknown*(int)> entry;
    /// The size when the command began to follow it.
    int start;
    int noted;
  };
  std::vector<Watched> _watched;
  /// The watched lists' names, and their appends noted so far.
  QOBBrowseAppends _appends;
  std::chrono::steady_clock::time_point _started;
  std::chrono::steady_clock::time_point _shown;
  bool _progressShown = false;
  mutable std::vector<std::pair<std::string, const QOBMemObject*>> _inputs;
  QOBBrowseNameLists _lists;
};

/// The `{code, name}` form of a result code.
QOBBrowseJson QOBBrowseResult(HRESULT iCode);

/// The `references` report of a run: `{"balanced": true}`, or what is not
/// balanced: the objects' changes, the lists left, the unlocker scopes left
/// open (`iScopesOpen`, unbalanced too) and the calls made through released
/// pointers.
QOBBrowseJson QOBBrowseReferencesReport(const QOBMemBalance& iBalance, int iScopesOpen);
