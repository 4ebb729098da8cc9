// Reading the JSON of an assembly's description into QOBStepDescription:
// the kinds of its values, its keys, and the place of each in messages.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "QOBMakeStep.h"
#include "QOBSafeText.h"

namespace {
using Json = nlohmann::json;

/// The deepest nesting of a description: it has four levels.
constexpr int kMaxDepth = 16;

/// Where a value is: `assemblies[1] ("jaw").uses[2].at`.
class Place {
 public:
  // A place is never changed by Key or Index: each returns a longer copy, so one place can serve
  // for many members of the same object.
  explicit Place(std::string iText) : _text(std::move(iText)) {}
  // The dot is left out at the start: from an empty place, Key("parts"), Index(2) and Key("at")
  // give `parts[2].at`.
  Place Key(std::string_view iKey) const { return Place(_text + (_text.empty() ? "" : ".") + std::string(iKey)); }
  Place Index(std::size_t iIndex) const { return Place(_text + "[" + std::to_string(iIndex) + "]"); }
  /// An element of a list with its name: `parts[3] ("jaw")`.
  Place Named(std::size_t iIndex, const Json& iElement) const {
    // This runs before the element's own name has been checked, so a missing name or one that is
    // no string just leaves the bare index.
    Place place = Index(iIndex);
    if (const auto name = iElement.find("name"); name != iElement.end() && name->is_string())
      place._text += " (" + QOBSafeQuote(name->get_ref<const std::string&>(), 60) + ")";
    return place;
  }
  const std::string& Text() const noexcept { return _text; }

 private:
  std::string _text;
};

/// Reads one description, naming its source in every refusal.
class Reader {
 public:
  explicit Reader(std::string_view iSource) : _source(iSource) {}

  // Both lists are optional, and `{}` gives an empty description. Elements are read in the order
  // of the text, which QOBMakeStep relies on for the order of the top products. The loops hold
  // references into `document`, which must therefore live until both are done.
  QOBStepDescription Read(std::string_view iText) {
    const Json document = Parse(iText);
    // The empty place starts paths such as `parts[0]`; refusals about the document as a whole say
    // "top level" instead.
    const Place top("");
    if (!document.is_object()) Refuse(Place("top level"), "a description is a JSON object, not " + Kind(document));
    Keys(document, Place("top level"), {"parts", "assemblies"});
    QOBStepDescription description;
    if (const auto parts = document.find("parts"); parts != document.end())
      for (const auto& [index, element] : Elements(*parts, top.Key("parts")))
        description.parts.push_back(ReadPart(element, top.Key("parts").Named(index, element)));
    if (const auto assemblies = document.find("assemblies"); assemblies != document.end())
      for (const auto& [index, element] : Elements(*assemblies, top.Key("assemblies")))
        description.assemblies.push_back(ReadAssembly(element, top.Key("assemblies").Named(index, element)));
    return description;
  }

 private:
  [[noreturn]] void Refuse(const Place& iPlace, const std::string& iWhat) const {
    // Only the source is cleaned here. A place consists of fixed words, indices and names that
    // Named has already quoted; callers must quote whatever text of the description they put into
    // `iWhat`.
    throw QOBStepMakeError(QOBSafeText(_source) + ": " + iPlace.Text() + ": " + iWhat);
  }

  /// Parses the text, refusing a key given twice in one object (the parser
  /// alone keeps the last one) and nesting deeper than a description has.
  Json Parse(std::string_view iText) const {
    // A stack with one set of keys for each object still open. `{"a": {"x": 1}, "b": {"x": 2}}`
    // passes, since each `x` goes into a set of its own, while in `{"a": 1, "a": 2}` the second
    // insertion fails and `twice` becomes `a`.
    std::vector<std::set<std::string>> keys;
    std::string twice;
    int deep = 0;
    const Json::parser_callback_t note = [&](int iDepth, Json::parse_event_t iEvent, Json& iParsed) {
      if (iDepth > kMaxDepth) deep = iDepth;
      if (iEvent == Json::parse_event_t::object_start) keys.emplace_back();
      if (iEvent == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
      if (iEvent == Json::parse_event_t::key && !keys.empty() && !keys.back().insert(iParsed.get<std::string>()).second &&
          twice.empty())
        twice = iParsed.get<std::string>();
      // True keeps the value: the callback only observes, and what it noted is judged after the
      // parse. A syntax error is therefore reported ahead of a repeated key.
      return true;
    };
    Json document;
    try {
      document = Json::parse(iText.begin(), iText.end(), note);
    } catch (const Json::parse_error& e) {
      // The parser counts bytes from 1 and LineAndColumn from 0, hence the subtraction; a count of
      // 0 is kept from wrapping round to a huge offset.
      Refuse(Place(LineAndColumn(iText, e.byte == 0 ? 0 : e.byte - 1)), "not JSON: " + QOBSafeText(Message(e.what())));
    } catch (const Json::exception& e) {
      // A number beyond the range of a double, which the parser gives no
      // place for.
      Refuse(Place("top level"), "not JSON that can be read: " + QOBSafeText(Message(e.what())));
    }
    if (deep > 0) Refuse(Place("top level"), "nested " + std::to_string(deep) + " levels deep; a description has 4");
    if (!twice.empty()) Refuse(Place("top level"), "the key " + QOBSafeQuote(twice) + " is given twice in one object");
    return document;
  }

  /// `line 3, column 14` of the byte at `iOffset` (from 0; the end of the
  /// text for one beyond it).
  static std::string LineAndColumn(std::string_view iText, std::size_t iOffset) {
    // An error at the end of the text can lie beyond its last byte, and substr needs an offset
    // within the text.
    iOffset = std::min(iOffset, iText.size());
    const std::string_view before = iText.substr(0, iOffset);
    const std::size_t newline = before.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = newline == std::string_view::npos ? iOffset + 1 : iOffset - newline;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }

  /// The library's message without its `[json.exception.parse_error.101]`
  /// prefix and the position that a parse error gives, which the place
  /// gives.
  static std::string Message(std::string_view iWhat) {
    if (const std::size_t bracket = iWhat.find("] "); iWhat.starts_with("[") && bracket != std::string_view::npos)
      iWhat.remove_prefix(bracket + 2);
    if (const std::size_t colon = iWhat.find(": "); iWhat.starts_with("parse error") && colon != std::string_view::npos)
      iWhat.remove_prefix(colon + 2);
    return std::string(iWhat);
  }

  // Words the value's type, with its article, to follow "not" in a refusal. Integers and
  // floating-point numbers are separate types in the library and share the default.
  static std::string Kind(const Json& iValue) {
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
      default:
        return "a number";
    }
  }

  /// Refuses a key of `iObject` that is not one of `iKeys`.
  void Keys(const Json& iObject, const Place& iPlace, std::initializer_list<std::string_view> iKeys) const {
    // Callers check the keys because the lookups of optional members can't tell a misspelt key
    // from an absent one: `"filet"` would otherwise quietly give a part without rounds. The
    // library keeps keys sorted, so of several unknown ones the alphabetically first is named.
    for (const auto& [key, value] : iObject.items()) {
      bool known = false;
      for (const std::string_view k : iKeys) known = known || key == k;
      if (known) continue;
      std::string keys;
      for (const std::string_view k : iKeys) keys += (keys.empty() ? "" : ", ") + std::string(k);
      Refuse(iPlace, "no key " + QOBSafeQuote(key) + " (the keys here: " + keys + ")");
    }
  }

  // Pairs each element with its index, so that callers can build its place. The pairs refer to the
  // elements inside `iArray`, which must outlive them. All elements are checked to be objects
  // before the first is read, so callers can look up keys straight away.
  std::vector<std::pair<std::size_t, const Json&>> Elements(const Json& iArray, const Place& iPlace) const {
    if (!iArray.is_array()) Refuse(iPlace, "expected an array, not " + Kind(iArray));
    std::vector<std::pair<std::size_t, const Json&>> elements;
    for (std::size_t i = 0; i < iArray.size(); ++i) {
      if (!iArray[i].is_object()) Refuse(iPlace.Index(i), "expected an object, not " + Kind(iArray[i]));
      elements.emplace_back(i, iArray[i]);
    }
    return elements;
  }

  // Required means present, not filled: `""` is accepted here, and an empty name is left to
  // QOBMakeStep. An absent optional string also comes back empty, so the two can't be told apart
  // afterwards.
  std::string String(const Json& iObject, std::string_view iKey, const Place& iPlace, bool iRequired) const {
    const auto value = iObject.find(iKey);
    if (value == iObject.end()) {
      if (iRequired) Refuse(iPlace, "no " + QOBSafeQuote(iKey) + ", which belongs here");
      return {};
    }
    if (!value->is_string()) Refuse(iPlace.Key(iKey), "expected a string, not " + Kind(*value));
    return value->get<std::string>();
  }

  double Number(const Json& iValue, const Place& iPlace) const {
    if (!iValue.is_number()) Refuse(iPlace, "expected a number, not " + Kind(iValue));
    return iValue.get<double>();
  }

  std::vector<double> Numbers(const Json& iValue, const Place& iPlace, std::size_t iCount) const {
    // The count must match exactly, so callers can index the result without checking. A wrong
    // element is named by its own place, such as `parts[0].box[2]`.
    if (!iValue.is_array() || iValue.size() != iCount)
      Refuse(iPlace, "expected an array of " + std::to_string(iCount) + " numbers, not " +
                         (iValue.is_array() ? "one of " + std::to_string(iValue.size()) : Kind(iValue)));
    std::vector<double> numbers;
    for (std::size_t i = 0; i < iCount; ++i) numbers.push_back(Number(iValue[i], iPlace.Index(i)));
    return numbers;
  }

  // Callers pass the member's present value as the default, so the defaults stay in the structs of
  // QOBMakeStep.h alone.
  std::array<double, 3> Vector(const Json& iObject, std::string_view iKey, const Place& iPlace,
                               std::array<double, 3> iDefault) const {
    const auto value = iObject.find(iKey);
    if (value == iObject.end()) return iDefault;
    const std::vector<double> numbers = Numbers(*value, iPlace.Key(iKey), 3);
    return {numbers[0], numbers[1], numbers[2]};
  }

  /// A solid: exactly one of `box`, `cylinder`, `cone` and `prism`, with
  /// `at` and `axis`; `iExtra` are the further keys the object may have.
  QOBStepSolid ReadSolid(const Json& iObject, const Place& iPlace, std::initializer_list<std::string_view> iKeys) const {
    Keys(iObject, iPlace, iKeys);
    struct Shape {
      std::string_view key;
      QOBStepSolid::Kind kind;
      std::size_t numbers;
    };
    // `numbers` is the length of the array in the JSON, not of `size`: a prism takes three because
    // its count of sides comes along, and that is moved out below.
    static constexpr Shape kShapes[] = {{"box", QOBStepSolid::Kind::Box, 3},
                                        {"cylinder", QOBStepSolid::Kind::Cylinder, 2},
                                        {"cone", QOBStepSolid::Kind::Cone, 3},
                                        {"prism", QOBStepSolid::Kind::Prism, 3}};
    QOBStepSolid solid;
    const Shape* found = nullptr;
    for (const Shape& shape : kShapes) {
      const auto value = iObject.find(shape.key);
      if (value == iObject.end()) continue;
      // Shapes are looked up in the table's order, so a solid with both is reported as "box" and
      // "cylinder" whichever comes first in the text.
      if (found)
        Refuse(iPlace, "both " + QOBSafeQuote(found->key) + " and " + QOBSafeQuote(shape.key) + "; a solid is one of them");
      found = &shape;
      solid.kind = shape.kind;
      solid.size = Numbers(*value, iPlace.Key(shape.key), shape.numbers);
    }
    if (!found) Refuse(iPlace, "no solid: one of \"box\", \"cylinder\", \"cone\" and \"prism\" belongs here");
    if (solid.kind == QOBStepSolid::Kind::Prism) {
      // [sides, radius, height]: the count of sides first, as one says it.
      const double sides = solid.size.front();
      // The range is tested before the cast, since converting a double that int can't hold is
      // undefined. 6.5 fails as it differs from its floor, 6.
      if (sides != std::floor(sides) || sides < 3 || sides > 64)
        Refuse(iPlace.Key("prism").Index(0), "a prism has 3 to 64 sides, not " + Json(sides).dump());
      solid.sides = static_cast<int>(sides);
      // Leaves radius and height, as QOBStepSolid wants them: `[6, 10, 20]` becomes 6 sides and a
      // size of 10 and 20.
      solid.size.erase(solid.size.begin());
    }
    solid.at = Vector(iObject, "at", iPlace, solid.at);
    solid.axis = Vector(iObject, "axis", iPlace, solid.axis);
    return solid;
  }

  std::vector<QOBStepSolid> ReadSolids(const Json& iObject, std::string_view iKey, const Place& iPlace) const {
    std::vector<QOBStepSolid> solids;
    // An absent list is the same as an empty one. These solids may not have a name, a fillet, a
    // chamfer or lists of their own, so solids don't nest.
    if (const auto value = iObject.find(iKey); value != iObject.end())
      for (const auto& [index, element] : Elements(*value, iPlace.Key(iKey)))
        solids.push_back(ReadSolid(element, iPlace.Key(iKey).Index(index), {"box", "cylinder", "cone", "prism", "at", "axis"}));
    return solids;
  }

  QOBStepPart ReadPart(const Json& iObject, const Place& iPlace) const {
    QOBStepPart part;
    part.name = String(iObject, "name", iPlace, true);
    // A part's body is written straight into the part's object, so ReadSolid checks the keys of
    // the whole part here. A key added to the part format must join this list, or it is refused
    // before the lookups below see it.
    part.body = ReadSolid(iObject, iPlace,
                          {"name", "box", "cylinder", "cone", "prism", "at", "axis", "fillet", "chamfer", "add", "cut"});
    if (const auto fillet = iObject.find("fillet"); fillet != iObject.end())
      part.fillet = Number(*fillet, iPlace.Key("fillet"));
    if (const auto chamfer = iObject.find("chamfer"); chamfer != iObject.end())
      part.chamfer = Number(*chamfer, iPlace.Key("chamfer"));
    part.added = ReadSolids(iObject, "add", iPlace);
    part.cut = ReadSolids(iObject, "cut", iPlace);
    return part;
  }

  QOBStepAssembly ReadAssembly(const Json& iObject, const Place& iPlace) const {
    Keys(iObject, iPlace, {"name", "uses"});
    QOBStepAssembly assembly;
    assembly.name = String(iObject, "name", iPlace, true);
    const auto uses = iObject.find("uses");
    // Only the presence of the list is required here; an empty one passes and is refused by
    // QOBMakeStep.
    if (uses == iObject.end()) Refuse(iPlace, "no \"uses\", which belongs here");
    for (const auto& [index, element] : Elements(*uses, iPlace.Key("uses"))) {
      const Place place = iPlace.Key("uses").Index(index);
      Keys(element, place, {"use", "name", "at", "axis", "angle"});
      QOBStepUse use;
      // The product's name is only recorded, not looked up, so a use may name an assembly that
      // comes later in the text.
      use.product = String(element, "use", place, true);
      use.name = String(element, "name", place, false);
      use.at = Vector(element, "at", place, use.at);
      use.axis = Vector(element, "axis", place, use.axis);
      if (const auto angle = element.find("angle"); angle != element.end()) use.angle = Number(*angle, place.Key("angle"));
      assembly.uses.push_back(std::move(use));
    }
    return assembly;
  }

  std::string _source;
};

}  // namespace

// The description holds copies of all its strings, so neither the text nor the source has to
// outlive the call.
QOBStepDescription QOBReadStepDescription(std::string_view iText, std::string_view iSource) {
  return Reader(iSource).Read(iText);
}
