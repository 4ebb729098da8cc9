/// \file
/// The state of the in-memory platform for one run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QOBFrmLayout.h"
#include "QOBIType.h"
#include "QOBMemObject.h"
#include "QOBVyoFrmWindow.h"

class QOBMemTearOff;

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

  /// Same operation, object, argument and scope count.
  friend bool operator==(const QOBMemCall&, const QOBMemCall&) = default;
};

class QOBMemScene;

/// The calls recorded in a scene's trace (QOBMemScene::Trace), read as
/// QOBMemCall values. A recorded call keeps numbers, not names: the object
/// it is on, a PLM type, or a text kept once for all the calls that pass
/// it. So a call costs the same few bytes whatever the names, and each
/// QOBMemCall is made, names and all, when it is read. Valid while the
/// scene lives; it reads the names the scene has then (an object freed
/// since keeps its name).
class QOBPLATFORM_EXPORT QOBMemTrace {
 public:
  /// Reads the calls in order, each made as it is reached.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;  ///< Read once, in order.
    using value_type = QOBMemCall;  ///< A call with its names.
    using difference_type = std::ptrdiff_t;  ///< A distance between two calls.
    using pointer = void;  ///< None: a call is made as it is read.
    using reference = QOBMemCall;  ///< A call, made as it is read.

    /// Reads nothing; to be assigned.
    const_iterator() = default;
    /// The call here, made with its names.
    QOBMemCall operator*() const { return (*_trace)[_at]; }
    /// Moves to the next call.
    const_iterator& operator++() noexcept {
      ++_at;
      return *this;
    }
    /// Moves to the next call; returns where it was.
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++_at;
      return before;
    }
    /// Whether both are at the same call of the same trace.
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class QOBMemTrace;
    const_iterator(const QOBMemTrace& iTrace, std::size_t iAt) noexcept : _trace(&iTrace), _at(iAt) {}
    const QOBMemTrace* _trace = nullptr;
    std::size_t _at = 0;
  };
  using iterator = const_iterator;  ///< The calls are read only.
  using value_type = QOBMemCall;  ///< A call with its names.
  using size_type = std::size_t;  ///< A number of calls.

  QOBMemTrace(const QOBMemTrace&) = delete;
  QOBMemTrace& operator=(const QOBMemTrace&) = delete;

  /// The number of calls recorded.
  std::size_t size() const noexcept { return _calls.size(); }
  /// Whether no call is recorded.
  bool empty() const noexcept { return _calls.empty(); }
  /// The `iAt`-th call recorded, from 0, with its names.
  QOBMemCall operator[](std::size_t iAt) const;
  /// The first call recorded; there must be one.
  QOBMemCall front() const { return (*this)[0]; }
  /// The last call recorded; there must be one.
  QOBMemCall back() const { return (*this)[_calls.size() - 1]; }
  /// The first call recorded.
  const_iterator begin() const noexcept { return {*this, 0}; }
  /// Past the last call recorded.
  const_iterator end() const noexcept { return {*this, _calls.size()}; }
  /// All the calls, with their names.
  operator std::vector<QOBMemCall>() const;
  /// Whether the calls are those of `iCalls`, in order.
  friend QOBPLATFORM_EXPORT bool operator==(const QOBMemTrace& iTrace, const std::vector<QOBMemCall>& iCalls);

  /// What a recorded call is on or about.
  enum class Kind : std::uint8_t { None, Object, PLMType, Text };
  /// A name of a recorded call as the trace keeps it: the number of an
  /// object, a PLM type or a text. All the calls on one object, or passing
  /// one text, keep the same one, so that a reader may make what it shows
  /// of a name once per name rather than once per call.
  struct Name {
    Kind kind = Kind::None;  ///< What the number stands for.
    std::uint32_t number = 0;  ///< Its number among those of its kind.
    /// One key per name, to keep what is made of it.
    std::uint64_t Key() const noexcept { return std::uint64_t{static_cast<std::uint8_t>(kind)} << 32 | number; }
  };
  /// A recorded call as the trace keeps it, its names as numbers: reading
  /// one copies no name.
  struct Kept {
    const char* op;  ///< The operation's name, a literal.
    Name on;  ///< The object (or type) the call is on or about.
    Name arg;  ///< The type name the call passes.
    int unlocked;  ///< The number of unlocker scopes open during the call.
  };
  /// The `iAt`-th call recorded, from 0, as kept.
  Kept KeptAt(std::size_t iAt) const noexcept;
  /// The characters of `iName` (empty for none), valid while the scene
  /// lives and the calls are not reset.
  std::string_view NameOf(Name iName) const noexcept { return _NameOf(iName.kind, iName.number); }

 private:
  friend class QOBMemScene;
  /// One recorded call: the operation's name (a literal that outlives the
  /// scene) and two numbers of the kinds given.
  struct Call {
    const char* op;
    std::uint32_t on;
    std::uint32_t arg;
    std::int32_t unlocked;
    Kind onKind;
    Kind argKind;
  };

  explicit QOBMemTrace(const QOBMemScene& iScene) noexcept : _scene(iScene) {}
  /// The name that `iNumber` of `iKind` stands for.
  std::string_view _NameOf(Kind iKind, std::uint32_t iNumber) const noexcept;
  /// The number of the text `iText` among `_texts`, kept now if it is new.
  std::uint32_t _Keep(std::string_view iText);
  /// Forgets the calls and the texts.
  void _Clear() noexcept;

  const QOBMemScene& _scene;
  std::vector<Call> _calls;
  /// The texts that calls pass and that are no object's or type's name, each
  /// once, in the order first passed; `_textNumbers` finds them.
  std::vector<std::unique_ptr<const std::string>> _texts;
  std::unordered_map<std::string_view, std::uint32_t> _textNumbers;
};

/// Reference counts and live lists of a scene at one moment.
struct QOBMemSnapshot {
  /// The reference count of each object, in the order of QOBMemScene::Objects().
  std::vector<long> refs;
  /// The lists allocated for callers and not yet deleted.
  long lists = 0;
  /// The calls made through released pointers so far (QOBMemScene::UsedAfterRelease).
  std::uint64_t usedAfterRelease = 0;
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
  /// The calls made through released pointers since (see
  /// QOBMemScene::SetStrict); any makes the balance fail.
  std::uint64_t usedAfterRelease = 0;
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
/// hierarchy, knowledge types and frame. It also counts, traces, bounds and
/// can fail the platform calls made on it.
///
/// The static services of the platform (frame, typing) answer from the scene
/// that is active on the calling thread (see Activation); without one they
/// answer as an empty platform. Operations on objects use the objects' own
/// scene. So a scene is used with an activation open for it around every
/// call into the library:
///
///     QOBMemScene scene;
///     const QOBMemScene::Activation activation(scene);
///     // ... build the scene, call the library ...
///
/// A scene and its objects belong to one thread at a time: nothing in them
/// is guarded against calls from two threads at once. Handing a scene to
/// another thread is fine once the first is done with it (after its
/// Activation ends, with the usual synchronisation between the threads). In
/// a debug build of the platform (see ChecksThreads), a counted call on a
/// scene or its objects from a thread other than the one holding an
/// Activation of the scene raises QOBPlatformError.
///
/// Destroying a scene releases its own reference on every object. An object
/// that is still referenced elsewhere lives on, orphaned: it still answers
/// QueryInterface, AddRef and Release (the last Release deletes it), and
/// every other call on it, and every service call given it, raises
/// QOBPlatformError naming it. So does every call of a static service while
/// an Activation of the destroyed scene is still open on the thread that
/// destroyed it. The frame objects that the scene lent are gone with it.
///
/// A strict scene (SetStrict) hands out a pointer of its own for every
/// query, as a platform may, so that a caller that uses a pointer after
/// releasing it is found out.
class QOBPLATFORM_EXPORT QOBMemScene {
 public:
  QOBMemScene();
  /// Releases the scene's own reference on every object, and hands the
  /// objects that outlive it, and this thread's open activations of it, to a
  /// stand-in that raises at every call (see Destroyed).
  ~QOBMemScene();
  QOBMemScene(const QOBMemScene&) = delete;
  QOBMemScene& operator=(const QOBMemScene&) = delete;

  // Building.
  /// Adds an object; names are unique within a scene.
  QOBMemObject& Add(std::string_view iName, QOBMemInterfaces iInterfaces);
  /// The object named `iName`, or null.
  QOBMemObject* Find(std::string_view iName) const;
  /// The object named by each of `iNames`, or null, at the same position of
  /// `oObjects` (which holds as many): Find for each in turn, with the
  /// table's memory for the names to come fetched ahead, so that a long
  /// list of names waits less on the memory of each.
  void FindAll(std::span<const std::string_view> iNames, std::span<QOBMemObject*> oObjects) const;
  /// The objects in the order they were added (null where one was freed).
  const std::vector<QOBMemObject*>& Objects() const noexcept { return _objects; }
  /// Whether `iObject` is one of this scene's objects (at Objects() position
  /// iObject->Index()); false for null.
  bool Holds(const QOBMemObject* iObject) const noexcept;
  /// Declares a PLM type and its parent (none for a root type).
  void AddPLMType(std::string iType, std::optional<std::string> iParent);
  /// Replaces the knowledge type names the typing services know.
  void SetKnowledgeTypes(const std::vector<std::string>& iNames);
  /// The frame state; change it freely.
  QOBMemFrame frame;

  // Strict mode.
  /// Makes the scene strict, or not, from the next query on. A strict scene
  /// answers every query of an object for an interface other than the base
  /// object (CLSID_QOBBaseUnknown) with a fresh pointer, a tear-off that
  /// implements that interface alone, forwards every call to the object and
  /// is freed on its last release. The next query of the same interface, for
  /// any object, gets the most recently freed one first, so that its address
  /// comes back at once. A call through a released pointer raises
  /// QOBPlatformError `the object "NAME" was used after its last release (at
  /// OP)`, OP being the operation ("QueryInterface", "GetChildrenList", ...)
  /// or the service given the pointer; AddRef and Release through one do
  /// nothing but count. Every such call is counted (UsedAfterRelease) and
  /// fails the balance.
  ///
  /// Answers, call counts, traces and reference counts are as without it
  /// wherever no pointer is used after its release: the base object is the
  /// object's own pointer whichever pointer it is asked through, listings
  /// and the operations that yield an object hand out the objects' own
  /// pointers, and each reference on a tear-off is one on its object too.
  /// (A caller that knows an object without a base object by an interface
  /// pointer knows it by a new pointer at each query.)
  /// Knowledge types and frame objects are as ever. Pointers handed out
  /// before a change keep working as they were handed out. The freed
  /// tear-offs are the scene's, as many as were live at once at most, and go
  /// with it; one still referenced then lives on as its orphan's pointer.
  /// The stand-in of destroyed scenes is never strict.
  ///
  /// A client module's tests find their own uses after release so:
  /// `scene.SetStrict(true)`, or SetStrictByDefault for a whole program.
  void SetStrict(bool iStrict) noexcept {
    _strict = iStrict;
    _WatchQueries();
  }
  /// Whether the next query is answered strictly.
  bool Strict() const noexcept { return _strict; }
  /// Makes the scenes constructed afterwards, in any thread, start strict (or
  /// not; they do not by default): a test program's main can run all its
  /// tests strictly so. Scenes constructed before keep their mode.
  static void SetStrictByDefault(bool iStrict) noexcept;
  /// Whether scenes constructed now start strict.
  static bool StrictByDefault() noexcept;
  /// The calls made through released pointers of this scene so far, each
  /// counted whether it raised or not.
  std::uint64_t UsedAfterRelease() const noexcept { return _usedAfterRelease; }

  // Activation.
  /// Makes a scene the one the static services answer from on this thread,
  /// for the object's lifetime; the previous one comes back afterwards.
  /// While a thread holds activations of a scene, the scene is that
  /// thread's (checked in debug builds). An activation belongs to the
  /// thread that made it. Should its scene be destroyed while it is open,
  /// the static services raise until it ends.
  ///
  /// The static services are those that are given no object of the scene:
  /// the frame services (QOBVyoFrmWindow::GetCurrentWindow,
  /// QOBFrmLayout::GetCurrentLayout) and the typing services that take
  /// names (QOBLomTypeProtectedServices::RetrieveKnowledgeType,
  /// QOBPLMTypeDescriptor::IsKindOf, the QOBPLMTypeH of a type name). They
  /// answer from the innermost activation on the calling thread (Current()).
  /// Operations on an object, and the services given one (the QOBPLMTypeH of
  /// a component, QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType,
  /// QOBPLMRepCharacteristicServices::IsOnceInstanciable), answer from the
  /// object's own scene, with or without an activation.
  ///
  /// An activation forgotten is no error: the static services then answer
  /// as an empty platform, and the library's answers change without a word.
  /// There is no navigator window and no frame layout, so root retrieval and
  /// copy roots find no roots; no knowledge type is known, so IsFolder finds
  /// no folder; and the PLM type hierarchy is empty, a type being of its own
  /// kind only, so shade collection leaves out the documents among an
  /// occurrence's navigation children (a "Manual" deriving from "Document"
  /// is no document then) while it still walks the occurrences and
  /// representations. Those calls are neither counted nor traced in the
  /// scene, nor made to fail by FailAt.
  class QOBPLATFORM_EXPORT Activation {
   public:
    /// Makes `iScene` the scene the static services answer from on this
    /// thread until the activation ends.
    explicit Activation(QOBMemScene& iScene) noexcept;
    /// Gives the static services back to the activation that was innermost
    /// before this one, or to none.
    ~Activation();
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

   private:
    friend class QOBMemScene;
    /// The scene it activates (the stand-in once that scene is destroyed).
    QOBMemScene* _scene;
    /// The activation that was innermost on this thread before this one.
    Activation* _outer;
    /// Whether it made this thread the scene's owner (debug builds only).
    bool _owning = false;
  };
  /// The scene active on this thread (the stand-in of destroyed scenes if
  /// that scene is gone), or null.
  static QOBMemScene* Current() noexcept;
  /// The navigator window object that QOBVyoFrmWindow::GetCurrentWindow
  /// hands out for this scene when frame.navigatorWindow is set (lent,
  /// never null; gone with the scene).
  QOBVyoFrmWindow& NavigatorWindowObject() noexcept;
  /// The layout object that QOBFrmLayout::GetCurrentLayout hands out for
  /// this scene when frame.layout is set (lent, never null; gone with the
  /// scene).
  QOBFrmLayout& LayoutObject() noexcept;
  /// The window object that the layout hands out when frame.layoutWindow is
  /// set (lent, never null; gone with the scene).
  QOBFrmWindow& WindowObject() noexcept;

  // Calls.
  /// Counts one platform call (or helper call) and records it when tracing.
  /// Raises QOBPlatformError instead of the call's work when the work limit
  /// (LimitWork) is reached; otherwise runs the callbacks chosen by
  /// EveryCalls and CallBackAt when it is their call, then raises when it is
  /// the call chosen by FailAt. The common case costs one increment and one
  /// comparison: the calls with more to do are planned ahead, and while
  /// every call has more to do (tracing, a reached limit, a destroyed scene,
  /// a debug build's thread check) each is planned as the next one.
  void RecordCall(const char* iOp, std::string_view iOn = {}, std::string_view iArg = {}) {
    if (++_callCount == _nextEvent) [[unlikely]] _RecordSlow(iOp, Subject(iOn), Subject(iArg));
  }
  /// RecordCall for a call on `iOn`, whose name is read only when the call
  /// has more to do than counting.
  void RecordCall(const char* iOp, const QOBMemObject& iOn) {
    if (++_callCount == _nextEvent) [[unlikely]] _RecordSlow(iOp, Subject(iOn), {});
  }
  /// RecordCall for a call on `iOn` (none for null) that passes the text
  /// `iArg`; the object's name is read only when the call has more to do
  /// than counting.
  void RecordCallOn(const char* iOp, const QOBMemObject* iOn, std::string_view iArg) {
    if (++_callCount == _nextEvent) [[unlikely]] _RecordSlow(iOp, iOn ? Subject(*iOn) : Subject(), Subject(iArg));
  }
  /// Counts the `iCount` elements that a listing (`iOp` on `iOn`, already
  /// recorded) is about to hand out; raises QOBPlatformError, counting
  /// nothing, when they would take the count past the element bound of
  /// LimitWork. A listing calls it before it hands anything out.
  void CountElements(std::size_t iCount, const char* iOp, std::string_view iOn) {
    _elementCount += iCount;
    if (_elementCount > _elementBound) _ElementsOver(iCount, iOp, iOn);
  }
  /// The number of calls counted so far.
  std::uint64_t CallCount() const noexcept { return _callCount; }
  /// Counts the QueryInterface calls made on the scene's objects from now
  /// on, through any of their pointers, or stops counting them. Off at
  /// first: a query is the platform's most frequent call, and no counted
  /// call (FailAt, LimitWork and the trace do not see queries).
  void CountQueries(bool iCount) noexcept {
    _countQueries = iCount;
    _WatchQueries();
  }
  /// The queries counted so far (see CountQueries).
  std::uint64_t QueryCount() const noexcept { return _queryCount; }
  /// The number of elements that listings handed out so far.
  std::uint64_t ElementCount() const noexcept { return _elementCount; }
  /// Makes the `iCall`-th call (counted from the start of the scene, or from
  /// the last ResetCalls) raise; 0 for none.
  void FailAt(std::uint64_t iCall) noexcept {
    _failAt = iCall;
    _PlanNextEvent();
  }
  /// Bounds the work: the call after the `iMaxCalls`-th counted call raises
  /// QOBPlatformError instead of doing its work, and so does a listing that
  /// would take the elements handed out by listings past `iMaxElements`,
  /// before it hands anything out. Once a bound is reached, every later
  /// counted call raises too, until the next LimitWork or ResetCalls. 0: no
  /// bound. Counts run from the start of the scene or the last ResetCalls.
  void LimitWork(std::uint64_t iMaxCalls, std::uint64_t iMaxElements) noexcept;
  /// Whether a call or listing was stopped by the work limit since the start
  /// of the scene or the last ResetCalls (LimitWork leaves it as it is).
  bool WorkLimitReached() const noexcept { return _workLimitReached; }
  /// Runs `iCallback` once, from inside the `iCall`-th call (counted as for
  /// FailAt), before that call does its work: a platform that calls back
  /// into its caller. The callback may make calls of its own on the scene;
  /// they are counted and traced after the call that runs it. 0 for none.
  void CallBackAt(std::uint64_t iCall, std::function<void()> iCallback);
  /// Runs `iCallback` from inside every counted call whose number is a
  /// multiple of `iInterval`, on the calling thread, before that call does
  /// its work: to show progress during a long run. Calls it makes on the
  /// scene are counted but run it no further; what it raises comes out of
  /// the call. 0 or an empty callback: none.
  void EveryCalls(std::uint64_t iInterval, std::function<void()> iCallback);
  /// Turns recording of the trace on or off.
  void SetTracing(bool iOn) noexcept;
  /// The calls recorded so far (read as QOBMemCall values; see QOBMemTrace).
  const QOBMemTrace& Trace() const noexcept { return _trace; }
  /// Forgets the calls, queries and elements counted and recorded so far,
  /// and whether the work limit was reached; the limits and callbacks stay.
  void ResetCalls() noexcept;
  /// Whether this build of the platform checks that one thread at a time
  /// uses a scene (a debug build: NDEBUG not defined).
  static bool ChecksThreads() noexcept;
  /// Whether this is the stand-in of destroyed scenes, which the objects and
  /// activations that outlived their scene see: it holds nothing, and every
  /// counted call on it raises QOBPlatformError.
  bool Destroyed() const noexcept { return _destroyed; }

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
  /// NameOf without a copy: valid while the object or type lives.
  std::string_view NameViewOf(QOBBaseUnknown* iPointer) const noexcept;
  /// The knowledge type named `iName`, or null. No new reference.
  QOBIType* KnowledgeType(std::string_view iName) const;
  /// Whether PLM type `iType` is `iKind` or derives from it.
  bool IsKindOf(const std::string& iType, const std::string& iKind) const;
  /// Accounts for a list allocated for a caller (+1) or deleted (-1).
  void CountList(int iDelta) noexcept { _liveLists += iDelta; }

 private:
  friend class QOBMemObject;
  friend class QOBMemTearOff;
  friend class QOBMemTrace;
  class KnowledgeTypeObject;
  struct FrameObjects;
  struct ThreadCheck;
  struct StandInTag {};
  /// Which bound stopped the work, if any.
  enum class Stop : unsigned char { None, Calls, Elements };

  explicit QOBMemScene(StandInTag);
  /// RecordCall when it has nothing to do but count: counts and returns
  /// true. Otherwise counts nothing and returns false, for the caller to
  /// make the call.
  bool _CountQuietly() noexcept {
    if (_callCount + 1 == _nextEvent) return false;
    ++_callCount;
    return true;
  }
  /// RecordCall and CountElements of a listing of `iElements` when neither
  /// has more to do than counting: counts both and returns true. Otherwise
  /// counts nothing and returns false, for the listing to make both calls.
  bool _CountQuietly(std::size_t iElements) noexcept {
    if (_callCount + 1 == _nextEvent || _elementCount + iElements > _elementBound) return false;
    ++_callCount;
    _elementCount += iElements;
    return true;
  }
  /// What a call is on or passes, as it is recorded: a text, and the
  /// object it names when it is known to be one.
  struct Subject {
    Subject() = default;
    explicit Subject(std::string_view iText) noexcept : name(iText) {}
    explicit Subject(const QOBMemObject& iObject) noexcept : name(iObject.Name()), object(&iObject) {}
    std::string_view name;
    const QOBMemObject* object = nullptr;
    /// The position of an object of the scene that is gone (named `name`).
    std::size_t freed = SIZE_MAX;
  };
  void _RecordSlow(const char* iOp, Subject iOn, Subject iArg);
  /// How the trace keeps `iSubject`: by the number of the object or PLM
  /// type it names, or as a kept text.
  std::pair<QOBMemTrace::Kind, std::uint32_t> _Traced(const Subject& iSubject);
  [[noreturn]] void _ElementsOver(std::size_t iCount, const char* iOp, std::string_view iOn);
  [[noreturn]] void _Stop(Stop iBound, const char* iOp, std::string_view iOn);
  void _CheckThread(const char* iOp, std::string_view iOn) const;
  void _RunEveryCalls();
  /// Plans the nearest call at which RecordCall has more to do than
  /// counting: the next one while every call has.
  void _PlanNextEvent() noexcept;
  /// Whether every call has to take the slow path; plans accordingly.
  void _UpdateSlow() noexcept;
  void _HandOverSurvivors() noexcept;
  void _Freed(std::size_t iIndex) noexcept;
  /// Tells each object whether its queries are watched: counted, or
  /// answered strictly.
  void _WatchQueries() noexcept;
  /// The name of the object added at `iIndex`, whether it is still there or not.
  std::string_view _NameAt(std::size_t iIndex) const noexcept;
  /// The hash of a name that the table of names keeps in its slots.
  static std::uint32_t _HashOf(std::string_view iName) noexcept;
  /// The slot of `_byName` that holds the object named `iName` (of hash
  /// `iHash`), or the empty slot where it would go.
  std::size_t _SlotOf(std::string_view iName, std::uint32_t iHash) const noexcept;
  /// The first empty slot of `_byName` on the probe of hash `iHash`: where a
  /// name known to be absent goes.
  std::size_t _EmptySlotOf(std::uint32_t iHash) const noexcept;
  /// Makes room in `_byName` for one more object.
  void _ReserveName();
  /// Counts a call `iOp` through a released pointer last handed out for the
  /// object at `iIndex`, records it as that object's call when it is a
  /// counted one, and raises.
  [[noreturn]] void _UsedAfterRelease(std::size_t iIndex, const char* iOp, bool iCounted);
  /// The stand-in: one object or activation fewer points at it.
  void _Unhold() noexcept;

  // What RecordCall and CountElements read, together.
  std::uint64_t _callCount = 0;
  std::uint64_t _nextEvent = 0;
  bool _slow = false;
  /// Whether queries are answered strictly; each object's flag follows it.
  bool _strict;
  std::uint64_t _elementCount = 0;
  /// The element bound, or the largest count for none.
  std::uint64_t _elementBound = UINT64_MAX;

  std::vector<QOBMemObject*> _objects;
  /// A slot of the table of names: the position in `_objects` plus one (0
  /// for an empty slot), and the hash of the object's name.
  struct NameSlot {
    std::uint32_t position = 0;
    std::uint32_t hash = 0;
  };
  /// The objects by name: an open-addressed table, at most three quarters
  /// full. It keeps no names of its own, but each name's hash: a probe reads
  /// a name, that of an object or of `_freedNames` for the objects that are
  /// gone (whose names stay taken), only where the hashes agree, and growing
  /// the table reads none.
  std::vector<NameSlot> _byName;
  /// The names of the objects freed while the scene lives, by position.
  std::map<std::size_t, std::string> _freedNames;
  /// A hash of names that finds a std::string key from a std::string_view.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view iName) const noexcept { return std::hash<std::string_view>{}(iName); }
  };
  /// No PLM type.
  static constexpr std::uint32_t kNoType = UINT32_MAX;
  /// Where a PLM type lies in the depth-first walk of the type forest: the
  /// walk's count when it enters the type and when it leaves it. A type
  /// derives from another when the other's span holds its own.
  struct TypeSpan {
    std::uint32_t entry = 0;
    std::uint32_t exit = 0;
  };
  /// The number of the PLM type named `iName`, or kNoType.
  std::uint32_t _TypeNumber(std::string_view iName) const;
  /// The number of the PLM type named `iName`, which is made a root type
  /// when it is new.
  std::uint32_t _NameType(std::string_view iName);
  /// Walks the type forest anew, for `_typeSpans`.
  void _NumberTypes() const;
  /// Whether type `iType` derives from `iKind` through a chain that reaches
  /// no root (a cycle made through the C++ interface), step by step.
  bool _DerivesThroughCycle(std::uint32_t iType, std::uint32_t iKind) const;

  /// The PLM types by number, in the order first named: each one's parent,
  /// kNoType for a root; and each one's name, the key in `_typeNumbers`.
  std::vector<std::uint32_t> _typeParents;
  std::vector<const std::string*> _typeNames;
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> _typeNumbers;
  /// Each PLM type's span, made at the first question after the hierarchy
  /// changed; none for a type whose chain reaches no root.
  mutable std::vector<TypeSpan> _typeSpans;
  mutable bool _typesNumbered = true;
  std::vector<KnowledgeTypeObject*> _knowledgeTypes;
  /// The knowledge types by name, as `_byName` holds the objects (the
  /// position in `_knowledgeTypes` plus one, and the name's hash): the first
  /// of each name only.
  std::vector<NameSlot> _knowledgeByName;
  std::uint64_t _failAt = 0;
  std::uint64_t _callbackAt = 0;
  std::function<void()> _callback;
  std::uint64_t _everyCalls = 0;
  std::function<void()> _everyCallback;
  bool _inEveryCallback = false;
  std::uint64_t _maxCalls = 0;
  std::uint64_t _maxElements = 0;
  Stop _stoppedBy = Stop::None;
  bool _workLimitReached = false;
  bool _tracing = false;
  QOBMemTrace _trace{*this};
  long _liveLists = 0;
  std::unique_ptr<FrameObjects> _frameObjects;
  /// Made with the scene, so that its destructor cannot fail to hand the
  /// survivors over; null in the stand-in itself.
  std::unique_ptr<QOBMemScene> _standIn;
  /// In the stand-in: the objects and activations that point at it.
  std::size_t _holders = 0;
  bool _destroyed = false;
  /// Which thread holds an Activation (debug builds only; null otherwise).
  std::unique_ptr<ThreadCheck> _threadCheck;
  /// The freed tear-offs of each interface, by interface number, the most
  /// recently freed first (linked through the tear-offs).
  std::array<QOBMemTearOff*, QOBInterfaceCount> _freeTearOffs{};
  /// The calls made through released tear-offs.
  std::uint64_t _usedAfterRelease = 0;
  std::uint64_t _queryCount = 0;
  bool _countQueries = false;
};
