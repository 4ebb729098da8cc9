// Near names. The edit distance is computed only within QOBMostEdits of
// the diagonal and stops as soon as a whole row is too far, so that it costs
// a few steps per character; names whose lengths differ by more cost one
// comparison.
#include "QOBSuggest.h"

#include <algorithm>
#include <array>
#include <vector>

#include "QOBSafeText.h"

namespace {
/// What reads as spacing inside a name.
bool IsSpacing(char iChar) { return iChar == ' ' || iChar == '\t' || iChar == '_' || iChar == '-'; }

char Lower(char iChar) { return iChar >= 'A' && iChar <= 'Z' ? static_cast<char>(iChar - 'A' + 'a') : iChar; }

/// Whether the two are equal once case (with `iFoldCase`) and spacing (with
/// `iSkipSpacing`) are set aside; with `oSomethingLeft`, whether any
/// character was compared.
bool Equivalent(std::string_view iA, std::string_view iB, bool iFoldCase, bool iSkipSpacing,
                bool* oSomethingLeft = nullptr) {
  std::size_t a = 0;
  std::size_t b = 0;
  bool compared = false;
  for (;;) {
    while (iSkipSpacing && a < iA.size() && IsSpacing(iA[a])) ++a;
    while (iSkipSpacing && b < iB.size() && IsSpacing(iB[b])) ++b;
    if (a == iA.size() || b == iB.size()) {
      if (oSomethingLeft) *oSomethingLeft = compared;
      return a == iA.size() && b == iB.size();
    }
    if (iFoldCase ? Lower(iA[a]) != Lower(iB[b]) : iA[a] != iB[b]) return false;
    compared = true;
    ++a, ++b;
  }
}

/// `iText` without spacing, in lower case.
std::string Folded(std::string_view iText) {
  std::string folded;
  folded.reserve(iText.size());
  for (char c : iText)
    if (!IsSpacing(c)) folded += Lower(c);
  return folded;
}

/// Whether some part of `iText` is within `iLimit` edits of `iMarker`: the
/// edit distance with the start and the end in `iText` free. Keeps three
/// columns of the marker's length.
bool HoldsNear(std::string_view iText, std::string_view iMarker, std::size_t iLimit) {
  const std::size_t m = iMarker.size();
  if (m <= iLimit) return true;
  std::vector<std::size_t> beforePrevious(m + 1), previous(m + 1), current(m + 1);
  for (std::size_t i = 0; i <= m; ++i) previous[i] = i;
  for (std::size_t j = 1; j <= iText.size(); ++j) {
    current[0] = 0;
    for (std::size_t i = 1; i <= m; ++i) {
      std::size_t value =
          std::min({previous[i] + 1, current[i - 1] + 1, previous[i - 1] + (iMarker[i - 1] != iText[j - 1] ? 1 : 0)});
      if (i > 1 && j > 1 && iMarker[i - 1] == iText[j - 2] && iMarker[i - 2] == iText[j - 1])
        value = std::min(value, beforePrevious[i - 2] + 1);
      current[i] = value;
    }
    if (current[m] <= iLimit) return true;
    std::swap(beforePrevious, previous);
    std::swap(previous, current);
  }
  return false;
}
}  // namespace

std::size_t QOBEditDistance(std::string_view iA, std::string_view iB, std::size_t iLimit) {
  const std::size_t k = std::min(iLimit, QOBMostEdits);
  const std::size_t over = k + 1;
  const std::size_t n = iA.size();
  const std::size_t m = iB.size();
  if ((n > m ? n - m : m - n) > k) return over;
  // Row i holds the distance of iA[0, i) to iB[0, j) at d = j - i + k, for
  // the band of d from 0 to 2k; what lies outside the band or the strings is
  // `over`.
  using Row = std::array<std::size_t, 2 * QOBMostEdits + 1>;
  const std::size_t width = 2 * k + 1;
  Row beforePrevious, previous, current;
  beforePrevious.fill(over);
  previous.fill(over);
  for (std::size_t d = k; d < width; ++d) previous[d] = d - k;
  for (std::size_t i = 1; i <= n; ++i) {
    current.fill(over);
    std::size_t nearest = over;
    for (std::size_t d = 0; d < width; ++d) {
      if (i + d < k || i + d - k > m) continue;
      const std::size_t j = i + d - k;
      std::size_t value = i;
      if (j > 0) {
        value = previous[d] + (iA[i - 1] != iB[j - 1] ? 1 : 0);
        if (d + 1 < width) value = std::min(value, previous[d + 1] + 1);
        if (d > 0) value = std::min(value, current[d - 1] + 1);
        if (i > 1 && j > 1 && iA[i - 1] == iB[j - 2] && iA[i - 2] == iB[j - 1])
          value = std::min(value, beforePrevious[d] + 1);
      }
      current[d] = std::min(value, over);
      nearest = std::min(nearest, current[d]);
    }
    // Every path to the end goes through this row.
    if (nearest == over) return over;
    beforePrevious = previous;
    previous = current;
  }
  return previous[m + k - n];
}

bool QOBAlikeButForCaseAndSpacing(std::string_view iA, std::string_view iB) {
  bool somethingLeft = false;
  return Equivalent(iA, iB, true, true, &somethingLeft) && somethingLeft;
}

std::size_t QOBEditsAllowed(std::string_view iText) {
  if (iText.size() <= 2) return 0;
  return iText.size() <= 5 ? 1 : QOBMostEdits;
}

std::optional<std::string> QOBNearDifference(std::string_view iText, std::string_view iName) {
  if (iText == iName) return std::nullopt;
  if (QOBAlikeButForCaseAndSpacing(iText, iName)) {
    if (Equivalent(iText, iName, true, false)) return "only in case";
    if (Equivalent(iText, iName, false, true)) return "only in spacing";
    return "only in case and spacing";
  }
  const std::size_t allowed = QOBEditsAllowed(iName);
  const std::size_t edits = QOBEditDistance(iText, iName, allowed);
  if (edits > allowed) return std::nullopt;
  return edits == 1 ? "in one letter" : "in two letters";
}

bool QOBNearlyContains(std::string_view iText, std::string_view iMarker) {
  if (iText.find(iMarker) != std::string_view::npos) return false;
  const std::string marker = Folded(iMarker);
  if (!marker.empty() && Folded(iText).find(marker) != std::string::npos) return true;
  return HoldsNear(iText, iMarker, QOBEditsAllowed(iMarker));
}

void QOBNearestName::Consider(std::string_view iCandidate) {
  if (_bestRank == 0) return;
  if (QOBAlikeButForCaseAndSpacing(_name, iCandidate)) {
    _bestRank = 0;
    _best = std::string(iCandidate);
    return;
  }
  // Only a nearer candidate replaces the best.
  const std::size_t limit = std::min(_allowed, _bestRank - 1);
  if (limit == 0) return;
  const std::size_t edits = QOBEditDistance(_name, iCandidate, limit);
  if (edits > limit) return;
  _bestRank = edits;
  _best = std::string(iCandidate);
}

std::string QOBNearestName::DidYouMean() const {
  return _best ? " (did you mean " + QOBSafeQuote(*_best) + "?)" : std::string();
}
