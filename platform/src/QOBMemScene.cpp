// The state of the in-memory platform.
#include "QOBMemScene.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <stdexcept>
#include <utility>

#ifndef NDEBUG
#include <thread>
#endif

#include "QOBMemTearOff.h"
#include "QOBPLMExtendedNavigationUnlocker.h"

namespace {
/// The scene active on this thread: that of the innermost activation.
thread_local QOBMemScene* tCurrentScene = nullptr;
/// The innermost open activation of this thread; each links to the one
/// before it.
thread_local QOBMemScene::Activation* tInnermost = nullptr;

#ifndef NDEBUG
constexpr bool kChecksThreads = true;
#else
constexpr bool kChecksThreads = false;
#endif

constexpr std::array<std::string_view, QOBInterfaceCount> kInterfaceNames = {
    "",
    "QOBIPLMComponent",
    "QOBIPLMNavReference",
    "QOBIPLMNavInstance",
    "QOBIPLMNavOccurrence",
    "QOBIPLMNavRepReference",
    "QOBIPLMNavRepInstance",
    "QOBIPLMNavRepOccurrence",
    "QOBIPLMNavEntity",
    "QOBIImmKUDPLMObjectUI",
    "QOBINavigateObject",
    "QOBILomObject",
    "QOBIAlias",
    "QOBIImmOccurrenceNavigate",
    "QOBIPLMComponentsSet",
    "QOBIType",
};

constexpr const char* kPrefixKnowledgeType = ":knowledgeType:";

/// Whether scenes start strict. Atomic, so that scenes constructed on other
/// threads meanwhile read a value that was set, the old or the new one.
std::atomic<bool> gStrictByDefault{false};

/// "OP on ON", or "OP" without an object.
std::string Where(const char* iOp, std::string_view iOn) {
  std::string where = iOp;
  if (!iOn.empty()) where.append(" on ").append(iOn);
  return where;
}

/// What a call on the stand-in of destroyed scenes raises: about the object
/// it is on, or about the scene when it is a static service's.
std::string DestroyedMessage(const char* iOp, std::string_view iOn) {
  const std::string at = std::string(" (at ") + iOp + ")";
  if (iOn.empty()) return "the scene active on this thread was used after it was destroyed" + at;
  return "the object \"" + std::string(iOn) + "\" was used after its scene was destroyed" + at;
}
}  // namespace

#ifndef NDEBUG
/// The thread that holds an Activation of the scene, and how many it holds.
struct QOBMemScene::ThreadCheck {
  std::atomic<std::thread::id> owner{};
  int activations = 0;
};
#else
struct QOBMemScene::ThreadCheck {};
#endif

std::string_view QOBMemInterfaceName(QOBMemInterface iInterface) noexcept {
  return kInterfaceNames[static_cast<std::size_t>(iInterface)];
}

std::optional<QOBMemInterface> QOBMemInterfaceNamed(std::string_view iName) noexcept {
  for (QOBMemInterface i : QOBMemAllInterfaces)
    if (QOBMemInterfaceName(i) == iName) return i;
  return std::nullopt;
}

/// A knowledge type known to the typing services of a scene.
class QOBMemScene::KnowledgeTypeObject final : public QOBIType {
 public:
  KnowledgeTypeObject(std::string iName, const QOBMemScene* iScene, std::uint32_t iPosition)
      : name(std::move(iName)), scene(iScene), position(iPosition) {}

  HRESULT QueryInterface(const IID& iIID, void** oPtr) override {
    *oPtr = (iIID == CLSID_QOBBaseUnknown || iIID == IID_QOBIType) ? static_cast<QOBIType*>(this) : nullptr;
    if (!*oPtr) return E_NOINTERFACE;
    ++refs;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }

  const std::string name;
  /// The scene whose type it is, at `position` of its knowledge types; null
  /// once it is none of a scene's (replaced, or its scene destroyed).
  const QOBMemScene* scene;
  const std::uint32_t position;
  ULONG refs = 1;

 private:
  ~KnowledgeTypeObject() = default;
};

/// The frame objects that the frame services lend for a scene.
struct QOBMemScene::FrameObjects {
  struct NavigatorWindow final : QOBVyoFrmWindow {
    explicit NavigatorWindow(QOBMemScene& iScene) : scene(iScene) {}
    QOBBaseUnknown_var GetRoot() override {
      scene.RecordCall("GetRoot");
      QOBMemObject* root = scene.frame.navigatorRoot;
      return QOBBaseUnknown_var(root ? root->Unknown() : nullptr);
    }
    QOBMemScene& scene;
  };
  struct Window final : QOBFrmWindow {
    explicit Window(QOBMemScene& iScene) : scene(iScene) {}
    QOBBaseUnknown* GetContentObject() override {
      scene.RecordCall("GetContentObject");
      QOBMemObject* content = scene.frame.content;
      return content ? content->Unknown() : nullptr;
    }
    QOBMemScene& scene;
  };
  struct Layout final : QOBFrmLayout {
    Layout(QOBMemScene& iScene, Window& iWindow) : scene(iScene), window(iWindow) {}
    QOBFrmWindow* GetCurrentWindow() override {
      scene.RecordCall("QOBFrmLayout::GetCurrentWindow");
      return scene.frame.layoutWindow ? &window : nullptr;
    }
    QOBMemScene& scene;
    Window& window;
  };

  explicit FrameObjects(QOBMemScene& iScene) : navigator(iScene), window(iScene), layout(iScene, window) {}
  NavigatorWindow navigator;
  Window window;
  Layout layout;
};

QOBMemScene::QOBMemScene()
    : _strict(StrictByDefault()),
      _byName(16),
      _frameObjects(std::make_unique<FrameObjects>(*this)),
      _standIn(new QOBMemScene(StandInTag{})) {
  if constexpr (kChecksThreads) _threadCheck = std::make_unique<ThreadCheck>();
  _UpdateSlow();
  SetKnowledgeTypes({"ZALFLD_FolderRootReference", "ZALFLD_FolderReference", "ZALFLD_FolderInstance"});
}

QOBMemScene::QOBMemScene(StandInTag)
    : _strict(false), _byName(16), _frameObjects(std::make_unique<FrameObjects>(*this)), _destroyed(true) {
  _UpdateSlow();
}

QOBMemScene::~QOBMemScene() {
  if (_standIn) _HandOverSurvivors();
  for (KnowledgeTypeObject* type : _knowledgeTypes) {
    type->scene = nullptr;
    type->Release();
  }
  // The live tear-offs stand for orphans now, and free themselves.
  for (QOBMemTearOff* freed : _freeTearOffs)
    while (freed) delete std::exchange(freed, freed->_nextFree);
}

void QOBMemScene::_HandOverSurvivors() noexcept {
  QOBMemScene& standIn = *_standIn;
  for (Activation* activation = tInnermost; activation; activation = activation->_outer) {
    if (activation->_scene != this) continue;
    activation->_scene = &standIn;
    activation->_owning = false;
    ++standIn._holders;
  }
  tCurrentScene = tInnermost ? tInnermost->_scene : nullptr;
  for (QOBMemObject*& object : _objects) {
    QOBMemObject* alive = std::exchange(object, nullptr);
    if (!alive) continue;
    // An object freed here must not report back; one that lives on reports
    // to the stand-in, which goes with the last of them.
    const bool survives = alive->RefCount() > 1;
    alive->_scene = survives ? &standIn : nullptr;
    // The stand-in is never strict and counts nothing.
    alive->_WatchQueries(false);
    standIn._holders += survives;
    alive->Release();
  }
  if (standIn._holders > 0) _standIn.release();
}

void QOBMemScene::_Unhold() noexcept {
  if (--_holders == 0) delete this;
}

QOBMemObject& QOBMemScene::Add(std::string_view iName, QOBMemInterfaces iInterfaces) {
  const std::uint32_t hash = _HashOf(iName);
  if (_byName[_SlotOf(iName, hash)].position != 0)
    throw std::invalid_argument("an object named \"" + std::string(iName) + "\" exists already");
  if (_objects.size() >= UINT32_MAX - 1) throw std::length_error("a scene holds fewer than 2^32 - 1 objects");
  _ReserveName();
  const std::size_t index = _objects.size();
  _objects.push_back(nullptr);
  try {
    _objects.back() = QOBMemObject::_New(*this, index, iName, iInterfaces);
  } catch (...) {
    _objects.pop_back();
    throw;
  }
  _objects.back()->_WatchQueries(_strict || _countQueries);
  // The name is new: it goes into the first empty slot of its probe.
  _byName[_EmptySlotOf(hash)] = {static_cast<std::uint32_t>(index + 1), hash};
  return *_objects.back();
}

QOBMemObject* QOBMemScene::Find(std::string_view iName) const {
  const std::uint32_t position = _byName[_SlotOf(iName, _HashOf(iName))].position;
  return position == 0 ? nullptr : _objects[position - 1];
}

void QOBMemScene::FindAll(std::span<const std::string_view> iNames, std::span<QOBMemObject*> oObjects) const {
  // The hashes of the names whose slots are being fetched, by position
  // modulo the distance fetched ahead.
  constexpr std::size_t kAhead = 8;
  std::uint32_t hashes[kAhead] = {};
  const std::size_t count = std::min(iNames.size(), oObjects.size());
  const auto fetch = [&](std::size_t i) {
    hashes[i % kAhead] = _HashOf(iNames[i]);
#if defined(__GNUC__)
    __builtin_prefetch(&_byName[hashes[i % kAhead] & (_byName.size() - 1)]);
#endif
  };
  for (std::size_t i = 0; i < std::min(kAhead, count); ++i) fetch(i);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t hash = hashes[i % kAhead];
    if (i + kAhead < count) fetch(i + kAhead);
    const std::uint32_t position = _byName[_SlotOf(iNames[i], hash)].position;
    oObjects[i] = position == 0 ? nullptr : _objects[position - 1];
  }
}

std::string_view QOBMemScene::_NameAt(std::size_t iIndex) const noexcept {
  if (const QOBMemObject* object = _objects[iIndex]) return object->Name();
  const auto where = _freedNames.find(iIndex);
  return where == _freedNames.end() ? std::string_view() : std::string_view(where->second);
}

std::uint32_t QOBMemScene::_HashOf(std::string_view iName) noexcept {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(iName));
}

std::size_t QOBMemScene::_SlotOf(std::string_view iName, std::uint32_t iHash) const noexcept {
  const std::size_t mask = _byName.size() - 1;
  for (std::size_t slot = iHash & mask;; slot = (slot + 1) & mask) {
    const NameSlot& entry = _byName[slot];
    if (entry.position == 0) return slot;
    // Only a slot of the same hash reads a name, and so an object.
    if (entry.hash == iHash && _NameAt(entry.position - 1) == iName) return slot;
  }
}

std::size_t QOBMemScene::_EmptySlotOf(std::uint32_t iHash) const noexcept {
  const std::size_t mask = _byName.size() - 1;
  std::size_t slot = iHash & mask;
  while (_byName[slot].position != 0) slot = (slot + 1) & mask;
  return slot;
}

void QOBMemScene::_ReserveName() {
  if (4 * (_objects.size() + 1) <= 3 * _byName.size()) return;
  std::vector<NameSlot> grown(2 * _byName.size());
  std::swap(grown, _byName);
  // Every object of the old table, freed ones too, goes into the new one,
  // placed by the hash its slot keeps: no name is read.
  for (const NameSlot& entry : grown)
    if (entry.position != 0) _byName[_EmptySlotOf(entry.hash)] = entry;
}

void QOBMemScene::AddPLMType(std::string iType, std::optional<std::string> iParent) {
  const std::uint32_t type = _NameType(iType);
  const std::uint32_t parent = iParent ? _NameType(*iParent) : kNoType;
  _typeParents[type] = parent;
  _typesNumbered = false;
}

std::uint32_t QOBMemScene::_TypeNumber(std::string_view iName) const {
  const auto where = _typeNumbers.find(iName);
  return where == _typeNumbers.end() ? kNoType : where->second;
}

std::uint32_t QOBMemScene::_NameType(std::string_view iName) {
  if (const std::uint32_t known = _TypeNumber(iName); known != kNoType) return known;
  // The walk's count reaches twice the number of types.
  if (_typeParents.size() >= INT32_MAX) throw std::length_error("a scene holds fewer than 2^31 PLM types");
  const auto number = static_cast<std::uint32_t>(_typeParents.size());
  // Room first, so that the type goes in everywhere or nowhere.
  if (_typeParents.size() == _typeParents.capacity()) {
    _typeParents.reserve(2 * _typeParents.size() + 8);
    _typeNames.reserve(_typeParents.capacity());
  }
  const auto [where, added] = _typeNumbers.emplace(std::string(iName), number);
  _typeParents.push_back(kNoType);
  _typeNames.push_back(&where->first);
  _typesNumbered = false;
  return number;
}

void QOBMemScene::_NumberTypes() const {
  const std::size_t count = _typeParents.size();
  // The children of each type, together: those of type t at positions
  // firsts[t] to firsts[t + 1] of `children`.
  std::vector<std::uint32_t> firsts(count + 1, 0);
  for (const std::uint32_t parent : _typeParents)
    if (parent != kNoType) ++firsts[parent + 1];
  std::partial_sum(firsts.begin(), firsts.end(), firsts.begin());
  std::vector<std::uint32_t> children(firsts[count]);
  std::vector<std::uint32_t> filled(firsts.begin(), firsts.end() - 1);
  for (std::uint32_t type = 0; type < count; ++type)
    if (const std::uint32_t parent = _typeParents[type]; parent != kNoType) children[filled[parent]++] = type;
  // Entries count from 1: a span entered at 0 is that of a type that no
  // walk from a root reaches.
  std::vector<TypeSpan> spans(count);
  std::uint32_t clock = 0;
  // Each open type with the position of its next child; `filled` is reused.
  std::vector<std::uint32_t> open;
  for (std::uint32_t root = 0; root < count; ++root) {
    if (_typeParents[root] != kNoType) continue;
    spans[root].entry = ++clock;
    open.push_back(root);
    filled[root] = firsts[root];
    while (!open.empty()) {
      const std::uint32_t type = open.back();
      if (filled[type] == firsts[type + 1]) {
        spans[type].exit = ++clock;
        open.pop_back();
        continue;
      }
      const std::uint32_t child = children[filled[type]++];
      spans[child].entry = ++clock;
      filled[child] = firsts[child];
      open.push_back(child);
    }
  }
  _typeSpans = std::move(spans);
  _typesNumbered = true;
}

bool QOBMemScene::_DerivesThroughCycle(std::uint32_t iType, std::uint32_t iKind) const {
  std::uint32_t type = iType;
  for (std::size_t steps = 0; steps <= _typeParents.size() && type != kNoType; ++steps) {
    if (type == iKind) return true;
    type = _typeParents[type];
  }
  return false;
}

void QOBMemScene::SetKnowledgeTypes(const std::vector<std::string>& iNames) {
  if (iNames.size() >= UINT32_MAX / 2) throw std::length_error("a scene knows fewer than 2^31 knowledge types");
  // Made and indexed aside, so that a failure leaves the types as they were.
  struct Made {
    std::vector<KnowledgeTypeObject*> types;
    ~Made() {
      for (KnowledgeTypeObject* type : types) {
        type->scene = nullptr;
        type->Release();
      }
    }
  } made;
  made.types.reserve(iNames.size());
  std::size_t slots = 16;
  while (3 * slots < 4 * iNames.size()) slots *= 2;
  std::vector<NameSlot> byName(slots);
  const std::size_t mask = slots - 1;
  for (const std::string& name : iNames) {
    const auto position = static_cast<std::uint32_t>(made.types.size());
    made.types.push_back(new KnowledgeTypeObject(name, this, position));
    const std::uint32_t hash = _HashOf(name);
    std::size_t slot = hash & mask;
    while (byName[slot].position != 0 &&
           !(byName[slot].hash == hash && made.types[byName[slot].position - 1]->name == name))
      slot = (slot + 1) & mask;
    // The first of a name stays.
    if (byName[slot].position == 0) byName[slot] = {position + 1, hash};
  }
  std::swap(_knowledgeTypes, made.types);
  std::swap(_knowledgeByName, byName);
}

QOBMemScene::Activation::Activation(QOBMemScene& iScene) noexcept : _scene(&iScene), _outer(tInnermost) {
  tInnermost = this;
  tCurrentScene = _scene;
  if (_scene->_destroyed) ++_scene->_holders;
#ifndef NDEBUG
  if (ThreadCheck* check = _scene->_threadCheck.get()) {
    const std::thread::id me = std::this_thread::get_id();
    std::thread::id owner{};
    _owning = check->owner.compare_exchange_strong(owner, me) || owner == me;
    if (_owning) ++check->activations;
  }
#endif
}

QOBMemScene::Activation::~Activation() {
  // Unlinked wherever it is, so that activations ended out of order leave
  // the chain sound.
  Activation** link = &tInnermost;
  while (*link && *link != this) link = &(*link)->_outer;
  if (*link) *link = _outer;
  tCurrentScene = tInnermost ? tInnermost->_scene : nullptr;
#ifndef NDEBUG
  if (_owning && --_scene->_threadCheck->activations == 0) _scene->_threadCheck->owner.store(std::thread::id{});
#endif
  if (_scene->_destroyed) _scene->_Unhold();
}

QOBMemScene* QOBMemScene::Current() noexcept { return tCurrentScene; }

QOBVyoFrmWindow& QOBMemScene::NavigatorWindowObject() noexcept { return _frameObjects->navigator; }
QOBFrmLayout& QOBMemScene::LayoutObject() noexcept { return _frameObjects->layout; }
QOBFrmWindow& QOBMemScene::WindowObject() noexcept { return _frameObjects->window; }

void QOBMemScene::CallBackAt(std::uint64_t iCall, std::function<void()> iCallback) {
  _callbackAt = iCall;
  _callback = std::move(iCallback);
  _PlanNextEvent();
}

void QOBMemScene::EveryCalls(std::uint64_t iInterval, std::function<void()> iCallback) {
  _everyCallback = std::move(iCallback);
  _everyCalls = _everyCallback ? iInterval : 0;
  _PlanNextEvent();
}

void QOBMemScene::LimitWork(std::uint64_t iMaxCalls, std::uint64_t iMaxElements) noexcept {
  _maxCalls = iMaxCalls;
  _maxElements = iMaxElements;
  _elementBound = iMaxElements ? iMaxElements : UINT64_MAX;
  _stoppedBy = Stop::None;
  _UpdateSlow();
  _PlanNextEvent();
}

void QOBMemScene::SetTracing(bool iOn) noexcept {
  _tracing = iOn;
  _UpdateSlow();
}

bool QOBMemScene::ChecksThreads() noexcept { return kChecksThreads; }

void QOBMemScene::SetStrictByDefault(bool iStrict) noexcept { gStrictByDefault.store(iStrict); }

bool QOBMemScene::StrictByDefault() noexcept { return gStrictByDefault.load(); }

void QOBMemScene::_UsedAfterRelease(std::size_t iIndex, const char* iOp, bool iCounted) {
  ++_usedAfterRelease;
  const std::string name(_NameAt(iIndex));
  // Counted as the call on the object would be, so that calls keep their
  // numbers in both modes: one chosen by FailAt raises as chosen.
  if (iCounted && ++_callCount == _nextEvent) {
    Subject on(name);
    on.freed = iIndex;
    _RecordSlow(iOp, on, {});
  }
  throw QOBPlatformError("the object \"" + name + "\" was used after its last release (at " + iOp + ")");
}

void QOBMemScene::_UpdateSlow() noexcept {
  _slow = _tracing || _destroyed || _stoppedBy != Stop::None || kChecksThreads;
  _PlanNextEvent();
}

void QOBMemScene::_PlanNextEvent() noexcept {
  if (_slow) {
    _nextEvent = _callCount + 1;
    return;
  }
  const auto ahead = [this](std::uint64_t iCall) { return iCall > _callCount ? iCall : 0; };
  const auto nearer = [](std::uint64_t iNext, std::uint64_t iCall) {
    return iNext == 0 ? iCall : iCall == 0 ? iNext : std::min(iNext, iCall);
  };
  std::uint64_t next = nearer(ahead(_failAt), ahead(_callbackAt));
  // The call after the last allowed one (none when that would wrap).
  if (_maxCalls) next = nearer(next, ahead(_maxCalls + 1));
  if (_everyCalls) next = nearer(next, ahead(_callCount - _callCount % _everyCalls + _everyCalls));
  _nextEvent = next;
}

void QOBMemScene::_RecordSlow(const char* iOp, Subject iSubject, Subject iPassed) {
  const std::string_view iOn = iSubject.name;
  // The calls a callback makes move the count on: this call keeps its own.
  const std::uint64_t call = _callCount;
  // Planned first, whatever this call raises: the plan looks past this call,
  // whose own events are checked below.
  _PlanNextEvent();
  if (_destroyed) throw QOBPlatformError(DestroyedMessage(iOp, iOn));
  _CheckThread(iOp, iOn);
  if (_tracing) {
    const int unlocked = QOBPLMExtendedNavigationUnlocker::OpenScopes();
    const auto [onKind, on] = _Traced(iSubject);
    const auto [argKind, arg] = _Traced(iPassed);
    _trace._calls.push_back({iOp, on, arg, unlocked, onKind, argKind});
  }
  if (_stoppedBy != Stop::None) _Stop(_stoppedBy, iOp, iOn);
  if (_maxCalls && call > _maxCalls) _Stop(Stop::Calls, iOp, iOn);
  if (_everyCalls && call % _everyCalls == 0) _RunEveryCalls();
  if (call == _callbackAt) {
    // Once only, and planned away first, so that the callback may choose
    // another one.
    std::function<void()> callback = std::exchange(_callback, nullptr);
    _callbackAt = 0;
    _PlanNextEvent();
    if (callback) callback();
  }
  if (call == _failAt) {
    _PlanNextEvent();
    throw QOBPlatformError("platform error raised at call " + std::to_string(call) + " (" + Where(iOp, iOn) + ")");
  }
}

std::pair<QOBMemTrace::Kind, std::uint32_t> QOBMemScene::_Traced(const Subject& iSubject) {
  using Kind = QOBMemTrace::Kind;
  // An empty text is printed as none.
  if (iSubject.name.empty()) return {Kind::None, 0};
  if (Holds(iSubject.object)) return {Kind::Object, static_cast<std::uint32_t>(iSubject.object->Index())};
  if (iSubject.freed != SIZE_MAX) return {Kind::Object, static_cast<std::uint32_t>(iSubject.freed)};
  // A text that names an object or a type is kept as its number.
  if (const QOBMemObject* object = Find(iSubject.name)) return {Kind::Object, static_cast<std::uint32_t>(object->Index())};
  if (const std::uint32_t type = _TypeNumber(iSubject.name); type != kNoType) return {Kind::PLMType, type};
  return {Kind::Text, _trace._Keep(iSubject.name)};
}

QOBMemCall QOBMemTrace::operator[](std::size_t iAt) const {
  const Call& call = _calls[iAt];
  return QOBMemCall{call.op, std::string(_NameOf(call.onKind, call.on)), std::string(_NameOf(call.argKind, call.arg)),
                    call.unlocked};
}

QOBMemTrace::Kept QOBMemTrace::KeptAt(std::size_t iAt) const noexcept {
  const Call& call = _calls[iAt];
  return Kept{call.op, {call.onKind, call.on}, {call.argKind, call.arg}, call.unlocked};
}

QOBMemTrace::operator std::vector<QOBMemCall>() const { return {begin(), end()}; }

bool operator==(const QOBMemTrace& iTrace, const std::vector<QOBMemCall>& iCalls) {
  if (iTrace.size() != iCalls.size()) return false;
  for (std::size_t i = 0; i < iCalls.size(); ++i)
    if (iTrace[i] != iCalls[i]) return false;
  return true;
}

std::string_view QOBMemTrace::_NameOf(Kind iKind, std::uint32_t iNumber) const noexcept {
  switch (iKind) {
    case Kind::Object:
      return _scene._NameAt(iNumber);
    case Kind::PLMType:
      return *_scene._typeNames[iNumber];
    case Kind::Text:
      return *_texts[iNumber];
    case Kind::None:
      break;
  }
  return {};
}

std::uint32_t QOBMemTrace::_Keep(std::string_view iText) {
  if (const auto known = _textNumbers.find(iText); known != _textNumbers.end()) return known->second;
  if (_texts.size() >= UINT32_MAX) throw std::length_error("a trace keeps fewer than 2^32 texts");
  const auto number = static_cast<std::uint32_t>(_texts.size());
  _texts.push_back(std::make_unique<const std::string>(iText));
  try {
    _textNumbers.emplace(*_texts.back(), number);
  } catch (...) {
    _texts.pop_back();
    throw;
  }
  return number;
}

void QOBMemTrace::_Clear() noexcept {
  _calls.clear();
  _textNumbers.clear();
  _texts.clear();
}

void QOBMemScene::_RunEveryCalls() {
  _PlanNextEvent();
  if (_inEveryCallback) return;
  // Calls that the callback makes run it no further; a copy runs, so that
  // it may replace itself.
  struct Running {
    bool& flag;
    explicit Running(bool& iFlag) : flag(iFlag) { flag = true; }
    ~Running() { flag = false; }
  } running(_inEveryCallback);
  const std::function<void()> callback = _everyCallback;
  callback();
  _PlanNextEvent();
}

void QOBMemScene::_ElementsOver(std::size_t iCount, const char* iOp, std::string_view iOn) {
  // Nothing is handed out: nothing is counted.
  _elementCount -= iCount;
  _Stop(Stop::Elements, iOp, iOn);
}

void QOBMemScene::_Stop(Stop iBound, const char* iOp, std::string_view iOn) {
  _stoppedBy = iBound;
  _workLimitReached = true;
  _UpdateSlow();
  const std::string limit = iBound == Stop::Calls ? std::to_string(_maxCalls) + " calls"
                                                  : std::to_string(_maxElements) + " listed elements";
  throw QOBPlatformError("work limit of " + limit + " reached (at " + Where(iOp, iOn) + ")");
}

void QOBMemScene::_CheckThread([[maybe_unused]] const char* iOp, [[maybe_unused]] std::string_view iOn) const {
#ifndef NDEBUG
  const std::thread::id owner = _threadCheck->owner.load();
  if (owner != std::thread::id{} && owner != std::this_thread::get_id())
    throw QOBPlatformError("scene used from a second thread while another thread holds its activation (at " +
                           Where(iOp, iOn) + ")");
#endif
}

void QOBMemScene::ResetCalls() noexcept {
  _callCount = 0;
  _queryCount = 0;
  _elementCount = 0;
  _stoppedBy = Stop::None;
  _workLimitReached = false;
  _trace._Clear();
  _UpdateSlow();
  _PlanNextEvent();
}

void QOBMemScene::_WatchQueries() noexcept {
  const bool watched = _strict || _countQueries;
  for (QOBMemObject* object : _objects)
    if (object) object->_WatchQueries(watched);
}

void QOBMemScene::_Freed(std::size_t iIndex) noexcept {
  if (_destroyed) return _Unhold();
  if (iIndex >= _objects.size()) return;
  // The name stays taken and known to the balance; should its copy find no
  // memory, the object is reported without a name.
  try {
    _freedNames.emplace(iIndex, _objects[iIndex]->Name());
  } catch (...) {
  }
  _objects[iIndex] = nullptr;
}

QOBMemSnapshot QOBMemScene::Snapshot() const {
  QOBMemSnapshot snapshot;
  snapshot.refs.reserve(_objects.size() + _knowledgeTypes.size());
  for (QOBMemObject* object : _objects) snapshot.refs.push_back(object ? static_cast<long>(object->RefCount()) : 0);
  for (KnowledgeTypeObject* type : _knowledgeTypes) snapshot.refs.push_back(static_cast<long>(type->refs));
  snapshot.lists = _liveLists;
  snapshot.usedAfterRelease = _usedAfterRelease;
  return snapshot;
}

QOBMemBalance QOBMemScene::BalanceSince(const QOBMemSnapshot& iBefore) const {
  QOBMemBalance balance;
  const QOBMemSnapshot now = Snapshot();
  for (std::size_t i = 0; i < now.refs.size(); ++i) {
    const long before = i < iBefore.refs.size() ? iBefore.refs[i] : 1;
    const long delta = now.refs[i] - before;
    if (delta == 0) continue;
    const bool isObject = i < _objects.size();
    std::string name;
    if (!isObject) {
      name = kPrefixKnowledgeType + _knowledgeTypes[i - _objects.size()]->name;
    } else {
      // Also of an object freed by an over-release.
      name.assign(_NameAt(i));
    }
    balance.objects[name] = delta;
  }
  balance.lists = now.lists - iBefore.lists;
  balance.usedAfterRelease = now.usedAfterRelease - iBefore.usedAfterRelease;
  balance.balanced = balance.objects.empty() && balance.lists == 0 && balance.usedAfterRelease == 0;
  return balance;
}

bool QOBMemScene::Holds(const QOBMemObject* iObject) const noexcept { return iObject && iObject->_scene == this; }

std::string QOBMemScene::NameOf(QOBBaseUnknown* iPointer) const { return std::string(NameViewOf(iPointer)); }

std::string_view QOBMemScene::NameViewOf(QOBBaseUnknown* iPointer) const noexcept {
  if (!iPointer) return {};
  if (QOBMemObject* object = QOBMemObject::From(iPointer); Holds(object)) return object->Name();
  // Only this library makes knowledge types, and each knows its scene.
  const auto* type = dynamic_cast<const KnowledgeTypeObject*>(iPointer);
  return type && type->scene == this ? std::string_view(type->name) : std::string_view();
}

QOBIType* QOBMemScene::KnowledgeType(std::string_view iName) const {
  if (_knowledgeByName.empty()) return nullptr;
  const std::uint32_t hash = _HashOf(iName);
  const std::size_t mask = _knowledgeByName.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const NameSlot& entry = _knowledgeByName[slot];
    if (entry.position == 0) return nullptr;
    KnowledgeTypeObject* type = _knowledgeTypes[entry.position - 1];
    if (entry.hash == hash && type->name == iName) return type;
  }
}

bool QOBMemScene::IsKindOf(const std::string& iType, const std::string& iKind) const {
  if (iType == iKind) return true;
  // A type that no type names is a root type of its own kind only.
  const std::uint32_t type = _TypeNumber(iType);
  const std::uint32_t kind = _TypeNumber(iKind);
  if (type == kNoType || kind == kNoType) return false;
  if (!_typesNumbered) _NumberTypes();
  const TypeSpan& own = _typeSpans[type];
  const TypeSpan& other = _typeSpans[kind];
  // A scene with a cycle is refused by the loader; a cyclic hierarchy built
  // through the C++ interface is walked, a bounded number of steps.
  if (own.entry == 0) return _DerivesThroughCycle(type, kind);
  return other.entry < own.entry && own.exit < other.exit;
}
