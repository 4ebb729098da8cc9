/*
 * Builds the text of a STEP file by appending numbered statements to a list of lines, which Text()
 * puts between a fixed header and a fixed end. The calls format a statement and pass it to
 * _Statement(), which returns the number that later statements refer to. The constructor writes
 * the shared contexts before any product can be added, while the geometric context waits for the
 * first representation. The order of statements within a call matters, since tests find some
 * entities by counting from a returned number.
 */
#include "QOBStepBuilder.h"

namespace {
// Nothing is escaped: an apostrophe has to come in doubled, or it would end the string early.
std::string Quoted(std::string_view iText) { return "'" + std::string(iText) + "'"; }
}  // namespace

std::string QOBStepRef(std::uint64_t iEntity) { return "#" + std::to_string(iEntity); }

std::string QOBStepRefs(std::initializer_list<std::uint64_t> iEntities) {
  std::string list = "(";
  // A list longer than its opening parenthesis already has an entry and needs a comma: 3 and 7
  // give "(#3", then "(#3,#7". Without entities the result is "()".
  for (const std::uint64_t entity : iEntities) list += (list.size() > 1 ? "," : "") + QOBStepRef(entity);
  return list + ")";
}

QOBStepBuilder::QOBStepBuilder() {
  // The constructor takes #1 to #4, so the first entity a test adds is #5. The number of the
  // protocol definition is not kept, as no other statement here refers to it.
  _applicationContext = _Statement("APPLICATION_CONTEXT('automotive design')");
  _Statement("APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000," +
             QOBStepRef(_applicationContext) + ")");
  _productContext = _Statement("PRODUCT_CONTEXT(''," + QOBStepRef(_applicationContext) + ",'mechanical')");
  _definitionContext =
      _Statement("PRODUCT_DEFINITION_CONTEXT('part definition'," + QOBStepRef(_applicationContext) + ",'design')");
}

QOBStepBuilder::Product QOBStepBuilder::AddProduct(std::string_view iId, std::string_view iName) {
  return _Product(iId, iName, "PRODUCT_DEFINITION", "");
}

QOBStepBuilder::Product QOBStepBuilder::AddProductWithDocuments(std::string_view iId, std::string_view iName,
                                                                std::initializer_list<std::uint64_t> iDocuments) {
  // The comma comes with the list because _Product() puts this text straight after the context,
  // with no separator of its own.
  return _Product(iId, iName, "PRODUCT_DEFINITION_WITH_ASSOCIATED_DOCUMENTS", "," + QOBStepRefs(iDocuments));
}

std::uint64_t QOBStepBuilder::AddUsage(const Product& iRelating, const Product& iRelated, std::string_view iName,
                                       std::string_view iId) {
  // The using product comes before the used one; swapped, the part would contain the assembly. The
  // $ leaves the last attribute unset.
  return _Statement("NEXT_ASSEMBLY_USAGE_OCCURRENCE(" + Quoted(iId) + "," + Quoted(iName) + ",''," +
                    QOBStepRef(iRelating.definition) + "," + QOBStepRef(iRelated.definition) + ",$)");
}

std::uint64_t QOBStepBuilder::AddRepresentation(Shape iShape, std::initializer_list<std::uint64_t> iMoreItems) {
  // Fetched first, so that the statements it may add do not fall between the point, the placement
  // and the representation. A placement thus has the number just before its representation.
  const std::uint64_t context = _GeometricContext();
  const std::uint64_t point = _Statement("CARTESIAN_POINT('',(0.,0.,0.))");
  // With PlacementsOnly the point is still written, but as the location of the placement and not
  // as an item of the representation.
  std::string items = QOBStepRef(iShape == Shape::Geometry
                                     ? point
                                     : _Statement("AXIS2_PLACEMENT_3D(''," + QOBStepRef(point) + ",$,$)"));
  for (const std::uint64_t item : iMoreItems) items += "," + QOBStepRef(item);
  return _Statement("SHAPE_REPRESENTATION('',(" + items + ")," + QOBStepRef(context) + ")");
}

void QOBStepBuilder::AttachShape(const Product& iOf, std::uint64_t iRepresentation) {
  const std::uint64_t shape = _Statement("PRODUCT_DEFINITION_SHAPE('',''," + QOBStepRef(iOf.definition) + ")");
  _Statement("SHAPE_DEFINITION_REPRESENTATION(" + QOBStepRef(shape) + "," + QOBStepRef(iRepresentation) + ")");
}

std::uint64_t QOBStepBuilder::AddShape(const Product& iOf, Shape iShape) {
  const std::uint64_t representation = AddRepresentation(iShape);
  // The two statements this adds directly follow the representation: for #18 they are #19 and #20.
  AttachShape(iOf, representation);
  return representation;
}

std::uint64_t QOBStepBuilder::AddDocumentFile(std::string_view iId) {
  // Written first, so the type has the number just before the returned document.
  const std::uint64_t type = _Statement("DOCUMENT_TYPE('')");
  return _Statement("DOCUMENT_FILE(" + Quoted(iId) + ",'',$," + QOBStepRef(type) + ",'',$)");
}

std::uint64_t QOBStepBuilder::AddDocumentReference(std::uint64_t iDocument,
                                                   std::initializer_list<std::uint64_t> iItems) {
  return _Statement("APPLIED_DOCUMENT_REFERENCE(" + QOBStepRef(iDocument) + ",''," + QOBStepRefs(iItems) + ")");
}

std::uint64_t QOBStepBuilder::AddRaw(std::string_view iText) { return _Statement(std::string(iText)); }

// Takes no number, so Next() stays as it was. A line that defines an entity must bring a number
// that the builder does not hand out as well.
void QOBStepBuilder::AddLine(std::string_view iLine) { _lines.emplace_back(iLine); }

std::string QOBStepBuilder::Text() const {
  std::string text =
      "ISO-10303-21;\n"
      "HEADER;\n"
      "FILE_DESCRIPTION(('a test'),'2;1');\n"
      "FILE_NAME('test.stp','2024-01-01T00:00:00',(''),(''),'','','');\n"
      "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\n"
      "ENDSEC;\n"
      "DATA;\n";
  for (const std::string& line : _lines) text += line + "\n";
  return text + "ENDSEC;\nEND-ISO-10303-21;\n";
}

QOBStepBuilder::Product QOBStepBuilder::_Product(std::string_view iId, std::string_view iName,
                                                 std::string_view iDefinitionType, std::string_view iMore) {
  Product product;
  // The three statements form a chain, each naming the one before, and get consecutive numbers:
  // the first product added to a new file is #5, its formation #6 and its definition #7.
  product.product =
      _Statement("PRODUCT(" + Quoted(iId) + "," + Quoted(iName) + ",''," + QOBStepRefs({_productContext}) + ")");
  product.formation = _Statement("PRODUCT_DEFINITION_FORMATION('',''," + QOBStepRef(product.product) + ")");
  product.definition = _Statement(std::string(iDefinitionType) + "('design',''," + QOBStepRef(product.formation) + "," +
                                  QOBStepRef(_definitionContext) + std::string(iMore) + ")");
  return product;
}

std::uint64_t QOBStepBuilder::_Statement(const std::string& iText) {
  // Calls nested in the argument have already run and taken their numbers, so this statement comes
  // after those it refers to.
  const std::uint64_t entity = _next++;
  _lines.push_back(QOBStepRef(entity) + "=" + iText + ";");
  return entity;
}

std::uint64_t QOBStepBuilder::_GeometricContext() {
  // Zero can mean "not written yet" because numbers start at 1. Later representations share the
  // context of the first.
  if (_geometricContext) return _geometricContext;
  // The outer parentheses make one entity of several types, whose parts STEP wants in alphabetical
  // order.
  const std::uint64_t length = _Statement("(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.))");
  const std::uint64_t angle = _Statement("(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.))");
  const std::uint64_t solidAngle = _Statement("(NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT())");
  const std::uint64_t uncertainty = _Statement("UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-07)," +
                                               QOBStepRef(length) + ",'distance_accuracy_value','')");
  _geometricContext = _Statement("(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT(" +
                                 QOBStepRefs({uncertainty}) + ") GLOBAL_UNIT_ASSIGNED_CONTEXT(" +
                                 QOBStepRefs({length, angle, solidAngle}) + ") REPRESENTATION_CONTEXT('',''))");
  return _geometricContext;
}
