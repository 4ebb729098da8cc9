/*
 * Reads the product structure of one STEP file in two ways and puts both into the same form, so
 * that a test can compare them line by line. One side loads the file into an XCAF document and
 * walks its labels; the other walks the occurrences of a scene that is already loaded. Both walks
 * go depth first and record a path before the paths below it, so the order of the lines counts in
 * the comparison. The XCAF side changes a global setting of the STEP library and opens a document,
 * and scope guards undo both, also when a read throws.
 */
#include "QOBXcafRead.h"

#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cctype>
#include <set>
#include <stdexcept>

#include "QOBStepSilence.h"

namespace {

/// Sets a text setting of the STEP library for its lifetime.
class Setting {
 public:
  // The old value is copied before SetCVal changes it. An empty value leaves the setting alone.
  // When the value is refused the constructor throws, so the destructor does not run.
  Setting(const char* iName, std::string_view iValue) : _name(iName), _old(Interface_Static::CVal(iName)) {
    if (!iValue.empty() && !Interface_Static::SetCVal(iName, std::string(iValue).c_str()))
      throw std::invalid_argument("the STEP library takes no " + std::string(iValue) + " for " + iName);
  }
  ~Setting() { Interface_Static::SetCVal(_name, _old.c_str()); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* _name;
  std::string _old;
};

/// A new XCAF document, closed at the end.
class Document {
 public:
  Document() : _application(XCAFApp_Application::GetApplication()) { _application->NewDocument("MDTV-XCAF", _document); }
  ~Document() { _application->Close(_document); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // A reference to the handle itself, because Transfer takes the handle as a non-const reference.
  Handle(TDocStd_Document)& Get() { return _document; }

 private:
  Handle(XCAFApp_Application) _application;
  Handle(TDocStd_Document) _document;
};

/// A label's name in UTF-8; empty when it has none.
std::string Name(const TDF_Label& iLabel) {
  Handle(TDataStd_Name) name;
  if (!iLabel.FindAttribute(TDataStd_Name::GetID(), name)) return {};
  return TCollection_AsciiString(name->Get()).ToCString();
}

/// Whether a shape holds geometry: a face, an edge or a vertex.
bool HoldsGeometry(const TopoDS_Shape& iShape) {
  if (iShape.IsNull()) return false;
  // Looking for edges and vertices too lets wireframes and lone points count as geometry; an empty
  // compound does not.
  for (const TopAbs_ShapeEnum type : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX})
    if (TopExp_Explorer(iShape, type).More()) return true;
  return false;
}

// Adds the path that ends at this label, then those below it. The path is passed by value, so each
// branch extends its own copy.
void AddXcafPaths(const TDF_Label& iShape, QOBReadPath iPath, std::vector<QOBReadPath>& oPaths) {
  const bool assembly = XCAFDoc_ShapeTool::IsAssembly(iShape);
  iPath.shape = !assembly && HoldsGeometry(XCAFDoc_ShapeTool::GetShape(iShape));
  oPaths.push_back(iPath);
  if (!assembly) return;
  TDF_LabelSequence components;
  XCAFDoc_ShapeTool::GetComponents(iShape, components);
  for (const TDF_Label& component : components) {
    TDF_Label used;
    // A component that refers to no shape has no product to name, so it gives no path.
    if (!XCAFDoc_ShapeTool::GetReferredShape(component, used)) continue;
    QOBReadPath path = iPath;
    // The component's label carries the usage's name, the referred label the product's.
    path.steps.emplace_back(Name(component), Name(used));
    AddXcafPaths(used, std::move(path), oPaths);
  }
}

/// Adds the paths from an occurrence, and the documents of the products
/// met first (`iMet`).
void AddScenePaths(const QOBSceneFile& iFile, const QOBMemObject& iOccurrence, QOBReadPath iPath,
                   QOBReadStructure& oStructure, std::set<const QOBMemObject*>& iMet) {
  iPath.shape = !iOccurrence.repOccurrences.empty();
  oStructure.paths.push_back(iPath);
  // The navigation children beyond the child occurrences are the documents.
  if (iMet.insert(iOccurrence.referenceOfOccurrence).second)
    for (std::size_t d = iOccurrence.childOccurrences.size(); d < iOccurrence.Rare().children->size(); ++d)
      oStructure.documents.push_back(QOBFileName(iFile, *iOccurrence.referenceOfOccurrence) + " : document");
  for (const QOBMemObject* child : iOccurrence.childOccurrences) {
    QOBReadPath path = iPath;
    path.steps.emplace_back(QOBFileName(iFile, *child->instanceOfOccurrence),
                            QOBFileName(iFile, *child->referenceOfOccurrence));
    AddScenePaths(iFile, *child, std::move(path), oStructure, iMet);
  }
}

// False for an empty text, so a name that ends in `#123.` keeps its ending.
bool AllDigits(std::string_view iText) {
  for (const char c : iText)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return !iText.empty();
}

}  // namespace

QOBReadStructure QOBXcafStructure(const std::string& iPath, std::string_view iCodePage) {
  const QOBStep::Silence silence;
  // Init registers the STEP library's parameters, so it must come before the code page is read and
  // set.
  STEPCAFControl_Controller::Init();
  const Setting codePage("read.step.codepage", iCodePage);
  Document document;
  STEPCAFControl_Reader reader;
  // Names only: colours, layers, properties and the rest change no label
  // of the structure, and take time.
  reader.SetNameMode(Standard_True);
  reader.SetColorMode(Standard_False);
  reader.SetLayerMode(Standard_False);
  reader.SetPropsMode(Standard_False);
  reader.SetSHUOMode(Standard_False);
  reader.SetGDTMode(Standard_False);
  reader.SetMatMode(Standard_False);
  reader.SetViewMode(Standard_False);
  if (reader.ReadFile(iPath.c_str()) != IFSelect_RetDone) throw std::runtime_error(iPath + ": XCAF cannot read the file");
  if (!reader.Transfer(document.Get())) throw std::runtime_error(iPath + ": XCAF transfers nothing");
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document.Get()->Main());
  TDF_LabelSequence free;
  // Free shapes are those that no other shape uses as a component, which makes them the tops.
  shapes->GetFreeShapes(free);
  QOBReadStructure structure;
  for (const TDF_Label& top : free) {
    structure.tops.push_back(Name(top));
    AddXcafPaths(top, QOBReadPath{Name(top), {}, false}, structure.paths);
  }
  return structure;
}

QOBReadStructure QOBSceneStructure(const QOBSceneFile& iFile) {
  QOBReadStructure structure;
  // Shared by all tops, so a product used under several of them lists its documents once.
  std::set<const QOBMemObject*> met;
  for (const QOBMemObject* top : iFile.scene->frame.navigatorRoot->Rare().components) {
    const std::string name = QOBFileName(iFile, *top->referenceOfOccurrence);
    structure.tops.push_back(name);
    AddScenePaths(iFile, *top, QOBReadPath{name, {}, false}, structure, met);
  }
  return structure;
}

std::vector<std::string> QOBPathLines(const std::vector<QOBReadPath>& iPaths) {
  std::vector<std::string> lines;
  for (const QOBReadPath& path : iPaths) {
    std::string line = path.top;
    // The whole path is one line, so a usage named differently shows up in each path that runs
    // through it.
    for (const auto& [usage, product] : path.steps) line += " | " + usage + " [" + product + "]";
    lines.push_back(line + (path.shape ? " : shape" : ""));
  }
  return lines;
}

std::string QOBFileName(const QOBSceneFile& iFile, const QOBMemObject& iObject) {
  // An object whose index lies beyond the sources gets an empty source, and its name is returned
  // unchanged.
  const std::string source = iObject.Index() < iFile.sources.size() ? iFile.sources[iObject.Index()] : std::string();
  // The entity is the source's text up to the first space, or all of it when there is none.
  const std::string entity = source.substr(0, source.find(' '));
  std::string name(iObject.Name());
  if (entity.empty()) return name;
  // `#123` for no name; `#123:...` for a name that starts with `:`.
  if (name == entity) return {};
  // With entity `#22`, the scene name `#22:x` gives back `:x`; a suffix after it is still removed
  // below.
  if (name.starts_with(entity + ":")) name.erase(0, entity.size());
  // `NAME#123`, or `NAME#123.2` when that one is taken too.
  const std::size_t at = name.rfind(entity);
  // The last match is taken, so an equal text earlier in the file's own name stays. A match at the
  // very start is no suffix.
  if (at != std::string::npos && at > 0) {
    const std::string_view rest = std::string_view(name).substr(at + entity.size());
    // With entity `#22`, `pin#22` and `pin#22.2` both become `pin`, while `pin#221` stays whole,
    // since its rest `1` does not start with a dot.
    if (rest.empty() || (rest.front() == '.' && AllDigits(rest.substr(1)))) name.erase(at);
  }
  return name;
}
