// The scene loader: reads the JSON of a scene, checks every part of it
// against the format, and builds the in-memory platform state from it.
//
// The text is read in chunks, bounded in size, and refused at a NUL byte as
// soon as one is read (QOBSceneInput.h). Loading is one pass of the parser
// over the chunks as they are read, no more than two held at a time
// (SceneStream), which bounds the nesting, refuses a key given twice in one
// object (the parser alone would keep the last one silently) and any string
// holding U+0000, and notes which keys each object and each other level
// gives, in order, for the writer. It keeps no document: each entry of
// `objects` is built once it has been read, with its interfaces and answers
// (ObjectBuilder), and its relations, which may name objects that come
// later, are noted with their targets' names (PendingRelations) and set once
// every object exists, the names looked up in the scene's own table. The other sections, which are small, are kept as
// parsed values and read last (SceneReader): the type hierarchy, the frame
// and the helper's answers.
// A scene with several faults gets the line of the one that the format
// checks first, wherever each is in the text (Faults): faults are ranked as
// they are found, and the first is raised once the whole text has parsed. A
// message, and the place it names, is made only then. Every name and excerpt
// that a message quotes is safe text, so that a message is one bounded line.
// A refusal for an unknown key, interface or object name ends with the
// nearest valid one when one is near (QOBSuggest.h). The rules that hold for
// a scene however it is made, and their words, are QOBSceneRules.h's, which
// the check of a scene built in code (QOBSceneCheck.h) says them with too.
//
// The warnings, which every command of qob-browse asks for, are found from
// the loaded scene when they are asked for, in a few passes over its
// objects, except those about the type lists, whose names the platform
// keeps no list of: the loader notes those as it reads them. It notes the
// types themselves in the file too, and each object's `source`, which the
// platform ignores, for the writer.
#include "QOBSceneFile.h"
#include "QOBSceneRelations.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "QOBSafeText.h"
#include "QOBSceneFields.h"
#include "QOBSceneFileText.h"
#include "QOBSceneInput.h"
#include "QOBSceneRules.h"
#include "QOBSceneSyntax.h"
#include "QOBStepFile.h"
#include "QOBSuggest.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
// The sections other than objects are parsed into nlohmann's sorted maps:
// the order-keeping variant of the library finds keys by linear search.
using Json = nlohmann::json;

/// The deepest nesting a scene may have. A valid scene has four levels; the
/// bound keeps a hostile document from exhausting the stack of whatever
/// walks it recursively.
constexpr std::size_t kMaxDepth = 64;

/// How a JSON value's type reads in a message ("an array", "null", ...).
std::string Kind(const Json& iValue) {
  switch (iValue.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_float:
      return "a fractional number";
    default:
      return "a number";
  }
}

using QOBSceneRules::NameFault;
using QOBSceneRules::Place;

/// What nlohmann says, without its "[json.exception...] " prefix.
std::string WithoutPrefix(const std::string& iMessage) {
  const std::size_t end = iMessage.rfind("] ", iMessage.find(' '));
  return iMessage.starts_with("[json.exception") && end != std::string::npos ? iMessage.substr(end + 2) : iMessage;
}

using enum QOBMemInterface;

using QOBSceneFields::CodeField;
using QOBSceneFields::kCodeFields;
using QOBSceneFields::kCodeNames;

using QOBSceneFields::AnswerField;
using QOBSceneFields::kAnswerFields;

// The keys of the levels other than objects'.
constexpr std::string_view kTopKeys[] = {"objects", "plmTypes", "knowledgeTypes", "navigatorWindow",
                                         "layout",  "helper",   "strict"};
constexpr std::string_view kNavigatorWindowKeys[] = {"root"};
constexpr std::string_view kLayoutKeys[] = {"window"};
constexpr std::string_view kWindowKeys[] = {"content"};
constexpr std::string_view kHelperKeys[] = {"roots", "types"};

/// The keys an object may have: its interfaces, then the relations, the
/// result codes and the other answers, in the order of their tables.
std::vector<std::string_view> ObjectKeys() {
  std::vector<std::string_view> keys = {"interfaces"};
  for (const QOBSceneRelation& relation : QOBSceneRelations()) keys.push_back(relation.key);
  for (const CodeField& field : kCodeFields) keys.push_back(field.key);
  for (const AnswerField& answer : kAnswerFields) keys.push_back(answer.key);
  return keys;
}

/// The names the library looks for in the strings of a scene, by where it
/// looks for them; near misses of these are warned about.
constexpr std::string_view kSelectionAlias[] = {"Selected Objects"};
constexpr std::string_view kWorkingAreaMarker = "_Working_Area";
constexpr std::string_view kFolderTypes[] = {"ZALFLD_FolderRootReference", "ZALFLD_FolderReference",
                                             "ZALFLD_FolderInstance"};
constexpr std::string_view kSimulationType[] = {"HUXObjSimulationObjectGeneric"};
constexpr std::string_view kDocumentTypes[] = {"Document", "PLMDMTDocument"};

/// The warning for `iText` at `iPlace` when it is a near miss of one of
/// `iLookedFor` and equals none of them.
std::optional<QOBSceneWarning> NearMiss(const Place& iPlace, std::string_view iText,
                                        std::span<const std::string_view> iLookedFor) {
  if (std::find(iLookedFor.begin(), iLookedFor.end(), iText) != iLookedFor.end()) return std::nullopt;
  for (std::string_view name : iLookedFor)
    if (const std::optional<std::string> difference = QOBNearDifference(iText, name))
      return QOBSceneWarning{iPlace.Text(), QOBSafeQuote(iText) + " differs from " + QOBSafeQuote(name) +
                                                ", which the library looks for, " + *difference};
  return std::nullopt;
}

/// Appends the warning for `iText`, if it is a near miss (see NearMiss).
void WarnOfNearMiss(std::vector<QOBSceneWarning>& ioWarnings, const Place& iPlace, std::string_view iText,
                    std::span<const std::string_view> iLookedFor) {
  if (std::optional<QOBSceneWarning> warning = NearMiss(iPlace, iText, iLookedFor))
    ioWarnings.push_back(std::move(*warning));
}

/// The fault of a key that is none of `iKnown`.
std::string UnknownKey(std::string_view iKey, std::span<const std::string_view> iKnown) {
  std::string known;
  for (std::string_view k : iKnown) known += (known.empty() ? "" : ", ") + std::string(k);
  return "unknown key " + QOBSafeQuote(iKey) + " (expected one of: " + known + ")" + QOBDidYouMean(iKey, iKnown);
}

/// The sections of a scene other than its objects, each checked as it
/// builds its part of the scene from its parsed value (they are small: the
/// objects are built as the parse reads them, by SceneStream).
class SceneReader {
 public:
  SceneReader(const std::string& iSource, QOBSceneFile& ioFile) : _source(iSource), _file(ioFile) {}

  /// Reads the sections given, by key, in the order that the format
  /// checks them, once every object exists.
  void Read(const std::map<std::string, Json, std::less<>>& iSections) {
    const auto member = [&](std::string_view iKey) -> const Json* {
      const auto where = iSections.find(iKey);
      return where == iSections.end() ? nullptr : &where->second;
    };
    const Place top;
    _ReadPLMTypes(member("plmTypes"), top.Key("plmTypes"));
    if (const Json* types = member("knowledgeTypes")) _ReadKnowledgeTypes(*types, top.Key("knowledgeTypes"));
    if (const Json* window = member("navigatorWindow")) _ReadNavigatorWindow(*window, top.Key("navigatorWindow"));
    if (const Json* layout = member("layout")) _ReadLayout(*layout, top.Key("layout"));
    if (const Json* helper = member("helper")) _ReadHelper(*helper, top.Key("helper"));
    // Absent, the scene keeps the mode scenes start with.
    if (const Json* strict = member("strict")) _Scene().SetStrict(_Bool(*strict, top.Key("strict")));
  }

 private:
  QOBMemScene& _Scene() { return *_file.scene; }

  [[noreturn]] void _Fail(const Place& iPlace, const std::string& iWhat) const {
    throw QOBSceneError(_source + ": " + iPlace.Text() + ": " + iWhat);
  }

  static const Json* _Member(const Json& iObject, std::string_view iKey) {
    const auto where = iObject.find(iKey);
    return where == iObject.end() ? nullptr : &*where;
  }

  void _Expect(const Json& iValue, const Place& iPlace, Json::value_t iType, std::string_view iWhat) const {
    if (iValue.type() != iType) _Fail(iPlace, "must be " + std::string(iWhat) + ", not " + Kind(iValue));
  }

  void _ExpectKeys(const Json& iObject, const Place& iPlace, std::span<const std::string_view> iKnown) const {
    for (const auto& [key, value] : iObject.items()) {
      if (std::find(iKnown.begin(), iKnown.end(), key) != iKnown.end()) continue;
      _Fail(iPlace.Key(key), UnknownKey(key, iKnown));
    }
  }

  void _CheckName(std::string_view iName, const Place& iPlace) const {
    if (const std::optional<std::string> fault = NameFault(iName)) _Fail(iPlace, *fault);
  }

  /// A name given as a JSON string.
  std::string _Name(const Json& iValue, const Place& iPlace, std::string_view iWhat = "a name") const {
    _Expect(iValue, iPlace, Json::value_t::string, iWhat);
    const std::string& name = iValue.get_ref<const std::string&>();
    _CheckName(name, iPlace);
    return name;
  }

  QOBMemObject& _Object(const std::string& iName, const Place& iPlace) const {
    QOBMemObject* object = _file.scene->Find(iName);
    if (!object) _Fail(iPlace, "no object named " + QOBSafeQuote(iName) + QOBDidYouMeanObject(*_file.scene, iName));
    return *object;
  }

  /// An object named by a string, or null for JSON null.
  QOBMemObject* _OptionalObject(const Json& iValue, const Place& iPlace) const {
    if (iValue.is_null()) return nullptr;
    return &_Object(_Name(iValue, iPlace, "an object name or null"), iPlace);
  }

  /// A target of a relation; it must answer to `iInterface` when one is given.
  QOBMemObject* _Target(const Json& iValue, const Place& iPlace, std::optional<QOBMemInterface> iInterface) const {
    QOBMemObject* target = _OptionalObject(iValue, iPlace);
    if (target && iInterface && !target->AnswersTo(*iInterface))
      _Fail(iPlace, QOBSceneRules::TargetFault(target->Name(), *iInterface));
    return target;
  }

  std::vector<QOBMemObject*> _Targets(const Json& iValue, const Place& iPlace,
                                      std::optional<QOBMemInterface> iInterface) const {
    _Expect(iValue, iPlace, Json::value_t::array, "an array of object names (or nulls)");
    std::vector<QOBMemObject*> targets;
    for (std::size_t i = 0; i < iValue.size(); ++i) targets.push_back(_Target(iValue[i], iPlace.Index(i), iInterface));
    return targets;
  }

  bool _Bool(const Json& iValue, const Place& iPlace) const {
    _Expect(iValue, iPlace, Json::value_t::boolean, "true or false");
    return iValue.get<bool>();
  }

  /// The names in an array of names.
  std::vector<std::string> _Names(const Json& iValue, const Place& iPlace) const {
    _Expect(iValue, iPlace, Json::value_t::array, "an array of names");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < iValue.size(); ++i) names.push_back(_Name(iValue[i], iPlace.Index(i)));
    return names;
  }

  // Types.

  void _ReadPLMTypes(const Json* iTypes, const Place& iPlace) {
    std::unordered_map<std::string, std::optional<std::string>> parents;
    std::vector<std::string> order;
    if (iTypes) {
      _Expect(*iTypes, iPlace, Json::value_t::object, "an object of types with their parents");
      for (const auto& [type, parent] : iTypes->items()) {
        const Place place = iPlace.Key(type);
        _CheckName(type, place);
        std::optional<std::string> parentName;
        if (!parent.is_null()) parentName = _Name(parent, place, "a type name or null");
        WarnOfNearMiss(_file.typeWarnings, place, type, kDocumentTypes);
        if (parentName) WarnOfNearMiss(_file.typeWarnings, place, *parentName, kDocumentTypes);
        parents.emplace(type, parentName);
        order.push_back(type);
      }
    }
    const auto parentOf = [&](const std::string& iType) -> const std::string* {
      const auto where = parents.find(iType);
      return where == parents.end() || !where->second ? nullptr : &*where->second;
    };
    if (const std::optional<QOBSceneRules::Cycle> cycle = QOBSceneRules::FindCycle(order, parentOf))
      _Fail(iPlace.Key(cycle->type), cycle->fault);
    for (const std::string& type : order) _file.AddPLMType(type, parents.at(type));
    // Not noted in the file: they are what a scene has when it lists none.
    for (std::string_view root : QOBSceneFields::kDocumentRootTypes)
      if (!parents.contains(std::string(root))) _Scene().AddPLMType(std::string(root), std::nullopt);
  }

  void _ReadKnowledgeTypes(const Json& iTypes, const Place& iPlace) {
    const std::vector<std::string> names = _Names(iTypes, iPlace);
    for (std::size_t i = 0; i < names.size(); ++i)
      WarnOfNearMiss(_file.typeWarnings, iPlace.Index(i), names[i], kFolderTypes);
    _file.SetKnowledgeTypes(names);
  }

  // Frame.

  void _ReadNavigatorWindow(const Json& iWindow, const Place& iPlace) {
    if (iWindow.is_null()) return;
    _Expect(iWindow, iPlace, Json::value_t::object, "an object or null");
    _ExpectKeys(iWindow, iPlace, kNavigatorWindowKeys);
    _Scene().frame.navigatorWindow = true;
    if (const Json* root = _Member(iWindow, "root"))
      _Scene().frame.navigatorRoot = _OptionalObject(*root, iPlace.Key("root"));
  }

  void _ReadLayout(const Json& iLayout, const Place& iPlace) {
    if (iLayout.is_null()) return;
    _Expect(iLayout, iPlace, Json::value_t::object, "an object or null");
    _ExpectKeys(iLayout, iPlace, kLayoutKeys);
    _Scene().frame.layout = true;
    const Json* window = _Member(iLayout, "window");
    if (!window || window->is_null()) return;
    const Place place = iPlace.Key("window");
    _Expect(*window, place, Json::value_t::object, "an object or null");
    _ExpectKeys(*window, place, kWindowKeys);
    _Scene().frame.layoutWindow = true;
    if (const Json* content = _Member(*window, "content"))
      _Scene().frame.content = _OptionalObject(*content, place.Key("content"));
  }

  // Helper.

  void _ReadHelper(const Json& iHelper, const Place& iPlace) {
    _Expect(iHelper, iPlace, Json::value_t::object, "an object");
    _ExpectKeys(iHelper, iPlace, kHelperKeys);
    if (const Json* roots = _Member(iHelper, "roots")) {
      const Place place = iPlace.Key("roots");
      _Expect(*roots, place, Json::value_t::object, "an object of root lists by content object");
      for (const auto& [content, list] : roots->items()) {
        const Place entry = place.Key(content);
        _CheckName(content, entry);
        const QOBMemObject& object = _Object(content, entry);
        _file.helper.roots[&object] = _Targets(list, entry, std::nullopt);
      }
    }
    if (const Json* types = _Member(iHelper, "types")) {
      const Place place = iPlace.Key("types");
      _Expect(*types, place, Json::value_t::object, "an object of component lists by type name");
      for (const auto& [type, list] : types->items()) {
        const Place entry = place.Key(type);
        _CheckName(type, entry);
        std::vector<const QOBMemObject*>& components = _file.helper.types[type];
        for (const std::string& name : _Names(list, entry))
          components.push_back(&_Object(name, entry.Index(components.size())));
      }
    }
  }

  const std::string& _source;
  QOBSceneFile& _file;
};

// Objects, built as the parse reads them.

/// The field of `iTable` whose key is `iKey`, or null.
template <class Table>
auto FindField(const Table& iTable, std::string_view iKey) -> decltype(&*std::begin(iTable)) {
  for (const auto& field : iTable)
    if (field.key == iKey) return &field;
  return nullptr;
}

/// The kinds of JSON value, as messages name them.
enum class ValueKind : std::uint8_t { Null, Object, Array, String, Boolean, Fraction, Number };

std::string KindText(ValueKind iKind) {
  switch (iKind) {
    case ValueKind::Null:
      return "null";
    case ValueKind::Object:
      return "an object";
    case ValueKind::Array:
      return "an array";
    case ValueKind::String:
      return "a string";
    case ValueKind::Boolean:
      return "a boolean";
    case ValueKind::Fraction:
      return "a fractional number";
    default:
      return "a number";
  }
}

/// A value of an object's entry as the parse read it: a scalar, or only
/// the kind of an object or an array (an array's elements are kept by its
/// field).
struct Value {
  ValueKind kind = ValueKind::Null;
  /// A string's text.
  std::string text;
  /// A boolean's value.
  bool flag = false;
  /// A number's value, of the type the parser read it as.
  bool isUnsigned = false;
  std::int64_t integer = 0;
  std::uint64_t natural = 0;

  bool Is(ValueKind iKind) const noexcept { return kind == iKind; }
  /// The number as nlohmann prints it.
  std::string NumberText() const { return isUnsigned ? std::to_string(natural) : std::to_string(integer); }
};

/// One key of an object's entry and its value; the elements of an array.
/// Kept from one entry to the next, so that their buffers are reused.
struct Field {
  std::string key;
  Value value;
  std::vector<Value> elements;
  std::size_t count = 0;
  /// Whether the key is a relation that lists objects: the names of its
  /// elements go to `targetText` as they are read, `targetCount` of them,
  /// each ended by a NUL byte (which the parse refuses in any string), a
  /// JSON null as an empty name (which no valid name is), up to the first
  /// faulty one (then `broken`). The entry's relation keeps them, to be
  /// looked up once every object exists.
  bool listsTargets = false;
  bool broken = false;
  std::string targetText;
  std::size_t targetCount = 0;

  std::span<const Value> Elements() const noexcept { return {elements.data(), count}; }
  Value& NextElement() {
    if (count == elements.size()) elements.emplace_back();
    return elements[count++];
  }
  void AddTargetName(std::string_view iName) {
    targetText += iName;
    targetText += '\0';
    ++targetCount;
  }
  /// Forgets the targets, and lets go of the buffer of a long list, which
  /// would otherwise be held to the end of the load.
  void ClearTargets() {
    constexpr std::size_t kKeptBytes = std::size_t{16} << 10;
    // Swapped out: a move from an empty string would keep the buffer.
    if (targetText.capacity() > kKeptBytes) std::string().swap(targetText);
    targetText.clear();
    targetCount = 0;
  }
};

/// The relations noted while the objects are built, kept until every
/// object exists: one record each, in the order noted, in chunks of one
/// arena. A record is the relation's header and then its targets' names,
/// each ended by a NUL byte (an empty name for a JSON null); it never spans
/// two chunks. The records are read once, in order, and each chunk goes as
/// soon as it has been read, so that the relations set meanwhile take the
/// room that their names leave. The names are looked up in the scene's own
/// table then: the loader keeps no table of names.
class PendingRelations {
 public:
  /// A relation whose targets are found once every object exists.
  struct Header {
    QOBMemObject* object = nullptr;
    /// The object's entry's position in the document.
    std::size_t index = 0;
    /// The number of names that follow.
    std::size_t count = 0;
    std::uint8_t relation = 0;
  };

  /// Notes relation `iHeader`, whose targets' names are `iNames`, each ended
  /// by a NUL byte.
  void Add(const Header& iHeader, std::string_view iNames) {
    char* at = _Room(kHeaderBytes + iNames.size());
    at = _Put(at, iHeader.object);
    at = _Put(at, iHeader.index);
    at = _Put(at, iHeader.count);
    at = _Put(at, iHeader.relation);
    std::copy(iNames.begin(), iNames.end(), at);
  }
  /// Calls `iVisit(header, names)` for each relation in the order noted,
  /// `names` being its names, each ended by a NUL byte; forgets them all.
  template <class Visit>
  void Drain(Visit&& iVisit) {
    for (Chunk& chunk : _chunks) {
      std::size_t at = 0;
      while (at < chunk.used) at += _Visit(chunk.bytes.get() + at, iVisit);
      chunk.bytes.reset();
    }
    _chunks.clear();
  }

 private:
  static constexpr std::size_t kHeaderBytes =
      sizeof(QOBMemObject*) + 2 * sizeof(std::size_t) + sizeof(std::uint8_t);
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };

  template <class T>
  static char* _Put(char* iAt, const T& iValue) noexcept {
    std::memcpy(iAt, &iValue, sizeof(T));
    return iAt + sizeof(T);
  }
  template <class T>
  static const char* _Get(const char* iAt, T& oValue) noexcept {
    std::memcpy(&oValue, iAt, sizeof(T));
    return iAt + sizeof(T);
  }
  /// Room for `iBytes` in the last chunk, or in a new one.
  char* _Room(std::size_t iBytes) {
    if (_chunks.empty() || _chunks.back().size - _chunks.back().used < iBytes) {
      const std::size_t size = std::max(kChunkBytes, iBytes);
      _chunks.push_back({std::make_unique<char[]>(size), size, 0});
    }
    Chunk& last = _chunks.back();
    last.used += iBytes;
    return last.bytes.get() + last.used - iBytes;
  }
  /// Visits the record at `iAt`; its size.
  template <class Visit>
  static std::size_t _Visit(const char* iAt, Visit& iVisit) {
    Header header;
    const char* names = _Get(_Get(_Get(_Get(iAt, header.object), header.index), header.count), header.relation);
    const char* end = names;
    for (std::size_t i = 0; i < header.count; ++i) end += std::strlen(end) + 1;
    iVisit(header, std::string_view(names, static_cast<std::size_t>(end - names)));
    return static_cast<std::size_t>(end - iAt);
  }

  std::deque<Chunk> _chunks;
};

/// An entry of `objects` as the parse read it.
struct Entry {
  /// The object's name.
  std::string name;
  /// The object's position in the document.
  std::size_t index = 0;
  ValueKind kind = ValueKind::Null;
  std::vector<Field> fields;
  std::size_t count = 0;

  std::span<const Field> Fields() const noexcept { return {fields.data(), count}; }
  /// Forgets the fields once the entry is built, letting go of the buffers
  /// of a long list of targets, which the next entries might not reuse.
  void Clear() {
    for (Field& field : std::span(fields.data(), count)) field.ClearTargets();
    count = 0;
  }
  Field& NextField(const std::string& iKey) {
    if (count == fields.size()) fields.emplace_back();
    Field& field = fields[count++];
    field.key.assign(iKey);
    field.value.kind = ValueKind::Null;
    field.count = 0;
    const QOBSceneRelation* relation = FindField(QOBSceneRelations(), iKey);
    field.listsTargets = relation && !std::holds_alternative<QOBSceneRelation::Single>(relation->member);
    field.broken = false;
    field.ClearTargets();
    return field;
  }
};

/// The first fault of a scene in the order that the format checks a scene:
/// the top level, then each object's name and interfaces in document order,
/// then each object's other keys (by key, in byte order), each value in
/// order. The parse reads the document once, so faults are found in
/// another order; each is ranked, and only the first is reported, after the
/// whole text has parsed (a syntax error anywhere comes before them all).
/// A message is made only when its fault ranks first so far.
class Faults {
 public:
  /// Phases of the checks, the first first.
  enum Phase : int { kTop, kObjectNames, kObjectFields };
  using Rank = std::tuple<int, std::size_t, std::string, std::size_t>;

  template <class Message>
  void Note(Phase iPhase, std::size_t iIndex, std::string_view iKey, std::size_t iStep, Message&& iMessage) {
    Rank rank{iPhase, iIndex, std::string(iKey), iStep};
    if (_first && !(rank < _first->first)) return;
    _first.emplace(std::move(rank), iMessage());
  }
  /// Raises the first fault, if any.
  void Raise() const {
    if (_first) throw QOBSceneError(_first->second);
  }

 private:
  std::optional<std::pair<Rank, std::string>> _first;
};

/// The fault of an interface name that is none of the platform's.
std::string UnknownInterface(const std::string& iName) {
  QOBNearestName nearest(iName);
  for (QOBMemInterface i : QOBMemAllInterfaces) nearest.Consider(QOBMemInterfaceName(i));
  return "unknown interface " + QOBSafeQuote(iName) + nearest.DidYouMean();
}

/// Builds each object from its entry once the parse has read it, and the
/// relations, which may name objects that come later, once every object
/// exists. Faults go to Faults, ranked.
class ObjectBuilder {
 public:
  ObjectBuilder(const std::string& iSource, QOBSceneFile& ioFile, Faults& ioFaults)
      : _source(iSource), _file(ioFile), _faults(ioFaults) {}

  /// Whether `iName`, the next object's name, is new: no entry before had
  /// it, whether its object was built or not.
  bool Declare(const std::string& iName) const {
    return !_file.scene->Find(iName) && !_unbuilt.contains(iName);
  }

  /// Adds the object of `iEntry` with its interfaces, sets its answers and
  /// notes its relations.
  void Build(const Entry& iEntry) {
    QOBMemObject* object = _Add(iEntry);
    if (!object) {
      _unbuilt.insert(iEntry.name);
      return;
    }
    // The keys in byte order, as the format checks them.
    _order.clear();
    for (const Field& field : iEntry.Fields()) _order.push_back(&field);
    std::sort(_order.begin(), _order.end(), [](const Field* a, const Field* b) { return a->key < b->key; });
    for (const Field* field : _order) _ReadField(*object, iEntry.index, *field);
  }

  /// Takes `iValue`, the next element of `ioField` of `iEntry`, a relation
  /// that lists objects, as a target.
  void AddTarget(const Entry& iEntry, Field& ioField, const Value& iValue) {
    if (ioField.broken) return;
    if (iValue.Is(ValueKind::Null)) return ioField.AddTargetName({});
    const std::size_t step = 2 + ioField.targetCount;
    const auto fault = [&](auto&& iWhat) {
      ioField.broken = true;
      _Fault(Faults::kObjectFields, iEntry.index, ioField.key, step,
             [&] { return _ObjectPlace(iEntry.name).Key(ioField.key).Index(step - 2); }, iWhat);
    };
    if (!iValue.Is(ValueKind::String))
      return fault([&] { return "must be an object name or null, not " + KindText(iValue.kind); });
    if (const std::optional<std::string> bad = NameFault(iValue.text)) return fault([&] { return *bad; });
    ioField.AddTargetName(iValue.text);
  }

  /// Sets every relation noted, each target checked.
  void Resolve() {
    _pending.Drain([&](const Pending& iPending, std::string_view iNames) { _Resolve(iPending, iNames); });
  }

 private:
  using Pending = PendingRelations::Header;

  template <class What>
  void _Fault(Faults::Phase iPhase, std::size_t iIndex, std::string_view iKey, std::size_t iStep,
              const std::function<Place()>& iPlace, What&& iWhat) {
    _faults.Note(iPhase, iIndex, iKey, iStep, [&] { return _source + ": " + iPlace().Text() + ": " + iWhat(); });
  }

  static Place _ObjectPlace(std::string_view iName) { return Place().Key("objects").Key(iName); }

  /// The object of an entry, with its interfaces; null after a fault.
  QOBMemObject* _Add(const Entry& iEntry) {
    const std::string_view name = iEntry.name;
    const auto place = [&] { return _ObjectPlace(name); };
    const auto fault = [&](std::size_t iStep, const std::function<Place()>& iPlace, auto&& iWhat) {
      _Fault(Faults::kObjectNames, iEntry.index, {}, iStep, iPlace, iWhat);
      return nullptr;
    };
    if (const std::optional<std::string> bad = NameFault(name)) return fault(0, place, [&] { return *bad; });
    if (iEntry.kind != ValueKind::Object)
      return fault(1, place, [&] { return "must be an object, not " + KindText(iEntry.kind); });
    QOBMemInterfaces interfaces;
    if (const Field* names = FindField(iEntry.Fields(), "interfaces")) {
      const auto at = [&] { return place().Key("interfaces"); };
      if (!names->value.Is(ValueKind::Array))
        return fault(2, at, [&] { return "must be an array of interface names, not " + KindText(names->value.kind); });
      const std::span<const Value> elements = names->Elements();
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto element = [&] { return at().Index(i); };
        if (!elements[i].Is(ValueKind::String))
          return fault(3 + i, element, [&] { return "must be an interface name, not " + KindText(elements[i].kind); });
        const std::optional<QOBMemInterface> interface = QOBMemInterfaceNamed(elements[i].text);
        if (!interface) return fault(3 + i, element, [&] { return UnknownInterface(elements[i].text); });
        interfaces.Add(*interface);
      }
    }
    return &_file.scene->Add(std::string(name), interfaces);
  }

  /// Checks that `iObject` answers to the interface its key needs.
  bool _Needs(const QOBMemObject& iObject, std::size_t iIndex, const Field& iField, QOBMemInterface iInterface) {
    if (iObject.AnswersTo(iInterface)) return true;
    _Fault(Faults::kObjectFields, iIndex, iField.key, 0, [&] { return _ObjectPlace(iObject.Name()).Key(iField.key); },
           [&] { return QOBSceneRules::NeedsFault(iObject.Name(), iInterface); });
    return false;
  }

  void _ReadField(QOBMemObject& oObject, std::size_t iIndex, const Field& iField) {
    if (iField.key == "interfaces") return;
    if (const QOBSceneRelation* relation = FindField(QOBSceneRelations(), iField.key)) {
      if (_Needs(oObject, iIndex, iField, relation->needs))
        _NoteRelation(oObject, iIndex, static_cast<std::size_t>(relation - QOBSceneRelations().data()), iField);
    } else if (const CodeField* code = FindField(kCodeFields, iField.key)) {
      if (_Needs(oObject, iIndex, iField, code->needs)) _ReadCode(oObject, iIndex, *code, iField);
    } else if (const AnswerField* answer = FindField(kAnswerFields, iField.key)) {
      if (!answer->needs || _Needs(oObject, iIndex, iField, *answer->needs)) _ReadAnswer(oObject, iIndex, iField);
    } else {
      _Wrong(oObject, iIndex, iField, 0, [&] {
        return "unknown key " + QOBSafeQuote(iField.key) + " (an object has interfaces, relations such as " +
               "childOccurrences, and answers such as plmType)" + QOBDidYouMean(iField.key, ObjectKeys());
      });
    }
  }

  /// Notes the fault of the value of `iField` (its element `iElement`, from
  /// step 2 on).
  template <class What>
  void _Wrong(const QOBMemObject& iObject, std::size_t iIndex, const Field& iField, std::size_t iStep, What&& iWhat) {
    _Fault(Faults::kObjectFields, iIndex, iField.key, iStep,
           [&] {
             const Place place = _ObjectPlace(iObject.Name()).Key(iField.key);
             return iStep >= 2 ? place.Index(iStep - 2) : place;
           },
           iWhat);
  }

  /// The name that `iValue` gives as element step `iStep` of `iField`
  /// (step 1 for the field itself), or null after a fault.
  const std::string* _Name(const QOBMemObject& iObject, std::size_t iIndex, const Field& iField, std::size_t iStep,
                           const Value& iValue, std::string_view iWhat) {
    if (!iValue.Is(ValueKind::String)) {
      _Wrong(iObject, iIndex, iField, iStep,
             [&] { return "must be " + std::string(iWhat) + ", not " + KindText(iValue.kind); });
      return nullptr;
    }
    if (const std::optional<std::string> bad = NameFault(iValue.text)) {
      _Wrong(iObject, iIndex, iField, iStep, [&] { return *bad; });
      return nullptr;
    }
    return &iValue.text;
  }

  /// Notes the targets of a relation, by name, to be found once every
  /// object exists.
  void _NoteRelation(QOBMemObject& oObject, std::size_t iIndex, std::size_t iRelation, const Field& iField) {
    const Pending pending{&oObject, iIndex, 1, static_cast<std::uint8_t>(iRelation)};
    if (iField.value.Is(ValueKind::Null)) return;  // A list stays empty, or for `children` absent.
    if (QOBSceneRelationIsSingle(iRelation)) {
      const std::string* name = _Name(oObject, iIndex, iField, 1, iField.value, "an object name or null");
      // The name with the NUL byte that ends its text.
      if (name) _pending.Add(pending, std::string_view(name->c_str(), name->size() + 1));
      return;
    }
    if (!iField.value.Is(ValueKind::Array))
      return _Wrong(oObject, iIndex, iField, 1, [&] {
        return "must be an array of object names (or nulls), not " + KindText(iField.value.kind);
      });
    // The targets before a faulty element are still looked for: a fault of
    // theirs comes first.
    Pending list = pending;
    list.count = iField.targetCount;
    _pending.Add(list, iField.targetText);
  }

  /// Finds the targets of a relation, named by `iNames` (each ended by a
  /// NUL byte, empty for none), checks each, and sets it.
  void _Resolve(const Pending& iPending, std::string_view iNames) {
    const QOBSceneRelation& relation = QOBSceneRelations()[iPending.relation];
    const bool single = QOBSceneRelationIsSingle(iPending.relation);
    // A list's block is made once, of its size; a single target needs none.
    QOBMemObject* only = nullptr;
    QOBMemList<QOBMemObject*> targets;
    if (!single) targets.reserve(iPending.count);
    // The names are looked up some at a time, which lets the scene fetch
    // the memory of those to come ahead.
    std::array<std::string_view, kBatch>& names = _batchNames;
    std::array<QOBMemObject*, kBatch>& found = _batchFound;
    for (std::size_t first = 0; first < iPending.count; first += kBatch) {
      const std::size_t batch = std::min(kBatch, iPending.count - first);
      for (std::size_t j = 0; j < batch; ++j) {
        const std::size_t end = iNames.find('\0');
        names[j] = iNames.substr(0, end);
        iNames.remove_prefix(end + 1);
      }
      _file.scene->FindAll({names.data(), batch}, {found.data(), batch});
      for (std::size_t j = 0; j < batch; ++j) {
        const std::string_view name = names[j];
        QOBMemObject* target = name.empty() ? nullptr : found[j];
        if (!name.empty() && !_Checked(iPending, relation, single ? 1 : 2 + first + j, name, target)) return;
        if (single)
          only = target;
        else
          targets.push_back(target);
      }
    }
    std::visit(
        [&](auto iMember) {
          using Member = decltype(iMember);
          if constexpr (std::is_same_v<Member, QOBSceneRelation::Single>)
            iMember.In(*iPending.object) = only;
          else
            iMember.In(*iPending.object) = std::move(targets);
        },
        relation.member);
  }

  /// Whether `iTarget`, the object named `iName` or null for none, exists
  /// and answers to what the relation needs of it; notes the fault if not.
  bool _Checked(const Pending& iPending, const QOBSceneRelation& iRelation, std::size_t iStep, std::string_view iName,
                const QOBMemObject* iTarget) {
    const auto place = [&] {
      const Place field = _ObjectPlace(iPending.object->Name()).Key(iRelation.key);
      return iStep >= 2 ? field.Index(iStep - 2) : field;
    };
    const QOBMemObject* target = iTarget;
    if (!target) {
      _Fault(Faults::kObjectFields, iPending.index, iRelation.key, iStep, place, [&] {
        return "no object named " + QOBSafeQuote(iName) + QOBDidYouMeanObject(*_file.scene, iName);
      });
      return false;
    }
    if (iRelation.target && !target->AnswersTo(*iRelation.target)) {
      _Fault(Faults::kObjectFields, iPending.index, iRelation.key, iStep, place, [&] {
        return QOBSceneRules::TargetFault(target->Name(), *iRelation.target);
      });
      return false;
    }
    return true;
  }

  void _ReadCode(QOBMemObject& oObject, std::size_t iIndex, const CodeField& iCode, const Field& iField) {
    static const std::string kExpected = "a 32-bit signed integer or one of S_OK, S_FALSE, E_FAIL, E_INVALIDARG";
    const Value& value = iField.value;
    const auto wrong = [&](auto&& iWhat) { _Wrong(oObject, iIndex, iField, 1, iWhat); };
    if (value.Is(ValueKind::String)) {
      for (const auto& [name, code] : kCodeNames)
        if (value.text == name) return void(iCode.member.In(oObject) = code);
      return wrong([&] { return QOBSafeQuote(value.text) + " is no result code; a code is " + kExpected; });
    }
    if (!value.Is(ValueKind::Number)) return wrong([&] { return "must be " + kExpected + ", not " + KindText(value.kind); });
    const bool inRange = value.isUnsigned ? value.natural <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                          : value.integer >= std::numeric_limits<std::int32_t>::min() &&
                                                value.integer <= std::numeric_limits<std::int32_t>::max();
    if (!inRange)
      return wrong([&] { return value.NumberText() + " is outside the 32-bit signed range of a result code"; });
    iCode.member.In(oObject) =
        static_cast<HRESULT>(value.isUnsigned ? static_cast<std::int64_t>(value.natural) : value.integer);
  }

  void _ReadAnswer(QOBMemObject& oObject, std::size_t iIndex, const Field& iField) {
    const Value& value = iField.value;
    const auto expect = [&](ValueKind iKind, std::string_view iWhat) {
      if (value.Is(iKind)) return true;
      _Wrong(oObject, iIndex, iField, 1, [&] { return "must be " + std::string(iWhat) + ", not " + KindText(value.kind); });
      return false;
    };
    const std::string_view key = iField.key;
    if (key == "alias") {
      if (expect(ValueKind::String, "a string")) oObject.EditRare().alias = value.text;
    } else if (key == "supports") {
      if (!expect(ValueKind::Array, "an array of names")) return;
      std::vector<std::string> names;
      const std::span<const Value> elements = iField.Elements();
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::string* name = _Name(oObject, iIndex, iField, 2 + i, elements[i], "a name");
        if (!name) return;
        names.push_back(*name);
      }
      oObject.EditRare().supports = std::move(names);
    } else if (key == "plmType") {
      if (const std::string* name = _Name(oObject, iIndex, iField, 1, value, "a type name"))
        oObject.EditRare().plmType = *name;
    } else if (key == "onceInstanciable") {
      if (expect(ValueKind::Boolean, "true or false")) oObject.onceInstanciable = value.flag;
    } else if (key == "baseObject") {
      if (expect(ValueKind::Boolean, "true or false")) oObject.baseObject = value.flag;
    } else if (key == "source") {
      if (expect(ValueKind::String, "a string")) _file.SetSource(oObject, value.text);
    }
  }

  const std::string& _source;
  QOBSceneFile& _file;
  Faults& _faults;
  /// The names of the entries whose objects were not built, for a fault:
  /// still taken.
  std::unordered_set<std::string> _unbuilt;
  PendingRelations _pending;
  /// The names of targets looked up at once, and their objects.
  static constexpr std::size_t kBatch = 256;
  std::array<std::string_view, kBatch> _batchNames{};
  std::array<QOBMemObject*, kBatch> _batchFound{};
  /// The fields of the entry being built, in byte order of their keys.
  std::vector<const Field*> _order;
};

/// The keys an object of the document has had, to refuse one given twice:
/// a few compared in turn, more in a hash set. Kept from one object to the
/// next, so that their buffers are reused.
class KeySet {
 public:
  /// False if `iKey` is there already.
  bool Insert(const std::string& iKey) {
    if (!_many.empty()) return _many.insert(iKey).second;
    for (std::size_t i = 0; i < _count; ++i)
      if (_few[i] == iKey) return false;
    if (_count == kFew) {
      _many.insert(_few.begin(), _few.end());
      return _many.insert(iKey).second;
    }
    if (_count == _few.size()) _few.emplace_back();
    _few[_count++].assign(iKey);
    return true;
  }
  void Clear() {
    _count = 0;
    if (!_many.empty()) _many.clear();
  }

 private:
  static constexpr std::size_t kFew = 16;
  std::vector<std::string> _few;
  std::size_t _count = 0;
  std::unordered_set<std::string> _many;
};

/// Reads the document in one pass of nlohmann's SAX parser and builds the
/// scene as it goes: each entry of `objects` is built once it has been read
/// (ObjectBuilder), the other sections, which are small, are kept as parsed
/// values for SceneReader. On the way it follows where in the document it
/// is, how deep, and which keys each open object has had, refusing at once
/// a key given twice, a string holding U+0000 and a document nested too
/// deep, and notes the keys of each level in order, for the writer. A place
/// is made into text only for a message.
class SceneStream {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

  SceneStream(const std::string& iSource, QOBSceneFile& ioFile, ObjectBuilder& ioObjects, Faults& ioFaults,
              std::map<std::string, Json, std::less<>>& oSections)
      : _source(iSource), _file(ioFile), _objects(ioObjects), _faults(ioFaults), _sections(oSections) {}

  // The SAX events.
  bool null() {
    return _Scalar(ValueKind::Null, [](Value&) {}, [](Dom& iDom) { return iDom.null(); });
  }
  bool boolean(bool iValue) {
    return _Scalar(ValueKind::Boolean, [&](Value& oValue) { oValue.flag = iValue; },
                   [&](Dom& iDom) { return iDom.boolean(iValue); });
  }
  bool number_integer(Json::number_integer_t iValue) {
    return _Scalar(
        ValueKind::Number,
        [&](Value& oValue) {
          oValue.isUnsigned = false;
          oValue.integer = iValue;
        },
        [&](Dom& iDom) { return iDom.number_integer(iValue); });
  }
  bool number_unsigned(Json::number_unsigned_t iValue) {
    return _Scalar(
        ValueKind::Number,
        [&](Value& oValue) {
          oValue.isUnsigned = true;
          oValue.natural = iValue;
        },
        [&](Dom& iDom) { return iDom.number_unsigned(iValue); });
  }
  bool number_float(Json::number_float_t iValue, const std::string& iText) {
    return _Scalar(ValueKind::Fraction, [](Value&) {}, [&](Dom& iDom) { return iDom.number_float(iValue, iText); });
  }
  bool string(Json::string_t& iValue) {
    _NextValue();
    _RefuseNul(iValue);
    return _Scalar(ValueKind::String, [&](Value& oValue) { oValue.text.assign(iValue); },
                   [&](Dom& iDom) { return iDom.string(iValue); }, false);
  }
  bool binary(Json::binary_t& iValue) {
    return _Scalar(ValueKind::Number, [](Value&) {}, [&](Dom& iDom) { return iDom.binary(iValue); });
  }
  bool start_object(std::size_t iSize) {
    _Open(true);
    if (_dom) return _dom->start_object(iSize);
    _Compound(ValueKind::Object);
    return true;
  }
  bool key(Json::string_t& iKey) {
    // A top-level key opens its section's value; it is no key of it.
    const bool inSection = _dom.has_value();
    _Key(iKey);
    return inSection ? _dom->key(iKey) : true;
  }
  bool end_object() { return _Close([](Dom& iDom) { return iDom.end_object(); }); }
  bool start_array(std::size_t iSize) {
    _Open(false);
    if (_dom) return _dom->start_array(iSize);
    _Compound(ValueKind::Array);
    return true;
  }
  bool end_array() { return _Close([](Dom& iDom) { return iDom.end_array(); }); }
  /// Raises the parser's exception, of its own type.
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& iError) {
    throw iError;
  }

  /// Whether the document's value has been read whole.
  bool Ended() const noexcept { return _depth == 0 && _begun; }
  /// The brackets that close the levels open, innermost first.
  std::string Closers() const {
    std::string closers;
    for (std::size_t i = _depth; i-- > 0;) closers += _levels[i].object ? '}' : ']';
    return closers;
  }

  /// The place of the value read last; with `iPending`, of the value being
  /// read (whose own event has not come yet).
  Place Here(bool iPending = false) const {
    Place place;
    for (std::size_t i = 0; i < _depth; ++i) {
      const Level& level = _levels[i];
      const long index = level.index + (iPending && i + 1 == _depth ? 1 : 0);
      if (level.object ? !level.hasKey : index < 0) break;
      place = level.object ? place.Key(level.key) : place.Index(static_cast<std::size_t>(index));
    }
    return place;
  }

 private:
  struct Level {
    bool object = false;
    bool hasKey = false;
    std::string key;
    long index = -1;
    KeySet keys;
  };
  /// What the value of the current top-level key is for.
  enum class Section : std::uint8_t { None, Objects, Other };

  Level& _Top() { return _levels[_depth - 1]; }

  /// Hands a scalar to where it goes: the parsed value of a section, or
  /// the entry of an object being read.
  template <class Fill, class Forward>
  bool _Scalar(ValueKind iKind, Fill&& iFill, Forward&& iForward, bool iNext = true) {
    if (iNext) _NextValue();
    if (_dom) {
      const bool more = iForward(*_dom);
      if (_depth == 1) _dom.reset();
      return more;
    }
    if (Value* value = _Place(iKind)) {
      iFill(*value);
      if (value == &_target) _objects.AddTarget(_entry, *_field, _target);
    }
    if (_depth == 2 && _inObjects) _EndEntry();
    return true;
  }

  /// Where a value of kind `iKind` that has just begun goes, noting the
  /// kind: the value of a field, or an element of one; null for what no
  /// entry keeps. Called before the value's level, if any, is counted.
  Value* _Place(ValueKind iKind) {
    const std::size_t depth = _depth - (iKind == ValueKind::Object || iKind == ValueKind::Array ? 1 : 0);
    if (depth == 0) {
      _begun = true;
      _topObject = iKind == ValueKind::Object;
      if (!_topObject)
        _faults.Note(Faults::kTop, 0, {}, 0, [&] { return _source + ": top level: must be a JSON object, not " + KindText(iKind); });
      return nullptr;
    }
    if (!_topObject) return nullptr;
    if (depth == 1) {
      if (_section != Section::Objects) return nullptr;
      _inObjects = iKind == ValueKind::Object;
      if (!_inObjects)
        _faults.Note(Faults::kObjectNames, 0, {}, 0, [&] {
          return _source + ": objects: must be an object of objects by name, not " + KindText(iKind);
        });
      return nullptr;
    }
    if (!_inObjects) return nullptr;
    if (depth == 2) {
      _entry.kind = iKind;
      _inEntry = iKind == ValueKind::Object;
      return nullptr;
    }
    Value* value = nullptr;
    if (depth == 3 && _inEntry) {
      _inField = iKind == ValueKind::Array;
      value = &_field->value;
    } else if (depth == 4 && _inField) {
      value = _field->listsTargets ? &_target : &_field->NextElement();
    }
    if (value) value->kind = iKind;
    return value;
  }

  /// Notes an object or an array that has just begun.
  void _Compound(ValueKind iKind) {
    if (_Place(iKind) == &_target) _objects.AddTarget(_entry, *_field, _target);
  }

  template <class Forward>
  bool _Close(Forward&& iForward) {
    const std::size_t depth = _depth--;
    if (_dom) {
      const bool more = iForward(*_dom);
      if (_depth == 1) _dom.reset();
      return more;
    }
    if (!_inObjects) return true;
    if (depth == 4 && _inField) _inField = false;
    if (depth == 3) _EndEntry();
    if (depth == 2) _inObjects = false;
    return true;
  }

  void _EndEntry() {
    _inEntry = _inField = false;
    _objects.Build(_entry);
    _entry.Clear();
  }

  void _NextValue() {
    if (_depth > 0 && !_Top().object) ++_Top().index;
  }
  void _Open(bool iObject) {
    _NextValue();
    if (_depth >= kMaxDepth) _Fail(Here(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (_depth == _levels.size()) _levels.emplace_back();
    Level& level = _levels[_depth++];
    level.object = iObject;
    level.hasKey = false;
    level.index = -1;
    level.keys.Clear();
  }
  void _Key(const std::string& iKey) {
    Level& level = _Top();
    const bool objectName = _depth == 2 && _inObjects;
    level.key.assign(iKey);
    level.hasKey = true;
    // Here() names the key once the level has one; the names of objects
    // are counted in the name table, the keys of other levels here.
    const bool first = objectName ? _objects.Declare(iKey) : level.keys.Insert(iKey);
    _RefuseNul(iKey);
    if (!first)
      _Fail(Here(), objectName ? "a second object named " + QOBSafeQuote(iKey)
                               : "the key " + QOBSafeQuote(iKey) + " is given twice");
    if (objectName) {
      _file.keys.AddObject();
      _entry.name.assign(iKey);
      _entry.index = _objectCount++;
      _entry.count = 0;
    } else if (_depth == 3 && _inEntry) {
      _field = &_entry.NextField(iKey);
    } else if (_depth == 1 && _topObject) {
      _TopKey(iKey);
    }
    _NoteKey(iKey);
  }
  /// Notes what the value of a top-level key is for.
  void _TopKey(const std::string& iKey) {
    _section = Section::None;
    if (iKey == "objects") {
      _section = Section::Objects;
    } else if (std::find(std::begin(kTopKeys), std::end(kTopKeys), iKey) != std::end(kTopKeys)) {
      _section = Section::Other;
      _dom.emplace(_sections[iKey]);
    } else {
      _faults.Note(Faults::kTop, 1, iKey, 0,
                   [&] { return _source + ": " + Place().Key(iKey).Text() + ": " + UnknownKey(iKey, kTopKeys); });
    }
  }
  /// The level of QOBSceneKeys() whose keys the innermost open object
  /// holds; nothing for an object whose keys are names (`objects`,
  /// `plmTypes`, ...) or one that the format has not there.
  std::string_view _LevelOfKeys() const {
    const auto object = [&](std::size_t i) { return _levels[i].object; };
    const auto key = [&](std::size_t i) -> std::string_view { return _levels[i].key; };
    switch (_depth) {
      case 1:
        return object(0) ? "top" : "";
      case 2:
        if (!object(0) || !object(1)) return "";
        return key(0) == "navigatorWindow" || key(0) == "layout" || key(0) == "helper" ? key(0) : "";
      case 3:
        if (!object(0) || !object(1) || !object(2)) return "";
        if (key(0) == "objects") return "object";
        return key(0) == "layout" && key(1) == "window" ? "window" : "";
      default:
        return "";
    }
  }
  /// Notes the key just read among the keys of its level, if it is one of
  /// them; the reader refuses any other.
  void _NoteKey(std::string_view iKey) {
    const std::string_view level = _LevelOfKeys();
    if (level.empty()) return;
    const std::vector<std::string_view>& known = level == "object" ? _objectKeys : QOBSceneKeys().find(level)->second;
    const auto where = std::find(known.begin(), known.end(), iKey);
    if (where == known.end()) return;
    const auto number = static_cast<QOBSceneKeyOrder::Key>(where - known.begin());
    if (level == "object")
      _file.keys.AddObjectKey(number);
    else
      _file.keys.AddLevelKey(level, number);
  }
  /// Refuses a string (a key or a value, the one read last) holding U+0000:
  /// the platform's strings end there, so the scene would not say what the
  /// platform sees.
  void _RefuseNul(const std::string& iString) const {
    if (QOBSceneRules::HoldsNul(iString)) _Fail(Here(), std::string(QOBSceneRules::kNulFault));
  }
  [[noreturn]] void _Fail(const Place& iPlace, const std::string& iWhat) const {
    throw QOBSceneError(_source + ": " + iPlace.Text() + ": " + iWhat);
  }

  const std::string& _source;
  QOBSceneFile& _file;
  ObjectBuilder& _objects;
  Faults& _faults;
  std::map<std::string, Json, std::less<>>& _sections;
  const std::vector<std::string_view>& _objectKeys = QOBSceneKeys().find("object")->second;

  /// The open levels: the first `_depth` of `_levels`, whose buffers are
  /// kept for the levels opened next.
  std::vector<Level> _levels;
  std::size_t _depth = 0;
  /// The parsed value of the section being read, while one is.
  std::optional<Dom> _dom;
  bool _topObject = false;
  /// Whether the document's value has begun.
  bool _begun = false;
  Section _section = Section::None;
  /// Inside `objects`, an entry of it, an array that is the value of a key
  /// of the entry.
  bool _inObjects = false;
  bool _inEntry = false;
  bool _inField = false;
  Entry _entry;
  Field* _field = nullptr;
  /// The element being read of a relation that lists objects.
  Value _target;
  std::size_t _objectCount = 0;
};

/// The line for a syntax error: its place, and what is likely wrong there
/// (QOBSceneSyntax.h), from the bytes around the byte the parser stopped
/// at, which are still held.
std::string SyntaxFault(QOBSceneInput& iInput, const SceneStream& iStream, const Json::parse_error& iError) {
  // The parser's own text after "parse error at line L, column C: ".
  const std::string message = WithoutPrefix(iError.what());
  const std::size_t colon = message.find(": ");
  QOBSyntaxStop stop;
  stop.message = colon == std::string::npos ? std::string_view(message) : std::string_view(message).substr(colon + 2);
  // iError.byte counts from 1 and points at the last byte read; past the
  // last byte when the parser met the end of the text.
  stop.offset = iError.byte == 0 ? 0 : iError.byte - 1;
  // What follows the stop may be in the chunk not read yet.
  iInput.ReadAhead(stop.offset + QOBSyntaxBytesAfter);
  stop.atEnd = iInput.Ended() && stop.offset >= iInput.Read();
  stop.afterTheValue = iStream.Ended();
  stop.closers = iStream.Closers();
  const auto [bytes, start] = iInput.Held(stop.offset - std::min(stop.offset, QOBSyntaxBytesBefore),
                                          stop.offset + QOBSyntaxBytesAfter);
  const QOBSyntaxFault fault = QOBExplainSyntaxError(stop, {bytes, start});
  return iInput.Source() + ": " + iInput.LineAndColumn(fault.offset) + ": " + fault.what;
}

/// Parses the text into the scene, refusing what SceneStream refuses; the
/// first fault of the scene (Faults) is raised once the whole text has
/// parsed. Whatever the parse meets, the rest of the text is read first, so
/// that a NUL byte, a read error and a text too large come before any fault
/// of the parse, and an empty text before a syntax error, wherever each is.
void Parse(QOBSceneInput& ioInput, SceneStream& ioStream) {
  const std::string& source = ioInput.Source();
  std::string fault;
  try {
    Json::sax_parse(ioInput.begin(), ioInput.end(), &ioStream);
  } catch (const Json::parse_error& e) {
    fault = SyntaxFault(ioInput, ioStream, e);
  } catch (const Json::exception& e) {
    // A number out of range, for one: no byte position, but the parser
    // knows which value is being read.
    fault = source + ": " + ioStream.Here(true).Text() + ": " + QOBSafeText(WithoutPrefix(e.what()));
  } catch (const QOBSceneError&) {
    if (!ioInput.Failed()) ioInput.Drain();
    throw;
  }
  ioInput.Drain();
  if (ioInput.Blank()) throw QOBSceneError(source + ": top level: the scene is empty; a scene is a JSON object");
  if (!fault.empty()) throw QOBSceneError(fault);
}

/// The file opened to be read in binary mode; null if it cannot be, with
/// errno saying why.
std::unique_ptr<std::FILE, QOBSceneFileText::Closer> OpenToRead(const std::filesystem::path& iPath) {
#ifdef _WIN32
  return std::unique_ptr<std::FILE, QOBSceneFileText::Closer>(_wfopen(iPath.c_str(), L"rb"));
#else
  return std::unique_ptr<std::FILE, QOBSceneFileText::Closer>(std::fopen(iPath.c_str(), "rb"));
#endif
}

// Warnings that need the whole scene.

/// Appends the warnings about the strings of an object that the library
/// looks for: its alias, its PLM type and the knowledge types it supports.
void WarnOfObjectStrings(const QOBMemObject& iObject, std::vector<QOBSceneWarning>& ioWarnings) {
  // Most objects have none of those strings: their place is made only for
  // those that have one.
  if (!iObject.HasRareFields()) return;
  const QOBMemRareFields& rare = iObject.Rare();
  if (rare.alias.empty() && rare.plmType.empty() && rare.supports.empty()) return;
  const Place place = Place().Key("objects").Key(iObject.Name());
  if (!iObject.Rare().alias.empty()) {
    const Place alias = place.Key("alias");
    WarnOfNearMiss(ioWarnings, alias, iObject.Rare().alias, kSelectionAlias);
    if (QOBNearlyContains(iObject.Rare().alias, kWorkingAreaMarker))
      ioWarnings.push_back({alias.Text(), QOBSafeQuote(iObject.Rare().alias) + " does not contain " +
                                              QOBSafeQuote(kWorkingAreaMarker) +
                                              ", which the library looks for, but something near it"});
  }
  if (!iObject.Rare().plmType.empty())
    WarnOfNearMiss(ioWarnings, place.Key("plmType"), iObject.Rare().plmType, kDocumentTypes);
  const Place supports = place.Key("supports");
  for (std::size_t i = 0; i < iObject.Rare().supports.size(); ++i)
    WarnOfNearMiss(ioWarnings, supports.Index(i), iObject.Rare().supports[i], kFolderTypes);
}

/// Calls `iVisit` with every target of every relation of `iObject`.
template <class Visit>
void ForEachTarget(const QOBMemObject& iObject, Visit&& iVisit) {
  for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation)
    for (const QOBMemObject* target : QOBSceneRelationTargets(iObject, relation)) iVisit(target);
}

/// Which objects something names (the frame, the helper, or a relation of
/// another object), by object index: one pass over the relations, a flag an
/// object.
std::vector<char> NamedObjects(const QOBSceneFile& iFile) {
  const QOBMemScene& scene = *iFile.scene;
  std::vector<char> named(scene.Objects().size(), 0);
  const auto name = [&](const QOBMemObject* iObject) {
    if (scene.Holds(iObject)) named[iObject->Index()] = 1;
  };
  name(scene.frame.navigatorRoot);
  name(scene.frame.content);
  for (const auto& [content, roots] : iFile.helper.roots) {
    name(content);
    for (const QOBMemObject* root : roots) name(root);
  }
  for (const auto& [type, components] : iFile.helper.types)
    for (const QOBMemObject* component : components) name(component);
  for (const QOBMemObject* object : scene.Objects()) {
    if (!object) continue;
    ForEachTarget(*object, [&](const QOBMemObject* iTarget) {
      if (iTarget != object) name(iTarget);
    });
  }
  return named;
}

/// The folder knowledge types that IsFolder looks up, in its order, and
/// what it does without each.
struct FolderType {
  std::string_view name;
  std::string_view without;
};
constexpr FolderType kFolderTypesLookedUp[] = {
    {"ZALFLD_FolderRootReference",
     "no root folder is seen, and copy-roots keeps the working area and other root folders as roots"},
    {"ZALFLD_FolderReference", "no folder reference is seen as a folder"},
    {"ZALFLD_FolderInstance", "both answer E_FAIL unless the component supports \"ZALFLD_FolderReference\""},
};

/// Appends a warning for each folder type that the scene's own
/// `knowledgeTypes` leaves out (each short enough to be shown whole); none when the scene keeps the types it
/// starts with.
void WarnOfMissingFolderTypes(const QOBSceneFile& iFile, std::vector<QOBSceneWarning>& ioWarnings) {
  if (!iFile.knowledgeTypes) return;
  const std::vector<std::string>& names = *iFile.knowledgeTypes;
  for (const FolderType& type : kFolderTypesLookedUp) {
    if (std::find(names.begin(), names.end(), type.name) != names.end()) continue;
    ioWarnings.push_back({Place().Key("knowledgeTypes").Text(),
                          "lacks " + QOBSafeQuote(type.name) + ", which IsFolder looks up for is-folder and copy-roots: " +
                              std::string(type.without) + "; add it"});
  }
}

/// Appends the warning for a navigator window that keeps roots and
/// copy-roots from the frame road: with one, RetrieveRootsNoFake takes the
/// navigator road whatever its root, and never reads the layout nor asks
/// the helper for roots.
void WarnOfHiddenFrameRoad(const QOBSceneFile& iFile, std::vector<QOBSceneWarning>& ioWarnings) {
  const QOBMemFrame& frame = iFile.scene->frame;
  const bool layout = frame.layout;
  const bool helperRoots = !iFile.helper.roots.empty();
  if (!frame.navigatorWindow || (!layout && !helperRoots)) return;
  const std::string hidden = layout && helperRoots ? "layout and helper.roots" : layout ? "layout" : "helper.roots";
  const std::string unread = layout && helperRoots ? "read neither" : "never read it";
  const std::string root = frame.navigatorRoot ? " and " + unread : ", which is null, so they answer E_FAIL and " + unread;
  // Short enough to be shown whole (safe text cuts at 200 characters).
  ioWarnings.push_back({Place().Key("navigatorWindow").Text(),
                        "hides " + hidden + ": roots and copy-roots take the navigator window's root" + root +
                            "; make navigatorWindow null for them to be read"});
}

/// What an object that nothing names is warned of.
const std::string kUnreachable =
    "nothing reaches this object: neither the frame nor the helper nor a relation of another object names it";

}  // namespace

std::vector<QOBSceneWarning> QOBSceneWarnings(const QOBSceneFile& iFile) {
  std::vector<QOBSceneWarning> warnings;
  const Place objects = Place().Key("objects");
  const std::vector<QOBMemObject*>& all = iFile.scene->Objects();
  for (const QOBMemObject* object : all)
    if (object) WarnOfObjectStrings(*object, warnings);
  warnings.insert(warnings.end(), iFile.typeWarnings.begin(), iFile.typeWarnings.end());
  WarnOfMissingFolderTypes(iFile, warnings);
  WarnOfHiddenFrameRoad(iFile, warnings);
  const Place types = Place().Key("helper").Key("types");
  for (const auto& [type, components] : iFile.helper.types)
    WarnOfNearMiss(warnings, types.Key(type), type, kSimulationType);
  const std::vector<char> named = NamedObjects(iFile);
  for (const QOBMemObject* object : all)
    if (object && !named[object->Index()]) warnings.push_back({objects.Key(object->Name()).Text(), kUnreachable});
  return warnings;
}

const std::map<std::string_view, std::vector<std::string_view>, std::less<>>& QOBSceneKeys() {
  static const std::map<std::string_view, std::vector<std::string_view>, std::less<>> keys = {
      {"top", {std::begin(kTopKeys), std::end(kTopKeys)}},
      {"object", ObjectKeys()},
      {"navigatorWindow", {std::begin(kNavigatorWindowKeys), std::end(kNavigatorWindowKeys)}},
      {"layout", {std::begin(kLayoutKeys), std::end(kLayoutKeys)}},
      {"window", {std::begin(kWindowKeys), std::end(kWindowKeys)}},
      {"helper", {std::begin(kHelperKeys), std::end(kHelperKeys)}},
  };
  return keys;
}

std::string QOBDidYouMeanObject(const QOBMemScene& iScene, std::string_view iName) {
  QOBNearestName nearest(iName);
  for (const QOBMemObject* object : iScene.Objects())
    if (object) nearest.Consider(object->Name());
  return nearest.DidYouMean();
}

void QOBSceneKeyOrder::AddLevelKey(std::string_view iLevel, Key iKey) {
  auto where = _levels.find(iLevel);
  if (where == _levels.end()) where = _levels.emplace(std::string(iLevel), std::vector<Key>()).first;
  where->second.push_back(iKey);
}

std::span<const QOBSceneKeyOrder::Key> QOBSceneKeyOrder::Level(std::string_view iLevel) const noexcept {
  const auto where = _levels.find(iLevel);
  return where == _levels.end() ? std::span<const Key>() : std::span<const Key>(where->second);
}

void QOBSceneFile::SetSource(const QOBMemObject& iObject, std::string iSource) {
  if (iObject.Index() >= sources.size()) {
    if (iSource.empty()) return;
    sources.resize(iObject.Index() + 1);
  }
  sources[iObject.Index()] = std::move(iSource);
}

std::string_view QOBSceneFile::Source(const QOBMemObject& iObject) const noexcept {
  return iObject.Index() < sources.size() ? std::string_view(sources[iObject.Index()]) : std::string_view();
}

void QOBSceneFile::AddPLMType(std::string iType, std::optional<std::string> iParent) {
  scene->AddPLMType(iType, iParent);
  plmTypes[std::move(iType)] = std::move(iParent);
}

void QOBSceneFile::SetKnowledgeTypes(std::vector<std::string> iNames) {
  scene->SetKnowledgeTypes(iNames);
  knowledgeTypes = std::move(iNames);
}

QOBSceneFile QOBLoadSceneInput(QOBSceneInput& ioInput) {
  QOBSceneFile file;
  file.scene = std::make_unique<QOBMemScene>();
  Faults faults;
  std::map<std::string, Json, std::less<>> sections;
  {
    ObjectBuilder objects(ioInput.Source(), file, faults);
    SceneStream stream(ioInput.Source(), file, objects, faults, sections);
    Parse(ioInput, stream);
    objects.Resolve();
  }
  faults.Raise();
  SceneReader(ioInput.Source(), file).Read(sections);
  return file;
}

QOBSceneFile QOBLoadScene(std::string_view iText, std::string_view iSource) {
  QOBSceneInput input(iText, QOBSafeText(iSource));
  return QOBLoadSceneInput(input);
}

std::string QOBReadSceneText(std::FILE* iStream, std::string_view iSource, std::size_t iMaxBytes) {
  QOBSceneInput input(iStream, QOBSafeText(iSource), iMaxBytes);
  return input.Rest();
}

QOBSceneFileText::Stream QOBSceneFileText::Open(const std::filesystem::path& iPath) {
  if (iPath == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return {std::unique_ptr<std::FILE, Closer>(stdin, Closer{false}), "standard input"};
  }
  std::string source = iPath.string();
  std::error_code error;
  if (std::filesystem::is_directory(iPath, error))
    throw QOBSceneError(QOBSafeText(source) + ": is a directory, not a scene file");
  auto file = OpenToRead(iPath);
  if (!file) throw QOBSceneError(QOBSafeText(source) + ": cannot open the file (" + std::strerror(errno) + ")");
  return {std::move(file), std::move(source)};
}

QOBSceneFileText::Text QOBSceneFileText::Read(const std::filesystem::path& iPath, std::size_t iMaxBytes) {
  Stream stream = Open(iPath);
  std::string text = QOBReadSceneText(stream.file.get(), stream.source, iMaxBytes);
  return {std::move(text), std::move(stream.source)};
}

QOBSceneFile QOBLoadSceneFile(const std::filesystem::path& iPath, std::size_t iMaxBytes) {
  const QOBSceneFileText::Stream stream = QOBSceneFileText::Open(iPath);
  QOBSceneInput input(stream.file.get(), QOBSafeText(stream.source), iMaxBytes);
  return QOBLoadSceneInput(input);
}
