// Writing a scene as a scene file.
#pragma once

#include <ostream>

#include "QOBSceneExport.h"
#include "QOBSceneFile.h"

/// Writes `iFile` to `oOut` as a scene file: JSON in the scene format, which
/// loads back into the same platform state, helper answers and sources, and
/// is written the same again.
///
/// Each object, and each level of the document, is written with the keys
/// its document gave (QOBSceneFile::keys), in the document's order, then
/// with those it did not give whose value is not the default, in the order
/// of QOBSceneKeys(); a scene built in code is so written with the keys
/// that are not the default. The values are those the scene holds now:
/// interfaces in the platform's order, result codes by name where they have
/// one, relations as object names or null. The types are those noted in
/// the file (plmTypes, knowledgeTypes). Keys of names are written in an
/// order that does not depend on the document: `plmTypes` and
/// `helper.types` by name, `helper.roots` by the index of the content
/// object.
///
/// The top level, `objects`, `plmTypes`, `helper` and the helper's `roots`
/// and `types` have one member a line, indented by two more than their
/// object; each object and everything else is written on one line. Strings are written exactly, with JSON's escapes; a byte that
/// is not part of UTF-8 (which no loaded scene holds) as U+FFFD. The
/// writing is linear in the size of the scene. A scene built in code that
/// the loader would refuse (a relation on an object without its interface,
/// say) is written as it is, and refused when it is loaded.
QOBSCENE_EXPORT void QOBWriteSceneFile(const QOBSceneFile& iFile, std::ostream& oOut);
