// Making a description's parts with Open CASCADE's modelling and writing
// them, with the assemblies, as a STEP file through an XCAF document: a
// label with a name for each part and assembly, a component label with a
// name and a placement for each use.
//
// The file is written to memory with the STEP library's own writer of a
// model, as its writing to a file does, after the header's time stamp is
// fixed: the bytes are then the same on every run. Open CASCADE 7.6 writes
// a name's characters beyond ASCII as they are in UTF-8, not as escapes.
#include "QOBMakeStep.h"

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <Interface_Static.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <numbers>
#include <sstream>
#include <unordered_map>

#include "QOBSafeText.h"
#include "QOBStepSilence.h"

namespace {

/// The largest size of a solid, and the farthest placement, in millimetres.
constexpr double kMostSize = 1e5;
constexpr double kMostDistance = 1e6;

/// Open CASCADE's settings and messenger are the process's: one file at a
/// time.
std::mutex gMaking;

/// Sets one of the writer's settings (Interface_Static) for its lifetime.
class Setting {
 public:
  Setting(const char* iName, int iValue) : _name(iName), _old(Interface_Static::IVal(iName)) {
    Interface_Static::SetIVal(iName, iValue);
  }
  ~Setting() { Interface_Static::SetIVal(_name, _old); }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* _name;
  int _old;
};

/// A new XCAF document, closed at the end.
class Document {
 public:
  Document() : _application(XCAFApp_Application::GetApplication()) { _application->NewDocument("MDTV-XCAF", _document); }
  ~Document() { _application->Close(_document); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Handle(XCAFDoc_ShapeTool) Shapes() const { return XCAFDoc_DocumentTool::ShapeTool(_document->Main()); }

 private:
  Handle(XCAFApp_Application) _application;
  Handle(TDocStd_Document) _document;
};

/// A number as a message gives it: `0.5`, `100000`.
std::string NumberText(double iValue) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, iValue, std::chars_format::general, 12);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

/// Where a value of the description is, as its JSON names it.
std::string PartPlace(const QOBStepDescription& iDescription, std::size_t iPart) {
  return "parts[" + std::to_string(iPart) + "] (" + QOBSafeQuote(iDescription.parts[iPart].name, 60) + ")";
}
std::string AssemblyPlace(const QOBStepDescription& iDescription, std::size_t iAssembly) {
  return "assemblies[" + std::to_string(iAssembly) + "] (" + QOBSafeQuote(iDescription.assemblies[iAssembly].name, 60) +
         ")";
}

/// A product of the description: a part or an assembly, by its index.
struct Product {
  bool assembly;
  std::size_t index;
};

/// Checks a description before anything is made, and orders its
/// assemblies so that each comes after those it uses.
class Checker {
 public:
  Checker(const QOBStepDescription& iDescription, std::string_view iSource)
      : _description(iDescription), _source(iSource) {}

  void Check() {
    for (std::size_t p = 0; p < _description.parts.size(); ++p) CheckPart(p);
    for (std::size_t a = 0; a < _description.assemblies.size(); ++a)
      AddName(_description.assemblies[a].name, {true, a}, AssemblyPlace(_description, a));
    for (std::size_t a = 0; a < _description.assemblies.size(); ++a) CheckUses(a);
    if (_description.parts.empty() && _description.assemblies.empty())
      Refuse("top level", "no parts and no assemblies: the file would hold no product");
    OrderAssemblies();
    CheckLevels();
  }

  const std::unordered_map<std::string, Product>& Products() const noexcept { return _products; }
  /// The assemblies, each after every assembly it uses.
  const std::vector<std::size_t>& Order() const noexcept { return _order; }
  /// Whether an assembly uses the product.
  bool Used(Product iProduct) const { return (iProduct.assembly ? _usedAssemblies : _usedParts)[iProduct.index]; }

 private:
  [[noreturn]] void Refuse(const std::string& iPlace, const std::string& iWhat) const {
    throw QOBStepMakeError(QOBSafeText(_source) + ": " + iPlace + ": " + iWhat);
  }

  void CheckName(const std::string& iName, const std::string& iPlace) const {
    if (iName.empty()) Refuse(iPlace, "an empty name; a product and a usage need one");
    if (QOBSafeText(iName, 0) != iName)
      Refuse(iPlace, "the name " + QOBSafeQuote(iName) + " holds a control character or bytes that are no UTF-8");
    // The writer drops spaces around a name: the file would hold another.
    if (iName.front() == ' ' || iName.back() == ' ')
      Refuse(iPlace, "the name " + QOBSafeQuote(iName) + " starts or ends with a space, which the writer drops");
  }

  void AddName(const std::string& iName, Product iProduct, const std::string& iPlace) {
    CheckName(iName, iPlace + ".name");
    if (!_products.emplace(iName, iProduct).second)
      Refuse(iPlace + ".name", "a second part or assembly named " + QOBSafeQuote(iName));
  }

  void CheckNumber(double iValue, double iLeast, double iMost, const std::string& iPlace, std::string_view iWhat) const {
    if (!std::isfinite(iValue) || iValue < iLeast || iValue > iMost)
      Refuse(iPlace, std::string(iWhat) + " of " + NumberText(iValue) + "; it lies from " + NumberText(iLeast) + " to " +
                         NumberText(iMost));
  }

  void CheckDirection(const std::array<double, 3>& iAxis, const std::string& iPlace) const {
    for (const double c : iAxis) CheckNumber(c, -kMostDistance, kMostDistance, iPlace, "an axis component");
    if (std::hypot(iAxis[0], iAxis[1], iAxis[2]) < 1e-9) Refuse(iPlace, "an axis of length 0");
  }

  void CheckSolid(const QOBStepSolid& iSolid, const std::string& iPlace) const {
    // The key of the kind in a description, and where its sizes start
    // there: a prism gives its sides first.
    struct Kind {
      const char* key;
      std::size_t sizes;
      std::size_t first;
    };
    static constexpr Kind kKinds[] = {{"box", 3, 0}, {"cylinder", 2, 0}, {"cone", 3, 0}, {"prism", 2, 1}};
    const Kind& kind = kKinds[static_cast<int>(iSolid.kind)];
    if (iSolid.size.size() != kind.sizes)
      Refuse(iPlace + "." + kind.key, "a " + std::string(kind.key) + " has " + std::to_string(kind.sizes + kind.first) +
                                          " numbers, not " + std::to_string(iSolid.size.size() + kind.first));
    for (std::size_t i = 0; i < iSolid.size.size(); ++i) {
      // A cone may come to a point at its foot or its top.
      const bool radiusOfCone = iSolid.kind == QOBStepSolid::Kind::Cone && i < 2;
      CheckNumber(iSolid.size[i], radiusOfCone ? 0 : 1e-3, kMostSize,
                  iPlace + "." + kind.key + "[" + std::to_string(i + kind.first) + "]", "a size");
    }
    if (iSolid.kind == QOBStepSolid::Kind::Cone && std::abs(iSolid.size[0] - iSolid.size[1]) < 1e-3)
      Refuse(iPlace, "a cone with the same radius at its foot and its top: that is a cylinder");
    if (iSolid.kind == QOBStepSolid::Kind::Prism && (iSolid.sides < 3 || iSolid.sides > 64))
      Refuse(iPlace, "a prism has 3 to 64 sides, not " + std::to_string(iSolid.sides));
    for (const double c : iSolid.at) CheckNumber(c, -kMostDistance, kMostDistance, iPlace + ".at", "a coordinate");
    CheckDirection(iSolid.axis, iPlace + ".axis");
  }

  void CheckPart(std::size_t iPart) {
    const QOBStepPart& part = _description.parts[iPart];
    const std::string place = PartPlace(_description, iPart);
    AddName(part.name, {false, iPart}, place);
    CheckSolid(part.body, place);
    CheckNumber(part.fillet, 0, kMostSize, place + ".fillet", "a radius");
    CheckNumber(part.chamfer, 0, kMostSize, place + ".chamfer", "a distance");
    if (part.fillet > 0 && part.chamfer > 0) Refuse(place, "both a fillet and a chamfer; a body's edges get one of them");
    for (std::size_t s = 0; s < part.added.size(); ++s) CheckSolid(part.added[s], place + ".add[" + std::to_string(s) + "]");
    for (std::size_t s = 0; s < part.cut.size(); ++s) CheckSolid(part.cut[s], place + ".cut[" + std::to_string(s) + "]");
  }

  void CheckUses(std::size_t iAssembly) {
    const QOBStepAssembly& assembly = _description.assemblies[iAssembly];
    const std::string place = AssemblyPlace(_description, iAssembly);
    if (assembly.uses.empty()) Refuse(place + ".uses", "an assembly that uses nothing");
    for (std::size_t u = 0; u < assembly.uses.size(); ++u) {
      const QOBStepUse& use = assembly.uses[u];
      const std::string at = place + ".uses[" + std::to_string(u) + "]";
      const auto product = _products.find(use.product);
      if (product == _products.end()) Refuse(at + ".use", "no part or assembly named " + QOBSafeQuote(use.product));
      if (!use.name.empty()) CheckName(use.name, at + ".name");
      for (const double c : use.at) CheckNumber(c, -kMostDistance, kMostDistance, at + ".at", "a coordinate");
      CheckDirection(use.axis, at + ".axis");
      CheckNumber(use.angle, -36000, 36000, at + ".angle", "an angle");
      (product->second.assembly ? _usedAssemblies : _usedParts)[product->second.index] = true;
    }
  }

  /// Orders the assemblies, depth first without recursion; refuses a cycle.
  void OrderAssemblies() {
    const std::size_t count = _description.assemblies.size();
    enum : unsigned char { kUnseen, kOnPath, kDone };
    std::vector<unsigned char> state(count, kUnseen);
    struct Frame {
      std::size_t assembly;
      std::size_t next;
    };
    std::vector<Frame> path;
    for (std::size_t start = 0; start < count; ++start) {
      if (state[start] != kUnseen) continue;
      state[start] = kOnPath;
      path.push_back({start, 0});
      while (!path.empty()) {
        Frame& frame = path.back();
        const QOBStepAssembly& assembly = _description.assemblies[frame.assembly];
        if (frame.next == assembly.uses.size()) {
          state[frame.assembly] = kDone;
          _order.push_back(frame.assembly);
          path.pop_back();
          continue;
        }
        const Product used = _products.at(assembly.uses[frame.next++].product);
        if (!used.assembly || state[used.index] == kDone) continue;
        if (state[used.index] == kOnPath)
          Refuse(AssemblyPlace(_description, frame.assembly), "uses " + QOBSafeQuote(_description.assemblies[used.index].name) +
                                                                  ", which uses it in turn: assemblies form no cycle");
        state[used.index] = kOnPath;
        path.push_back({used.index, 0});
      }
    }
  }

  /// Refuses an assembly whose deepest path, its parts' level included,
  /// has more levels than the writer takes.
  void CheckLevels() const {
    std::vector<std::size_t> levels(_description.assemblies.size(), 0);
    for (const std::size_t a : _order) {
      std::size_t deepest = 1;
      for (const QOBStepUse& use : _description.assemblies[a].uses) {
        const Product used = _products.at(use.product);
        deepest = std::max(deepest, used.assembly ? levels[used.index] : 1);
      }
      levels[a] = deepest + 1;
      if (levels[a] > QOBStepMaxLevels)
        Refuse(AssemblyPlace(_description, a), "nests " + std::to_string(levels[a]) + " levels deep, more than the " +
                                                   std::to_string(QOBStepMaxLevels) + " that are written");
    }
  }

  const QOBStepDescription& _description;
  std::string _source;
  std::unordered_map<std::string, Product> _products;
  std::vector<bool> _usedParts = std::vector<bool>(_description.parts.size(), false);
  std::vector<bool> _usedAssemblies = std::vector<bool>(_description.assemblies.size(), false);
  std::vector<std::size_t> _order;
};

gp_Dir Direction(const std::array<double, 3>& iAxis) { return gp_Dir(iAxis[0], iAxis[1], iAxis[2]); }
gp_Pnt Point(const std::array<double, 3>& iAt) { return gp_Pnt(iAt[0], iAt[1], iAt[2]); }

/// A regular prism: its polygon in the frame's xy plane, swept along z.
TopoDS_Shape MakePrism(const gp_Ax2& iFrame, int iSides, double iRadius, double iHeight) {
  BRepBuilderAPI_MakePolygon polygon;
  for (int side = 0; side < iSides; ++side) {
    const double angle = 2 * std::numbers::pi * side / iSides;
    const gp_Vec offset = gp_Vec(iFrame.XDirection()) * (iRadius * std::cos(angle)) +
                          gp_Vec(iFrame.YDirection()) * (iRadius * std::sin(angle));
    polygon.Add(iFrame.Location().Translated(offset));
  }
  polygon.Close();
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(polygon.Wire(), Standard_True).Face();
  return BRepPrimAPI_MakePrism(face, gp_Vec(iFrame.Direction()) * iHeight).Shape();
}

TopoDS_Shape MakeSolid(const QOBStepSolid& iSolid) {
  const gp_Ax2 frame(Point(iSolid.at), Direction(iSolid.axis));
  const std::vector<double>& size = iSolid.size;
  switch (iSolid.kind) {
    case QOBStepSolid::Kind::Box:
      return BRepPrimAPI_MakeBox(frame, size[0], size[1], size[2]).Shape();
    case QOBStepSolid::Kind::Cylinder:
      return BRepPrimAPI_MakeCylinder(frame, size[0], size[1]).Shape();
    case QOBStepSolid::Kind::Cone:
      return BRepPrimAPI_MakeCone(frame, size[0], size[1], size[2]).Shape();
    case QOBStepSolid::Kind::Prism:
      return MakePrism(frame, iSolid.sides, size[0], size[1]);
  }
  return {};
}

/// The edges of a body that a round or bevel may follow: every edge but the
/// seams of its closed faces and the degenerate ones (a cone's apex).
std::vector<TopoDS_Edge> RoundableEdges(const TopoDS_Shape& iBody) {
  TopTools_IndexedMapOfShape seams;
  for (TopExp_Explorer face(iBody, TopAbs_FACE); face.More(); face.Next())
    for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next())
      if (BRep_Tool::IsClosed(TopoDS::Edge(edge.Current()), TopoDS::Face(face.Current()))) seams.Add(edge.Current());
  TopTools_IndexedMapOfShape edges;
  TopExp::MapShapes(iBody, TopAbs_EDGE, edges);
  std::vector<TopoDS_Edge> roundable;
  for (int i = 1; i <= edges.Extent(); ++i) {
    const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
    if (!seams.Contains(edge) && !BRep_Tool::Degenerated(edge)) roundable.push_back(edge);
  }
  return roundable;
}

/// Makes the solid of a part, or raises QOBStepMakeError with `iPlace`.
class PartMaker {
 public:
  PartMaker(const QOBStepPart& iPart, std::string iPlace) : _part(iPart), _place(std::move(iPlace)) {}

  TopoDS_Shape Make() const {
    TopoDS_Shape shape = Step(".body", [&] { return MakeSolid(_part.body); });
    if (_part.fillet > 0) shape = Step(".fillet", [&] { return Round(shape); });
    if (_part.chamfer > 0) shape = Step(".chamfer", [&] { return Bevel(shape); });
    for (std::size_t s = 0; s < _part.added.size(); ++s)
      shape = Step(".add[" + std::to_string(s) + "]", [&] {
        BRepAlgoAPI_Fuse fuse(shape, MakeSolid(_part.added[s]));
        return fuse.IsDone() && !fuse.HasErrors() ? fuse.Shape() : TopoDS_Shape();
      });
    for (std::size_t s = 0; s < _part.cut.size(); ++s)
      shape = Step(".cut[" + std::to_string(s) + "]", [&] {
        BRepAlgoAPI_Cut cut(shape, MakeSolid(_part.cut[s]));
        return cut.IsDone() && !cut.HasErrors() ? cut.Shape() : TopoDS_Shape();
      });
    return Solid(shape);
  }

 private:
  /// Runs one operation of the modelling; refuses its failure, an exception
  /// of Open CASCADE's among them, and a result that is not a valid solid.
  template <class Operation>
  TopoDS_Shape Step(const std::string& iWhere, Operation&& iOperation) const {
    TopoDS_Shape shape;
    try {
      shape = iOperation();
    } catch (const Standard_Failure& e) {
      Refuse(iWhere, std::string("Open CASCADE cannot make it (") + QOBSafeText(e.GetMessageString(), 80) + ")");
    }
    if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_SOLID).More())
      Refuse(iWhere, "Open CASCADE cannot make it, or it leaves no solid");
    if (!BRepCheck_Analyzer(shape).IsValid()) Refuse(iWhere, "Open CASCADE makes an invalid solid of it");
    return shape;
  }

  TopoDS_Shape Round(const TopoDS_Shape& iBody) const {
    BRepFilletAPI_MakeFillet fillet(iBody);
    for (const TopoDS_Edge& edge : RoundableEdges(iBody)) fillet.Add(_part.fillet, edge);
    fillet.Build();
    return fillet.IsDone() ? fillet.Shape() : TopoDS_Shape();
  }

  TopoDS_Shape Bevel(const TopoDS_Shape& iBody) const {
    BRepFilletAPI_MakeChamfer chamfer(iBody);
    for (const TopoDS_Edge& edge : RoundableEdges(iBody)) chamfer.Add(_part.chamfer, edge);
    chamfer.Build();
    return chamfer.IsDone() ? chamfer.Shape() : TopoDS_Shape();
  }

  /// The part's one solid, as the writer then writes a solid's B-rep; a
  /// compound when the cuts leave several.
  static TopoDS_Shape Solid(const TopoDS_Shape& iShape) {
    TopExp_Explorer solids(iShape, TopAbs_SOLID);
    const TopoDS_Shape first = solids.Current();
    solids.Next();
    return solids.More() ? iShape : first;
  }

  [[noreturn]] void Refuse(const std::string& iWhere, const std::string& iWhat) const {
    throw QOBStepMakeError(_place + (iWhere == ".body" ? "" : iWhere) + ": " + iWhat);
  }

  const QOBStepPart& _part;
  std::string _place;
};

TCollection_ExtendedString Text(const std::string& iUtf8) { return TCollection_ExtendedString(iUtf8.c_str(), Standard_True); }

/// A use's placement: turned about its axis through the origin, then moved.
TopLoc_Location Placement(const QOBStepUse& iUse) {
  gp_Trsf turn;
  if (iUse.angle != 0) turn.SetRotation(gp_Ax1(gp::Origin(), Direction(iUse.axis)), iUse.angle * std::numbers::pi / 180);
  gp_Trsf move;
  move.SetTranslation(gp_Vec(iUse.at[0], iUse.at[1], iUse.at[2]));
  return TopLoc_Location(move * turn);
}

/// Fills an XCAF document with the description's parts and assemblies.
class DocumentFiller {
 public:
  DocumentFiller(const QOBStepDescription& iDescription, const Checker& iChecker, std::string_view iSource,
                 const Handle(XCAFDoc_ShapeTool)& iShapes)
      : _description(iDescription), _checker(iChecker), _source(iSource), _shapes(iShapes) {}

  /// The labels of the top products: the assemblies that none uses, then the
  /// parts.
  TDF_LabelSequence Fill() {
    for (std::size_t p = 0; p < _description.parts.size(); ++p) {
      const TopoDS_Shape solid = PartMaker(_description.parts[p], QOBSafeText(_source) + ": " + PartPlace(_description, p)).Make();
      const TDF_Label label = _shapes->AddShape(solid, Standard_False);
      TDataStd_Name::Set(label, Text(_description.parts[p].name));
      _parts.push_back(label);
    }
    _assemblies.resize(_description.assemblies.size());
    for (const std::size_t a : _checker.Order()) AddAssembly(a);
    _shapes->UpdateAssemblies();
    TDF_LabelSequence tops;
    for (std::size_t a = 0; a < _assemblies.size(); ++a)
      if (!_checker.Used({true, a})) tops.Append(_assemblies[a]);
    for (std::size_t p = 0; p < _parts.size(); ++p)
      if (!_checker.Used({false, p})) tops.Append(_parts[p]);
    return tops;
  }

 private:
  void AddAssembly(std::size_t iAssembly) {
    const QOBStepAssembly& assembly = _description.assemblies[iAssembly];
    const TDF_Label label = _shapes->NewShape();
    TDataStd_Name::Set(label, Text(assembly.name));
    std::unordered_map<std::string, unsigned> uses;
    for (const QOBStepUse& use : assembly.uses) {
      const Product product = _checker.Products().at(use.product);
      const TDF_Label& used = product.assembly ? _assemblies[product.index] : _parts[product.index];
      const TDF_Label component = _shapes->AddComponent(label, used, Placement(use));
      const unsigned count = ++uses[use.product];
      TDataStd_Name::Set(component, Text(use.name.empty() ? use.product + "." + std::to_string(count) : use.name));
    }
    _assemblies[iAssembly] = label;
  }

  const QOBStepDescription& _description;
  const Checker& _checker;
  std::string_view _source;
  Handle(XCAFDoc_ShapeTool) _shapes;
  std::vector<TDF_Label> _parts;
  std::vector<TDF_Label> _assemblies;
};

/// Writes the model of a writer that has transferred its shapes, as its
/// writing to a file would, to memory.
std::string Bytes(STEPControl_Writer& iWriter) {
  const Handle(StepData_StepModel) model = iWriter.Model();
  const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(iWriter.WS()->Protocol());
  StepData_StepWriter writer(model);
  writer.SendModel(protocol);
  std::ostringstream bytes;
  if (!writer.Print(bytes)) throw QOBStepMakeError("the STEP library cannot write the model");
  return std::move(bytes).str();
}

/// Makes the file of a checked description.
std::string Make(const QOBStepDescription& iDescription, const Checker& iChecker, std::string_view iFileName,
                 std::string_view iSource) {
  STEPCAFControl_Controller::Init();
  const Document document;
  const TDF_LabelSequence tops = DocumentFiller(iDescription, iChecker, iSource, document.Shapes()).Fill();

  STEPCAFControl_Writer writer;
  // Names only: the descriptions set nothing else, and the writing of
  // colours and layers walks every occurrence.
  writer.SetNameMode(Standard_True);
  writer.SetColorMode(Standard_False);
  writer.SetLayerMode(Standard_False);
  writer.SetPropsMode(Standard_False);
  writer.SetSHUOMode(Standard_False);
  writer.SetDimTolMode(Standard_False);
  writer.SetMaterialMode(Standard_False);
  // AP214 IS (`AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }`), with the
  // assembly structure; edges by their 3D curves alone, without the curves
  // in the parameters of their faces, as most systems write them.
  const Setting schema("write.step.schema", 4);
  const Setting assemblies("write.step.assembly", 1);
  const Setting surfaceCurves("write.surfacecurve.mode", 0);
  if (!writer.Transfer(tops, STEPControl_AsIs))
    throw QOBStepMakeError(QOBSafeText(iSource) + ": the STEP library cannot transfer the assembly");
  APIHeaderSection_MakeHeader header(writer.ChangeWriter().Model());
  header.SetName(new TCollection_HAsciiString(std::string(iFileName).c_str()));
  header.SetTimeStamp(new TCollection_HAsciiString(std::string(QOBStepMadeTimeStamp).c_str()));
  return Bytes(writer.ChangeWriter());
}

}  // namespace

std::string QOBMakeStep(const QOBStepDescription& iDescription, std::string_view iFileName, std::string_view iSource) {
  Checker checker(iDescription, iSource);
  checker.Check();
  const std::lock_guard lock(gMaking);
  const QOBStep::Silence silence;
  try {
    return Make(iDescription, checker, iFileName, iSource);
  } catch (const Standard_Failure& e) {
    throw QOBStepMakeError(QOBSafeText(iSource) + ": Open CASCADE failed: " + QOBSafeText(e.GetMessageString(), 80));
  }
}
