/*
 * Checks names and words the faults of a scene, passing text taken from the scene through
 * QOBSafeQuote or QOBSafeText before it enters a message.
 */
#include "QOBSceneRules.h"

namespace QOBSceneRules {
std::optional<std::string> NameFault(std::string_view iName) {
  if (iName.empty()) return "a name must not be empty";
  if (iName.front() == ':') return "a name must not begin with ':' (" + QOBSafeQuote(iName) + ")";
  return std::nullopt;
}

std::string NeedsFault(std::string_view iObject, QOBMemInterface iInterface) {
  return "needs the object to answer to " + std::string(QOBMemInterfaceName(iInterface)) + ", and " +
         QOBSafeQuote(iObject) + " does not";
}

std::string TargetFault(std::string_view iTarget, QOBMemInterface iInterface) {
  return QOBSafeQuote(iTarget) + " does not answer to " + std::string(QOBMemInterfaceName(iInterface));
}

std::string CycleFault(const std::vector<std::string>& iCycle) {
  constexpr std::size_t kShownAtEachEnd = 4;
  std::string text;
  for (std::size_t i = 0; i < iCycle.size(); ++i) {
    // Shortens only from ten entries up: with 10, entries 0 to 3 are shown, then the dots, and `i`
    // jumps to 6 for the last four. Nine are shown whole, since dots would replace just one.
    if (i == kShownAtEachEnd && iCycle.size() > 2 * kShownAtEachEnd + 1) {
      text += " -> ...";
      i = iCycle.size() - kShownAtEachEnd;
    }
    text += (i == 0 ? "" : " -> ") + QOBSafeText(iCycle[i]);
  }
  return "the type hierarchy has a cycle: " + text;
}
}  // namespace QOBSceneRules
