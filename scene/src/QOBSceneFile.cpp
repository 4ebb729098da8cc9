// The scene loader: reads the JSON of a scene, checks every part of it
// against the format, and builds the in-memory platform state from it.
//
// The text is read in chunks, bounded in size, and refused at a NUL byte as
// soon as one is read. Loading then goes in two steps. The parse follows the
// document as it is read, bounding the nesting, refusing a key given twice in
// one object (the parser alone would keep the last one silently) and any
// string holding U+0000, and noting which keys each object and each other
// level gives, in order, for the writer (the parsed values keep no order).
// The checked walk then builds the scene: first every object with its
// interfaces, so that relations can be checked against the interfaces of
// their targets, then the relations and answers, the type hierarchy, the
// frame and the helper's answers. Every name and excerpt that a message
// quotes is safe text, so that a message is one bounded line.
// A refusal for an unknown key, interface or object name ends with the
// nearest valid one when one is near (QOBSuggest.h).
//
// The warnings of `check` are found from the loaded scene when they are
// asked for, except those about the type lists, whose names the platform
// keeps no list of: the loader notes those as it reads them. It notes the
// types themselves in the file too, and each object's `source`, which the
// platform ignores, for the writer.
#include "QOBSceneFile.h"
#include "QOBSceneRelations.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "QOBSafeText.h"
#include "QOBSceneFields.h"
#include "QOBSceneFileText.h"
#include "QOBStepFile.h"
#include "QOBSuggest.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
// Objects are kept in sorted maps: the order-keeping variant of the library
// finds keys by linear search, which makes a scene with many objects take
// quadratic time. The parse records the document order of the objects.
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

/// A place in the document as messages print it: `objects.O1.children[0]`.
/// Keys that would make the path hard to read (empty, with spaces, quotes
/// or brackets) or that safe text would change are printed quoted.
class Place {
 public:
  Place Key(std::string_view iKey) const {
    Place place = *this;
    if (!place._path.empty()) place._path += '.';
    place._path += _IsPlain(iKey) ? std::string(iKey) : QOBSafeQuote(iKey);
    return place;
  }
  Place Index(std::size_t iIndex) const {
    Place place = *this;
    place._path += '[' + std::to_string(iIndex) + ']';
    return place;
  }
  std::string Text() const { return _path.empty() ? "top level" : _path; }

 private:
  static bool _IsPlain(std::string_view iKey) {
    if (iKey.empty()) return false;
    bool ascii = true;
    for (char c : iKey) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte == 0x7f || c == '"' || c == '[' || c == ']') return false;
      ascii = ascii && byte < 0x80;
    }
    // An escape or a cut reads as one only between quotes.
    return ascii ? iKey.size() <= QOBSafeTextMaxChars : QOBSafeText(iKey) == iKey;
  }

  std::string _path;
};

/// Reads the document into a JSON value through nlohmann's own DOM builder,
/// following the parse on the way: where in the document it is, how deep,
/// which keys each open object has had, and the order of the object names.
/// (The library's callback parser would do the same, but it scans the
/// parent object at the end of each child object: quadratic in the number
/// of objects.)
class SceneParser {
 public:
  SceneParser(std::string_view iSource, Json& oDocument) : _source(iSource), _dom(oDocument) {}

  // The SAX events: each is noted, then handed to the DOM builder.
  bool null() {
    _NextValue();
    return _dom.null();
  }
  bool boolean(bool iValue) {
    _NextValue();
    return _dom.boolean(iValue);
  }
  bool number_integer(Json::number_integer_t iValue) {
    _NextValue();
    return _dom.number_integer(iValue);
  }
  bool number_unsigned(Json::number_unsigned_t iValue) {
    _NextValue();
    return _dom.number_unsigned(iValue);
  }
  bool number_float(Json::number_float_t iValue, const std::string& iText) {
    _NextValue();
    return _dom.number_float(iValue, iText);
  }
  bool string(Json::string_t& iValue) {
    _NextValue();
    _RefuseNul(iValue);
    return _dom.string(iValue);
  }
  bool binary(Json::binary_t& iValue) {
    _NextValue();
    return _dom.binary(iValue);
  }
  bool start_object(std::size_t iSize) {
    _Open(true);
    return _dom.start_object(iSize);
  }
  bool key(Json::string_t& iKey) {
    _Key(iKey);
    return _dom.key(iKey);
  }
  bool end_object() {
    _levels.pop_back();
    return _dom.end_object();
  }
  bool start_array(std::size_t iSize) {
    _Open(false);
    return _dom.start_array(iSize);
  }
  bool end_array() {
    _levels.pop_back();
    return _dom.end_array();
  }
  /// Notes the token the parser read last, then raises the parser's
  /// exception, of its own type.
  template <class Exception>
  bool parse_error(std::size_t iPosition, const std::string& iToken, const Exception& iError) {
    failedToken = iToken;
    return _dom.parse_error(iPosition, iToken, iError);
  }

  /// The names under `objects`, in document order.
  std::vector<std::string> objectNames;
  /// The keys of the objects and of the other levels, in document order.
  QOBSceneKeyOrder keys;
  /// The token read last when the parse failed, as the parser's message
  /// quotes it.
  std::string failedToken;

  /// The place of the value read last; with `iPending`, of the value being
  /// read (whose own event has not come yet).
  Place Here(bool iPending = false) const {
    Place place;
    for (std::size_t i = 0; i < _levels.size(); ++i) {
      const Level& level = _levels[i];
      const long index = level.index + (iPending && i + 1 == _levels.size() ? 1 : 0);
      if (level.object ? level.keys.empty() : index < 0) break;
      place = level.object ? place.Key(level.key) : place.Index(static_cast<std::size_t>(index));
    }
    return place;
  }

 private:
  struct Level {
    bool object;
    std::string key;
    long index = -1;
    std::unordered_set<std::string> keys;
  };

  void _NextValue() {
    if (!_levels.empty() && !_levels.back().object) ++_levels.back().index;
  }
  void _Open(bool iObject) {
    _NextValue();
    if (_levels.size() >= kMaxDepth) _Fail(Here(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    _levels.push_back(Level{iObject, {}, -1, {}});
  }
  void _Key(const std::string& iKey) {
    Level& level = _levels.back();
    const bool objectName = _levels.size() == 2 && _levels.front().key == "objects";
    level.key = iKey;
    // Here() names the key once the level has one.
    const bool first = level.keys.insert(iKey).second;
    _RefuseNul(iKey);
    if (!first)
      _Fail(Here(), objectName ? "a second object named " + QOBSafeQuote(iKey)
                               : "the key " + QOBSafeQuote(iKey) + " is given twice");
    if (objectName) {
      objectNames.push_back(iKey);
      keys.AddObject();
    }
    _NoteKey(iKey);
  }
  /// The level of QOBSceneKeys() whose keys the innermost open object
  /// holds; nothing for an object whose keys are names (`objects`,
  /// `plmTypes`, ...) or one that the format has not there.
  std::string_view _LevelOfKeys() const {
    const auto object = [&](std::size_t i) { return _levels[i].object; };
    const auto key = [&](std::size_t i) -> std::string_view { return _levels[i].key; };
    switch (_levels.size()) {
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
    const std::vector<std::string_view>& known = QOBSceneKeys().find(level)->second;
    const auto where = std::find(known.begin(), known.end(), iKey);
    if (where == known.end()) return;
    const auto number = static_cast<QOBSceneKeyOrder::Key>(where - known.begin());
    if (level == "object")
      keys.AddObjectKey(number);
    else
      keys.AddLevelKey(level, number);
  }
  /// Refuses a string (a key or a value, the one read last) holding U+0000:
  /// the platform's strings end there, so the scene would not say what the
  /// platform sees.
  void _RefuseNul(const std::string& iString) const {
    if (iString.find('\0') != std::string::npos)
      _Fail(Here(), "the string holds U+0000, where the platform's strings end");
  }
  [[noreturn]] void _Fail(const Place& iPlace, const std::string& iWhat) const {
    throw QOBSceneError(_source + ": " + iPlace.Text() + ": " + iWhat);
  }

  std::string _source;
  nlohmann::detail::json_sax_dom_parser<Json> _dom;
  std::vector<Level> _levels;
};

/// What nlohmann says, without its "[json.exception...] " prefix.
std::string WithoutPrefix(const std::string& iMessage) {
  const std::size_t end = iMessage.rfind("] ", iMessage.find(' '));
  return iMessage.starts_with("[json.exception") && end != std::string::npos ? iMessage.substr(end + 2) : iMessage;
}

/// "line L, column C" of the byte at `iOffset` (the end of the text at
/// most), as editors count: LF, CRLF and a lone CR each end a line, and
/// columns count bytes from 1 after the last line end.
std::string LineAndColumn(std::string_view iText, std::size_t iOffset, bool iColumn = true) {
  const std::size_t offset = std::min(iOffset, iText.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    const bool crlf = iText[i] == '\r' && i + 1 < iText.size() && iText[i + 1] == '\n';
    if ((iText[i] == '\n' || iText[i] == '\r') && !crlf) ++line, lineStart = i + 1;
  }
  return "line " + std::to_string(line) + (iColumn ? ", column " + std::to_string(offset - lineStart + 1) : "");
}

/// Refuses a NUL byte at `iFrom` or after: JSON text holds none, and the
/// parser would take it for the end of the text and ignore what follows.
/// The text read may be a STEP file's (told by its first bytes), which is
/// refused as the STEP reader refuses one.
void RefuseNulByte(std::string_view iText, std::size_t iFrom, const std::string& iSource) {
  const std::size_t nul = iText.find('\0', iFrom);
  if (nul == std::string_view::npos) return;
  if (QOBIsStepText(iText.substr(0, nul)))
    throw QOBSceneError(iSource + ": " + LineAndColumn(iText, nul, false) +
                        ": a NUL byte, which a STEP file holds nowhere");
  throw QOBSceneError(iSource + ": " + LineAndColumn(iText, nul) + ": a NUL byte, which JSON text must not hold");
}

/// The parser's message made safe: the token it quotes as read last (which
/// may be a whole long string) is cut and escaped as an excerpt, the rest
/// escaped.
std::string SafeParserMessage(const std::string& iMessage, const std::string& iToken) {
  static constexpr std::string_view kLastRead = "; last read: '";
  const std::size_t start = iMessage.find(kLastRead);
  if (start == std::string::npos || iMessage.compare(start + kLastRead.size(), iToken.size(), iToken) != 0)
    return QOBSafeText(iMessage);
  const std::size_t end = start + kLastRead.size() + iToken.size();
  return QOBSafeText(std::string_view(iMessage).substr(0, start), 0) + std::string(kLastRead) + QOBSafeText(iToken) +
         QOBSafeText(std::string_view(iMessage).substr(end), 0);
}

/// A parsed scene document.
struct Document {
  Json json;
  /// The names under `objects`, in document order.
  std::vector<std::string> objectNames;
  /// The keys the document gave, in its order.
  QOBSceneKeyOrder keys;
};

/// Parses the text, refusing what SceneParser refuses.
Document Parse(std::string_view iText, const std::string& iSource) {
  RefuseNulByte(iText, 0, iSource);
  if (iText.find_first_not_of(" \t\r\n") == std::string_view::npos)
    throw QOBSceneError(iSource + ": top level: the scene is empty; a scene is a JSON object");
  Document document;
  SceneParser parser(iSource, document.json);
  try {
    Json::sax_parse(iText, &parser);
    document.objectNames = std::move(parser.objectNames);
    document.keys = std::move(parser.keys);
    return document;
  } catch (const Json::parse_error& e) {
    // The parser's own text after "parse error at line L, column C: ".
    const std::string message = WithoutPrefix(e.what());
    const std::size_t colon = message.find(": ");
    const std::string what = colon == std::string::npos ? message : message.substr(colon + 2);
    // e.byte counts from 1 and points at the last byte read.
    throw QOBSceneError(iSource + ": " + LineAndColumn(iText, e.byte == 0 ? 0 : e.byte - 1) + ": " +
                        SafeParserMessage(what, parser.failedToken));
  } catch (const Json::exception& e) {
    // A number out of range, for one: no byte position, but the parser
    // knows which value is being read.
    throw QOBSceneError(iSource + ": " + parser.Here(true).Text() + ": " + QOBSafeText(WithoutPrefix(e.what())));
  }
}

using enum QOBMemInterface;

using QOBSceneFields::CodeField;
using QOBSceneFields::kCodeFields;
using QOBSceneFields::kCodeNames;

/// The other answers of an object and the interface each needs (none for
/// `baseObject` and `source`).
struct AnswerField {
  std::string_view key;
  std::optional<QOBMemInterface> needs;
};

const AnswerField kAnswerFields[] = {
    {"alias", Alias},
    {"supports", LomObject},
    {"plmType", Component},
    {"onceInstanciable", Component},
    {"baseObject", std::nullopt},
    // Where the object came from; the platform ignores it.
    {"source", std::nullopt},
};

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

/// Walks a parsed document, checking it as it builds the scene.
class SceneReader {
 public:
  explicit SceneReader(std::string iSource) : _source(std::move(iSource)) {
    _file.scene = std::make_unique<QOBMemScene>();
  }

  QOBSceneFile Read(Document&& iParsed) {
    const Json& document = iParsed.json;
    _file.keys = std::move(iParsed.keys);
    const Place top;
    _Expect(document, top, Json::value_t::object, "a JSON object");
    _ExpectKeys(document, top, kTopKeys);
    if (const Json* objects = _Member(document, "objects"))
      _ReadObjects(*objects, iParsed.objectNames, top.Key("objects"));
    _ReadPLMTypes(_Member(document, "plmTypes"), top.Key("plmTypes"));
    if (const Json* types = _Member(document, "knowledgeTypes")) _ReadKnowledgeTypes(*types, top.Key("knowledgeTypes"));
    if (const Json* window = _Member(document, "navigatorWindow"))
      _ReadNavigatorWindow(*window, top.Key("navigatorWindow"));
    if (const Json* layout = _Member(document, "layout")) _ReadLayout(*layout, top.Key("layout"));
    if (const Json* helper = _Member(document, "helper")) _ReadHelper(*helper, top.Key("helper"));
    // Absent, the scene keeps the mode scenes start with.
    if (const Json* strict = _Member(document, "strict")) _Scene().SetStrict(_Bool(*strict, top.Key("strict")));
    return std::move(_file);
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
      std::string known;
      for (std::string_view k : iKnown) known += (known.empty() ? "" : ", ") + std::string(k);
      _Fail(iPlace.Key(key),
            "unknown key " + QOBSafeQuote(key) + " (expected one of: " + known + ")" + QOBDidYouMean(key, iKnown));
    }
  }

  void _CheckName(std::string_view iName, const Place& iPlace) const {
    if (iName.empty()) _Fail(iPlace, "a name must not be empty");
    if (iName.front() == ':') _Fail(iPlace, "a name must not begin with ':' (" + QOBSafeQuote(iName) + ")");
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
      _Fail(iPlace,
            QOBSafeQuote(target->Name()) + " does not answer to " + std::string(QOBMemInterfaceName(*iInterface)));
    return target;
  }

  std::vector<QOBMemObject*> _Targets(const Json& iValue, const Place& iPlace,
                                      std::optional<QOBMemInterface> iInterface) const {
    _Expect(iValue, iPlace, Json::value_t::array, "an array of object names (or nulls)");
    std::vector<QOBMemObject*> targets;
    for (std::size_t i = 0; i < iValue.size(); ++i) targets.push_back(_Target(iValue[i], iPlace.Index(i), iInterface));
    return targets;
  }

  HRESULT _Code(const Json& iValue, const Place& iPlace) const {
    static const std::string kExpected = "a 32-bit signed integer or one of S_OK, S_FALSE, E_FAIL, E_INVALIDARG";
    if (iValue.is_string()) {
      for (const auto& [name, code] : kCodeNames)
        if (iValue.get_ref<const std::string&>() == name) return code;
      _Fail(iPlace, QOBSafeQuote(iValue.get_ref<const std::string&>()) + " is no result code; a code is " + kExpected);
    }
    if (iValue.is_number_unsigned()) {
      if (iValue.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        _Fail(iPlace, iValue.dump() + " is outside the 32-bit signed range of a result code");
      return static_cast<HRESULT>(iValue.get<std::uint64_t>());
    }
    if (iValue.is_number_integer()) {
      const std::int64_t code = iValue.get<std::int64_t>();
      if (code < std::numeric_limits<std::int32_t>::min() || code > std::numeric_limits<std::int32_t>::max())
        _Fail(iPlace, iValue.dump() + " is outside the 32-bit signed range of a result code");
      return static_cast<HRESULT>(code);
    }
    _Fail(iPlace, "must be " + kExpected + ", not " + Kind(iValue));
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

  // Objects.

  /// Adds every object with its interfaces, in document order, then reads
  /// their relations and answers, which may name any object.
  void _ReadObjects(const Json& iObjects, const std::vector<std::string>& iNames, const Place& iPlace) {
    _Expect(iObjects, iPlace, Json::value_t::object, "an object of objects by name");
    for (const std::string& name : iNames) _AddObject(name, iObjects.at(name), iPlace.Key(name));
    for (const std::string& name : iNames) _ReadObjectFields(*_Scene().Find(name), iObjects.at(name), iPlace.Key(name));
  }

  void _AddObject(const std::string& iName, const Json& iObject, const Place& iPlace) {
    _CheckName(iName, iPlace);
    _Expect(iObject, iPlace, Json::value_t::object, "an object");
    QOBMemInterfaces interfaces;
    if (const Json* names = _Member(iObject, "interfaces")) {
      const Place place = iPlace.Key("interfaces");
      _Expect(*names, place, Json::value_t::array, "an array of interface names");
      for (std::size_t i = 0; i < names->size(); ++i) {
        const Json& name = (*names)[i];
        _Expect(name, place.Index(i), Json::value_t::string, "an interface name");
        const std::optional<QOBMemInterface> interface = QOBMemInterfaceNamed(name.get_ref<const std::string&>());
        if (!interface) _Fail(place.Index(i), _UnknownInterface(name.get_ref<const std::string&>()));
        interfaces.Add(*interface);
      }
    }
    _Scene().Add(iName, interfaces);
  }

  /// The fault of an interface name that is none of the platform's.
  static std::string _UnknownInterface(const std::string& iName) {
    QOBNearestName nearest(iName);
    for (QOBMemInterface i : QOBMemAllInterfaces) nearest.Consider(QOBMemInterfaceName(i));
    return "unknown interface " + QOBSafeQuote(iName) + nearest.DidYouMean();
  }

  void _Needs(const QOBMemObject& iObject, QOBMemInterface iInterface, const Place& iPlace) const {
    if (!iObject.AnswersTo(iInterface))
      _Fail(iPlace, "needs the object to answer to " + std::string(QOBMemInterfaceName(iInterface)) + ", and " +
                        QOBSafeQuote(iObject.Name()) + " does not");
  }

  void _ReadObjectFields(QOBMemObject& oObject, const Json& iObject, const Place& iPlace) {
    for (const auto& [key, value] : iObject.items()) {
      const Place place = iPlace.Key(key);
      if (key == "interfaces") continue;
      if (const QOBSceneRelation* relation = _Find(QOBSceneRelations(), key)) {
        _Needs(oObject, relation->needs, place);
        _ReadRelation(oObject, *relation, value, place);
      } else if (const CodeField* field = _Find(kCodeFields, key)) {
        _Needs(oObject, field->needs, place);
        oObject.*field->member = _Code(value, place);
      } else if (const AnswerField* answer = _Find(kAnswerFields, key)) {
        if (answer->needs) _Needs(oObject, *answer->needs, place);
        _ReadAnswer(oObject, key, value, place);
      } else {
        _Fail(place, "unknown key " + QOBSafeQuote(key) + " (an object has interfaces, relations such as " +
                         "childOccurrences, and answers such as plmType)" + QOBDidYouMean(key, ObjectKeys()));
      }
    }
  }

  /// The field of `iTable` whose key is `iKey`, or null.
  template <class Table>
  static auto _Find(const Table& iTable, std::string_view iKey) -> decltype(&*std::begin(iTable)) {
    for (const auto& field : iTable)
      if (field.key == iKey) return &field;
    return nullptr;
  }

  void _ReadRelation(QOBMemObject& oObject, const QOBSceneRelation& iRelation, const Json& iValue,
                     const Place& iPlace) const {
    std::visit(
        [&](auto iMember) {
          using Member = decltype(iMember);
          if constexpr (std::is_same_v<Member, QOBSceneRelation::Single>) {
            oObject.*iMember = _Target(iValue, iPlace, iRelation.target);
          } else if (!iValue.is_null()) {
            // A list; null leaves it empty, or for `children` absent.
            oObject.*iMember = _Targets(iValue, iPlace, iRelation.target);
          }
        },
        iRelation.member);
  }

  void _ReadAnswer(QOBMemObject& oObject, std::string_view iKey, const Json& iValue, const Place& iPlace) {
    if (iKey == "alias") {
      _Expect(iValue, iPlace, Json::value_t::string, "a string");
      oObject.alias = iValue.get<std::string>();
    } else if (iKey == "supports") {
      oObject.supports = _Names(iValue, iPlace);
    } else if (iKey == "plmType") {
      oObject.plmType = _Name(iValue, iPlace, "a type name");
    } else if (iKey == "onceInstanciable") {
      oObject.onceInstanciable = _Bool(iValue, iPlace);
    } else if (iKey == "baseObject") {
      oObject.baseObject = _Bool(iValue, iPlace);
    } else if (iKey == "source") {
      _Expect(iValue, iPlace, Json::value_t::string, "a string");
      _file.SetSource(oObject, iValue.get<std::string>());
    }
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
    _CheckNoCycle(parents, order, iPlace);
    for (const std::string& type : order) _file.AddPLMType(type, parents.at(type));
    // Not noted in the file: they are what a scene has when it lists none.
    for (std::string_view root : QOBSceneFields::kDocumentRootTypes)
      if (!parents.contains(std::string(root))) _Scene().AddPLMType(std::string(root), std::nullopt);
  }

  /// Refuses a type that is, through its parents, its own ancestor. Each type
  /// is walked once, so a long hierarchy stays cheap.
  void _CheckNoCycle(const std::unordered_map<std::string, std::optional<std::string>>& iParents,
                     const std::vector<std::string>& iOrder, const Place& iPlace) const {
    std::unordered_set<std::string> done;
    for (const std::string& start : iOrder) {
      std::vector<std::string> chain;
      std::unordered_set<std::string> onChain;
      const std::string* type = &start;
      while (!done.contains(*type)) {
        if (!onChain.insert(*type).second) {
          std::vector<std::string> cycle(std::find(chain.begin(), chain.end(), *type), chain.end());
          cycle.push_back(*type);
          _Fail(iPlace.Key(*type), "the type hierarchy has a cycle: " + _CycleText(cycle));
        }
        chain.push_back(*type);
        const auto where = iParents.find(*type);
        if (where == iParents.end() || !where->second) break;
        type = &*where->second;
      }
      done.insert(chain.begin(), chain.end());
    }
  }

  /// The types of a cycle, the first one again at the end, as a message
  /// shows them: each name as safe text, and of a long cycle the first and
  /// the last few only.
  static std::string _CycleText(const std::vector<std::string>& iCycle) {
    constexpr std::size_t kShownAtEachEnd = 4;
    std::string text;
    for (std::size_t i = 0; i < iCycle.size(); ++i) {
      if (i == kShownAtEachEnd && iCycle.size() > 2 * kShownAtEachEnd + 1) {
        text += " -> ...";
        i = iCycle.size() - kShownAtEachEnd;
      }
      text += (i == 0 ? "" : " -> ") + QOBSafeText(iCycle[i]);
    }
    return text;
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

  std::string _source;
  QOBSceneFile _file;
};

/// What the file is read in: big enough for few calls, small enough that a
/// NUL byte of the first chunk stops the read at once.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

/// How a size reads in a message: "1 GiB", "64 bytes".
std::string SizeText(std::size_t iBytes) {
  static constexpr std::pair<std::size_t, const char*> kUnits[] = {{30, " GiB"}, {20, " MiB"}, {10, " KiB"}};
  for (const auto& [shift, unit] : kUnits) {
    const std::size_t size = std::size_t{1} << shift;
    if (iBytes >= size && iBytes % size == 0) return std::to_string(iBytes / size) + unit;
  }
  return std::to_string(iBytes) + (iBytes == 1 ? " byte" : " bytes");
}

/// Refuses the scene for a read error, with the system's reason.
[[noreturn]] void FailToRead(const std::string& iSource, int iError) {
  throw QOBSceneError(
      iSource + ": cannot read the file: " + (iError != 0 ? std::strerror(iError) : "the system gives no reason"));
}

/// Appends up to `iBytes` bytes of the stream to `ioText`, refusing a read
/// error and a NUL byte among them. False once the stream has ended.
bool ReadChunk(std::FILE* iStream, std::string& ioText, std::size_t iBytes, const std::string& iSource) {
  const std::size_t start = ioText.size();
  ioText.resize(start + iBytes);
  errno = 0;
  const std::size_t read = std::fread(ioText.data() + start, 1, iBytes, iStream);
  const int error = errno;
  ioText.resize(start + read);
  if (std::ferror(iStream)) FailToRead(iSource, error);
  RefuseNulByte(ioText, start, iSource);
  return read == iBytes;
}

/// Closes a file that the loader opened.
struct FileCloser {
  void operator()(std::FILE* iFile) const noexcept { std::fclose(iFile); }
};

/// The file opened to be read in binary mode; null if it cannot be, with
/// errno saying why.
std::unique_ptr<std::FILE, FileCloser> OpenToRead(const std::filesystem::path& iPath) {
#ifdef _WIN32
  return std::unique_ptr<std::FILE, FileCloser>(_wfopen(iPath.c_str(), L"rb"));
#else
  return std::unique_ptr<std::FILE, FileCloser>(std::fopen(iPath.c_str(), "rb"));
#endif
}

// Warnings that need the whole scene.

/// Appends the warnings about the strings of an object that the library
/// looks for: its alias, its PLM type and the knowledge types it supports.
void WarnOfObjectStrings(const QOBMemObject& iObject, const Place& iPlace, std::vector<QOBSceneWarning>& ioWarnings) {
  if (!iObject.alias.empty()) {
    const Place alias = iPlace.Key("alias");
    WarnOfNearMiss(ioWarnings, alias, iObject.alias, kSelectionAlias);
    if (QOBNearlyContains(iObject.alias, kWorkingAreaMarker))
      ioWarnings.push_back({alias.Text(), QOBSafeQuote(iObject.alias) + " does not contain " +
                                              QOBSafeQuote(kWorkingAreaMarker) +
                                              ", which the library looks for, but something near it"});
  }
  if (!iObject.plmType.empty()) WarnOfNearMiss(ioWarnings, iPlace.Key("plmType"), iObject.plmType, kDocumentTypes);
  const Place supports = iPlace.Key("supports");
  for (std::size_t i = 0; i < iObject.supports.size(); ++i)
    WarnOfNearMiss(ioWarnings, supports.Index(i), iObject.supports[i], kFolderTypes);
}

/// Calls `iVisit` with every target of every relation of `iObject`.
template <class Visit>
void ForEachTarget(const QOBMemObject& iObject, Visit&& iVisit) {
  for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation)
    for (const QOBMemObject* target : QOBSceneRelationTargets(iObject, relation)) iVisit(target);
}

/// The objects that something names: the frame, the helper, or a relation
/// of another object.
std::unordered_set<const QOBMemObject*> NamedObjects(const QOBSceneFile& iFile) {
  const QOBMemScene& scene = *iFile.scene;
  std::unordered_set<const QOBMemObject*> named = {scene.frame.navigatorRoot, scene.frame.content};
  for (const auto& [content, roots] : iFile.helper.roots) {
    named.insert(content);
    named.insert(roots.begin(), roots.end());
  }
  for (const auto& [type, components] : iFile.helper.types) named.insert(components.begin(), components.end());
  for (const QOBMemObject* object : scene.Objects()) {
    if (!object) continue;
    ForEachTarget(*object, [&](const QOBMemObject* iTarget) {
      if (iTarget != object) named.insert(iTarget);
    });
  }
  return named;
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
    if (object) WarnOfObjectStrings(*object, objects.Key(object->Name()), warnings);
  warnings.insert(warnings.end(), iFile.typeWarnings.begin(), iFile.typeWarnings.end());
  const Place types = Place().Key("helper").Key("types");
  for (const auto& [type, components] : iFile.helper.types)
    WarnOfNearMiss(warnings, types.Key(type), type, kSimulationType);
  const std::unordered_set<const QOBMemObject*> named = NamedObjects(iFile);
  for (const QOBMemObject* object : all)
    if (object && !named.contains(object)) warnings.push_back({objects.Key(object->Name()).Text(), kUnreachable});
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

QOBSceneFile QOBLoadScene(std::string_view iText, std::string_view iSource) {
  const std::string source = QOBSafeText(iSource);
  return SceneReader(source).Read(Parse(iText, source));
}

std::string QOBReadSceneText(std::FILE* iStream, std::string_view iSource, std::size_t iMaxBytes) {
  const std::string source = QOBSafeText(iSource);
  std::string text;
  bool more = true;
  while (more && text.size() < iMaxBytes)
    more = ReadChunk(iStream, text, std::min(kChunkBytes, iMaxBytes - text.size()), source);
  if (more) {
    // As much as may be read: one byte more makes the scene too large.
    errno = 0;
    const bool larger = std::fgetc(iStream) != EOF;
    if (std::ferror(iStream)) FailToRead(source, errno);
    if (larger)
      throw QOBSceneError(source + ": the scene is larger than " + SizeText(iMaxBytes) + ", the most that is read");
  }
  return text;
}

QOBSceneFileText::Text QOBSceneFileText::Read(const std::filesystem::path& iPath, std::size_t iMaxBytes) {
  if (iPath == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return {QOBReadSceneText(stdin, "standard input", iMaxBytes), "standard input"};
  }
  std::string source = iPath.string();
  std::error_code error;
  if (std::filesystem::is_directory(iPath, error))
    throw QOBSceneError(QOBSafeText(source) + ": is a directory, not a scene file");
  const auto file = OpenToRead(iPath);
  if (!file) throw QOBSceneError(QOBSafeText(source) + ": cannot open the file (" + std::strerror(errno) + ")");
  std::string text = QOBReadSceneText(file.get(), source, iMaxBytes);
  return {std::move(text), std::move(source)};
}

QOBSceneFile QOBLoadSceneFile(const std::filesystem::path& iPath, std::size_t iMaxBytes) {
  const QOBSceneFileText::Text file = QOBSceneFileText::Read(iPath, iMaxBytes);
  return QOBLoadScene(file.text, file.source);
}
