// The helper of a scene: answers root retrieval's callbacks from the
// scene's `helper` part, counted and traced like platform calls.
#include "QOBSceneHelper.h"

#include <string>

void QOBSceneHelper::RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) {
  // A pointer released already raises, counted as the call.
  QOBMemObject* content = QOBMemObject::ForCall(iContent, "RetrieveRoots");
  const std::string_view on = _scene.NameViewOf(iContent);
  // The call is recorded ahead of the scene check, so one that the check refuses still shows in
  // the counts and the trace.
  _scene.RecordCall("RetrieveRoots", on);
  if (content) content->CheckScene("RetrieveRoots");
  // A null content is looked up like any other key; without an entry, `oRoots` stays as the caller
  // passed it.
  const auto where = _answers.roots.find(content);
  if (where == _answers.roots.end()) return;
  _scene.CountElements(where->second.size(), "RetrieveRoots", on);
  // A null root still takes its place: three roots with one null append three entries.
  for (QOBMemObject* root : where->second) oRoots.Append(QOBBaseUnknown_var(root ? root->Unknown() : nullptr));
}

unsigned char QOBSceneHelper::IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) {
  const std::string_view type = iTypeName.CastToCharPtr();
  const QOBMemObject* component = QOBMemObject::ForCall(iComponent, "IsComponentOfType");
  _scene.RecordCall("IsComponentOfType", _scene.NameViewOf(iComponent), type);
  if (component) component->CheckScene("IsComponentOfType");
  const auto where = _answers.types.find(type);
  if (where == _answers.types.end() || !component) return 0;
  // Passes the map's own key, whose characters outlive `iTypeName`'s.
  return _ComponentsOf(where->first, where->second).contains(component) ? 1 : 0;
}

// Turns a type's list into a set at the first question about it and reuses that set afterwards, so
// later changes to `iComponents` go unseen.
const std::unordered_set<const QOBMemObject*>& QOBSceneHelper::_ComponentsOf(
    std::string_view iType, const std::vector<const QOBMemObject*>& iComponents) {
  auto made = _typeIndex.find(iType);
  if (made == _typeIndex.end())
    made = _typeIndex.emplace(iType, std::unordered_set<const QOBMemObject*>(iComponents.begin(), iComponents.end()))
               .first;
  return made->second;
}
