// A QOBPLMRootBrowserHelper that answers from a scene.
#pragma once

#include "QOBSceneExport.h"
#include "QOBPLMRootBrowserHelper.h"
#include "QOBSceneFile.h"

/// The helper of a scene: RetrieveRoots appends the scene's `helper.roots`
/// for the content object, IsComponentOfType answers from `helper.types`.
/// Each call is counted, traced and can be failed like a platform call
/// ("RetrieveRoots" on the content object, "IsComponentOfType" on the
/// component with the type name as argument). Given a pointer that a strict
/// scene handed out and that is released already, each raises as the
/// platform's services do (QOBMemObject::ForCall).
///
/// It is also the worked example of a client module's helper.
class QOBSCENE_EXPORT QOBSceneHelper final : public QOBPLMRootBrowserHelper {
 public:
  QOBSceneHelper(QOBMemScene& iScene, const QOBSceneHelperAnswers& iAnswers) noexcept
      : _scene(iScene), _answers(iAnswers) {}

  void RetrieveRoots(QOBBaseUnknown* iContent, QOBListValQOBBaseUnknown_var& oRoots) override;
  unsigned char IsComponentOfType(QOBIPLMComponent* iComponent, const QOBString& iTypeName) override;

 private:
  QOBMemScene& _scene;
  const QOBSceneHelperAnswers& _answers;
};
