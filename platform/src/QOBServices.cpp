// The platform's static services, answering from the scene active on the
// calling thread, or from the scene of the object they are given (for an
// object that outlived its scene, the stand-in that raises at every call; a
// pointer released already raises too).
#include "QOBFrmLayout.h"
#include "QOBLomTypeServices.h"
#include "QOBMemScene.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMTypeH.h"
#include "QOBVyoFrmWindow.h"

QOBVyoFrmWindow* QOBVyoFrmWindow::GetCurrentWindow() {
  QOBMemScene* scene = QOBMemScene::Current();
  if (!scene) return nullptr;
  scene->RecordCall("QOBVyoFrmWindow::GetCurrentWindow");
  return scene->frame.navigatorWindow ? &scene->NavigatorWindowObject() : nullptr;
}

QOBFrmLayout* QOBFrmLayout::GetCurrentLayout() {
  QOBMemScene* scene = QOBMemScene::Current();
  if (!scene) return nullptr;
  scene->RecordCall("QOBFrmLayout::GetCurrentLayout");
  return scene->frame.layout ? &scene->LayoutObject() : nullptr;
}

HRESULT QOBLomTypeProtectedServices::RetrieveKnowledgeType(const char* iTypeName, QOBIType_var& oType) {
  QOBMemScene* scene = QOBMemScene::Current();
  const std::string_view name = iTypeName ? iTypeName : "";
  if (scene) scene->RecordCall("RetrieveKnowledgeType", {}, name);
  QOBIType* type = scene ? scene->KnowledgeType(name) : nullptr;
  oType = type;
  return type ? S_OK : E_FAIL;
}

HRESULT QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(QOBILomObject_var iObject,
                                                                        QOBIType_var iType,
                                                                        unsigned char& oSupports) {
  QOBMemObject* object = QOBMemObject::ForCall(iObject.Get(), "DoesObjectSupportsType");
  QOBMemScene* scene = object ? &object->Scene() : QOBMemScene::Current();
  const std::string_view typeName = scene ? scene->NameViewOf(iType.Get()) : std::string_view();
  if (scene) scene->RecordCallOn("DoesObjectSupportsType", object, typeName);
  if (!object || !iType) return E_FAIL;
  // A look at the list's index, however many types the object supports.
  oSupports = object->Rare().supports.Contains(typeName) ? 1 : 0;
  return object->Rare().supportsResult;
}

HRESULT QOBPLMRepCharacteristicServices::IsOnceInstanciable(QOBIPLMComponent*& iComponent, unsigned char& oOnce) {
  QOBMemObject* object = QOBMemObject::ForCall(iComponent, "IsOnceInstanciable");
  if (object)
    object->Scene().RecordCall("IsOnceInstanciable", *object);
  else if (QOBMemScene* scene = QOBMemScene::Current())
    scene->RecordCall("IsOnceInstanciable");
  if (!object) return E_FAIL;
  oOnce = object->onceInstanciable ? 1 : 0;
  return S_OK;
}

QOBPLMTypeH::QOBPLMTypeH(QOBIPLMComponent* iComponent) {
  QOBMemObject* object = QOBMemObject::ForCall(iComponent, "QOBPLMTypeH");
  QOBMemScene* scene = object ? &object->Scene() : QOBMemScene::Current();
  if (scene) scene->RecordCallOn("QOBPLMTypeH", object, {});
  if (object) _name = object->Rare().plmType;
}

QOBPLMTypeH::QOBPLMTypeH(const char* iTypeName, QOBPLMRepositoryName) : _name(iTypeName ? iTypeName : "") {
  if (QOBMemScene* scene = QOBMemScene::Current()) scene->RecordCall("QOBPLMTypeH", {}, _name);
}

QOBPLMTypeH::~QOBPLMTypeH() = default;

HRESULT QOBPLMTypeDescriptor::IsKindOf(const QOBPLMTypeH& iType, const QOBPLMTypeH& iKind) {
  QOBMemScene* scene = QOBMemScene::Current();
  // The stand-in of a destroyed scene takes what a call is on for an
  // object's name; this call is on types, so it raises about the scene.
  if (scene && scene->Destroyed()) scene->RecordCall("IsKindOf");
  if (scene) scene->RecordCall("IsKindOf", iType.Name(), iKind.Name());
  if (!iType.HasType() || !iKind.HasType()) return E_FAIL;
  const bool kind = scene ? scene->IsKindOf(iType.Name(), iKind.Name()) : iType.Name() == iKind.Name();
  return kind ? S_OK : S_FALSE;
}
