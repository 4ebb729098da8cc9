// The state of the in-memory platform.
#include "QOBMemScene.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "QOBPLMExtendedNavigationUnlocker.h"

namespace {
thread_local QOBMemScene* tCurrentScene = nullptr;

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
}  // namespace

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
  explicit KnowledgeTypeObject(std::string iName) : name(std::move(iName)) {}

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

QOBMemScene::QOBMemScene() : _frameObjects(std::make_unique<FrameObjects>(*this)) {
  SetKnowledgeTypes({"ZALFLD_FolderRootReference", "ZALFLD_FolderReference", "ZALFLD_FolderInstance"});
}

QOBMemScene::~QOBMemScene() {
  if (tCurrentScene == this) tCurrentScene = nullptr;
  for (QOBMemObject*& object : _objects) {
    // Detach first: an object freed here must not report back.
    if (QOBMemObject* alive = std::exchange(object, nullptr)) {
      alive->_scene = nullptr;
      alive->Release();
    }
  }
  for (KnowledgeTypeObject* type : _knowledgeTypes) type->Release();
}

QOBMemObject& QOBMemScene::Add(std::string iName, QOBMemInterfaces iInterfaces) {
  if (_byName.contains(iName)) throw std::invalid_argument("an object named \"" + iName + "\" exists already");
  const std::size_t index = _objects.size();
  auto where = _byName.emplace(iName, index).first;
  try {
    _objects.push_back(nullptr);
    _objects.back() = new QOBMemObject(*this, index, std::move(iName), iInterfaces);
  } catch (...) {
    if (_objects.size() > index) _objects.pop_back();
    _byName.erase(where);
    throw;
  }
  return *_objects.back();
}

QOBMemObject* QOBMemScene::Find(std::string_view iName) const {
  auto where = _byName.find(iName);
  return where == _byName.end() ? nullptr : _objects[where->second];
}

void QOBMemScene::AddPLMType(std::string iType, std::optional<std::string> iParent) {
  _plmTypes[std::move(iType)] = std::move(iParent);
}

void QOBMemScene::SetKnowledgeTypes(const std::vector<std::string>& iNames) {
  for (KnowledgeTypeObject* type : _knowledgeTypes) type->Release();
  _knowledgeTypes.clear();
  for (const std::string& name : iNames) _knowledgeTypes.push_back(new KnowledgeTypeObject(name));
}

QOBMemScene::Activation::Activation(QOBMemScene& iScene) noexcept : _previous(tCurrentScene) {
  tCurrentScene = &iScene;
}

QOBMemScene::Activation::~Activation() { tCurrentScene = _previous; }

QOBMemScene* QOBMemScene::Current() noexcept { return tCurrentScene; }

QOBVyoFrmWindow& QOBMemScene::NavigatorWindowObject() noexcept { return _frameObjects->navigator; }
QOBFrmLayout& QOBMemScene::LayoutObject() noexcept { return _frameObjects->layout; }
QOBFrmWindow& QOBMemScene::WindowObject() noexcept { return _frameObjects->window; }

void QOBMemScene::CallBackAt(std::uint64_t iCall, std::function<void()> iCallback) {
  _callbackAt = iCall;
  _callback = std::move(iCallback);
  _PlanNextEvent();
}

void QOBMemScene::_PlanNextEvent() noexcept {
  const auto ahead = [this](std::uint64_t iCall) { return iCall > _callCount ? iCall : 0; };
  const std::uint64_t fail = ahead(_failAt);
  const std::uint64_t callback = ahead(_callbackAt);
  _nextEvent = fail == 0 ? callback : callback == 0 ? fail : std::min(fail, callback);
}

void QOBMemScene::_RecordSlow(const char* iOp, std::string_view iOn, std::string_view iArg) {
  // The calls a callback makes move the count on: this call keeps its own.
  const std::uint64_t call = _callCount;
  const int unlocked = QOBPLMExtendedNavigationUnlocker::OpenScopes();
  if (_tracing) _trace.push_back(QOBMemCall{iOp, std::string(iOn), std::string(iArg), unlocked});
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
    std::string message = "platform error raised at call " + std::to_string(call) + " (" + iOp;
    if (!iOn.empty()) message.append(" on ").append(iOn);
    throw QOBPlatformError(message + ")");
  }
}

void QOBMemScene::ResetCalls() noexcept {
  _callCount = 0;
  _trace.clear();
  _PlanNextEvent();
}

void QOBMemScene::_Freed(std::size_t iIndex) noexcept {
  if (iIndex < _objects.size()) _objects[iIndex] = nullptr;
}

QOBMemSnapshot QOBMemScene::Snapshot() const {
  QOBMemSnapshot snapshot;
  snapshot.refs.reserve(_objects.size() + _knowledgeTypes.size());
  for (QOBMemObject* object : _objects) snapshot.refs.push_back(object ? static_cast<long>(object->RefCount()) : 0);
  for (KnowledgeTypeObject* type : _knowledgeTypes) snapshot.refs.push_back(static_cast<long>(type->refs));
  snapshot.lists = _liveLists;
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
    } else if (_objects[i]) {
      name = _objects[i]->Name();
    } else {
      // Freed by an over-release: its name is gone with it.
      name = ":freed:" + std::to_string(i);
      for (const auto& [known, index] : _byName)
        if (index == i) name = known;
    }
    balance.objects[name] = delta;
  }
  balance.lists = now.lists - iBefore.lists;
  balance.balanced = balance.objects.empty() && balance.lists == 0;
  return balance;
}

std::string QOBMemScene::NameOf(QOBBaseUnknown* iPointer) const {
  if (!iPointer) return {};
  if (QOBMemObject* object = QOBMemObject::From(iPointer); object && object->_scene == this) return object->Name();
  for (KnowledgeTypeObject* type : _knowledgeTypes)
    if (static_cast<QOBBaseUnknown*>(type) == iPointer) return type->name;
  return {};
}

QOBIType* QOBMemScene::KnowledgeType(std::string_view iName) const {
  for (KnowledgeTypeObject* type : _knowledgeTypes)
    if (type->name == iName) return type;
  return nullptr;
}

bool QOBMemScene::IsKindOf(const std::string& iType, const std::string& iKind) const {
  const std::string* type = &iType;
  // A scene with a cycle is refused by the loader; the bound keeps a cyclic
  // hierarchy built through the C++ interface from looping.
  for (std::size_t steps = 0; steps <= _plmTypes.size(); ++steps) {
    if (*type == iKind) return true;
    auto where = _plmTypes.find(*type);
    if (where == _plmTypes.end() || !where->second) return false;
    type = &*where->second;
  }
  return false;
}
