// Text from a scene or a command line, made safe to show on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "QOBSceneExport.h"

/// How long a name or an excerpt may be in what qob-browse prints, in
/// characters.
inline constexpr std::size_t QOBSafeTextMaxChars = 200;

/// `iText` as it may be shown on a terminal, on one line: control
/// characters (U+0000 to U+001F, U+007F to U+009F), the line and paragraph
/// separators (U+2028, U+2029) and the bidirectional controls
/// (U+202A to U+202E, U+2066 to U+2069, and the marks U+200E, U+200F and
/// U+061C) as `\u001b`-style escapes, each byte
/// that is not part of valid UTF-8 as `\xff`. Text longer than `iMaxChars`
/// characters (a byte that is not UTF-8 counts as one) is cut in the middle,
/// where `...` stands for what was left out; 0 cuts nothing.
QOBSCENE_EXPORT std::string QOBSafeText(std::string_view iText, std::size_t iMaxChars = QOBSafeTextMaxChars);

/// QOBSafeText between double quotes, with `"` and `\` escaped as in a JSON
/// string: a name in a message.
QOBSCENE_EXPORT std::string QOBSafeQuote(std::string_view iText, std::size_t iMaxChars = QOBSafeTextMaxChars);

/// Whether `iText` is printable ASCII (U+0020 to U+007E) that QOBSafeText
/// does not cut at `iMaxChars`: text it returns as it is. One look at each
/// byte.
QOBSCENE_EXPORT bool QOBSafeTextIsPlain(std::string_view iText, std::size_t iMaxChars = QOBSafeTextMaxChars) noexcept;
