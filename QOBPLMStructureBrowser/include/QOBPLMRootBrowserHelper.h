/// \file
/// The callback through which the caller of root retrieval answers for its
/// windows.
#pragma once

#include "QOBBaseUnknown.h"
#include "QOBIPLMComponent.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBPLMStructureBrowserExport.h"
#include "QOBString.h"

/// What a client module tells root retrieval about its own windows. Derive
/// from it and pass an object to QOBPLMRootBrowser::RetrieveRootsNoFake or
/// GetPLMCopyRoots; the library uses it only for the length of that call and
/// never copies, keeps or deletes it. When each operation is called, and
/// what its answers decide: @ref operations_helper.
class QOBPLMSTRUCTUREBROWSER_EXPORT QOBPLMRootBrowserHelper {
 public:
  /// The constructors and assignments are empty (the class has no state),
  /// and exported, so that derived classes in other modules can use them.
  QOBPLMRootBrowserHelper();
  /// Empty; see the default constructor.
  QOBPLMRootBrowserHelper(const QOBPLMRootBrowserHelper& iOther);
  /// Empty; see the default constructor.
  QOBPLMRootBrowserHelper(QOBPLMRootBrowserHelper&& iOther) noexcept;
  /// Empty; see the default constructor.
  QOBPLMRootBrowserHelper& operator=(const QOBPLMRootBrowserHelper& iOther);
  /// Empty; see the default constructor.
  QOBPLMRootBrowserHelper& operator=(QOBPLMRootBrowserHelper&& iOther) noexcept;

  /// Appends to `oRoots` handles on the candidate roots of `iContent` (the
  /// content object of the current frame window, lent for the call), in the
  /// order in which they are to be returned. Null handles are skipped.
  /// Called only when there is no current navigator window
  /// (@ref operations_roads).
  virtual void RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) = 0;

  /// Whether `iComponent` (lent for the call) is of the type named
  /// `iTypeName`; non-zero for yes. Asked only of the root of a navigator
  /// window, with "HUXObjSimulationObjectGeneric": a root of that type is
  /// not replaced by its components (@ref operations_navigator).
  virtual unsigned char IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) = 0;
};
