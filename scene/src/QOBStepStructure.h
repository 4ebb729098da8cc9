// The product structure of a STEP file, read from Open CASCADE's entity
// model of it: product definitions, the assembly usages between them, the
// definitions' shapes that hold geometry, and the documents attached to
// them. Private to the scene library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QOBSceneFile.h"
#include "QOBStepText.h"

namespace QOBStep {

/// A product definition.
struct Product {
  /// Its entity, and the entity of its product.
  std::uint64_t entity;
  std::uint64_t productEntity;
  /// Its product's name, else its id (a blank one counts as none); decoded;
  /// empty when it has neither.
  std::string name;
  /// The usages under it (indices into Structure::usages), in file order.
  std::vector<std::size_t> usages;
  /// Whether a usage uses it: a top product is used by none.
  bool used = false;
  /// The shape representation that holds its geometry, and that
  /// representation's type; 0 when it has none.
  std::uint64_t shapeEntity = 0;
  std::string shapeType;
  /// Its documents (indices into Structure::documents), in file order.
  std::vector<std::size_t> documents;
};

/// An assembly usage: `relating` uses `related` (indices into
/// Structure::products).
struct Usage {
  std::uint64_t entity;
  std::size_t relating;
  std::size_t related;
  /// Its name, else its id (a blank one counts as none); decoded; empty when
  /// it has neither.
  std::string name;
};

/// A document attached to product definitions.
struct Document {
  std::uint64_t entity;
  std::string type;
  /// The product definitions it is attached to, in file order.
  std::vector<std::size_t> owners;
};

/// The product structure of a file, in file order.
struct Structure {
  std::vector<Product> products;
  std::vector<Usage> usages;
  std::vector<Document> documents;
  /// What the STEP library said of the file that matters for the
  /// structure, each with its entity.
  std::vector<QOBSceneWarning> warnings;
};

/// The STEP type of entity `#iId` as its statement writes it
/// (`NEXT_ASSEMBLY_USAGE_OCCURRENCE`, or `(A B)` for a complex one).
std::string TypeOf(const Text& iText, std::uint64_t iId);

/// Parses `iBytes` with Open CASCADE and reads its product structure.
/// Refuses (QOBSceneError) a file that the STEP library cannot read, an
/// entity it could not parse, a structure entity that refers to an entity
/// the file does not hold or to one of the wrong type, and a file without
/// any product definition. Raises std::bad_alloc when memory runs out, in
/// the STEP library too, and before the library starts when the process's
/// limits leave less than its parse takes. The Open CASCADE model is gone
/// when it returns.
Structure ReadStructure(std::string_view iBytes, const Text& iText, const CodePage& iCodePage);

}  // namespace QOBStep
