// Small STEP files for tests: the text of an AP214 file (its header, the
// contexts every product needs) made from a few calls, one per thing of the
// product structure, and raw statements for what no call writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

/// Writes the text of a small STEP file. Entities are numbered from #1 in
/// the order of the calls, one statement a line. Strings are written between
/// quotes as given: give them as the file is to hold them (`it''s`,
/// `\X2\041F\X0\`).
class QOBStepBuilder {
 public:
  /// The entities of a product.
  struct Product {
    std::uint64_t product = 0;
    std::uint64_t formation = 0;
    std::uint64_t definition = 0;
  };

  /// What a shape representation holds.
  enum class Shape {
    /// A geometric item that is no placement (a point).
    Geometry,
    /// An axis placement only.
    PlacementsOnly,
  };

  /// A file without products: the header and the application context.
  QOBStepBuilder();

  /// A PRODUCT with its formation and its PRODUCT_DEFINITION.
  Product AddProduct(std::string_view iId, std::string_view iName);
  /// A product whose definition is a PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS
  /// listing `iDocuments`.
  Product AddProductWithDocuments(std::string_view iId, std::string_view iName,
                                  std::initializer_list<std::uint64_t> iDocuments);
  /// A NEXT_ASSEMBLY_USAGE_OCCURRENCE: `iRelating` uses `iRelated`.
  std::uint64_t AddUsage(const Product& iRelating, const Product& iRelated, std::string_view iName,
                         std::string_view iId = "");
  /// A SHAPE_REPRESENTATION (returned) holding `iShape` and `iMoreItems`.
  std::uint64_t AddRepresentation(Shape iShape = Shape::Geometry, std::initializer_list<std::uint64_t> iMoreItems = {});
  /// Makes `iRepresentation` the shape of a product's definition: its
  /// PRODUCT_DEFINITION_SHAPE and a SHAPE_DEFINITION_REPRESENTATION.
  void AttachShape(const Product& iOf, std::uint64_t iRepresentation);
  /// A representation holding `iShape` attached to a product's definition;
  /// returns the representation.
  std::uint64_t AddShape(const Product& iOf, Shape iShape = Shape::Geometry);
  /// A DOCUMENT_FILE of its own DOCUMENT_TYPE; returns the file.
  std::uint64_t AddDocumentFile(std::string_view iId);
  /// An APPLIED_DOCUMENT_REFERENCE of `iDocument` to `iItems` (product
  /// definitions, the only items of the structure that Open CASCADE takes).
  std::uint64_t AddDocumentReference(std::uint64_t iDocument, std::initializer_list<std::uint64_t> iItems);
  /// A statement `#N=<iText>;` with the next number N, returned.
  std::uint64_t AddRaw(std::string_view iText);
  /// A line of the DATA section as given.
  void AddLine(std::string_view iLine);

  /// The number the next entity gets.
  std::uint64_t Next() const noexcept { return _next; }
  /// The whole file.
  std::string Text() const;

 private:
  /// A product whose definition is of `iDefinitionType`, with `iMore`
  /// after the definition's context.
  Product _Product(std::string_view iId, std::string_view iName, std::string_view iDefinitionType,
                   std::string_view iMore);
  std::uint64_t _Statement(const std::string& iText);
  /// The geometric context of the shapes, written with the first.
  std::uint64_t _GeometricContext();

  std::vector<std::string> _lines;
  std::uint64_t _next = 1;
  std::uint64_t _applicationContext = 0;
  std::uint64_t _productContext = 0;
  std::uint64_t _definitionContext = 0;
  std::uint64_t _geometricContext = 0;
};

/// `#12` for entity 12.
std::string QOBStepRef(std::uint64_t iEntity);
/// `(#1,#2)` for the entities given.
std::string QOBStepRefs(std::initializer_list<std::uint64_t> iEntities);
