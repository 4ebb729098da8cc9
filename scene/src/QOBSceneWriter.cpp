// The scene writer: a loaded scene, or one built in code, back into the
// JSON of a scene file.
//
// Each level of the document is written as a list of its keys: first those
// the document gave, in its order (noted by the loader, QOBSceneKeyOrder),
// then those whose value is not the default. A key is a number, its
// position among the keys of its level in QOBSceneKeys(); an object's keys
// are told apart once per write (ObjectKey), so that writing an object
// costs a few steps per key it has.
#include "QOBSceneWriter.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "QOBSceneFields.h"
#include "QOBSceneRelations.h"

namespace {
using Json = nlohmann::json;
using Key = QOBSceneKeyOrder::Key;

/// The most keys a level may have: the writer notes the keys a level gave
/// in one 64-bit word.
constexpr std::size_t kMostKeys = 64;

/// Calls `iWrite` with each key to write at a level of `iCount` keys: those
/// of `iGiven`, in order, for which `iShow(key, true)`, then the others for
/// which `iShow(key, false)`, in the order of the level's keys.
template <class Show, class Write>
void ForEachKey(std::span<const Key> iGiven, std::size_t iCount, Show&& iShow, Write&& iWrite) {
  std::uint64_t given = 0;
  for (const Key key : iGiven) {
    given |= std::uint64_t{1} << key;
    if (iShow(key, true)) iWrite(key);
  }
  for (std::size_t key = 0; key < iCount; ++key)
    if ((given >> key & 1u) == 0 && iShow(static_cast<Key>(key), false)) iWrite(static_cast<Key>(key));
}

/// `iText` as a JSON string.
std::string Quoted(std::string_view iText) {
  return Json(std::string(iText)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// Writes the members of one JSON object: on one line, or one member a line
/// below the object's own line.
class Members {
 public:
  /// `iIndent` is the indent of the line the object starts on, for one
  /// member a line; none for one line.
  Members(std::ostream& oOut, std::optional<std::size_t> iIndent) : _out(oOut), _indent(iIndent) { _out << '{'; }

  /// Starts the next member: writes what parts it from the one before and
  /// its key, and returns the stream to write its value to.
  std::ostream& Next(std::string_view iKey) {
    if (_count++ > 0) _out << (_indent ? "," : ", ");
    if (_indent) _out << '\n' << std::string(*_indent + 2, ' ');
    _out << Quoted(iKey) << ": ";
    return _out;
  }
  /// The indent of the members' lines.
  std::size_t Inner() const noexcept { return _indent.value_or(0) + 2; }
  /// Ends the object.
  void End() {
    if (_indent && _count > 0) _out << '\n' << std::string(*_indent, ' ');
    _out << '}';
  }

 private:
  std::ostream& _out;
  std::optional<std::size_t> _indent;
  std::size_t _count = 0;
};

void WriteName(std::ostream& oOut, const QOBMemObject* iObject) {
  oOut << (iObject ? Quoted(iObject->Name()) : std::string("null"));
}

/// Objects (pointers, null or not) as an array of names.
template <class Objects>
void WriteNames(std::ostream& oOut, const Objects& iObjects) {
  oOut << '[';
  for (std::size_t i = 0; i < iObjects.size(); ++i) {
    if (i > 0) oOut << ", ";
    WriteName(oOut, iObjects[i]);
  }
  oOut << ']';
}

template <class Strings>
void WriteStrings(std::ostream& oOut, const Strings& iStrings) {
  oOut << '[';
  bool first = true;
  for (const auto& text : iStrings) {
    oOut << (first ? "" : ", ") << Quoted(text);
    first = false;
  }
  oOut << ']';
}

/// A result code, by its name when it has one.
void WriteCode(std::ostream& oOut, HRESULT iCode) {
  for (const auto& [name, code] : QOBSceneFields::kCodeNames)
    if (code == iCode) {
      oOut << Quoted(name);
      return;
    }
  oOut << iCode;
}

void WriteBool(std::ostream& oOut, bool iValue) { oOut << (iValue ? "true" : "false"); }

/// What an object key is, told apart once from its name.
struct ObjectKey {
  enum Kind { Interfaces, Relation, Code, Alias, Supports, PLMType, OnceInstanciable, BaseObject, Source };
  std::string_view name;
  Kind kind;
  /// The relation's or the result code's number in its table.
  std::size_t index = 0;
};

/// The object keys of QOBSceneKeys(), by number.
std::vector<ObjectKey> ObjectKeysByNumber() {
  static constexpr std::pair<std::string_view, ObjectKey::Kind> kAnswers[] = {
      {"interfaces", ObjectKey::Interfaces},
      {"alias", ObjectKey::Alias},
      {"supports", ObjectKey::Supports},
      {"plmType", ObjectKey::PLMType},
      {"onceInstanciable", ObjectKey::OnceInstanciable},
      {"baseObject", ObjectKey::BaseObject},
      {"source", ObjectKey::Source},
  };
  std::vector<ObjectKey> keys;
  for (const std::string_view name : QOBSceneKeys().at("object")) {
    const auto relations = QOBSceneRelations();
    const auto relation = std::find_if(relations.begin(), relations.end(), [&](auto& r) { return r.key == name; });
    const auto code = std::find_if(std::begin(QOBSceneFields::kCodeFields), std::end(QOBSceneFields::kCodeFields),
                                   [&](auto& c) { return c.key == name; });
    const auto answer = std::find_if(std::begin(kAnswers), std::end(kAnswers), [&](auto& a) { return a.first == name; });
    if (relation != relations.end())
      keys.push_back({name, ObjectKey::Relation, static_cast<std::size_t>(relation - relations.begin())});
    else if (code != std::end(QOBSceneFields::kCodeFields))
      keys.push_back({name, ObjectKey::Code, static_cast<std::size_t>(code - std::begin(QOBSceneFields::kCodeFields))});
    else if (answer != std::end(kAnswers))
      keys.push_back({name, answer->second});
    else
      throw std::logic_error("the scene writer does not know the object key " + std::string(name));
  }
  if (keys.size() > kMostKeys) throw std::logic_error("an object has more keys than the scene writer notes");
  return keys;
}

bool HasInterfaces(const QOBMemObject& iObject) {
  return std::any_of(std::begin(QOBMemAllInterfaces), std::end(QOBMemAllInterfaces),
                     [&](QOBMemInterface i) { return iObject.AnswersTo(i); });
}

/// Whether a PLM type hierarchy is other than what a scene has when it
/// lists none: the document types as root types, or nothing.
bool HasOwnTypes(const std::map<std::string, std::optional<std::string>, std::less<>>& iTypes) {
  const auto& roots = QOBSceneFields::kDocumentRootTypes;
  return std::any_of(iTypes.begin(), iTypes.end(), [&](const auto& iType) {
    return iType.second || std::find(std::begin(roots), std::end(roots), iType.first) == std::end(roots);
  });
}

/// Whether knowledge types are other than those a scene starts with.
bool HasOwnKnowledgeTypes(const std::optional<std::vector<std::string>>& iTypes) {
  const auto& start = QOBSceneFields::kStartKnowledgeTypes;
  return iTypes && !std::equal(iTypes->begin(), iTypes->end(), std::begin(start), std::end(start));
}

/// Writes one scene file.
class SceneWriter {
 public:
  SceneWriter(const QOBSceneFile& iFile, std::ostream& oOut)
      : _file(iFile), _scene(*iFile.scene), _out(oOut), _objectKeys(ObjectKeysByNumber()) {}

  void Write() {
    Members members(_out, 0);
    _ForEachKeyOf("top", [&](std::string_view iKey) { return _TopIsSet(iKey); },
                  [&](std::string_view iKey) { _TopValue(members.Next(iKey), iKey, members.Inner()); });
    members.End();
    _out << '\n';
  }

 private:
  /// Calls `iWrite` with the name of each key to write at level `iLevel`
  /// (not "object"): the given ones, then those for which `iIsSet`.
  template <class IsSet, class Write>
  void _ForEachKeyOf(std::string_view iLevel, IsSet&& iIsSet, Write&& iWrite) const {
    const std::vector<std::string_view>& names = QOBSceneKeys().at(iLevel);
    ForEachKey(
        _file.keys.Level(iLevel), names.size(), [&](Key iKey, bool iGiven) { return iGiven || iIsSet(names[iKey]); },
        [&](Key iKey) { iWrite(names[iKey]); });
  }

  // The top level.

  bool _TopIsSet(std::string_view iKey) const {
    if (iKey == "objects")
      return std::any_of(_scene.Objects().begin(), _scene.Objects().end(), [](auto* iObject) { return iObject; });
    if (iKey == "plmTypes") return HasOwnTypes(_file.plmTypes);
    if (iKey == "knowledgeTypes") return HasOwnKnowledgeTypes(_file.knowledgeTypes);
    if (iKey == "navigatorWindow") return _scene.frame.navigatorWindow;
    if (iKey == "layout") return _scene.frame.layout;
    if (iKey == "helper") return !_file.helper.roots.empty() || !_file.helper.types.empty();
    return iKey == "strict" && _scene.Strict();
  }

  void _TopValue(std::ostream& oOut, std::string_view iKey, std::size_t iIndent) const {
    if (iKey == "objects") {
      _Objects(iIndent);
    } else if (iKey == "plmTypes") {
      _PLMTypes(iIndent);
    } else if (iKey == "knowledgeTypes") {
      if (_file.knowledgeTypes)
        WriteStrings(oOut, *_file.knowledgeTypes);
      else
        WriteStrings(oOut, QOBSceneFields::kStartKnowledgeTypes);
    } else if (iKey == "navigatorWindow") {
      _NavigatorWindow();
    } else if (iKey == "layout") {
      _Layout();
    } else if (iKey == "helper") {
      _Helper(iIndent);
    } else if (iKey == "strict") {
      WriteBool(oOut, _scene.Strict());
    }
  }

  void _Objects(std::size_t iIndent) const {
    Members members(_out, iIndent);
    for (const QOBMemObject* object : _scene.Objects())
      if (object) {
        members.Next(object->Name());
        _Object(*object);
      }
    members.End();
  }

  void _PLMTypes(std::size_t iIndent) const {
    Members members(_out, iIndent);
    for (const auto& [type, parent] : _file.plmTypes)
      members.Next(type) << (parent ? Quoted(*parent) : std::string("null"));
    members.End();
  }

  // Objects.

  void _Object(const QOBMemObject& iObject) const {
    Members members(_out, std::nullopt);
    ForEachKey(
        _file.keys.Object(iObject.Index()), _objectKeys.size(),
        [&](Key iKey, bool iGiven) { return iGiven ? _HasForm(iObject, iKey) : _IsSet(iObject, iKey); },
        [&](Key iKey) { _ObjectValue(members.Next(_objectKeys[iKey].name), iObject, _objectKeys[iKey]); });
    members.End();
  }

  /// Whether an object key that the document gave can be written: a PLM
  /// type that is none has no form (an empty name is refused).
  bool _HasForm(const QOBMemObject& iObject, Key iKey) const {
    return _objectKeys[iKey].kind != ObjectKey::PLMType || !iObject.Rare().plmType.empty();
  }

  /// Whether an object key's value is not the default.
  bool _IsSet(const QOBMemObject& iObject, Key iKey) const {
    const ObjectKey& key = _objectKeys[iKey];
    switch (key.kind) {
      case ObjectKey::Interfaces:
        return HasInterfaces(iObject);
      case ObjectKey::Relation:
        return QOBSceneRelationIsSet(iObject, key.index);
      case ObjectKey::Code:
        return QOBSceneFields::kCodeFields[key.index].member.Of(iObject) != S_OK;
      case ObjectKey::Alias:
        return !iObject.Rare().alias.empty();
      case ObjectKey::Supports:
        return !iObject.Rare().supports.empty();
      case ObjectKey::PLMType:
        return !iObject.Rare().plmType.empty();
      case ObjectKey::OnceInstanciable:
        return iObject.onceInstanciable;
      case ObjectKey::BaseObject:
        return !iObject.baseObject;
      case ObjectKey::Source:
        return !_file.Source(iObject).empty();
    }
    return false;
  }

  void _ObjectValue(std::ostream& oOut, const QOBMemObject& iObject, const ObjectKey& iKey) const {
    switch (iKey.kind) {
      case ObjectKey::Interfaces:
        return _Interfaces(oOut, iObject);
      case ObjectKey::Relation:
        return _Relation(oOut, iObject, iKey.index);
      case ObjectKey::Code:
        return WriteCode(oOut, QOBSceneFields::kCodeFields[iKey.index].member.Of(iObject));
      case ObjectKey::Alias:
        oOut << Quoted(iObject.Rare().alias);
        return;
      case ObjectKey::Supports:
        return WriteStrings(oOut, iObject.Rare().supports);
      case ObjectKey::PLMType:
        oOut << Quoted(iObject.Rare().plmType);
        return;
      case ObjectKey::OnceInstanciable:
        return WriteBool(oOut, iObject.onceInstanciable);
      case ObjectKey::BaseObject:
        return WriteBool(oOut, iObject.baseObject);
      case ObjectKey::Source:
        oOut << Quoted(_file.Source(iObject));
        return;
    }
  }

  static void _Interfaces(std::ostream& oOut, const QOBMemObject& iObject) {
    std::vector<std::string_view> names;
    for (QOBMemInterface i : QOBMemAllInterfaces)
      if (iObject.AnswersTo(i)) names.push_back(QOBMemInterfaceName(i));
    WriteStrings(oOut, names);
  }

  /// A single relation as a name or null; a list as an array, or null for
  /// `children` when the object has no list.
  static void _Relation(std::ostream& oOut, const QOBMemObject& iObject, std::size_t iRelation) {
    const std::span<QOBMemObject* const> targets = QOBSceneRelationTargets(iObject, iRelation);
    if (QOBSceneRelationIsSingle(iRelation)) return WriteName(oOut, targets.empty() ? nullptr : targets.front());
    const bool optional = std::holds_alternative<QOBSceneRelation::OptionalList>(QOBSceneRelations()[iRelation].member);
    if (optional && !QOBSceneRelationIsSet(iObject, iRelation)) {
      oOut << "null";
      return;
    }
    WriteNames(oOut, targets);
  }

  // The frame.

  void _NavigatorWindow() const {
    const QOBMemFrame& frame = _scene.frame;
    if (!frame.navigatorWindow) {
      _out << "null";
      return;
    }
    Members members(_out, std::nullopt);
    _ForEachKeyOf("navigatorWindow", [&](std::string_view) { return frame.navigatorRoot != nullptr; },
                  [&](std::string_view iKey) { WriteName(members.Next(iKey), frame.navigatorRoot); });
    members.End();
  }

  void _Layout() const {
    const QOBMemFrame& frame = _scene.frame;
    if (!frame.layout) {
      _out << "null";
      return;
    }
    Members members(_out, std::nullopt);
    _ForEachKeyOf("layout", [&](std::string_view) { return frame.layoutWindow; },
                  [&](std::string_view iKey) {
                    members.Next(iKey);
                    _Window();
                  });
    members.End();
  }

  void _Window() const {
    const QOBMemFrame& frame = _scene.frame;
    if (!frame.layoutWindow) {
      _out << "null";
      return;
    }
    Members members(_out, std::nullopt);
    _ForEachKeyOf("window", [&](std::string_view) { return frame.content != nullptr; },
                  [&](std::string_view iKey) { WriteName(members.Next(iKey), frame.content); });
    members.End();
  }

  // The helper.

  void _Helper(std::size_t iIndent) const {
    const QOBSceneHelperAnswers& helper = _file.helper;
    Members members(_out, iIndent);
    _ForEachKeyOf(
        "helper",
        [&](std::string_view iKey) { return iKey == "roots" ? !helper.roots.empty() : !helper.types.empty(); },
        [&](std::string_view iKey) {
          members.Next(iKey);
          if (iKey == "roots")
            _HelperRoots(members.Inner());
          else
            _HelperTypes(members.Inner());
        });
    members.End();
  }

  /// The roots by content object, in the order of the objects' indexes.
  void _HelperRoots(std::size_t iIndent) const {
    std::vector<std::pair<const QOBMemObject*, const std::vector<QOBMemObject*>*>> roots;
    for (const auto& [content, list] : _file.helper.roots)
      if (content) roots.emplace_back(content, &list);
    std::sort(roots.begin(), roots.end(),
              [](const auto& iLeft, const auto& iRight) { return iLeft.first->Index() < iRight.first->Index(); });
    Members members(_out, iIndent);
    for (const auto& [content, list] : roots) WriteNames(members.Next(content->Name()), *list);
    members.End();
  }

  void _HelperTypes(std::size_t iIndent) const {
    Members members(_out, iIndent);
    for (const auto& [type, components] : _file.helper.types) WriteNames(members.Next(type), components);
    members.End();
  }

  const QOBSceneFile& _file;
  const QOBMemScene& _scene;
  std::ostream& _out;
  const std::vector<ObjectKey> _objectKeys;
};
}  // namespace

void QOBWriteSceneFile(const QOBSceneFile& iFile, std::ostream& oOut) { SceneWriter(iFile, oOut).Write(); }
