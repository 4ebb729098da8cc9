// A QOBPLMRootBrowserHelper that answers from a scene.
#pragma once

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QOBPLMRootBrowserHelper.h"
#include "QOBSceneExport.h"
#include "QOBSceneFile.h"

/// The helper of a scene: RetrieveRoots appends the scene's `helper.roots`
/// for the content object, IsComponentOfType answers from `helper.types`.
/// Each call is counted, traced and can be failed like a platform call
/// ("RetrieveRoots" on the content object, "IsComponentOfType" on the
/// component with the type name as argument). Given a pointer that a strict
/// scene handed out and that is released already, each raises as the
/// platform's services do (QOBMemObject::ForCall).
///
/// IsComponentOfType answers in constant time whatever the number of
/// components of a type: each type's components are put in a set at its
/// first question, so the answers must not change while the helper answers
/// from them.
///
/// It is also the worked example of a client module's helper.
class QOBSCENE_EXPORT QOBSceneHelper final : public QOBPLMRootBrowserHelper {
 public:
  QOBSceneHelper(QOBMemScene& iScene, const QOBSceneHelperAnswers& iAnswers) noexcept
      : _scene(iScene), _answers(iAnswers) {}

  void RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) override;
  unsigned char IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) override;

 private:
  /// The components that are of `iType`, as a set, made at its first
  /// question.
  const std::unordered_set<const QOBMemObject*>& _ComponentsOf(std::string_view iType,
                                                               const std::vector<const QOBMemObject*>& iComponents);

  QOBMemScene& _scene;
  const QOBSceneHelperAnswers& _answers;
  /// Each type asked about, by its name in the answers, and its components.
  std::unordered_map<std::string_view, std::unordered_set<const QOBMemObject*>> _typeIndex;
};
