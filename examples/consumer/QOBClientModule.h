// A client module that uses QOBPLMStructureBrowser: it answers root
// retrieval for its own windows, and offers the rest of the client the
// library's answers in the form it needs.
#pragma once

#include <vector>

#include "QOBBaseUnknown_var.h"
#include "QOBClientModuleExport.h"
#include "QOBIPLMComponent.h"
#include "QOBListValQOBBaseUnknown_var.h"
#include "QOBPLMRootBrowserHelper.h"
#include "QOBString.h"

/// The module's answers for root retrieval: the candidate roots of a
/// window's content object are its navigation children; the module shows
/// no component of a named type. It remembers the type names it was asked
/// about.
class QOBCLIENTMODULE_EXPORT QOBClientRootHelper : public QOBPLMRootBrowserHelper {
 public:
  void RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) override;
  unsigned char IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) override;

  /// The type names asked about, in order.
  std::vector<QOBString> askedTypes;
};

/// The PLM reference and instance of a node, each by itself and together.
struct QOBClientResolution {
  HRESULT referenceResult = 0;
  QOBIPLMComponent_var reference;
  HRESULT instanceResult = 0;
  QOBIPLMComponent_var instance;
  HRESULT bothResult = 0;
  QOBIPLMComponent_var bothReference;
  QOBIPLMComponent_var bothInstance;
};
QOBCLIENTMODULE_EXPORT QOBClientResolution QOBClientResolve(QOBBaseUnknown_var iNode);

/// Whether the PLM reference of a node is a folder, and a root folder.
struct QOBClientFolder {
  HRESULT result = 0;
  unsigned char isFolder = 0;
  unsigned char isRootFolder = 0;
};
QOBCLIENTMODULE_EXPORT QOBClientFolder QOBClientClassify(QOBBaseUnknown_var iNode);

/// The roots, or the copy roots, of the current window, with the module's
/// helper.
struct QOBClientRoots {
  HRESULT result = 0;
  QOBListValQOBBaseUnknown_var roots;
  std::vector<QOBString> askedTypes;
};
QOBCLIENTMODULE_EXPORT QOBClientRoots QOBClientRootsOfWindow();
QOBCLIENTMODULE_EXPORT QOBClientRoots QOBClientCopyRootsOfWindow();

/// What to shade under a node, as handles.
struct QOBClientShading {
  HRESULT result = 0;
  std::vector<QOBBaseUnknown_var> items;
  std::vector<QOBBaseUnknown_var> items3D;
};
QOBCLIENTMODULE_EXPORT QOBClientShading QOBClientShade(QOBBaseUnknown_var iNode);

/// Whether the library loaded is one of the platform's internal modules.
QOBCLIENTMODULE_EXPORT bool QOBClientLibraryIsInternal();
