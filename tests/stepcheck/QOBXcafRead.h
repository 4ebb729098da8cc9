// The structure of a STEP file as two reads see it, in the same terms: the
// scene of the project's reader, and the document of Open CASCADE's full
// XCAF read.
#pragma once

#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "QOBSceneFile.h"

/// A path of usages from a top product.
struct QOBReadPath {
  std::string top;
  /// Each usage along the path, with the product it uses: {usage, product}.
  std::vector<std::pair<std::string, std::string>> steps;
  /// Whether the product at its end has geometry.
  bool shape = false;
};

/// What a read tells of a file's product structure.
struct QOBReadStructure {
  /// The top products' names, in order.
  std::vector<std::string> tops;
  /// Every path from a top, depth first in the order of the usages, the top
  /// alone first.
  std::vector<QOBReadPath> paths;
  /// The products that have documents, once for each document, in the
  /// order the paths first reach them: `product : document`.
  std::vector<std::string> documents;
};

/// The lines of a structure's paths: `top | usage [product] | usage
/// [product]`, with ` : shape` when the path ends at geometry.
std::vector<std::string> QOBPathLines(const std::vector<QOBReadPath>& iPaths);

/// The structure that Open CASCADE's XCAF read (STEPCAFControl_Reader into a
/// document, shapes transferred) finds in the file at `iPath`: its free
/// shapes, and the components under each, named as the document names
/// them, in UTF-8. It holds no documents. `iCodePage` is the STEP library's name of the code page
/// of the file's bytes beyond ASCII (read.step.codepage), empty for its
/// default. Its messages stay off every output.
QOBReadStructure QOBXcafStructure(const std::string& iPath, std::string_view iCodePage);

/// The structure of the scene that QOBLoadStep made: the top occurrences of
/// the navigator window's root, and their child occurrences, each named by
/// its instance and reference with the file's own names (without the
/// suffix that makes a repeated name unique), and the documents among
/// their navigation children.
QOBReadStructure QOBSceneStructure(const QOBSceneFile& iFile);

/// The name that the file gave the object: its scene name without the
/// `#<entity>` that the reader adds to make a repeated name unique; empty
/// when the file gave none.
std::string QOBFileName(const QOBSceneFile& iFile, const QOBMemObject& iObject);
