/*
 * Puts calls of quite different shapes behind one signature, so that tests can loop over them. A
 * table entry names the interface its call needs; QOBMemOwnPointer turns that into a pointer of
 * the object, and the entry's function casts it back to the same interface, makes the call and
 * gives back what came out. The case in the switch, the entry's interface and the cast must
 * therefore agree, as nothing checks the cast at run time. QOBMemEverything supplies an object
 * whose relations are filled in, so that the calls have something to hand out.
 */
#include "QOBMemOperations.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "QOBLomTypeServices.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMTypeH.h"

namespace {
using enum QOBMemInterface;
// Shared by the table's `listed` column and the lists that QOBMemEverything fills, so the expected
// and the actual number of elements change together.
constexpr std::size_t kListed = 3;

QOBMemInterfaces AllInterfaces() {
  QOBMemInterfaces all;
  for (QOBMemInterface interface : QOBMemAllInterfaces) all.Add(interface);
  return all;
}

// Accepts null, since an operation may have nothing to hand out.
template <class I>
void Release(I* iPointer) {
  if (iPointer) iPointer->Release();
}

// The platform's lists count from 1, so three elements sit at positions 1, 2 and 3. The list keeps
// its pointers afterwards, and they must not be used again.
template <class List>
void ReleaseAll(List& ioList) {
  for (int position = 1; position <= ioList.Size(); ++position) Release<typename List::Element>(ioList[position]);
}

/// An operation yielding one pointer through interface `From`.
template <class From, class To, HRESULT (From::*Op)(To*&)>
void Yield(QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
  // Starts as null so that a call that leaves it alone gives Release nothing to do. The HRESULT is
  // not looked at.
  To* out = nullptr;
  (static_cast<From*>(iPointer)->*Op)(out);
  Release(out);
}

/// A listing through interface `From` into a list of `List`.
template <class From, class List, auto Op, class... Args>
void ListInto(QOBBaseUnknown* iPointer, Args... iArgs) {
  // `Op` is `auto` here, unlike in Yield, because the listing methods differ in the arguments that
  // follow the list.
  List list(0);
  (static_cast<From*>(iPointer)->*Op)(list, iArgs...);
  ReleaseAll(list);
}
}  // namespace

// The static type of each As decides which address is returned, and the table's functions cast
// that address down again. A case naming another interface would still compile, but the call would
// go through the wrong part of the object.
QOBBaseUnknown* QOBMemOwnPointer(QOBMemObject& iObject, QOBMemInterface iInterface) {
  switch (iInterface) {
    case Component: return iObject.As<QOBIPLMComponent>();
    case NavReference: return iObject.As<QOBIPLMNavReference>();
    case NavInstance: return iObject.As<QOBIPLMNavInstance>();
    case NavOccurrence: return iObject.As<QOBIPLMNavOccurrence>();
    case NavRepReference: return iObject.As<QOBIPLMNavRepReference>();
    case NavRepInstance: return iObject.As<QOBIPLMNavRepInstance>();
    case NavRepOccurrence: return iObject.As<QOBIPLMNavRepOccurrence>();
    case NavEntity: return iObject.As<QOBIPLMNavEntity>();
    case KUDPLMObjectUI: return iObject.As<QOBIImmKUDPLMObjectUI>();
    case NavigateObject: return iObject.As<QOBINavigateObject>();
    case LomObject: return iObject.As<QOBILomObject>();
    case Alias: return iObject.As<QOBIAlias>();
    case OccurrenceNavigate: return iObject.As<QOBIImmOccurrenceNavigate>();
    case ComponentsSet: return iObject.As<QOBIPLMComponentsSet>();
  }
  // The switch has no default, so compilers that check enum switches can warn of an enumerator
  // without a case. Only a value that matches no case gets here.
  throw std::invalid_argument("no such interface");
}

// Built once, at the first call, and never changed, so references to its entries stay valid. The
// entries' lambdas capture nothing, which lets them convert to the plain function pointer
// `callThrough`. The names are compared with error messages too: a call on an orphaned object must
// report "(at GetAliasText)", for example, so a name has to match the one the operation reports.
const std::vector<QOBMemOperation>& QOBMemOperations() {
  static const std::vector<QOBMemOperation> operations = {
      {"GetReferenceOfInstance", 0, NavInstance,
       Yield<QOBIPLMNavInstance, QOBIPLMNavReference, &QOBIPLMNavInstance::GetReferenceOfInstance>},
      {"GetRepReferenceOfRepInstance", 0, NavRepInstance,
       Yield<QOBIPLMNavRepInstance, QOBIPLMNavRepReference, &QOBIPLMNavRepInstance::GetRepReferenceOfRepInstance>},
      {"GetInstanceOfOccurrence", 0, NavOccurrence,
       Yield<QOBIPLMNavOccurrence, QOBIPLMNavInstance, &QOBIPLMNavOccurrence::GetInstanceOfOccurrence>},
      {"GetReferenceOfOccurrence", 0, NavOccurrence,
       Yield<QOBIPLMNavOccurrence, QOBIPLMNavReference, &QOBIPLMNavOccurrence::GetReferenceOfOccurrence>},
      {"GetRepInstanceOfRepOccurrence", 0, NavRepOccurrence,
       Yield<QOBIPLMNavRepOccurrence, QOBIPLMNavRepInstance, &QOBIPLMNavRepOccurrence::GetRepInstanceOfRepOccurrence>},
      {"GetReferenceComponent", 0, KUDPLMObjectUI,
       Yield<QOBIImmKUDPLMObjectUI, QOBIPLMComponent, &QOBIImmKUDPLMObjectUI::GetReferenceComponent>},
      {"GetInstanceComponent", 0, KUDPLMObjectUI,
       Yield<QOBIImmKUDPLMObjectUI, QOBIPLMComponent, &QOBIImmKUDPLMObjectUI::GetInstanceComponent>},
      {"GetAliasText", 0, Alias, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         static_cast<QOBIAlias*>(iPointer)->GetAliasText();
       }},
      {"GetChildrenList", kListed, NavigateObject, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         // The caller owns the list returned, and the temporary unique_ptr deletes it at the end
         // of the statement. Its elements are handles, not raw pointers, so ReleaseAll is not
         // used.
         std::unique_ptr<QOBListValQOBBaseUnknown_var>(static_cast<QOBINavigateObject*>(iPointer)->GetChildrenList());
       }},
      {"GetChildOccurrencesOfOccurrence", kListed, NavOccurrence,
       [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMNavOccurrence, QOBListPtrQOBIPLMNavOccurrence,
                  &QOBIPLMNavOccurrence::GetChildOccurrencesOfOccurrence>(iPointer);
       }},
      {"GetRepOccurrencesOfOccurrence", kListed, NavOccurrence,
       [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMNavOccurrence, QOBListPtrQOBIPLMNavRepOccurrence,
                  &QOBIPLMNavOccurrence::GetRepOccurrencesOfOccurrence>(iPointer);
       }},
      {"GetChildEntitiesOfReference", kListed, NavReference,
       [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         // ListInto puts further arguments after the list, so this becomes
         // GetChildEntitiesOfReference(list, 0, 0).
         ListInto<QOBIPLMNavReference, QOBListPtrQOBIPLMNavEntity, &QOBIPLMNavReference::GetChildEntitiesOfReference>(
             iPointer, std::int32_t{0}, std::int32_t{0});
       }},
      {"GetChildNavigations", kListed, OccurrenceNavigate,
       [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIImmOccurrenceNavigate, QOBListPtrQOBIImmOccurrenceNavigate,
                  &QOBIImmOccurrenceNavigate::GetChildNavigations>(iPointer, 0);
       }},
      {"ListComponents", kListed, ComponentsSet, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         ListInto<QOBIPLMComponentsSet, QOBListPtrQOBIPLMComponent, &QOBIPLMComponentsSet::ListComponents>(iPointer);
       }},
      {"DoesObjectSupportsType", 0, LomObject, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         // Only there to receive the answer, which is dropped: what matters is that the call is
         // made.
         unsigned char supports = 0;
         QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(
             QOBILomObject_var(static_cast<QOBILomObject*>(iPointer)), QOBIType_var(), supports);
       }},
      {"IsOnceInstanciable", 0, Component, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         QOBIPLMComponent* component = static_cast<QOBIPLMComponent*>(iPointer);
         unsigned char once = 0;
         QOBPLMRepCharacteristicServices::IsOnceInstanciable(component, once);
       }},
      {"QOBPLMTypeH", 0, Component, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper&) {
         // Constructing the type from the component is itself the operation; the object is not
         // used further.
         QOBPLMTypeH type(static_cast<QOBIPLMComponent*>(iPointer));
       }},
      // The content object of the frame may be handed over through any of
      // its interfaces.
      {"RetrieveRoots", kListed, Component, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper& iHelper) {
         QOBListValQOBBaseUnknown_var roots;
         iHelper.RetrieveRoots(iPointer, roots);
       }},
      {"IsComponentOfType", 0, Component, [](QOBBaseUnknown* iPointer, QOBPLMRootBrowserHelper& iHelper) {
         // "Part" is the type that QOBMemEverything gives its object, both in `plmType` and in the
         // helper's answers.
         iHelper.IsComponentOfType(static_cast<QOBIPLMComponent*>(iPointer), "Part");
       }},
  };
  return operations;
}

const QOBMemOperation& QOBMemOperationNamed(std::string_view iName) {
  const auto& operations = QOBMemOperations();
  // The projection yields a `const char*`, which is compared with the string_view by its
  // characters, not by address. The search is linear and returns the first match.
  const auto where = std::ranges::find(operations, iName, &QOBMemOperation::name);
  if (where == operations.end()) throw std::invalid_argument("no operation named " + std::string(iName));
  return *where;
}

// Add refuses a name already taken in the scene, so a scene can hold only one such pair, and
// neither "O" nor "T" may be in it beforehand.
QOBMemEverything::QOBMemEverything(QOBMemScene& ioScene)
    : object(ioScene.Add("O", AllInterfaces())), target(ioScene.Add("T", AllInterfaces())) {
  const std::vector<QOBMemObject*> targets(kListed, &target);
  // Each single-valued relation is reached through the address of its field. One left out would
  // stay unset, and its operation would have no target to yield.
  for (QOBMemObject** relation : {&object.referenceOfInstance, &object.repReferenceOfRepInstance,
                                  &object.instanceOfOccurrence, &object.referenceOfOccurrence,
                                  &object.repInstanceOfRepOccurrence, &object.EditRare().referenceComponent,
                                  &object.EditRare().instanceComponent})
    *relation = &target;
  object.EditRare().children = targets;
  for (QOBMemList<QOBMemObject*>* list : {&object.childOccurrences, &object.repOccurrences, &object.childEntities,
                                           &object.EditRare().childNavigations, &object.EditRare().components})
    *list = targets;
  object.EditRare().alias = "Alias";
  object.EditRare().plmType = "Part";
  // Keyed by the object's address, so the helper knows these roots for this object alone.
  answers.roots[&object] = targets;
  answers.types["Part"] = {&object};
}

// The helper's scene need not be the one that holds the objects: the orphan tests give it a second
// scene, so that it still works once the first is destroyed. Each call makes a new helper, owned
// by the caller.
std::unique_ptr<QOBSceneHelper> QOBMemEverything::HelperOn(QOBMemScene& iScene) const {
  return std::make_unique<QOBSceneHelper>(iScene, answers);
}
