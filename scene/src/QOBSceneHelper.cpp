// The helper of a scene: answers root retrieval's callbacks from the
// scene's `helper` part, counted and traced like platform calls.
#include "QOBSceneHelper.h"

#include <algorithm>
#include <string>

void QOBSceneHelper::RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) {
  // A pointer released already raises, counted as the call.
  QOBMemObject* content = QOBMemObject::ForCall(iContent, "RetrieveRoots");
  const std::string on = _scene.NameOf(iContent);
  _scene.RecordCall("RetrieveRoots", on);
  if (content) content->CheckScene("RetrieveRoots");
  const auto where = _answers.roots.find(content);
  if (where == _answers.roots.end()) return;
  _scene.CountElements(where->second.size(), "RetrieveRoots", on);
  for (QOBMemObject* root : where->second) oRoots.Append(QOBBaseUnknown_var(root ? root->Unknown() : nullptr));
}

unsigned char QOBSceneHelper::IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) {
  const std::string_view type = iTypeName.CastToCharPtr();
  const QOBMemObject* component = QOBMemObject::ForCall(iComponent, "IsComponentOfType");
  _scene.RecordCall("IsComponentOfType", _scene.NameOf(iComponent), type);
  if (component) component->CheckScene("IsComponentOfType");
  const auto where = _answers.types.find(type);
  if (where == _answers.types.end()) return 0;
  return component && std::ranges::find(where->second, component) != where->second.end() ? 1 : 0;
}
