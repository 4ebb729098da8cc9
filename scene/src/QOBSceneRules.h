// The rules a scene keeps however it is made, and the words its faults are
// told in: the loader applies them to a scene file as it reads it, and
// QOBCheckScene (QOBSceneCheck.h) to a scene built in code, so that both
// say the same line of the same fault at the same place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QOBMemObject.h"
#include "QOBSafeText.h"

namespace QOBSceneRules {
/// A place in a scene as messages print it: `objects.O1.children[0]`.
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

/// The place of object `iName`: `objects.NAME`.
inline Place ObjectPlace(std::string_view iName) { return Place().Key("objects").Key(iName); }

/// The fault of a name (of an object or a type), if it is no valid name:
/// empty, or beginning with ':', which the command line keeps for `:null`.
std::optional<std::string> NameFault(std::string_view iName);

/// The fault of a string that holds U+0000: the platform's strings end
/// there, so the scene would not say what the platform sees.
inline constexpr std::string_view kNulFault = "the string holds U+0000, where the platform's strings end";

/// Whether `iText` holds U+0000.
inline bool HoldsNul(std::string_view iText) noexcept { return iText.find('\0') != std::string_view::npos; }

/// The fault of a key on object `iObject` that needs `iInterface`, which
/// the object does not answer to.
std::string NeedsFault(std::string_view iObject, QOBMemInterface iInterface);

/// The fault of a relation's target `iTarget` that does not answer to
/// `iInterface`, which the relation hands it out as.
std::string TargetFault(std::string_view iTarget, QOBMemInterface iInterface);

/// A cycle in a PLM type hierarchy: the type it is reported at, and the
/// fault, which shows the types of the cycle.
struct Cycle {
  std::string type;
  std::string fault;
};

/// The first cycle of a type hierarchy, looked for from each of `iOrder` in
/// turn; `iParentOf(type)` is the type's parent, null for a root type or
/// one not listed. Each type is walked once, so a long hierarchy stays
/// cheap.
template <class ParentOf>
std::optional<Cycle> FindCycle(const std::vector<std::string>& iOrder, ParentOf&& iParentOf);

/// The fault of cycle `iCycle`, the first type again at its end: each name
/// as safe text, and of a long cycle the first and the last few only.
std::string CycleFault(const std::vector<std::string>& iCycle);

template <class ParentOf>
std::optional<Cycle> FindCycle(const std::vector<std::string>& iOrder, ParentOf&& iParentOf) {
  std::unordered_set<std::string> done;
  for (const std::string& start : iOrder) {
    std::vector<std::string> chain;
    std::unordered_set<std::string> onChain;
    const std::string* type = &start;
    while (type && !done.contains(*type)) {
      if (!onChain.insert(*type).second) {
        std::vector<std::string> cycle(std::find(chain.begin(), chain.end(), *type), chain.end());
        cycle.push_back(*type);
        return Cycle{*type, CycleFault(cycle)};
      }
      chain.push_back(*type);
      type = iParentOf(*type);
    }
    done.insert(chain.begin(), chain.end());
  }
  return std::nullopt;
}
}  // namespace QOBSceneRules
