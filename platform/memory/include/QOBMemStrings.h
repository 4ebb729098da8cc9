/// \file
/// Counting the unicode strings built with a given text: how a test sees that
/// a function-local string constant of the library is built exactly once.
#pragma once

#include <cstdint>
#include <string_view>

#include "QOBPlatformExport.h"

/// Starts counting, on every thread, the QOBUnicodeString objects built from
/// a text equal to `iText` (a string literal or other C string). Up to eight
/// texts can be counted; counting a text again changes nothing. Start before
/// the threads whose constructions are to be counted do.
QOBPLATFORM_EXPORT void QOBMemCountStringsOf(std::string_view iText);

/// How many QOBUnicodeString objects have been built from `iText` since its
/// counting started; 0 for a text not counted.
QOBPLATFORM_EXPORT std::uint64_t QOBMemStringsBuilt(std::string_view iText);
