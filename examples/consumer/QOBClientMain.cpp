// Stands in for the client: builds a platform state with the in-memory
// platform, runs the client module on it, and checks each answer and that
// every reference and list the calls took was given back.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "QOBClientModule.h"
#include "QOBMemScene.h"

namespace {
using enum QOBMemInterface;

/// An assembly with a wheel, a representation and a manual, on a desk with
/// the session's working area, a folder and a display group.
void Build(QOBMemScene& scene) {
  // The links set up further down store the addresses of these objects, so each returned reference
  // has to stay valid while later objects are added.
  const auto add = [&](const char* iName, QOBMemInterfaces iInterfaces) -> QOBMemObject& {
    return scene.Add(iName, iInterfaces);
  };
  QOBMemObject& bikeOcc = add("Bike.1", {NavOccurrence, Component, NavigateObject});
  QOBMemObject& bike = add("Bike", {NavReference, Component, LomObject});
  QOBMemObject& bikeInst = add("Bike.inst", {NavInstance, Component});
  QOBMemObject& wheelOcc = add("Wheel.1", {NavOccurrence, Component});
  QOBMemObject& wheel = add("Wheel", {NavReference, Component});
  QOBMemObject& wheelInst = add("Wheel.inst", {NavInstance, Component});
  QOBMemObject& body = add("Bike.Body", {NavRepReference, Component});
  QOBMemObject& bodyInst = add("Bike.Body.inst", {NavRepInstance, NavEntity, Component});
  QOBMemObject& bodyOcc = add("Bike.1.Body", {NavRepOccurrence, Component});
  QOBMemObject& rim = add("Wheel.Rim", {NavRepReference, Component});
  QOBMemObject& rimInst = add("Wheel.Rim.inst", {NavRepInstance, NavEntity, Component});
  QOBMemObject& manual = add("Manual", {NavReference, Component});
  QOBMemObject& manualInst = add("Manual.1", {NavInstance, Component});

  // An occurrence links both to its reference and to its instance, and the instance links to the
  // same reference. The two routes must agree: Bike.1 leads to Bike directly and through
  // Bike.inst.
  bikeOcc.referenceOfOccurrence = &bike;
  bikeOcc.instanceOfOccurrence = &bikeInst;
  bikeOcc.childOccurrences = {&wheelOcc};
  bikeOcc.repOccurrences = {&bodyOcc};
  // The manual hangs only below the navigation children, not among the child occurrences, so the
  // shading check covers both ways down from Bike.1.
  bikeOcc.EditRare().children = std::vector<QOBMemObject*>{&manualInst};
  bike.EditRare().plmType = "Product";
  bike.childEntities = {&bodyInst};
  bikeInst.referenceOfInstance = &bike;
  wheelOcc.referenceOfOccurrence = &wheel;
  wheelOcc.instanceOfOccurrence = &wheelInst;
  wheel.EditRare().plmType = "Part";
  wheel.childEntities = {&rimInst};
  wheelInst.referenceOfInstance = &wheel;
  bodyInst.repReferenceOfRepInstance = &body;
  // A representation occurrence is linked to its instance alone; Bike.Body is reached from there
  // through bodyInst.
  bodyOcc.repInstanceOfRepOccurrence = &bodyInst;
  rimInst.repReferenceOfRepInstance = &rim;
  // Only this representation instance carries the flag. In the shading check Wheel.Rim.inst
  // appears in the 3D list alone, while the unflagged Bike.Body.inst appears in both lists.
  rimInst.onceInstanciable = true;
  manual.EditRare().plmType = "Manual";
  manualInst.referenceOfInstance = &manual;
  scene.AddPLMType("Product", std::nullopt);
  scene.AddPLMType("Part", std::nullopt);
  scene.AddPLMType("Document", std::nullopt);
  // Manual.1 reaches the shaded items through this parent: its reference has the type Manual,
  // which lies under Document. Product and Part have no parent type.
  scene.AddPLMType("Manual", "Document");

  QOBMemObject& desk = add("Desk", {NavigateObject});
  QOBMemObject& session = add("Session", {NavReference, Component, LomObject, Alias, OccurrenceNavigate});
  QOBMemObject& selection = add("Selection", {OccurrenceNavigate, Alias});
  QOBMemObject& saddle = add("Saddle", {OccurrenceNavigate, Component});
  QOBMemObject& specs = add("Specs", {NavReference, Component, LomObject, Alias});
  QOBMemObject& group = add("Group", {NavigateObject});
  QOBMemObject& frame = add("Frame", {NavReference, Component, LomObject});
  // The order matters, because the root checks compare whole lists: the roots are expected in the
  // order of these children.
  desk.EditRare().children = std::vector<QOBMemObject*>{&bikeOcc, &session, &specs, &group};
  session.EditRare().supports = {"ZALFLD_FolderRootReference"};
  session.EditRare().alias = "Session_Working_Area";
  session.EditRare().childNavigations = {&selection};
  selection.EditRare().alias = "Selected Objects";
  selection.EditRare().childNavigations = {&saddle};
  specs.EditRare().supports = {"ZALFLD_FolderReference"};
  specs.EditRare().alias = "Specifications";
  // Group is no component itself, so the root checks expect its child Frame in its place.
  group.EditRare().children = std::vector<QOBMemObject*>{&frame};

  // A navigator window's root: a set of components.
  QOBMemObject& set = add("Set", {ComponentsSet, Component});
  set.EditRare().components = {&bike, &frame};

  scene.frame.layout = true;
  scene.frame.layoutWindow = true;
  scene.frame.content = &desk;
}

// Gives the four codes the checks name as words and any other as eight hexadecimal digits, so an
// unexpected failure stays readable in the output. The longest text, 0x and eight digits with the
// closing null, takes 11 of the 16 characters.
std::string Code(HRESULT iCode) {
  if (iCode == S_OK) return "S_OK";
  if (iCode == S_FALSE) return "S_FALSE";
  if (iCode == E_FAIL) return "E_FAIL";
  if (iCode == E_INVALIDARG) return "E_INVALIDARG";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(iCode));
  return hex;
}

class Client {
 public:
  // Keeps a reference to the scene, which must outlive the client.
  explicit Client(QOBMemScene& iScene) : _scene(iScene) {}

  // The name must be that of an object in the scene, since the result of Find is used at once.
  QOBBaseUnknown_var Node(const char* iName) const { return _scene.Find(iName)->Unknown(); }
  std::string Name(const QOBBaseUnknown_var& iHandle) const {
    return iHandle.Get() ? _scene.NameOf(iHandle.Get()) : "null";
  }
  // Joins the names in order. The text starts as one bracket, so a size above 1 means a name is
  // already there and a comma is due; an empty sequence gives [].
  template <class Handles>
  std::string Names(const Handles& iHandles) const {
    std::string text = "[";
    for (const QOBBaseUnknown_var& handle : iHandles) text += (text.size() > 1 ? ", " : "") + Name(handle);
    return text + "]";
  }
  // Positions in a platform list run from 1 to Size() inclusive. The entries are copied into a
  // vector so that the template above can walk them.
  std::string Names(const QOBListValQOBBaseUnknown_var& iList) const {
    std::vector<QOBBaseUnknown_var> handles;
    for (int position = 1; position <= iList.Size(); ++position) handles.push_back(iList[position]);
    return Names(handles);
  }

  /// Prints one answer and whether it is the expected one.
  void Expect(const std::string& iWhat, const std::string& iGot, const std::string& iExpected) {
    // The comparison is on the whole text, so a changed order of names fails as surely as a
    // missing one. A failure is counted and the run goes on, so one run shows every difference.
    const bool same = iGot == iExpected;
    std::printf("%s %s: %s\n", same ? "ok  " : "FAIL", iWhat.c_str(), iGot.c_str());
    if (!same) {
      std::printf("     expected: %s\n", iExpected.c_str());
      ++_failures;
    }
  }
  int Failures() const { return _failures; }

 private:
  QOBMemScene& _scene;
  int _failures = 0;
};

void Run(QOBMemScene& scene, Client& client) {
  // The three rows cover the different outcomes. An occurrence yields both reference and instance;
  // a reference yields itself and no instance, which is S_FALSE rather than an error; a
  // representation occurrence stands as its own reference but still has an instance.
  const std::pair<const char*, const char*> resolutions[] = {
      {"Wheel.1", "GetReference S_OK Wheel, GetInstance S_OK Wheel.inst, GetReferenceInstance S_OK Wheel Wheel.inst"},
      {"Bike", "GetReference S_OK Bike, GetInstance S_FALSE null, GetReferenceInstance S_FALSE Bike null"},
      {"Bike.1.Body", "GetReference S_OK Bike.1.Body, GetInstance S_OK Bike.Body.inst, "
                      "GetReferenceInstance S_OK Bike.1.Body Bike.Body.inst"},
  };
  for (const auto& [node, expected] : resolutions) {
    const QOBClientResolution r = QOBClientResolve(client.Node(node));
    client.Expect(std::string("resolve ") + node,
                  "GetReference " + Code(r.referenceResult) + " " + client.Name(r.reference) + ", GetInstance " +
                      Code(r.instanceResult) + " " + client.Name(r.instance) + ", GetReferenceInstance " +
                      Code(r.bothResult) + " " + client.Name(r.bothReference) + " " + client.Name(r.bothInstance),
                  expected);
  }

  // Session is marked as a root folder and Specs as a plain folder. Bike.1 is judged by its
  // reference Bike, which is marked as neither and must still give S_OK.
  const std::pair<const char*, const char*> folders[] = {
      {"Session", "S_OK folder 1 root folder 1"},
      {"Specs", "S_OK folder 1 root folder 0"},
      {"Bike.1", "S_OK folder 0 root folder 0"},
  };
  for (const auto& [node, expected] : folders) {
    const QOBClientFolder f = QOBClientClassify(client.Node(node));
    // The flags are unsigned char; to_string promotes them to int, so they print as digits and not
    // as characters.
    client.Expect(std::string("is-folder ") + node,
                  Code(f.result) + " folder " + std::to_string(f.isFolder) + " root folder " +
                      std::to_string(f.isRootFolder),
                  expected);
  }

  {
    const QOBClientRoots r = QOBClientRootsOfWindow();
    client.Expect("roots of the frame window", Code(r.result) + " " + client.Names(r.roots),
                  "S_OK [Bike.1, Session, Specs, Frame]");
  }
  {
    // Differs from the roots above in one place: Session gives way to Saddle, which lies two
    // navigation steps below it, under Selection.
    const QOBClientRoots r = QOBClientCopyRootsOfWindow();
    client.Expect("copy roots of the frame window", Code(r.result) + " " + client.Names(r.roots),
                  "S_OK [Bike.1, Saddle, Specs, Frame]");
  }
  // From here the frame shows a navigator window, so the roots come from the components of Set,
  // and the desk's children play no part.
  scene.frame.navigatorWindow = true;
  scene.frame.navigatorRoot = scene.Find("Set");
  {
    const QOBClientRoots r = QOBClientRootsOfWindow();
    std::string asked;
    for (const QOBString& type : r.askedTypes) asked += std::string(asked.empty() ? "" : ", ") + type.CastToCharPtr();
    client.Expect("roots of the navigator window", Code(r.result) + " " + client.Names(r.roots) + " (asked " + asked + ")",
                  "S_OK [Bike, Frame] (asked HUXObjSimulationObjectGeneric)");
  }
  // The frame belongs to the scene and outlasts this check, so the switch is undone before the
  // next ones.
  scene.frame.navigatorWindow = false;

  {
    const QOBClientShading s = QOBClientShade(client.Node("Bike.1"));
    client.Expect("shade Bike.1", Code(s.result) + " items " + client.Names(s.items) + " 3D " + client.Names(s.items3D),
                  "S_OK items [Bike.1, Manual.1, Wheel.1, Wheel.Rim, Bike.Body.inst, Bike.Body] 3D "
                  "[Wheel.Rim.inst, Bike.1.Body, Bike.Body.inst]");
    // A null node must be refused with an error code and leave the items empty.
    const QOBClientShading none = QOBClientShade(QOBBaseUnknown_var());
    client.Expect("shade null", Code(none.result) + " items " + client.Names(none.items), "E_INVALIDARG items []");
  }

  client.Expect("library is internal", QOBClientLibraryIsInternal() ? "yes" : "no", "yes");
}
}  // namespace

int main() {
  QOBMemScene scene;
  // Has to exist before Run, as the platform's static services answer from the active scene.
  // Declared after the scene, it is destroyed before it.
  const QOBMemScene::Activation active(scene);
  Build(scene);
  Client client(scene);
  // Taken once the scene is complete and before the first library call, so the later difference
  // comes from Run alone.
  const QOBMemSnapshot before = scene.Snapshot();
  Run(scene, client);

  // The handles in the answers are local to Run and released by now; what still differs was not
  // given back.
  const QOBMemBalance balance = scene.BalanceSince(before);
  std::string unbalanced;
  // Names each object whose count changed. With Wheel off by 1 and no list left, the check would
  // print "no: Wheel 1 lists 0".
  for (const auto& [name, delta] : balance.objects) unbalanced += " " + name + " " + std::to_string(delta);
  client.Expect("references and lists balance",
                balance.balanced ? "yes" : "no:" + unbalanced + " lists " + std::to_string(balance.lists), "yes");
  std::printf("%s\n", client.Failures() == 0 ? "all answers as expected" : "some answers differ");
  return client.Failures() == 0 ? 0 : 1;
}
