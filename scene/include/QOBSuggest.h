// Near names: which valid name a mistyped one was most likely meant to be,
// and how two near names differ. Every check here costs a bounded number of
// steps per character it compares, and most stop at the first characters,
// so that a scene of millions of names stays cheap.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "QOBSceneExport.h"

/// The most edits (letters inserted, dropped, changed or swapped with the
/// next one) by which a name may differ from another and still be near it.
inline constexpr std::size_t QOBMostEdits = 2;

/// The Damerau-Levenshtein distance between `iA` and `iB` (an adjacent
/// transposition counts as one edit; bytes are compared), when it is at most
/// `iLimit`, which is at most QOBMostEdits; `iLimit + 1` when it is more.
QOBSCENE_EXPORT std::size_t QOBEditDistance(std::string_view iA, std::string_view iB, std::size_t iLimit = QOBMostEdits);

/// Whether the two read alike once ASCII case is ignored and white space,
/// `_` and `-` are left out, with something left of both.
QOBSCENE_EXPORT bool QOBAlikeButForCaseAndSpacing(std::string_view iA, std::string_view iB);

/// The edits by which `iText` may differ from a name and still be taken for
/// it: none for one or two characters, one up to five, QOBMostEdits beyond.
QOBSCENE_EXPORT std::size_t QOBEditsAllowed(std::string_view iText);

/// How `iText` differs from `iName` when it is near it but not equal:
/// "only in case", "only in spacing", "only in case and spacing", "in one
/// letter" or "in two letters"; nothing when it is equal or not near.
QOBSCENE_EXPORT std::optional<std::string> QOBNearDifference(std::string_view iText, std::string_view iName);

/// Whether `iText` does not hold `iMarker` but holds something near it: the
/// marker ignoring case and spacing, or a part of `iText` within
/// QOBMostEdits edits of it. Costs a few passes over `iText`.
QOBSCENE_EXPORT bool QOBNearlyContains(std::string_view iText, std::string_view iMarker);

/// Finds, among candidates given one at a time, the one nearest a name that
/// none of them equals: alike but for case and spacing first, then the
/// fewest edits; the first of equally near ones.
class QOBSCENE_EXPORT QOBNearestName {
 public:
  explicit QOBNearestName(std::string_view iName) : _name(iName), _allowed(QOBEditsAllowed(iName)) {}

  /// Weighs one candidate. Once a candidate alike but for case and spacing
  /// is found, the others cost nothing.
  void Consider(std::string_view iCandidate);
  /// The nearest candidate, if one was near enough.
  const std::optional<std::string>& Best() const noexcept { return _best; }
  /// ` (did you mean "BEST"?)` with the name as safe text, or nothing.
  std::string DidYouMean() const;

 private:
  std::string_view _name;
  std::size_t _allowed;
  /// How near the best is: 0 alike but for case and spacing, else its edits.
  std::size_t _bestRank = QOBMostEdits + 1;
  std::optional<std::string> _best;
};

/// ` (did you mean "NAME"?)` for the nearest of `iCandidates` (strings or
/// string views) to `iName`, or nothing when none is near.
template <class Candidates>
std::string QOBDidYouMean(std::string_view iName, const Candidates& iCandidates) {
  QOBNearestName nearest(iName);
  for (const auto& candidate : iCandidates) nearest.Consider(candidate);
  return nearest.DidYouMean();
}
