// The product structure of a STEP file as a scene: the objects made of the
// smallest structures that show each rule of the mapping (names, repeats,
// paths, file order, shapes, documents, the navigator's root), the
// interfaces and sources of the objects, and what the library's roots and
// shade answer on them. Each scene is read through the library
// (QOBLoadStep) and checked to balance after the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QOBPLMRootBrowser.h"
#include "QOBPLMShadeBrowser.h"
#include "QOBSceneFileTest.h"
#include "QOBSceneTest.h"
#include "QOBStepBuilder.h"
#include "QOBStepFile.h"
#include "QOBTestFolder.h"

namespace {
using Shape = QOBStepBuilder::Shape;
using Lines = std::vector<std::string>;
using enum QOBMemInterface;

/// A scene read from a STEP text through the library, active for the test.
class StepSceneTest : public QOBSceneFileTest {
 protected:
  // The default source is why the expected scenes start with an object named `test.stp`: the set
  // takes its name from the source.
  void LoadStep(const std::string& iText, const std::string& iSource = "test.stp",
                const QOBStepOptions& iOptions = {}) {
    Use(QOBLoadStep(iText, iSource, iOptions));
  }
  /// The source the loader noted for the named object; empty for none.
  std::string SourceOf(const std::string& iName) {
    // An unknown name throws instead of giving an empty string, since an empty source is a valid
    // answer: the table of sources expects one for the set. A misspelt name in a test thus cannot
    // pass as an object without a source.
    const QOBMemObject* object = Scene().Find(iName);
    if (!object) throw std::invalid_argument("no object named " + iName);
    // The sources lie beside the objects, matched by the object's index. The list may be shorter
    // than the scene, so an index past its end counts as no source.
    return object->Index() < File().sources.size() ? File().sources[object->Index()] : std::string();
  }
};

// An empty list gives an empty string, which Describe() takes as a relation that is not set.
std::string Joined(const QOBMemList<QOBMemObject*>& iObjects) {
  std::string names;
  for (const QOBMemObject* object : iObjects) names += (names.empty() ? "" : ", ") + std::string(object->Name());
  return names;
}

/// What an object is, by the navigation interface it answers to.
std::string KindOf(const QOBMemObject& iObject) {
  // The first interface that matches decides. Component and NavigateObject are not in the table
  // because objects of several kinds answer to them, so they would not tell the kinds apart.
  static const std::pair<QOBMemInterface, const char*> kKinds[] = {{ComponentsSet, "set"},
                                                                   {NavOccurrence, "occurrence"},
                                                                   {NavReference, "reference"},
                                                                   {NavInstance, "instance"},
                                                                   {NavRepReference, "rep reference"},
                                                                   {NavRepInstance, "rep instance"},
                                                                   {NavRepOccurrence, "rep occurrence"}};
  for (const auto& [interface, kind] : kKinds)
    if (iObject.AnswersTo(interface)) return kind;
  // An object that answers to none of the interfaces above still gets its line, so it shows up as
  // a difference in the comparison.
  return "other";
}

/// One line per object, in the scene's order: its name, what it is, and the
/// relations it has that are set, each list when it is not empty.
/// `Bolt: reference; plmType Part; childEntities Bolt.shape.instance`.
Lines Describe(const QOBMemScene& iScene) {
  // The result holds every object in scene order and is compared as a whole, so an object that is
  // extra, missing, out of place or named differently fails the test, not only a wrong relation.
  Lines lines;
  for (const QOBMemObject* object : iScene.Objects()) {
    std::string line = std::string(object->Name()) + ": " + KindOf(*object);
    // Empty values are left out, which keeps the expected lines short but makes an unset relation
    // and an empty list look alike. Where that difference matters, a test has to look at the
    // object itself.
    const auto add = [&](const char* iKey, std::string_view iValue) {
      if (!iValue.empty()) line += std::string("; ") + iKey + " " + std::string(iValue);
    };
    // Turns a relation that is null into an empty name, so that add() drops it.
    const auto name = [](const QOBMemObject* iTarget) { return iTarget ? iTarget->Name() : std::string_view(); };
    add("plmType", object->Rare().plmType);
    // Occurrences and instances keep their reference in different members, but both are shown
    // under the one key `reference`. The occurrence's member is looked at first, and the
    // instance's only when that is null.
    add("reference", name(object->referenceOfOccurrence ? object->referenceOfOccurrence : object->referenceOfInstance));
    add("instance", name(object->instanceOfOccurrence));
    add("repReference", name(object->repReferenceOfRepInstance));
    add("repInstance", name(object->repInstanceOfRepOccurrence));
    add("childOccurrences", Joined(object->childOccurrences));
    add("repOccurrences", Joined(object->repOccurrences));
    // The children are optional. Both no list and an empty list give an empty string here and are
    // left out; EachObjectAnswersToTheInterfacesOfItsKind checks that the list itself is there.
    add("children", object->Rare().children ? Joined(*object->Rare().children) : std::string());
    add("childEntities", Joined(object->childEntities));
    add("components", Joined(object->Rare().components));
    lines.push_back(line);
  }
  return lines;
}

/// `name#12`: a name that repeats, with the number of the entity it stands
/// for.
std::string N(const std::string& iName, std::uint64_t iEntity) { return iName + "#" + std::to_string(iEntity); }

// ---------------------------------------------------------------------------
// The objects of the smallest structures

/// A file and the lines Describe() gives of its scene.
struct MappingCase {
  // The label also becomes the test's name once its other characters are turned into underscores,
  // so two labels must differ in more than punctuation.
  const char* label;
  std::string text;
  Lines objects;
};

// GoogleTest finds this by the type of its argument and shows the label where it would otherwise
// dump the bytes of the parameter.
void PrintTo(const MappingCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class StepMappingTest : public StepSceneTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(StepMappingTest, MakesTheseObjects) {
  LoadStep(GetParam().text);
  EXPECT_EQ(Describe(Scene()), GetParam().objects);
}

// A product that nothing uses still gets a top occurrence, and that occurrence comes before the
// reference in the scene. The occurrence therefore takes the plain name `bolt`, and the reference,
// finding it taken, becomes `bolt#` with the number of its definition.
MappingCase APartAlone() {
  QOBStepBuilder file;
  const auto part = file.AddProduct("B-1", "bolt");
  return {"a part alone",
          file.Text(),
          {"test.stp: set; children bolt; components bolt", "bolt: occurrence; reference " + N("bolt", part.definition),
           N("bolt", part.definition) + ": reference; plmType Part"}};
}

// Two usages of one part give two occurrences and two instances but a single reference that they
// share. The lines also show the order of a scene: the set, the occurrences depth first, the
// references, then the instances. The part's reference keeps the plain name `bolt`, because its
// occurrences are named by path and leave it free. A product with usages below it has the type
// Product, one without has Part.
MappingCase APartUsedTwice() {
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "assembly");
  const auto part = file.AddProduct("B", "bolt");
  file.AddUsage(top, part, "bolt.1");
  file.AddUsage(top, part, "bolt.2");
  const std::string assembly = N("assembly", top.definition);
  return {"a part used twice",
          file.Text(),
          {"test.stp: set; children assembly; components assembly",
           "assembly: occurrence; reference " + assembly +
               "; childOccurrences assembly/bolt.1, assembly/bolt.2; children assembly/bolt.1, assembly/bolt.2",
           "assembly/bolt.1: occurrence; reference bolt; instance bolt.1",
           "assembly/bolt.2: occurrence; reference bolt; instance bolt.2", assembly + ": reference; plmType Product",
           "bolt: reference; plmType Part", "bolt.1: instance; reference bolt", "bolt.2: instance; reference bolt"}};
}

// A usage is named after its name, else its id, else its product with the
// count of that product's usages so far; a product after its name, else
// its id, else its entity.
MappingCase NamesAndWhatStandsInForThem() {
  // The count takes in every usage of the product, not only the nameless ones: `named` and `id-2`
  // are the first two usages of the bolt, so the third becomes `bolt.3`. The product without name
  // or id is called `#` and the number of its definition, and its first usage adds `.1` to that.
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "");
  const auto part = file.AddProduct("B", "bolt");
  const auto nameless = file.AddProduct("", "");
  file.AddUsage(top, part, "named", "id-1");
  file.AddUsage(top, part, "", "id-2");
  file.AddUsage(top, part, "", "");
  file.AddUsage(top, nameless, "", "");
  const std::string unnamed = "#" + std::to_string(nameless.definition);
  const std::string counted = unnamed + ".1";
  return {"names, else ids, else products with a count",
          file.Text(),
          {"test.stp: set; children A; components A",
           "A: occurrence; reference " + N("A", top.definition) + "; childOccurrences A/named, A/id-2, A/bolt.3, A/" +
               counted + "; children A/named, A/id-2, A/bolt.3, A/" + counted,
           "A/named: occurrence; reference bolt; instance named", "A/id-2: occurrence; reference bolt; instance id-2",
           "A/bolt.3: occurrence; reference bolt; instance bolt.3",
           "A/" + counted + ": occurrence; reference " + unnamed + "; instance " + counted,
           N("A", top.definition) + ": reference; plmType Product", "bolt: reference; plmType Part",
           unnamed + ": reference; plmType Part", "named: instance; reference bolt", "id-2: instance; reference bolt",
           "bolt.3: instance; reference bolt", counted + ": instance; reference " + unnamed}};
}

// Some writers give every usage a name of one space: that is no name.
MappingCase NamesOfSpaces() {
  // The rule holds for ids as well as names. The top has two spaces for a name and falls back to
  // its id `A-1`. The part has a space for both and falls back to its entity. The first usage has
  // an id to use, while the second has none and is counted as `.2`, the part's second usage.
  QOBStepBuilder file;
  const auto top = file.AddProduct("A-1", "  ");
  const auto part = file.AddProduct(" ", " ");
  file.AddUsage(top, part, " ", "NAUO1");
  file.AddUsage(top, part, " ", " ");
  const std::string unnamed = "#" + std::to_string(part.definition);
  return {"names of spaces only",
          file.Text(),
          {"test.stp: set; children A-1; components A-1",
           "A-1: occurrence; reference " + N("A-1", top.definition) + "; childOccurrences A-1/NAUO1, A-1/" + unnamed +
               ".2; children A-1/NAUO1, A-1/" + unnamed + ".2",
           "A-1/NAUO1: occurrence; reference " + unnamed + "; instance NAUO1",
           "A-1/" + unnamed + ".2: occurrence; reference " + unnamed + "; instance " + unnamed + ".2",
           N("A-1", top.definition) + ": reference; plmType Product", unnamed + ": reference; plmType Part",
           "NAUO1: instance; reference " + unnamed, unnamed + ".2: instance; reference " + unnamed}};
}

// A name that is taken gets the number of the entity the object is made of.
MappingCase RepeatedNames() {
  // Names are given in scene order, so the first object to ask keeps the plain one. The second top
  // occurrence is `top#` with its definition's number. Its reference is made of that same entity
  // and finds even the numbered name taken, so it gets `.2` on top.
  QOBStepBuilder file;
  const auto top = file.AddProduct("T1", "top");
  const auto other = file.AddProduct("T2", "top");
  const auto first = file.AddProduct("B1", "bolt");
  const auto second = file.AddProduct("B2", "bolt");
  file.AddUsage(top, first, "x");
  const auto again = file.AddUsage(top, second, "x");
  file.AddUsage(other, first, ":null");
  const std::string x2 = N("x", again);
  // The number wanted is that of the `:null` usage, which is the last entity added, hence one less
  // than the next number. Nothing may be added to the file between that usage and this line. Only
  // the instance gets the number put before its name, as its name would start with a colon; the
  // occurrence's name starts with its parent's path and stays as it is.
  const std::string colon = N("", file.Next() - 1) + ":null";
  return {
      "names that repeat, and one that starts with :",
      file.Text(),
      {"test.stp: set; children top, " + N("top", other.definition) + "; components top, " + N("top", other.definition),
       "top: occurrence; reference " + N("top", top.definition) + "; childOccurrences top/x, top/" + x2 +
           "; children top/x, top/" + x2,
       "top/x: occurrence; reference bolt; instance x",
       "top/" + x2 + ": occurrence; reference " + N("bolt", second.definition) + "; instance " + x2,
       N("top", other.definition) + ": occurrence; reference " + N("top", other.definition) + ".2; childOccurrences " +
           N("top", other.definition) + "/:null; children " + N("top", other.definition) + "/:null",
       N("top", other.definition) + "/:null: occurrence; reference bolt; instance " + colon,
       N("top", top.definition) + ": reference; plmType Product",
       N("top", other.definition) + ".2: reference; plmType Product", "bolt: reference; plmType Part",
       N("bolt", second.definition) + ": reference; plmType Part", "x: instance; reference bolt",
       x2 + ": instance; reference " + N("bolt", second.definition), colon + ": instance; reference bolt"}};
}

// The names of the usages add up along the path: `car`, `car/wheel.1`, `car/wheel.1/nut.1`. The
// wheel is used by the car and itself uses the nut, and it has the type Product: what counts is
// whether a product has usages below it, not whether it is a top.
MappingCase ThreeLevels() {
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "car");
  const auto middle = file.AddProduct("B", "wheel");
  const auto leaf = file.AddProduct("C", "nut");
  file.AddUsage(top, middle, "wheel.1");
  file.AddUsage(middle, leaf, "nut.1");
  return {"a path of three levels",
          file.Text(),
          {"test.stp: set; children car; components car",
           "car: occurrence; reference " + N("car", top.definition) +
               "; childOccurrences car/wheel.1; children car/wheel.1",
           "car/wheel.1: occurrence; reference wheel; instance wheel.1; childOccurrences car/wheel.1/nut.1; children "
           "car/wheel.1/nut.1",
           "car/wheel.1/nut.1: occurrence; reference nut; instance nut.1",
           N("car", top.definition) + ": reference; plmType Product", "wheel: reference; plmType Product",
           "nut: reference; plmType Part", "wheel.1: instance; reference wheel", "nut.1: instance; reference nut"}};
}

/// The lines of `iText` from the one holding `iFirst` on, up to the one
/// holding `iSecond`, swapped with that one.
std::string Swapped(std::string iText, const std::string& iFirst, const std::string& iSecond) {
  // The start of a line is one past the newline before the match. On the first line there is none,
  // and adding one to npos wraps to 0, the start of the text. Both strings must occur in the text,
  // on lines that end with a newline.
  const std::size_t first = iText.rfind('\n', iText.find(iFirst)) + 1;
  const std::size_t firstEnd = iText.find('\n', first) + 1;
  const std::size_t second = iText.rfind('\n', iText.find(iSecond)) + 1;
  const std::size_t secondEnd = iText.find('\n', second) + 1;
  const std::string a = iText.substr(first, firstEnd - first), b = iText.substr(second, secondEnd - second);
  // Both offsets are measured on the unchanged text, so the first replacement must not shift the
  // second: either the line of `iSecond` lies after that of `iFirst`, or the two lines are equally
  // long.
  return iText.replace(second, b.size(), a).replace(first, a.size(), b);
}

// The usages of a product make its child occurrences in the order the file
// writes them, whatever their numbers and the order of the products.
MappingCase TheFilesOrder() {
  // After the swap the file writes the usages as third, second, first, while their numbers still
  // say first, second, third. The child occurrences and the instances follow the text. The
  // references stay in the order of the products, b before c, although a usage of c comes first.
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "a");
  const auto b = file.AddProduct("B", "b");
  const auto c = file.AddProduct("C", "c");
  file.AddUsage(top, c, "first");
  file.AddUsage(top, b, "second");
  file.AddUsage(top, c, "third");
  return {"the file's order of usages, not their numbers'",
          Swapped(file.Text(), "'third'", "'first'"),
          {"test.stp: set; children a; components a",
           "a: occurrence; reference " + N("a", top.definition) +
               "; childOccurrences a/third, a/second, a/first; children a/third, a/second, a/first",
           "a/third: occurrence; reference c; instance third", "a/second: occurrence; reference b; instance second",
           "a/first: occurrence; reference c; instance first", N("a", top.definition) + ": reference; plmType Product",
           "b: reference; plmType Part", "c: reference; plmType Part", "third: instance; reference c",
           "second: instance; reference b", "first: instance; reference c"}};
}

// A shape with geometry makes three kinds of objects: one rep reference and one rep instance for
// the part, and a rep occurrence for each occurrence of it. The assembly's shape holds placements
// only and leaves no trace: its reference has no child entities and its occurrence no rep
// occurrences.
MappingCase Geometry() {
  QOBStepBuilder file;
  const auto top = file.AddProduct("A", "a");
  const auto part = file.AddProduct("P", "p");
  file.AddUsage(top, part, "p.1");
  file.AddShape(part);
  file.AddShape(top, Shape::PlacementsOnly);
  return {"a shape with geometry, and one of placements only",
          file.Text(),
          {"test.stp: set; children a; components a",
           "a: occurrence; reference " + N("a", top.definition) + "; childOccurrences a/p.1; children a/p.1",
           "a/p.1: occurrence; reference p; instance p.1; repOccurrences a/p.1.shape",
           "a/p.1.shape: rep occurrence; repInstance p.shape.instance",
           N("a", top.definition) + ": reference; plmType Product",
           "p: reference; plmType Part; childEntities p.shape.instance", "p.shape: rep reference",
           "p.shape.instance: rep instance; repReference p.shape", "p.1: instance; reference p"}};
}

// Geometry may lie in a representation that a plain relationship ties to
// the definition's; one with a transformation places a part, and a mapped
// item shows a part's shape: neither is the definition's own geometry.
MappingCase RelatedGeometry() {
  // Three products each have a shape of placements only, or of a mapped item, and are tied to one
  // and the same geometry in three different ways. Only the first way may give rep objects. None
  // of the products uses another, so all three are top occurrences of type Part.
  QOBStepBuilder file;
  const auto related = file.AddProduct("R", "related");
  const auto placed = file.AddProduct("T", "placed");
  const auto mapped = file.AddProduct("M", "mapped");
  // This representation is attached to no product, so it can reach a product only through the
  // relationships and the map written below.
  const auto geometry = file.AddRepresentation();
  const auto relatedShape = file.AddShape(related, Shape::PlacementsOnly);
  // The plain relationship, from the product's own representation to the geometry. It is the one
  // tie that gives its product a shape.
  file.AddRaw("SHAPE_REPRESENTATION_RELATIONSHIP('',''," + QOBStepRef(relatedShape) + "," + QOBStepRef(geometry) + ")");
  const auto placedShape = file.AddShape(placed, Shape::PlacementsOnly);
  // The placement takes as its location the entity numbered just before the geometry's
  // representation, so this line depends on the order in which the builder writes the entities of
  // a representation.
  const auto origin = file.AddRaw("AXIS2_PLACEMENT_3D(''," + QOBStepRef(geometry - 1) + ",$,$)");
  // The same placement stands on both sides, so the transformation moves nothing. What the test
  // relies on is that there is a transformation, not where it leads.
  const auto transformation =
      file.AddRaw("ITEM_DEFINED_TRANSFORMATION('',''," + QOBStepRef(origin) + "," + QOBStepRef(origin) + ")");
  // A single entity written with several types at once, the form the exchange format has for a
  // relationship that is both one of shapes and one with a transformation. It ties the geometry to
  // the placed product's shape, which must not make it that product's own.
  file.AddRaw("(REPRESENTATION_RELATIONSHIP('',''," + QOBStepRef(geometry) + "," + QOBStepRef(placedShape) +
              ") REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION(" + QOBStepRef(transformation) +
              ") SHAPE_REPRESENTATION_RELATIONSHIP())");
  const auto map = file.AddRaw("REPRESENTATION_MAP(" + QOBStepRef(origin) + "," + QOBStepRef(geometry) + ")");
  const auto item = file.AddRaw("MAPPED_ITEM(''," + QOBStepRef(map) + "," + QOBStepRef(origin) + ")");
  // The mapped item is the content of this product's representation. It leads to the geometry
  // through the map, and still the product gets no shape of its own.
  file.AttachShape(mapped, file.AddRepresentation(Shape::PlacementsOnly, {item}));
  return {"geometry related to a shape, placed by it, or mapped into it",
          file.Text(),
          {"test.stp: set; children related, placed, mapped; components related, placed, mapped",
           "related: occurrence; reference " + N("related", related.definition) + "; repOccurrences related.shape",
           "related.shape: rep occurrence; repInstance " + N("related", related.definition) + ".shape.instance",
           "placed: occurrence; reference " + N("placed", placed.definition),
           "mapped: occurrence; reference " + N("mapped", mapped.definition),
           N("related", related.definition) + ": reference; plmType Part; childEntities " +
               N("related", related.definition) + ".shape.instance",
           N("related", related.definition) + ".shape: rep reference",
           N("related", related.definition) + ".shape.instance: rep instance; repReference " +
               N("related", related.definition) + ".shape",
           N("placed", placed.definition) + ": reference; plmType Part",
           N("mapped", mapped.definition) + ": reference; plmType Part"}};
}

// A document is one object, however many definitions or ways it is
// attached by, and a child of each occurrence of its definitions after
// their child occurrences.
MappingCase Documents() {
  // The manual is attached to the assembly in two ways and to the part as well, yet the scene
  // holds it once, named after the assembly. The drawing is named after p, the first product to
  // have it, and q lists that same `p.document`. The part's two occurrences each list both
  // documents, the drawing first because its reference is written first.
  QOBStepBuilder file;
  const auto drawing = file.AddDocumentFile("drawing.pdf");
  const auto manual = file.AddDocumentFile("manual.pdf");
  const auto top = file.AddProductWithDocuments("A", "a", {manual});
  const auto part = file.AddProduct("P", "p");
  const auto other = file.AddProduct("Q", "q");
  file.AddUsage(top, part, "p.1");
  file.AddUsage(top, part, "p.2");
  file.AddUsage(top, other, "q.1");
  file.AddDocumentReference(drawing, {part.definition, other.definition});
  file.AddDocumentReference(manual, {top.definition, part.definition});
  const std::string a = N("a", top.definition);
  return {"documents",
          file.Text(),
          {"test.stp: set; children a; components a",
           "a: occurrence; reference " + a + "; childOccurrences a/p.1, a/p.2, a/q.1; children a/p.1, a/p.2, a/q.1, " +
               a + ".document",
           "a/p.1: occurrence; reference p; instance p.1; children p.document, " + a + ".document",
           "a/p.2: occurrence; reference p; instance p.2; children p.document, " + a + ".document",
           "a/q.1: occurrence; reference q; instance q.1; children p.document", a + ": reference; plmType Product",
           "p: reference; plmType Part", "q: reference; plmType Part", "p.1: instance; reference p",
           "p.2: instance; reference p", "q.1: instance; reference q", a + ".document: reference; plmType Document",
           "p.document: reference; plmType Document"}};
}

INSTANTIATE_TEST_SUITE_P(Structures, StepMappingTest,
                         ::testing::Values(APartAlone(), APartUsedTwice(), NamesAndWhatStandsInForThem(),
                                           NamesOfSpaces(), RepeatedNames(), ThreeLevels(), TheFilesOrder(), Geometry(),
                                           RelatedGeometry(), Documents()),
                         [](const ::testing::TestParamInfo<MappingCase>& iInfo) {
                           // GoogleTest takes only letters, digits and underscores in the name of
                           // a parameterized test, and each name once in a suite. `a part used
                           // twice` becomes `a_part_used_twice`.
                           std::string name = iInfo.param.label;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// ---------------------------------------------------------------------------
// Interfaces, sources and the navigator's root

/// A file with one object of every kind: an assembly, a part with geometry
/// used by it, and a document of the part.
struct EveryKind {
  // The members are initialized in the order they are declared, and each adds its entities to the
  // file. The file must stay first, and a product must stand before the members that use it. The
  // members keep the entity numbers the tests compare with.
  QOBStepBuilder file;
  QOBStepBuilder::Product top = file.AddProduct("A", "a");
  QOBStepBuilder::Product part = file.AddProduct("P", "p");
  std::uint64_t usage = file.AddUsage(top, part, "p.1");
  std::uint64_t shape = file.AddShape(part);
  std::uint64_t document = file.AddDocumentFile("drawing.pdf");
  // Attaching the document to the part is what puts it under the part's occurrences; without a
  // reference it would only be a file entity that belongs to no product.
  std::uint64_t reference = file.AddDocumentReference(document, {part.definition});
};

TEST_F(StepSceneTest, EachObjectAnswersToTheInterfacesOfItsKind) {
  const EveryKind every;
  LoadStep(every.file.Text());
  const std::pair<std::string, QOBMemInterfaces> expected[] = {
      {"test.stp", {ComponentsSet, NavigateObject}},
      {"a", {NavOccurrence, Component, NavigateObject}},
      {"a/p.1", {NavOccurrence, Component, NavigateObject}},
      {"a/p.1.shape", {NavRepOccurrence}},
      {N("a", every.top.definition), {NavReference, Component}},
      {"p", {NavReference, Component}},
      {"p.shape", {NavRepReference}},
      {"p.shape.instance", {NavRepInstance, NavEntity, Component}},
      {"p.1", {NavInstance, Component}},
      {"p.document", {NavReference, Component}}};
  // The table must name every object: with the counts equal and each name found below, no object
  // of the scene goes unchecked.
  ASSERT_EQ(Scene().Objects().size(), std::size(expected));
  for (const auto& [name, interfaces] : expected) {
    const QOBMemObject* object = Scene().Find(name);
    ASSERT_NE(object, nullptr) << name;
    // Each interface is asked for, not only those in the table, so an object that answers to one
    // too many fails as well.
    for (const QOBMemInterface interface : QOBMemAllInterfaces)
      EXPECT_EQ(object->AnswersTo(interface), interfaces.Has(interface))
          << name << " and " << QOBMemInterfaceName(interface);
  }
  // The navigation objects list their children, none or some.
  for (const char* name : {"test.stp", "a", "a/p.1"})
    EXPECT_TRUE(Scene().Find(name)->Rare().children.has_value()) << name;
}

TEST_F(StepSceneTest, EachObjectNotesTheEntityItCameFrom) {
  const EveryKind every;
  LoadStep(every.file.Text());
  const auto from = [](std::uint64_t iEntity, const char* iType) {
    return "#" + std::to_string(iEntity) + " " + iType;
  };
  // Objects made of one entity share its source: the top occurrence and its reference both name
  // the product definition, and the three rep objects the shape representation. An occurrence
  // below the top names its usage, as its instance does. The document names the file entity, not
  // the reference that attaches it. The set stands for the whole file and has no entity.
  const std::pair<std::string, std::string> expected[] = {
      {"test.stp", ""},
      {"a", from(every.top.definition, "PRODUCT_DEFINITION")},
      {"a/p.1", from(every.usage, "NEXT_ASSEMBLY_USAGE_OCCURRENCE")},
      {"a/p.1.shape", from(every.shape, "SHAPE_REPRESENTATION")},
      {N("a", every.top.definition), from(every.top.definition, "PRODUCT_DEFINITION")},
      {"p.shape", from(every.shape, "SHAPE_REPRESENTATION")},
      {"p.shape.instance", from(every.shape, "SHAPE_REPRESENTATION")},
      {"p.1", from(every.usage, "NEXT_ASSEMBLY_USAGE_OCCURRENCE")},
      {"p.document", from(every.document, "DOCUMENT_FILE")}};
  for (const auto& [name, source] : expected) EXPECT_EQ(SourceOf(name), source) << name;
}

TEST_F(StepSceneTest, TheNavigatorsRootIsTheSetOfTheTopOccurrencesNamedAfterTheFile) {
  QOBStepBuilder file;
  file.AddProduct("A", "a");
  file.AddProduct("B", "b");
  // The source is only a name here, as the text is passed in memory. Of the path, the root keeps
  // the last part, `model.stp`.
  LoadStep(file.Text(), "models/v2/model.stp");
  ASSERT_TRUE(Scene().frame.navigatorWindow);
  ASSERT_NE(Scene().frame.navigatorRoot, nullptr);
  EXPECT_EQ(Scene().frame.navigatorRoot->Name(), "model.stp");
  EXPECT_EQ(Joined(Scene().frame.navigatorRoot->Rare().components), "a, b");
}

// ---------------------------------------------------------------------------
// The library on a STEP file's scene

/// Two top products, the first an assembly of three levels whose parts
/// have geometry and a document.
std::string TwoTops() {
  // The car uses the wheel twice and the wheel uses the nut once, so the nut has one usage but two
  // occurrences, one under each wheel. Nothing uses the spare, which makes it the second top.
  QOBStepBuilder file;
  const auto car = file.AddProduct("C", "car");
  const auto wheel = file.AddProduct("W", "wheel");
  const auto nut = file.AddProduct("N", "nut");
  const auto spare = file.AddProduct("S", "spare");
  file.AddUsage(car, wheel, "front");
  file.AddUsage(car, wheel, "back");
  file.AddUsage(wheel, nut, "nut.1");
  file.AddShape(nut);
  file.AddDocumentReference(file.AddDocumentFile("wheel.pdf"), {wheel.definition});
  (void)spare;
  return file.Text();
}

TEST_F(StepSceneTest, RootsAreTheTopOccurrencesInFileOrder) {
  LoadStep(TwoTops());
  QOBListValQOBBaseUnknown_var roots;
  EXPECT_EQ(QOBPLMRootBrowser::RetrieveRootsNoFake(roots, Helper()), S_OK);
  // The occurrences of the wheel and the nut lie under the car and are no roots, though they are
  // occurrences as well.
  EXPECT_EQ(Names(roots), (std::vector<std::string>{"car", "spare"}));
}

/// Releases the entries of a shade list when it goes.
struct ShadeList {
  // The list holds plain pointers, and the destructor gives back one reference for each entry.
  // Copying is therefore forbidden: two copies would release the same entries twice.
  QOBListPtrQOBBaseUnknown list{0};
  ShadeList() = default;
  ShadeList(const ShadeList&) = delete;
  ShadeList& operator=(const ShadeList&) = delete;
  ~ShadeList() {
    // Positions in these lists count from 1 up to and including the size. The entries are released
    // before the list is emptied, as their pointers are gone after that; null entries are passed
    // over.
    for (int position = 1; position <= list.Size(); ++position)
      if (QOBBaseUnknown* entry = list[position]) entry->Release();
    list.RemoveAll(QOBCollec::ReleaseAllocatedMemory);
  }
  std::vector<std::string> Names(const QOBMemScene& iScene) {
    std::vector<std::string> names;
    for (int position = 1; position <= list.Size(); ++position) names.push_back(NameOf(iScene, list[position]));
    return names;
  }
};

// From a top occurrence, each occurrence per path, each with the documents
// of its reference and the representations under it, as the library walks
// them.
TEST_F(StepSceneTest, ShadeFromATopOccurrenceGivesEachOccurrencePerPath) {
  LoadStep(TwoTops());
  ShadeList items, items3d;
  QOBBaseUnknown_var top = Handle("car");
  ASSERT_EQ(QOBPLMShadeBrowser::GetRecursiveItemsToShade(top, items.list, items3d.list), S_OK);
  // One entry for the car and five for each wheel: the wheel's occurrence, its document, the nut's
  // occurrence, and the nut's rep instance and rep reference. That makes 1 + 2 * 5 = 11. What the
  // two paths share, such as `wheel.document`, is listed once per path and not merged.
  EXPECT_EQ(items.Names(Scene()),
            (std::vector<std::string>{"car", "car/front", "wheel.document", "car/front/nut.1", "nut.shape.instance",
                                      "nut.shape", "car/back", "wheel.document", "car/back/nut.1", "nut.shape.instance",
                                      "nut.shape"}));
  // The second list holds, for each path, the rep occurrence of that path and then the rep
  // instance, which is the same object both times.
  EXPECT_EQ(items3d.Names(Scene()), (std::vector<std::string>{"car/front/nut.1.shape", "nut.shape.instance",
                                                              "car/back/nut.1.shape", "nut.shape.instance"}));
}

// ---------------------------------------------------------------------------
// Files

/// A file of the test's own, removed at the end of the test.
class TestFile {
 public:
  explicit TestFile(const std::string& iText) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named after the running test, so tests do not overwrite each other's files. Two of these in
    // one test would share one path.
    _path = QOBTestFolder() / (std::string(test->name()) + ".stp");
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before a test reads it. Binary mode keeps the line ends as they are, and with them the
    // size in bytes that the bound is compared with.
    std::ofstream(_path, std::ios::binary) << iText;
  }
  // A copy would remove the file while the other still needs it.
  TestFile(const TestFile&) = delete;
  TestFile& operator=(const TestFile&) = delete;
  ~TestFile() {
    // The form of remove() that takes an error code does not throw, as a destructor must not. A
    // file that is already gone is no failure of the test.
    std::error_code ignored;
    std::filesystem::remove(_path, ignored);
  }
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// As a scene file is: the read stops at the bound (1 GiB unless told),
// before the text is known to be STEP.
TEST(StepFileTest, IsRefusedBeyondTheBoundOfTheRead) {
  const TestFile file(TwoTops());
  try {
    // The bound of 256 bytes lies below the size of the text, so the read has to stop. Should the
    // load return, the next line fails the test.
    QOBLoadSceneOrStepFile(file.Path(), {}, 256);
    ADD_FAILURE() << "loaded";
  } catch (const QOBSceneError& e) {
    // The message speaks of a scene although the file is STEP, because the bound is met before the
    // content is looked at.
    EXPECT_EQ(std::string(e.what()),
              file.Path().string() + ": the scene is larger than 256 bytes, the most that is read");
  }
}

TEST_F(StepSceneTest, AFileIsReadAsStepByWhatItHolds) {
  const TestFile file(TwoTops());
  // The bound is exactly the size of the file: a file may be as large as the bound, and only a
  // larger one is refused.
  Use(QOBLoadSceneOrStepFile(file.Path(), {}, TwoTops().size()));
  // The set is named after the file without its folder.
  EXPECT_NE(Scene().Find(file.Path().filename().string()), nullptr);
  EXPECT_NE(Scene().Find("car/front/nut.1"), nullptr);
}

}  // namespace
