// The small STEP files of the tests are STEP files: Open CASCADE reads what
// QOBStepBuilder writes without an error entity, and reads each entity as
// the type it was written as (a misspelt type would be read as an entity of
// no known type, which is no error).
#include <gtest/gtest.h>

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Check.hxx>
#include <STEPControl_Reader.hxx>
#include <StepData_StepModel.hxx>
#include <cstdint>
#include <istream>
#include <map>
#include <sstream>
#include <string>

#include "QOBStepBuilder.h"
#include "QOBStepSilence.h"

namespace {

/// A builder's file and the Open CASCADE type each entity of it must be
/// read as.
struct BuilderCase {
  const char* label;
  std::string text;
  // Keyed by the number after the #. Entities not listed are still checked for errors, but not for
  // their type.
  std::map<std::uint64_t, std::string> types;
};

void PrintTo(const BuilderCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

BuilderCase Structure() {
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "assembly");
  const auto part = file.AddProduct("P", "part");
  const auto usage = file.AddUsage(top, part, "part.1", "u1");
  // The first shape also writes the geometric context, #12 to #16, and its point, #17, so the
  // representation is #18. The second reuses the context and takes #21 for the point, #22 for the
  // placement and #23 for the representation.
  const auto shape = file.AddShape(part);
  const auto placements = file.AddShape(top, QOBStepBuilder::Shape::PlacementsOnly);
  // Entities whose numbers no call returns are found by position: AttachShape() writes two right
  // after the representation, and the placement stands right before its own. A change to the order
  // of statements in the builder must be followed here.
  return {"products, usages and shapes",
          file.Text(),
          {{top.product, "StepBasic_Product"},
           {top.formation, "StepBasic_ProductDefinitionFormation"},
           {top.definition, "StepBasic_ProductDefinition"},
           {usage, "StepRepr_NextAssemblyUsageOccurrence"},
           {shape, "StepShape_ShapeRepresentation"},
           {shape + 1, "StepRepr_ProductDefinitionShape"},
           {shape + 2, "StepShape_ShapeDefinitionRepresentation"},
           {placements - 1, "StepGeom_Axis2Placement3d"}}};
}

BuilderCase Documents() {
  QOBStepBuilder file;
  // Writes the type as #5 and returns the file, #6, hence document - 1 below.
  const auto document = file.AddDocumentFile("drawing.pdf");
  const auto part = file.AddProduct("P", "part");
  const auto reference = file.AddDocumentReference(document, {part.definition});
  const auto documented = file.AddProductWithDocuments("D", "documented", {document});
  return {"documents",
          file.Text(),
          {{document, "StepBasic_DocumentFile"},
           {document - 1, "StepBasic_DocumentType"},
           {reference, "StepAP214_AppliedDocumentReference"},
           {documented.definition, "StepBasic_ProductDefinitionWithAssociatedDocuments"}}};
}

BuilderCase Raw() {
  QOBStepBuilder file;
  const auto point = file.AddRaw("CARTESIAN_POINT('',(1.,2.,3.))");
  // Takes no number, so the point is #5 and the direction #6 with the comment between them.
  file.AddLine("/* a comment of the DATA section */");
  const auto direction = file.AddRaw("DIRECTION('',(0.,0.,1.))");
  return {
      "raw statements and lines", file.Text(), {{point, "StepGeom_CartesianPoint"}, {direction, "StepGeom_Direction"}}};
}

class StepBuilderTest : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(StepBuilderTest, OpenCascadeReadsEveryEntityAsWritten) {
  const BuilderCase& c = GetParam();
  std::istringstream stream(c.text);
  STEPControl_Reader reader;
  // Declared outside the block to outlive the Silence object, whose life ends as soon as the file
  // is read.
  IFSelect_ReturnStatus status = IFSelect_RetVoid;
  {
    const QOBStep::Silence silence;
    status = reader.ReadStream("test.stp", stream);
  }
  ASSERT_EQ(status, IFSelect_RetDone) << c.text;
  const Handle(StepData_StepModel) model = reader.StepModel();
  ASSERT_FALSE(model.IsNull());
  std::map<std::uint64_t, std::string> read;
  // Open CASCADE counts entities from 1, so the upper bound is included.
  for (Standard_Integer number = 1; number <= model->NbEntities(); ++number) {
    const Handle(Standard_Transient)& entity = model->Value(number);
    // The position in the model need not be the number in the file; IdentLabel() gives the latter,
    // which the cases use as key.
    const auto id = static_cast<std::uint64_t>(model->IdentLabel(entity));
    EXPECT_FALSE(model->IsErrorEntity(number)) << "#" << id << " is an error entity";
    // An entity can be read as its type and still have faults in its attributes, so the check is
    // looked at as well. CFail(1) is the first of its messages.
    const Handle(Interface_Check)& check = model->Check(number, Standard_True);
    if (!check.IsNull() && check->NbFails() > 0) ADD_FAILURE() << "#" << id << ": " << check->CFail(1);
    read[id] = entity->DynamicType()->Name();
  }
  // For a number that was not read, operator[] gives an empty string, which matches no type and
  // fails the case.
  for (const auto& [id, type] : c.types) EXPECT_EQ(read[id], type) << "#" << id;
  EXPECT_NE(read.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, StepBuilderTest, ::testing::Values(Structure(), Documents(), Raw()),
                         [](const ::testing::TestParamInfo<BuilderCase>& iInfo) {
                           // Turns the label into a valid test name: "products, usages and shapes"
                           // becomes products__usages_and_shapes.
                           std::string name = iInfo.param.label;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
