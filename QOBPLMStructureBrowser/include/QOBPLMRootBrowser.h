/// \file
/// Node resolution, folder classification, roots and copy roots.
#pragma once

#include "QOBBaseUnknown_var.h"
#include "QOBIPLMComponent.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBPLMRootBrowserHelper.h"
#include "QOBPLMStructureBrowserExport.h"

/// Tells which PLM reference and instance a node stands for, whether a
/// component is a folder, and which objects are the roots and copy roots of
/// the current window. Every operation is static and keeps no state.
class QOBPLMSTRUCTUREBROWSER_EXPORT QOBPLMRootBrowser {
 public:
  /// Sets `oReference` to the PLM reference component of `iNode`. Returns
  /// S_OK, or E_FAIL when the node is null or no reference is found. What
  /// each kind of node resolves to: @ref operations_getreference.
  static HRESULT GetReference(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference);

  /// Sets `oInstance` to the PLM instance component of `iNode`. Returns
  /// S_OK, S_FALSE for a reference (which has no instance), or E_FAIL for a
  /// null node. When nothing is found the output is left as it was. What
  /// each kind of node resolves to: @ref operations_getinstance.
  static HRESULT GetInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oInstance);

  /// GetReference, then GetInstance unless GetReference failed, whose code
  /// is then returned with `oInstance` untouched
  /// (@ref operations_getreferenceinstance).
  static HRESULT GetReferenceInstance(QOBBaseUnknown_var& iNode, QOBIPLMComponent_var& oReference,
                                      QOBIPLMComponent_var& oInstance);

  /// Sets `oIsFolder` to 1 when `iComponent` is a folder (reference,
  /// instance or root folder), else 0, and lets the platform write into
  /// `oIsRootFolder` whether it is a root folder. Neither flag is written
  /// for a null component (E_FAIL) or one that is no knowledge object.
  /// The types asked and the code returned: @ref operations_isfolder.
  static HRESULT IsFolder(QOBIPLMComponent* iComponent, unsigned char& oIsFolder, unsigned char& oIsRootFolder);

  /// Appends the roots of the structure in the current window to `oRoots`,
  /// with nodes that stand for no PLM object replaced by the nearest real
  /// nodes under them. A current navigator window, when there is one,
  /// decides alone; otherwise the frame's window and `iHelper` do. The
  /// roads, the order of the roots and the codes: @ref operations_roots.
  static HRESULT RetrieveRootsNoFake(QOBListValQOBBaseUnknown_var& oRoots, QOBPLMRootBrowserHelper& iHelper);

  /// Appends the copy roots to `oRoots`: the roots, with the working-area
  /// folder of a session replaced by the children of its "Selected Objects"
  /// child, other root folders and roots without reference left out. How
  /// each root is filtered: @ref operations_copyroots.
  static HRESULT GetPLMCopyRoots(QOBListValQOBBaseUnknown_var& oRoots, QOBPLMRootBrowserHelper& iHelper);

  /// Empty: the class has no state. Exported with the class.
  QOBPLMRootBrowser& operator=(const QOBPLMRootBrowser& iOther);
  /// Empty: the class has no state. Exported with the class.
  QOBPLMRootBrowser& operator=(QOBPLMRootBrowser&& iOther) noexcept;

 private:
  /// Appends the nearest non-fake nodes at or under `iNode`, depth first
  /// (@ref operations_fake).
  static HRESULT _GetFirstNoFakeChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oChildren);

  /// Appends the roots of `iRoots` that are no root folders, and the
  /// selection of each working-area folder, to `oRoots`.
  static HRESULT _FiltratePLMDeskSessionFolders(QOBListValQOBBaseUnknown_var& iRoots,
                                                QOBListValQOBBaseUnknown_var& oRoots);
};

/// Marks the module as one of the platform's internal modules; returns 1.
extern "C" QOBPLMSTRUCTUREBROWSER_EXPORT int ORVALEK_TIRU2_INTERNAL_QOBPLMStructureBrowser();
