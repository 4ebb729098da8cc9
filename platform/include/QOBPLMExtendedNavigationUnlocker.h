/// \file
/// The scope during which extended navigation is unlocked.
#pragma once

#include "QOBPlatformExport.h"

#if defined(__ELF__) && defined(__GNUC__)
/// The scopes open on this thread, counted inline: every level of a walk
/// opens one, and a call into the platform would cost it more than the
/// count. The platform defines it; initial-exec, so that each access is one
/// instruction on the thread pointer.
extern QOBPLATFORM_EXPORT __thread int gQOBOpenUnlockers __attribute__((tls_model("initial-exec")));
#define QOB_INLINE_UNLOCKER 1
#endif

/// Extended navigation is unlocked while any such scope object lives on the
/// thread. Scopes nest.
class QOBPLATFORM_EXPORT QOBPLMExtendedNavigationUnlocker {
 public:
#if defined(QOB_INLINE_UNLOCKER)
  QOBPLMExtendedNavigationUnlocker() noexcept { ++gQOBOpenUnlockers; }
  ~QOBPLMExtendedNavigationUnlocker() { --gQOBOpenUnlockers; }
#else
  QOBPLMExtendedNavigationUnlocker() noexcept;
  ~QOBPLMExtendedNavigationUnlocker();
#endif
  QOBPLMExtendedNavigationUnlocker(const QOBPLMExtendedNavigationUnlocker&) = delete;
  QOBPLMExtendedNavigationUnlocker& operator=(const QOBPLMExtendedNavigationUnlocker&) = delete;

  /// The number of scopes open on the calling thread.
  static int OpenScopes() noexcept;
};
