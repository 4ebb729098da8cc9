// The callback through which the caller of root retrieval answers for its
// windows.
#pragma once

#include "QOBBaseUnknown.h"
#include "QOBIPLMComponent.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBPLMStructureBrowserExport.h"
#include "QOBString.h"

/// What a client module tells root retrieval about its own windows. Derive
/// from it and pass an object to QOBPLMRootBrowser::RetrieveRootsNoFake or
/// GetPLMCopyRoots; the library uses it only for the length of that call and
/// never copies, keeps or deletes it.
class QOBPLMSTRUCTUREBROWSER_EXPORT QOBPLMRootBrowserHelper {
 public:
  QOBPLMRootBrowserHelper();
  QOBPLMRootBrowserHelper(const QOBPLMRootBrowserHelper& iOther);
  QOBPLMRootBrowserHelper(QOBPLMRootBrowserHelper&& iOther) noexcept;
  QOBPLMRootBrowserHelper& operator=(const QOBPLMRootBrowserHelper& iOther);
  QOBPLMRootBrowserHelper& operator=(QOBPLMRootBrowserHelper&& iOther) noexcept;

  /// Appends to `oRoots` handles on the candidate roots of `iContent` (the
  /// content object of the current frame window, lent for the call), in the
  /// order in which they are to be returned. Null handles are skipped.
  virtual void RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) = 0;

  /// Whether `iComponent` (lent for the call) is of the type named
  /// `iTypeName`; non-zero for yes.
  virtual unsigned char IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) = 0;
};
