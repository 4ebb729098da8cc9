// The state of the in-memory platform for one run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QOBFrmLayout.h"
#include "QOBIType.h"
#include "QOBMemObject.h"
#include "QOBVyoFrmWindow.h"

/// One call recorded in a scene's trace.
struct QOBMemCall {
  /// The operation's name ("GetChildrenList", "QOBFrmLayout::GetCurrentWindow", ...).
  std::string op;
  /// The object (or type, for IsKindOf) the call is on or about; empty for none.
  std::string on;
  /// The type name the call passes; empty for none.
  std::string arg;
  /// The number of extended-navigation unlocker scopes open during the call.
  int unlocked = 0;

  friend bool operator==(const QOBMemCall&, const QOBMemCall&) = default;
};

/// Reference counts and live lists of a scene at one moment.
struct QOBMemSnapshot {
  std::vector<long> refs;
  long lists = 0;
};

/// The difference between two moments of a scene.
struct QOBMemBalance {
  /// Whether every object holds as many references as before and every
  /// allocated list was deleted.
  bool balanced = true;
  /// Objects whose count changed, with the change.
  std::map<std::string, long> objects;
  /// Allocated lists not deleted (negative: deleted more than allocated).
  long lists = 0;
};

/// The frame state of a scene.
struct QOBMemFrame {
  /// Whether there is a current navigator window.
  bool navigatorWindow = false;
  /// What the navigator window's GetRoot returns.
  QOBMemObject* navigatorRoot = nullptr;
  /// Whether there is a current frame layout.
  bool layout = false;
  /// Whether that layout has a current window.
  bool layoutWindow = false;
  /// What the window's GetContentObject returns.
  QOBMemObject* content = nullptr;
};

/// The whole state of the in-memory platform for one run: objects, PLM type
/// hierarchy, knowledge types and frame. It also counts, traces and can fail
/// the platform calls made on it.
///
/// The static services of the platform (frame, typing) answer from the scene
/// that is active on the calling thread (see Activation); without one they
/// answer as an empty platform. Operations on objects use the objects' own
/// scene. A scene is used by one thread at a time.
class QOBPLATFORM_EXPORT QOBMemScene {
 public:
  QOBMemScene();
  /// Releases the scene's own reference on every object.
  ~QOBMemScene();
  QOBMemScene(const QOBMemScene&) = delete;
  QOBMemScene& operator=(const QOBMemScene&) = delete;

  // Building.
  /// Adds an object; names are unique within a scene.
  QOBMemObject& Add(std::string iName, QOBMemInterfaces iInterfaces);
  /// The object named `iName`, or null.
  QOBMemObject* Find(std::string_view iName) const;
  /// The objects in the order they were added (null where one was freed).
  const std::vector<QOBMemObject*>& Objects() const noexcept { return _objects; }
  /// Declares a PLM type and its parent (none for a root type).
  void AddPLMType(std::string iType, std::optional<std::string> iParent);
  /// Replaces the knowledge type names the typing services know.
  void SetKnowledgeTypes(const std::vector<std::string>& iNames);
  /// The frame state; change it freely.
  QOBMemFrame frame;

  // Activation.
  /// Makes a scene the one the static services answer from on this thread,
  /// for the object's lifetime; the previous one comes back afterwards.
  class QOBPLATFORM_EXPORT Activation {
   public:
    explicit Activation(QOBMemScene& iScene) noexcept;
    ~Activation();
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

   private:
    QOBMemScene* _previous;
  };
  /// The scene active on this thread, or null.
  static QOBMemScene* Current() noexcept;
  /// The navigator window, layout and frame window objects that the frame
  /// services hand out for this scene (lent, never null).
  QOBVyoFrmWindow& NavigatorWindowObject() noexcept;
  QOBFrmLayout& LayoutObject() noexcept;
  QOBFrmWindow& WindowObject() noexcept;

  // Calls.
  /// Counts one platform call (or helper call) and records it when tracing.
  /// Runs the callback chosen by CallBackAt when it is that call, then
  /// raises QOBPlatformError instead of the call's work when it is the call
  /// chosen by FailAt.
  void RecordCall(const char* iOp, std::string_view iOn = {}, std::string_view iArg = {}) {
    ++_callCount;
    if (_tracing || _callCount == _nextEvent) _RecordSlow(iOp, iOn, iArg);
  }
  /// The number of calls counted so far.
  std::uint64_t CallCount() const noexcept { return _callCount; }
  /// Makes the `iCall`-th call (counted from the start of the scene, or from
  /// the last ResetCalls) raise; 0 for none.
  void FailAt(std::uint64_t iCall) noexcept {
    _failAt = iCall;
    _PlanNextEvent();
  }
  /// Runs `iCallback` once, from inside the `iCall`-th call (counted as for
  /// FailAt), before that call does its work: a platform that calls back
  /// into its caller. The callback may make calls of its own on the scene;
  /// they are counted and traced after the call that runs it. 0 for none.
  void CallBackAt(std::uint64_t iCall, std::function<void()> iCallback);
  /// Turns recording of the trace on or off.
  void SetTracing(bool iOn) noexcept { _tracing = iOn; }
  /// The calls recorded so far.
  const std::vector<QOBMemCall>& Trace() const noexcept { return _trace; }
  /// Forgets the calls counted and recorded so far.
  void ResetCalls() noexcept;

  // Balance.
  /// The reference counts and live lists now.
  QOBMemSnapshot Snapshot() const;
  /// What changed since `iBefore`.
  QOBMemBalance BalanceSince(const QOBMemSnapshot& iBefore) const;
  /// The number of lists allocated for callers and not yet deleted.
  long LiveLists() const noexcept { return _liveLists; }

  /// The name of the scene object (or knowledge type) `iPointer` belongs to,
  /// whatever interface it is; empty when it is none of this scene's.
  std::string NameOf(QOBBaseUnknown* iPointer) const;

  // Used by the platform's own services.
  /// The knowledge type named `iName`, or null. No new reference.
  QOBIType* KnowledgeType(std::string_view iName) const;
  /// Whether PLM type `iType` is `iKind` or derives from it.
  bool IsKindOf(const std::string& iType, const std::string& iKind) const;
  /// Accounts for a list allocated for a caller (+1) or deleted (-1).
  void CountList(int iDelta) noexcept { _liveLists += iDelta; }

 private:
  friend class QOBMemObject;
  class KnowledgeTypeObject;
  struct FrameObjects;

  void _RecordSlow(const char* iOp, std::string_view iOn, std::string_view iArg);
  /// The nearest call at which RecordCall has more to do than counting.
  void _PlanNextEvent() noexcept;
  void _Freed(std::size_t iIndex) noexcept;

  std::vector<QOBMemObject*> _objects;
  std::map<std::string, std::size_t, std::less<>> _byName;
  std::map<std::string, std::optional<std::string>, std::less<>> _plmTypes;
  std::vector<KnowledgeTypeObject*> _knowledgeTypes;
  std::uint64_t _callCount = 0;
  std::uint64_t _failAt = 0;
  std::uint64_t _callbackAt = 0;
  std::function<void()> _callback;
  std::uint64_t _nextEvent = 0;
  bool _tracing = false;
  std::vector<QOBMemCall> _trace;
  long _liveLists = 0;
  std::unique_ptr<FrameObjects> _frameObjects;
};
