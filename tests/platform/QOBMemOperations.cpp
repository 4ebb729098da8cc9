#include "QOBMemOperations.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "QOBLomTypeServices.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMTypeH.h"

namespace {
constexpr std::size_t kListed = 3;

QOBMemInterfaces AllInterfaces() {
  QOBMemInterfaces all;
  for (QOBMemInterface interface : QOBMemAllInterfaces) all.Add(interface);
  return all;
}

template <class I>
void Release(I* iPointer) {
  if (iPointer) iPointer->Release();
}

template <class List>
void ReleaseAll(List& ioList) {
  for (int position = 1; position <= ioList.Size(); ++position) Release<typename List::Element>(ioList[position]);
}

/// An operation yielding one pointer through interface `From`.
template <class From, class To, HRESULT (From::*Op)(To*&)>
void Yield(QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
  To* out = nullptr;
  (static_cast<From&>(iObject).*Op)(out);
  Release(out);
}

/// A listing through interface `From` into a list of `List`.
template <class From, class List, auto Op, class... Args>
void ListInto(QOBMemObject& iObject, Args... iArgs) {
  List list(0);
  (static_cast<From&>(iObject).*Op)(list, iArgs...);
  ReleaseAll(list);
}
}  // namespace

const std::vector<QOBMemOperation>& QOBMemOperations() {
  static const std::vector<QOBMemOperation> operations = {
      {"GetReferenceOfInstance", 0,
       Yield<QOBIPLMNavInstance, QOBIPLMNavReference, &QOBIPLMNavInstance::GetReferenceOfInstance>},
      {"GetRepReferenceOfRepInstance", 0,
       Yield<QOBIPLMNavRepInstance, QOBIPLMNavRepReference, &QOBIPLMNavRepInstance::GetRepReferenceOfRepInstance>},
      {"GetInstanceOfOccurrence", 0,
       Yield<QOBIPLMNavOccurrence, QOBIPLMNavInstance, &QOBIPLMNavOccurrence::GetInstanceOfOccurrence>},
      {"GetReferenceOfOccurrence", 0,
       Yield<QOBIPLMNavOccurrence, QOBIPLMNavReference, &QOBIPLMNavOccurrence::GetReferenceOfOccurrence>},
      {"GetRepInstanceOfRepOccurrence", 0,
       Yield<QOBIPLMNavRepOccurrence, QOBIPLMNavRepInstance, &QOBIPLMNavRepOccurrence::GetRepInstanceOfRepOccurrence>},
      {"GetReferenceComponent", 0,
       Yield<QOBIImmKUDPLMObjectUI, QOBIPLMComponent, &QOBIImmKUDPLMObjectUI::GetReferenceComponent>},
      {"GetInstanceComponent", 0,
       Yield<QOBIImmKUDPLMObjectUI, QOBIPLMComponent, &QOBIImmKUDPLMObjectUI::GetInstanceComponent>},
      {"GetAliasText", 0, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         static_cast<QOBIAlias&>(iObject).GetAliasText();
       }},
      {"GetChildrenList", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         std::unique_ptr<QOBListValQOBBaseUnknown_var>(static_cast<QOBINavigateObject&>(iObject).GetChildrenList());
       }},
      {"GetChildOccurrencesOfOccurrence", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMNavOccurrence, QOBListPtrQOBIPLMNavOccurrence,
              &QOBIPLMNavOccurrence::GetChildOccurrencesOfOccurrence>(iObject);
       }},
      {"GetRepOccurrencesOfOccurrence", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMNavOccurrence, QOBListPtrQOBIPLMNavRepOccurrence,
              &QOBIPLMNavOccurrence::GetRepOccurrencesOfOccurrence>(iObject);
       }},
      {"GetChildEntitiesOfReference", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMNavReference, QOBListPtrQOBIPLMNavEntity, &QOBIPLMNavReference::GetChildEntitiesOfReference>(
             iObject, std::int32_t{0}, std::int32_t{0});
       }},
      {"GetChildNavigations", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIImmOccurrenceNavigate, QOBListPtrQOBIImmOccurrenceNavigate,
              &QOBIImmOccurrenceNavigate::GetChildNavigations>(iObject, 0);
       }},
      {"ListComponents", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMComponentsSet, QOBListPtrQOBIPLMComponent, &QOBIPLMComponentsSet::ListComponents>(iObject);
       }},
      {"DoesObjectSupportsType", 0, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         unsigned char supports = 0;
         QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(
             QOBILomObject_var(QOBBaseUnknown_var(iObject.Unknown())), QOBIType_var(), supports);
       }},
      {"IsOnceInstanciable", 0, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) {
         QOBIPLMComponent* component = &iObject;
         unsigned char once = 0;
         QOBPLMRepCharacteristicServices::IsOnceInstanciable(component, once);
       }},
      {"QOBPLMTypeH", 0, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper&) { QOBPLMTypeH type(&iObject); }},
      {"RetrieveRoots", kListed, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper& iHelper) {
         QOBListValQOBBaseUnknown_var roots;
         iHelper.RetrieveRoots(iObject.Unknown(), roots);
       }},
      {"IsComponentOfType", 0, [](QOBMemObject& iObject, QOBPLMRootBrowserHelper& iHelper) {
         iHelper.IsComponentOfType(&iObject, "Part");
       }},
  };
  return operations;
}

const QOBMemOperation& QOBMemOperationNamed(std::string_view iName) {
  const auto& operations = QOBMemOperations();
  const auto where = std::ranges::find(operations, iName, &QOBMemOperation::name);
  if (where == operations.end()) throw std::invalid_argument("no operation named " + std::string(iName));
  return *where;
}

QOBMemEverything::QOBMemEverything(QOBMemScene& ioScene)
    : object(ioScene.Add("O", AllInterfaces())), target(ioScene.Add("T", AllInterfaces())) {
  const std::vector<QOBMemObject*> targets(kListed, &target);
  for (QOBMemObject** relation : {&object.referenceOfInstance, &object.repReferenceOfRepInstance,
                                  &object.instanceOfOccurrence, &object.referenceOfOccurrence,
                                  &object.repInstanceOfRepOccurrence, &object.referenceComponent,
                                  &object.instanceComponent})
    *relation = &target;
  object.children = targets;
  for (std::vector<QOBMemObject*>* list : {&object.childOccurrences, &object.repOccurrences, &object.childEntities,
                                           &object.childNavigations, &object.components})
    *list = targets;
  object.alias = "Alias";
  object.plmType = "Part";
  answers.roots[&object] = targets;
  answers.types["Part"] = {&object};
}

std::unique_ptr<QOBSceneHelper> QOBMemEverything::HelperOn(QOBMemScene& iScene) const {
  return std::make_unique<QOBSceneHelper>(iScene, answers);
}
