// `check`: what the loaded scene holds, read back from the platform objects
// (so that it shows the defaults the loader filled in, too), and what in it
// is likely not what was meant.
#include <span>

#include "QOBBrowseCommands.h"
#include "QOBBrowseJsonTeardown.h"
#include "QOBBrowseOutOfMemory.h"
#include "QOBSceneRelations.h"

namespace {
const std::pair<const char*, QOBMemField<HRESULT>> kCodes[] = {
    {"repOccurrencesResult", &QOBMemObject::repOccurrencesResult},
    {"childNavigationsResult", &QOBMemRareFields::childNavigationsResult},
    {"listComponentsResult", &QOBMemRareFields::listComponentsResult},
    {"supportsResult", &QOBMemRareFields::supportsResult},
};

/// Appends a member under a key the object cannot have yet (scene names are
/// unique): the output's own insertion looks for the key member by member,
/// which is slow for a scene of many objects.
void AppendMember(QOBBrowseJson& ioObject, std::string_view iKey, QOBBrowseJson iValue) {
  ioObject.get_ref<QOBBrowseJson::object_t&>().emplace_back(iKey, std::move(iValue));
}

QOBBrowseJson Name(const QOBMemObject* iObject) { return iObject ? QOBBrowseJson(iObject->Name()) : QOBBrowseJson(); }

/// The names of `iObjects`, in order. A list of a scene's size: taken
/// apart without memory if memory runs out while it is made.
template <class Objects>
QOBBrowseJson Names(const Objects& iObjects) {
  QOBBrowseJson names = QOBBrowseJson::array();
  const QOBBrowseJsonTeardown teardown(names);
  names.get_ref<QOBBrowseJson::array_t&>().reserve(std::size(iObjects));
  for (const QOBMemObject* object : iObjects) names.push_back(Name(object));
  return QOBBrowseJson(std::move(names));
}

QOBBrowseJson Interfaces(const QOBMemObject& iObject) {
  QOBBrowseJson names = QOBBrowseJson::array();
  for (QOBMemInterface i : QOBMemAllInterfaces)
    if (iObject.AnswersTo(i)) names.push_back(std::string(QOBMemInterfaceName(i)));
  return names;
}

/// The object's interfaces, then every relation and answer that is not the
/// default, and where the object came from, if the scene says.
QOBBrowseJson Summary(const QOBSceneFile& iFile, const QOBMemObject& iObject) {
  QOBBrowseJson summary = {{"interfaces", Interfaces(iObject)}};
  for (std::size_t relation = 0; relation < QOBSceneRelationCount; ++relation) {
    if (!QOBSceneRelationIsSet(iObject, relation)) continue;
    const std::span<QOBMemObject* const> targets = QOBSceneRelationTargets(iObject, relation);
    summary[std::string(QOBSceneRelations()[relation].key)] =
        QOBSceneRelationIsSingle(relation) ? Name(targets.front()) : Names(targets);
  }
  for (const auto& [key, member] : kCodes)
    if (member.Of(iObject) != S_OK) summary[key] = QOBBrowseResult(member.Of(iObject));
  if (!iObject.Rare().alias.empty()) summary["alias"] = iObject.Rare().alias;
  if (!iObject.Rare().supports.empty()) summary["supports"] = iObject.Rare().supports;
  if (!iObject.Rare().plmType.empty()) summary["plmType"] = iObject.Rare().plmType;
  if (iObject.onceInstanciable) summary["onceInstanciable"] = true;
  if (!iObject.baseObject) summary["baseObject"] = false;
  if (const std::string_view source = iFile.Source(iObject); !source.empty()) summary["source"] = source;
  return summary;
}

QOBBrowseJson Frame(const QOBMemFrame& iFrame) {
  QOBBrowseJson frame;
  frame["navigatorWindow"] = iFrame.navigatorWindow ? QOBBrowseJson{{"root", Name(iFrame.navigatorRoot)}} : nullptr;
  QOBBrowseJson layout;
  if (iFrame.layout)
    layout["window"] = iFrame.layoutWindow ? QOBBrowseJson{{"content", Name(iFrame.content)}} : nullptr;
  frame["layout"] = layout;
  return frame;
}

QOBBrowseJson Helper(const QOBMemScene& iScene, const QOBSceneHelperAnswers& iAnswers) {
  QOBBrowseJson helper = {{"roots", QOBBrowseJson::object()}, {"types", QOBBrowseJson::object()}};
  const QOBBrowseJsonTeardown teardown(helper);
  // In scene order, not in the order of the map's pointer keys.
  for (const QOBMemObject* object : iScene.Objects())
    if (auto where = iAnswers.roots.find(object); where != iAnswers.roots.end())
      AppendMember(helper["roots"], object->Name(), Names(where->second));
  for (const auto& [type, components] : iAnswers.types) AppendMember(helper["types"], type, Names(components));
  return QOBBrowseJson(std::move(helper));
}

/// The scene's warnings, each with its place in the document.
QOBBrowseJson Warnings(const QOBSceneFile& iFile) {
  QOBBrowseJson warnings = QOBBrowseJson::array();
  const QOBBrowseJsonTeardown teardown(warnings);
  for (QOBSceneWarning& warning : QOBSceneWarnings(iFile)) {
    QOBBrowseStopIfReserveSpent();
    warnings.push_back({{"place", std::move(warning.place)}, {"warning", std::move(warning.warning)}});
  }
  return QOBBrowseJson(std::move(warnings));
}

void RunCheck(QOBBrowseSession& ioSession) {
  const QOBMemScene& scene = ioSession.Scene();
  QOBBrowseJson objects = QOBBrowseJson::object();
  const QOBBrowseJsonTeardown teardown(objects);
  // Room for every member at once: a growing list of members is copied,
  // and a copy that runs out of memory halfway destroys what it copied
  // with the JSON library's destructor, which takes memory of its own.
  objects.get_ref<QOBBrowseJson::object_t&>().reserve(scene.Objects().size());
  for (const QOBMemObject* object : scene.Objects()) {
    QOBBrowseStopIfReserveSpent();
    if (object) AppendMember(objects, object->Name(), Summary(ioSession.File(), *object));
  }
  QOBBrowseJson& output = ioSession.Output();
  output["scene"] = ioSession.Options().scene;
  output["objectCount"] = objects.size();
  output["objects"] = std::move(objects);
  output.update(Frame(scene.frame));
  output["helper"] = Helper(scene, ioSession.HelperAnswers());
  // As the commands run it: the scene's key, or --strict.
  output["strict"] = scene.Strict();
  output["warnings"] = Warnings(ioSession.File());
}
}  // namespace

QOBBrowseRunner QOBBrowseDeclareCheck(CLI::App&) { return RunCheck; }
