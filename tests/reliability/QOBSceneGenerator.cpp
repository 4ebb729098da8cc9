/*
 * Builds a random scene as JSON text from one seed. Scene first makes the objects with their
 * interfaces, then gives each the fields its interfaces allow, with targets picked from the
 * finished list, and last adds the settings of the whole scene. Every choice draws on one Random,
 * so the same seed gives the same text, and one draw more or less, or a table row moved, can
 * change all that follows. Nulls, empty lists, self references and repeated targets are all
 * possible.
 */
#include "QOBSceneGenerator.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace {
using Json = nlohmann::ordered_json;

/// A small generator of its own (splitmix64), so that a seed means the same
/// scene whatever the standard library.
class Random {
 public:
  explicit Random(std::uint64_t iSeed) : _state(iSeed) {}
  // Moves the state on by a fixed step and mixes a copy of it. The sum and the products wrap at 64
  // bits, as unsigned arithmetic does, and the result depends on that.
  std::uint64_t Next() {
    std::uint64_t z = (_state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  /// 0 to iCount - 1.
  std::size_t Below(std::size_t iCount) { return static_cast<std::size_t>(Next() % iCount); }
  /// True with a chance of iPercent in a hundred.
  bool Chance(unsigned iPercent) { return Below(100) < iPercent; }
  template <class T, std::size_t N>
  const T& Pick(const T (&iChoices)[N]) {
    return iChoices[Below(N)];
  }

 private:
  std::uint64_t _state;
};

constexpr std::string_view kInterfaces[] = {
    "QOBIPLMComponent",      "QOBIPLMNavReference",   "QOBIPLMNavInstance",        "QOBIPLMNavOccurrence",
    "QOBIPLMNavRepReference", "QOBIPLMNavRepInstance", "QOBIPLMNavRepOccurrence",  "QOBIPLMNavEntity",
    "QOBIImmKUDPLMObjectUI", "QOBINavigateObject",    "QOBILomObject",             "QOBIAlias",
    "QOBIImmOccurrenceNavigate", "QOBIPLMComponentsSet",
};

/// Interface sets that stand for the kinds of object the library tells
/// apart; a generated object starts from one and gains or loses others.
const std::vector<std::string_view> kKinds[] = {
    {"QOBIPLMNavOccurrence", "QOBIPLMComponent", "QOBINavigateObject"},
    {"QOBIPLMNavReference", "QOBIPLMComponent"},
    {"QOBIPLMNavInstance", "QOBIPLMComponent"},
    {"QOBIPLMNavRepInstance", "QOBIPLMNavEntity", "QOBIPLMComponent"},
    {"QOBIPLMNavRepReference", "QOBIPLMComponent"},
    {"QOBIPLMNavRepOccurrence"},
    {"QOBIImmKUDPLMObjectUI"},
    {"QOBINavigateObject"},
    {"QOBIPLMNavReference", "QOBIPLMComponent", "QOBILomObject", "QOBIAlias", "QOBIImmOccurrenceNavigate"},
    {"QOBIImmOccurrenceNavigate", "QOBIAlias"},
    {"QOBIPLMComponentsSet"},
    {},
};

/// The relations: field, the interface the object needs, the one each
/// target answers to (empty: anything), and whether it is a list.
struct Relation {
  std::string_view key, needs, target;
  bool list;
};
// Also the order in which _Fields draws and writes the fields. By the third row, an object with
// QOBIPLMNavOccurrence may get instanceOfOccurrence, naming an object with QOBIPLMNavInstance or
// null.
constexpr Relation kRelations[] = {
    {"referenceOfInstance", "QOBIPLMNavInstance", "QOBIPLMNavReference", false},
    {"repReferenceOfRepInstance", "QOBIPLMNavRepInstance", "QOBIPLMNavRepReference", false},
    {"instanceOfOccurrence", "QOBIPLMNavOccurrence", "QOBIPLMNavInstance", false},
    {"referenceOfOccurrence", "QOBIPLMNavOccurrence", "QOBIPLMNavReference", false},
    {"repInstanceOfRepOccurrence", "QOBIPLMNavRepOccurrence", "QOBIPLMNavRepInstance", false},
    {"referenceComponent", "QOBIImmKUDPLMObjectUI", "QOBIPLMComponent", false},
    {"instanceComponent", "QOBIImmKUDPLMObjectUI", "QOBIPLMComponent", false},
    {"children", "QOBINavigateObject", "", true},
    {"childOccurrences", "QOBIPLMNavOccurrence", "QOBIPLMNavOccurrence", true},
    {"repOccurrences", "QOBIPLMNavOccurrence", "QOBIPLMNavRepOccurrence", true},
    {"childEntities", "QOBIPLMNavReference", "QOBIPLMNavEntity", true},
    {"childNavigations", "QOBIImmOccurrenceNavigate", "QOBIImmOccurrenceNavigate", true},
    {"components", "QOBIPLMComponentsSet", "QOBIPLMComponent", true},
};

/// Result-code fields and the interface each needs.
constexpr std::pair<std::string_view, std::string_view> kCodeFields[] = {
    {"repOccurrencesResult", "QOBIPLMNavOccurrence"},
    {"childNavigationsResult", "QOBIImmOccurrenceNavigate"},
    {"listComponentsResult", "QOBIPLMComponentsSet"},
    {"supportsResult", "QOBILomObject"},
};

// Codes come both as names and as numbers. This table and kKinds are filled at program start, so
// no scene may be generated from the initializer of a global in another source file.
const Json kCodes[] = {"S_FALSE", "E_FAIL", "E_INVALIDARG", -1, 2, "S_OK"};
const char* const kAliases[] = {"Selected Objects", "_Working_Area", "Session_Working_Area", "Selected objects", "",
                                "Notes"};
const char* const kFolderTypes[] = {"ZALFLD_FolderRootReference", "ZALFLD_FolderReference", "ZALFLD_FolderInstance",
                                    "Other"};
// Scene gives Manual, Datasheet and Part an entry in plmTypes; Loose has none, and the first two
// appear there only as values.
const char* const kPLMTypes[] = {"Document", "PLMDMTDocument", "Manual", "Datasheet", "Part", "Loose"};

struct Object {
  std::string name;
  std::vector<std::string_view> interfaces;
  bool Has(std::string_view iInterface) const {
    for (std::string_view i : interfaces)
      if (i == iInterface) return true;
    return false;
  }
};

// Good for one call of Scene: a second would append to _objects and use the names N0, N1 and so on
// again.
class Generator {
 public:
  explicit Generator(std::uint64_t iSeed) : _random(iSeed) {}

  std::string Scene() {
    // 1 to 10 objects; _Any needs at least one, since Below(0) would divide by zero.
    const std::size_t count = 1 + _random.Below(10);
    for (std::size_t i = 0; i < count; ++i) _objects.push_back(_NewObject("N" + std::to_string(i)));
    Json scene;
    Json& objects = scene["objects"] = Json::object();
    // All objects exist by now, so a field can name a later object as well as an earlier one. The
    // reference objects holds only until scene gets its next key: ordered_json keeps members in a
    // vector, which may move them.
    for (const Object& object : _objects) objects[object.name] = _Fields(object);
    _CloseACycle(objects);
    scene["plmTypes"] = {{"Manual", "Document"}, {"Datasheet", "PLMDMTDocument"}, {"Part", nullptr}};
    if (_random.Chance(15)) {
      // Typing services that know only some of the folder types.
      Json known = Json::array();
      for (const char* type : kFolderTypes)
        if (_random.Chance(50)) known.push_back(type);
      scene["knowledgeTypes"] = known;
    }
    if (_random.Chance(40)) scene["navigatorWindow"] = {{"root", _AnyOrNull()}};
    if (_random.Chance(70)) {
      // Of 100 scenes, about 30 have no layout and about 10 a null window; the rest have a window
      // whose content is an object or, one time in ten, null.
      if (_random.Chance(15))
        scene["layout"] = {{"window", nullptr}};
      else
        scene["layout"] = {{"window", {{"content", _random.Chance(90) ? _Any() : Json()}}}};
    }
    Json helper = Json::object();
    Json& roots = helper["roots"] = Json::object();
    // At most two entries, of up to five targets each; if the same object is drawn twice, one list
    // replaces the other. The reference roots must not be used once helper gets its types key.
    for (std::size_t i = _random.Below(3); i > 0; --i) roots[_Any().get<std::string>()] = _Targets("", 5);
    if (_random.Chance(30)) {
      Json simulation = Json::array();
      for (const Object& object : _objects)
        if (object.Has("QOBIPLMComponent") && _random.Chance(50)) simulation.push_back(object.name);
      helper["types"] = {{"HUXObjSimulationObjectGeneric", simulation}};
    }
    scene["helper"] = helper;
    return scene.dump();
  }

 private:
  Object _NewObject(std::string iName) {
    Object object{std::move(iName), {}};
    const std::vector<std::string_view>& kind = kKinds[_random.Below(std::size(kKinds))];
    // A kind is only a start: about one in ten of its interfaces is dropped, and the next loop may
    // add any that is lacking, even one just dropped. Has keeps the names free of repeats.
    for (std::string_view i : kind)
      if (!_random.Chance(10)) object.interfaces.push_back(i);
    for (std::string_view i : kInterfaces)
      if (!object.Has(i) && _random.Chance(8)) object.interfaces.push_back(i);
    return object;
  }

  Json _Any() { return _objects[_random.Below(_objects.size())].name; }
  Json _AnyOrNull() { return _random.Chance(15) ? Json() : _Any(); }

  /// An object answering to `iInterface` (anything when empty), or null.
  Json _Target(std::string_view iInterface) {
    std::vector<const Object*> candidates;
    for (const Object& object : _objects)
      if (iInterface.empty() || object.Has(iInterface)) candidates.push_back(&object);
    // No candidate means null without a draw; otherwise null comes about 12 times in 100.
    if (candidates.empty() || _random.Chance(12)) return nullptr;
    return candidates[_random.Below(candidates.size())]->name;
  }

  Json _Targets(std::string_view iInterface, std::size_t iMost) {
    Json targets = Json::array();
    // Below(iMost + 1) makes iMost itself possible: 3 gives 0 to 3 targets, each drawn apart from
    // the others.
    for (std::size_t i = _random.Below(iMost + 1); i > 0; --i) targets.push_back(_Target(iInterface));
    return targets;
  }

  Json _Fields(const Object& iObject) {
    Json fields = {{"interfaces", Json(iObject.interfaces)}};
    for (const Relation& relation : kRelations) {
      // Even an object with the needed interface goes without the field about 35 times in 100, so
      // readers meet absent fields as well as null ones.
      if (!iObject.Has(relation.needs) || _random.Chance(35)) continue;
      if (!relation.list)
        fields[relation.key] = _Target(relation.target);
      else if (relation.key == "children" && _random.Chance(15))
        fields[relation.key] = nullptr;  // no list at all
      else
        fields[relation.key] = _Targets(relation.target, 3);
    }
    for (const auto& [key, needs] : kCodeFields)
      if (iObject.Has(needs) && _random.Chance(25)) fields[key] = _random.Pick(kCodes);
    if (iObject.Has("QOBIAlias") && _random.Chance(80)) fields["alias"] = _random.Pick(kAliases);
    if (iObject.Has("QOBILomObject")) {
      Json supports = Json::array();
      for (const char* type : kFolderTypes)
        if (_random.Chance(30)) supports.push_back(type);
      fields["supports"] = supports;
    }
    if (iObject.Has("QOBIPLMComponent")) {
      if (_random.Chance(60)) fields["plmType"] = _random.Pick(kPLMTypes);
      // Written only as true, as baseObject below is only as false; otherwise the key is absent.
      if (_random.Chance(30)) fields["onceInstanciable"] = true;
    }
    if (_random.Chance(8)) fields["baseObject"] = false;
    return fields;
  }

  /// Often makes the first object a child (of either kind) of the last, so
  /// that walks meet cycles.
  void _CloseACycle(Json& ioObjects) {
    if (_objects.size() < 2 || !_random.Chance(40)) return;
    const Object& first = _objects.front();
    const Object& last = _objects.back();
    Json& fields = ioObjects[last.name];
    // _Fields may have left children out or made it null. childOccurrences below can only be left
    // out, as _Fields writes null in place of a list for children alone.
    if (last.Has("QOBINavigateObject") && (!fields.contains("children") || fields["children"].is_null()))
      fields["children"] = Json::array();
    if (last.Has("QOBINavigateObject")) fields["children"].push_back(first.name);
    if (last.Has("QOBIPLMNavOccurrence") && first.Has("QOBIPLMNavOccurrence")) {
      if (!fields.contains("childOccurrences")) fields["childOccurrences"] = Json::array();
      fields["childOccurrences"].push_back(first.name);
    }
  }

  Random _random;
  std::vector<Object> _objects;
};
}  // namespace

// A new Generator each time, so calls share no state and seeds can be used in any order.
std::string QOBGenerateScene(std::uint64_t iSeed) { return Generator(iSeed).Scene(); }
