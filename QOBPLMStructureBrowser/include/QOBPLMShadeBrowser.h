/// \file
/// Collection of the items to shade under a node.
#pragma once

#include "QOBBaseUnknown_var.h"
#include "QOBIPLMNavOccurrence.h"
#include "QOBIPLMNavRepInstance.h"
#include "QOBListPtr.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBPLMStructureBrowserExport.h"

/// Collects the objects and 3D items that lie under a node, for shading.
/// Every operation is static and keeps no state.
class QOBPLMSTRUCTUREBROWSER_EXPORT QOBPLMShadeBrowser {
 public:
  /// Appends, depth first, `iNode` and everything to shade under it: objects
  /// to `oItems`, 3D items to `o3DItems`. Each entry is a base-object
  /// pointer carrying one reference that the caller releases. Returns S_OK,
  /// or E_INVALIDARG for a null node. What each walk appends, in which
  /// order: @ref operations_shade.
  static HRESULT GetRecursiveItemsToShade(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                          QOBListPtrQOBBaseUnknown& o3DItems);

  /// Empty: the class has no state. Exported with the class.
  QOBPLMShadeBrowser& operator=(const QOBPLMShadeBrowser& iOther);
  /// Empty: the class has no state. Exported with the class.
  QOBPLMShadeBrowser& operator=(QOBPLMShadeBrowser&& iOther) noexcept;

 private:
  /// The walk under an occurrence (@ref operations_occurrence_walk).
  static HRESULT GetRecursiveItemsToShade_(QOBIPLMNavOccurrence_var& iOccurrence, QOBListPtrQOBBaseUnknown& oItems,
                                           QOBListPtrQOBBaseUnknown& o3DItems);
  /// The walk under any other node (@ref operations_node_walk).
  static HRESULT GetRecursiveItemsToShade_(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                                           QOBListPtrQOBBaseUnknown& o3DItems);
  /// Enters a representation instance into the item lists
  /// (@ref operations_rep_items).
  static void Add3DItemToShade(QOBIPLMNavRepInstance_var& iRepInstance, QOBListPtrQOBBaseUnknown& oItems,
                               QOBListPtrQOBBaseUnknown& o3DItems);
  /// Appends the navigation children of `iNode` that are documents.
  static HRESULT GetDocChildren(QOBBaseUnknown_var& iNode, QOBListValQOBBaseUnknown_var& oDocuments);
};
