// The names the STEP reader gives a product's reference and a usage's
// instance: the entity's name, else its id, a blank one (`' '`, which some
// systems write for none) counting as none, else what the reader makes up.
#include <gtest/gtest.h>

#include <string>

#include "QOBStepFile.h"

namespace {

/// A product's id and name, and a usage's id and name, as the file writes
/// them; the names the reference and the instance get.
struct NamesCase {
  const char* label;
  const char* productId;
  const char* productName;
  const char* usageId;
  const char* usageName;
  const char* reference;
  const char* instance;
};

void PrintTo(const NamesCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

/// A top product `top` that uses the product of the case once.
std::string File(const NamesCase& iCase) {
  return std::string(R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION((''),'2;1');
FILE_NAME('names.stp','',(''),(''),'','','');
FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));
ENDSEC;
DATA;
#1=APPLICATION_CONTEXT('');
#2=PRODUCT_CONTEXT('',#1,'mechanical');
#3=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');
#10=PRODUCT('top','top','',(#2));
#11=PRODUCT_DEFINITION_FORMATION('','',#10);
#12=PRODUCT_DEFINITION('design','',#11,#3);
#20=PRODUCT()") + iCase.productId + "," + iCase.productName + R"(,'',(#2));
#21=PRODUCT_DEFINITION_FORMATION('','',#20);
#22=PRODUCT_DEFINITION('design','',#21,#3);
#30=NEXT_ASSEMBLY_USAGE_OCCURRENCE()" + iCase.usageId + "," + iCase.usageName + R"(,'',#12,#22,$);
ENDSEC;
END-ISO-10303-21;
)";
}

class StepNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(StepNamesTest, NameTheReferenceAndTheInstance) {
  const NamesCase& c = GetParam();
  const QOBSceneFile file = QOBLoadStep(File(c), "names.stp");
  const QOBMemSnapshot before = file.scene->Snapshot();
  const QOBMemObject& top = *file.scene->frame.navigatorRoot->Rare().components.at(0);
  ASSERT_EQ(top.childOccurrences.size(), 1u);
  const QOBMemObject& occurrence = *top.childOccurrences[0];
  EXPECT_EQ(occurrence.referenceOfOccurrence->Name(), c.reference);
  EXPECT_EQ(occurrence.instanceOfOccurrence->Name(), c.instance);
  EXPECT_EQ(occurrence.Name(), std::string("top/") + c.instance);
  EXPECT_TRUE(file.scene->BalanceSince(before).balanced);
}

INSTANTIATE_TEST_SUITE_P(
    Names, StepNamesTest,
    ::testing::Values(NamesCase{"names", "'P1'", "'pin'", "'U1'", "'pin.1'", "pin", "pin.1"},
                      NamesCase{"ids_for_empty_names", "'P1'", "''", "'U1'", "''", "P1", "U1"},
                      NamesCase{"ids_for_blank_names", "'P1'", "' '", "'U1'", "'  '", "P1", "U1"},
                      NamesCase{"names_with_spaces_as_they_are", "'P1'", "' pin '", "'U1'", "'a b'", " pin ", "a b"},
                      // Without a name or an id: the product definition's
                      // entity, and that with a count of the product's uses.
                      NamesCase{"neither", "' '", "' '", "''", "' '", "#22", "#22.1"}),
    [](const auto& iInfo) { return std::string(iInfo.param.label); });

}  // namespace
