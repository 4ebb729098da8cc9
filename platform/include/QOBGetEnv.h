/// \file
/// Environment access.
#pragma once

#include "QOBPlatformExport.h"

/// The value of the environment variable `iName` as narrow text, or null
/// when it is not set. The text stays valid until the environment changes.
QOBPLATFORM_EXPORT const char* QOBGetEnv(const char* iName);
