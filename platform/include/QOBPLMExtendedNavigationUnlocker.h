/// \file
/// The scope during which extended navigation is unlocked.
#pragma once

#include "QOBPlatformExport.h"

/// Extended navigation is unlocked while any such scope object lives on the
/// thread. Scopes nest.
class QOBPLATFORM_EXPORT QOBPLMExtendedNavigationUnlocker {
 public:
  QOBPLMExtendedNavigationUnlocker() noexcept;
  ~QOBPLMExtendedNavigationUnlocker();
  QOBPLMExtendedNavigationUnlocker(const QOBPLMExtendedNavigationUnlocker&) = delete;
  QOBPLMExtendedNavigationUnlocker& operator=(const QOBPLMExtendedNavigationUnlocker&) = delete;

  /// The number of scopes open on the calling thread.
  static int OpenScopes() noexcept;
};
