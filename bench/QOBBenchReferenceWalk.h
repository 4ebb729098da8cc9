// A plain walk of shade collection, written in the benchmark to measure the
// library against: it makes the platform calls that the steps of the walk
// ask for and nothing more.
#pragma once

#include "QOBBaseUnknown_var.h"
#include "QOBListPtr.h"

namespace qobbench {

/// Collects, depth first, `iNode` and everything to shade under it into
/// `oItems` and `o3DItems`, as QOBPLMShadeBrowser::GetRecursiveItemsToShade
/// does, with exactly the queries, AddRef and Release calls, handles, lists,
/// unlocker scopes and platform operations that its steps (entry, occurrence
/// walk, node walk, representation items, document children and the node
/// resolution they use) imply, in their order; it calls nothing of the
/// library. It keeps no record of the objects being walked: a structure in
/// which an object is its own descendant recurses until the stack runs out.
/// For measuring only.
HRESULT ReferenceShade(QOBBaseUnknown_var& iNode, QOBListPtrQOBBaseUnknown& oItems,
                       QOBListPtrQOBBaseUnknown& o3DItems);

}  // namespace qobbench
