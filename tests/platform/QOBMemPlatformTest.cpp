// The in-memory platform's own bookkeeping: balance, fault injection,
// tracing and the services' answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QOBFrmLayout.h"
#include "QOBINavigateObject.h"
#include "QOBListPtr.h"
#include "QOBLomTypeServices.h"
#include "QOBPLMExtendedNavigationUnlocker.h"
#include "QOBPLMRepCharacteristicServices.h"
#include "QOBPLMTypeH.h"
#include "QOBSceneTest.h"
#include "QOBVyoFrmWindow.h"

namespace {
using enum QOBMemInterface;

// Every count in a balance is a difference against the snapshot, so what the scene already held
// before it does not show.
TEST(MemBalanceTest, ReportsLeakedReferencesAndUndeletedLists) {
  QOBMemScene scene;
  QOBMemObject& node = scene.Add("N", {NavigateObject});
  // The node is its own child, so the list's reference and the leaked one fall on the same object:
  // 1 + 1 gives the 2 expected for "N".
  node.EditRare().children = std::vector<QOBMemObject*>{&node};
  const QOBMemSnapshot before = scene.Snapshot();

  node.AddRef();
  QOBListValQOBBaseUnknown_var* children = node.As<QOBINavigateObject>()->GetChildrenList();
  QOBMemBalance balance = scene.BalanceSince(before);
  EXPECT_FALSE(balance.balanced);
  EXPECT_EQ(balance.objects.at("N"), 2) << "one leaked reference, one held by the list";
  EXPECT_EQ(balance.lists, 1);

  // Deleting the list gives back the reference its element held as well as the list itself; the
  // Release then pays for the AddRef, and both differences return to zero.
  delete children;
  node.Release();
  balance = scene.BalanceSince(before);
  EXPECT_TRUE(balance.balanced) << Describe(balance);
}

TEST(MemBalanceTest, ReportsAnOverReleaseWithoutTouchingTheFreedObject) {
  QOBMemScene scene;
  scene.Add("A", {});
  QOBMemObject& b = scene.Add("B", {});
  const QOBMemSnapshot before = scene.Snapshot();
  // From here on `b` dangles, so the checks below ask the scene by name and never use the
  // reference.
  b.Release();  // the scene's own reference: B goes
  const QOBMemBalance balance = scene.BalanceSince(before);
  EXPECT_FALSE(balance.balanced);
  EXPECT_EQ(balance.objects.at("B"), -1);
  // An object whose count has not changed gets no entry at all, rather than an entry of 0.
  EXPECT_EQ(balance.objects.count("A"), 0u);
}

// The fixture's scene is the active one during each test, which the frame and type services need;
// the test that wants no active scene is a plain TEST instead.
class MemCallTest : public QOBSceneTest {};

TEST_F(MemCallTest, TheChosenCallRaisesAndIsStillCounted) {
  QOBMemObject& node = Add("N", {NavigateObject});
  auto& navigate = *node.As<QOBINavigateObject>();
  // The number is that of the counted call: call 1 succeeds, call 2 raises, and call 3 succeeds
  // again, so a chosen fault strikes once and needs no reset.
  scene.FailAt(2);
  // The temporary owner deletes the returned list at the end of the statement, so the zero live
  // lists checked later can only speak of the failed call.
  std::unique_ptr<QOBListValQOBBaseUnknown_var>(navigate.GetChildrenList());
  EXPECT_THROW(navigate.GetChildrenList(), QOBPlatformError);
  EXPECT_EQ(scene.CallCount(), 2u);
  EXPECT_EQ(scene.LiveLists(), 0) << "the failed call allocates nothing";
  std::unique_ptr<QOBListValQOBBaseUnknown_var>(navigate.GetChildrenList());
  EXPECT_EQ(scene.CallCount(), 3u);
}

// Queries are counted while asked, whatever they find and whichever
// pointer they go through, objects added later included, strict or not.
TEST_F(MemCallTest, QueriesAreCountedOnlyWhileAsked) {
  QOBMemObject& node = Add("N", {NavigateObject});
  const auto query = [](QOBMemObject& iObject, const IID& iIID) {
    void* result = nullptr;
    // A successful query hands out a reference, which is given back at once; after a failed one
    // there is nothing to release.
    if (iObject.Unknown()->QueryInterface(iIID, &result) >= 0) static_cast<QOBBaseUnknown*>(result)->Release();
  };
  query(node, IID_QOBINavigateObject);
  EXPECT_EQ(scene.QueryCount(), 0u);
  scene.CountQueries(true);
  QOBMemObject& later = Add("L", {Component});
  // Three queries on the node, the last of which finds nothing because it has no Component, and
  // one on the later object make 4.
  for (const IID& iid : {CLSID_QOBBaseUnknown, IID_QOBINavigateObject, IID_QOBIPLMComponent}) query(node, iid);
  query(later, IID_QOBIPLMComponent);
  EXPECT_EQ(scene.QueryCount(), 4u);
  scene.SetStrict(true);
  // Each smart pointer converts by querying: one query through the object's own pointer, then one
  // through the strict pointer just received. That takes the count from 4 to 6, although the
  // second finds no Component.
  const QOBINavigateObject_var fresh = node.Unknown();
  const QOBIPLMComponent_var none = fresh;
  EXPECT_EQ(scene.QueryCount(), 6u);
  scene.CountQueries(false);
  query(node, IID_QOBINavigateObject);
  EXPECT_EQ(scene.QueryCount(), 6u);
}

TEST_F(MemCallTest, TraceRecordsTheOpenUnlockers) {
  QOBMemObject& node = Add("N", {NavigateObject});
  auto& navigate = *node.As<QOBINavigateObject>();
  scene.SetTracing(true);
  navigate.GetChildrenList();
  {
    // Both unlockers are alive during the second call, so its trace entry says 2, while the call
    // before the block says 0. The depth is recorded at the time of the call, as both are gone
    // when the trace is read.
    QOBPLMExtendedNavigationUnlocker outer;
    QOBPLMExtendedNavigationUnlocker inner;
    navigate.GetChildrenList();
  }
  ASSERT_EQ(scene.Trace().size(), 2u);
  EXPECT_EQ(scene.Trace()[0], (QOBMemCall{"GetChildrenList", "N", "", 0}));
  EXPECT_EQ(scene.Trace()[1].unlocked, 2);
}

TEST_F(MemCallTest, FrameServicesAnswerFromTheActiveScene) {
  EXPECT_EQ(QOBVyoFrmWindow::GetCurrentWindow(), nullptr);
  EXPECT_EQ(QOBFrmLayout::GetCurrentLayout(), nullptr);
  QOBMemObject& root = Add("R", {});
  // The layout is present but has no window, while the navigator window exists: the two are set
  // apart from each other, and a caller must check the layout's window for null even when it got a
  // layout.
  scene.frame = {.navigatorWindow = true, .navigatorRoot = &root, .layout = true, .layoutWindow = false};
  QOBVyoFrmWindow* window = QOBVyoFrmWindow::GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetRoot().Get(), root.Unknown());
  ASSERT_NE(QOBFrmLayout::GetCurrentLayout(), nullptr);
  EXPECT_EQ(QOBFrmLayout::GetCurrentLayout()->GetCurrentWindow(), nullptr);
}

TEST(MemServicesTest, WithoutAnActiveSceneThePlatformIsEmpty) {
  // A scene left active by another test would make the answers below meaningless, so the test
  // stops here in that case.
  ASSERT_EQ(QOBMemScene::Current(), nullptr);
  EXPECT_EQ(QOBVyoFrmWindow::GetCurrentWindow(), nullptr);
  EXPECT_EQ(QOBFrmLayout::GetCurrentLayout(), nullptr);
  QOBIType_var type;
  EXPECT_EQ(QOBLomTypeProtectedServices::RetrieveKnowledgeType("ZALFLD_FolderReference", type), E_FAIL);
  EXPECT_TRUE(!type);
}

TEST_F(MemCallTest, KnowledgeTypesAnswerAsTheObjectsSay) {
  QOBMemObject& folder = Add("F", {Component, LomObject});
  folder.EditRare().supports = {"ZALFLD_FolderReference"};
  // The result code is set apart from the answer, so that the last two checks can tell them apart:
  // the call returns S_FALSE and still writes 1.
  folder.EditRare().supportsResult = S_FALSE;
  // `unknown` stays null because its retrieval fails, and then serves as the null type in the
  // first support query.
  QOBIType_var reference, unknown;
  EXPECT_EQ(QOBLomTypeProtectedServices::RetrieveKnowledgeType("ZALFLD_FolderReference", reference), S_OK);
  EXPECT_EQ(QOBLomTypeProtectedServices::RetrieveKnowledgeType("NoSuchType", unknown), E_FAIL);
  QOBILomObject_var lom = QOBBaseUnknown_var(folder.Unknown());
  // 7 is neither of the flag's values, so an unwanted write of 0 or 1 would be noticed.
  unsigned char answer = 7;
  EXPECT_EQ(QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, unknown, answer), E_FAIL);
  EXPECT_EQ(answer, 7) << "a null type writes nothing";
  EXPECT_EQ(QOBLomObjectTypeAccessProtectedServices::DoesObjectSupportsType(lom, reference, answer), S_FALSE);
  EXPECT_EQ(answer, 1);
}

TEST_F(MemCallTest, PLMTypesDeriveThroughTheHierarchy) {
  scene.AddPLMType("Drawing", "Document");
  // Sketch reaches Document in two steps, through Drawing, so a check of the direct parent alone
  // would fail this test.
  scene.AddPLMType("Sketch", "Drawing");
  QOBMemObject& sketch = Add("S", {Component});
  sketch.EditRare().plmType = "Sketch";
  QOBMemObject& untyped = Add("U", {Component});
  const QOBPLMTypeH document("Document", QOBPLMRepositoryName_Null);
  EXPECT_EQ(QOBPLMTypeDescriptor::IsKindOf(QOBPLMTypeH(sketch.As<QOBIPLMComponent>()), document), S_OK);
  EXPECT_EQ(QOBPLMTypeDescriptor::IsKindOf(document, QOBPLMTypeH(sketch.As<QOBIPLMComponent>())), S_FALSE);
  // A missing type or a null component is an error, E_FAIL, and not the S_FALSE of two known types
  // that do not derive; callers testing only for S_OK lose that difference.
  EXPECT_EQ(QOBPLMTypeDescriptor::IsKindOf(QOBPLMTypeH(untyped.As<QOBIPLMComponent>()), document), E_FAIL);
  EXPECT_EQ(QOBPLMTypeDescriptor::IsKindOf(QOBPLMTypeH(nullptr), document), E_FAIL);
}

/// A listing into a list that holds `already` elements, of `listed`
/// entities, the last of them a null entry.
struct AppendCase {
  // Becomes the end of the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char* name;
  int already;
  // At least 1, since the null entry is added whatever the number is; 0 would still list one
  // element and break the size checks.
  int listed;
};

class ListingAppendTest : public QOBSceneTest, public ::testing::WithParamInterface<AppendCase> {};

// A listing appends its elements after those the list holds, one reference
// each, whether they fit in the list's storage or the list has to grow.
TEST_P(ListingAppendTest, AppendsAfterWhatTheListHolds) {
  const AppendCase& c = GetParam();
  QOBMemObject& reference = Add("R", {NavReference});
  QOBMemObject& occurrence = Add("O", {NavOccurrence});
  std::vector<QOBMemObject*> targets;
  // Stops one short to leave room for the null entry: with `listed` 3 it adds E0 and E1, and the
  // null comes third.
  for (int i = 0; i + 1 < c.listed; ++i)
    targets.push_back(&Add("E" + std::to_string(i), {NavEntity, NavOccurrence}));
  targets.push_back(nullptr);
  reference.childEntities = targets;
  occurrence.childOccurrences = targets;

  QOBListPtrQOBIPLMNavEntity entities(0);
  QOBListPtrQOBIPLMNavOccurrence children(0);
  // Null elements carry no reference and differ from the listed objects, so an overwritten or
  // shifted element shows without disturbing the counts.
  for (int i = 0; i < c.already; ++i) {
    entities.Append(nullptr);
    children.Append(nullptr);
  }
  ASSERT_EQ(reference.As<QOBIPLMNavReference>()->GetChildEntitiesOfReference(entities, 0, 0), S_OK);
  ASSERT_EQ(occurrence.GetChildOccurrencesOfOccurrence(children), S_OK);
  ASSERT_EQ(entities.Size(), c.already + c.listed);
  ASSERT_EQ(children.Size(), c.already + c.listed);
  for (int at = 1; at <= entities.Size(); ++at) {
    SCOPED_TRACE(at);
    // List positions start at 1, the targets at 0. With 13 held already, position 13 gives -1, an
    // old element, position 14 gives target 0, and position 16 gives target 2, the null entry.
    const int target = at - 1 - c.already;
    QOBMemObject* object = target >= 0 ? targets[static_cast<std::size_t>(target)] : nullptr;
    EXPECT_EQ(static_cast<QOBIPLMNavEntity*>(entities[at]), object ? object->As<QOBIPLMNavEntity>() : nullptr);
    EXPECT_EQ(static_cast<QOBIPLMNavOccurrence*>(children[at]), object ? object->As<QOBIPLMNavOccurrence>() : nullptr);
    if (!object) continue;
    // One reference is the scene's own and one comes from each of the two listings. Those two
    // belong to the caller, so they are released by hand below.
    EXPECT_EQ(object->RefCount(), 3u);
    static_cast<QOBIPLMNavEntity*>(entities[at])->Release();
    static_cast<QOBIPLMNavOccurrence*>(children[at])->Release();
  }
}

// The totals lie on both sides of the list's own storage of 16: 13 + 3 just fills it, 14 + 3 = 17
// has to move to the heap. 20 + 3 starts there already, and 30 + 3 = 33 makes it grow once more.
// Changing the storage size means choosing new numbers here.
INSTANTIATE_TEST_SUITE_P(Storage, ListingAppendTest,
                         ::testing::Values(AppendCase{"IntoAnEmptyList", 0, 3},
                                           AppendCase{"FillingItsOwnStorage", 13, 3},
                                           AppendCase{"PastItsOwnStorage", 14, 3},
                                           AppendCase{"IntoHeapStorage", 20, 3},
                                           AppendCase{"PastHeapStorage", 30, 3},
                                           AppendCase{"AloneLargerThanItsOwnStorage", 0, 40},
                                           AppendCase{"OnlyANullEntry", 2, 1}),
                         [](const auto& iInfo) { return std::string(iInfo.param.name); });

/// A component that is no in-memory object: the platform's services must not
/// take it for one.
class ForeignComponent final : public QOBIPLMComponent {
 public:
  // Refuses every interface and clears the output, so a service cannot reach an in-memory object
  // by asking this component for one.
  HRESULT QueryInterface(const IID&, void** oPtr) override {
    *oPtr = nullptr;
    return E_NOINTERFACE;
  }
  // The count is constant because the object lives on the test's stack and must not delete itself.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

// The services find the in-memory object behind whichever of its interfaces
// they are handed, and only an in-memory object.
TEST_F(MemCallTest, ServicesFindTheObjectThroughEveryInterfaceAndNoForeignOne) {
  for (QOBMemInterface interface : QOBMemAllInterfaces) {
    const std::string name(QOBMemInterfaceName(interface));
    SCOPED_TRACE(name);
    // Each object answers to a single interface, so the lookup below cannot succeed by way of
    // another one.
    QOBMemObject& object = scene.Add(name + ".object", {interface});
    void* pointer = nullptr;
    // The in-memory platform's interface identifiers carry the enumerator's value, which lets the
    // loop build them without a table.
    ASSERT_EQ(object.QueryInterface(IID{static_cast<std::uint32_t>(interface)}, &pointer), S_OK);
    QOBBaseUnknown* asInterface = static_cast<QOBBaseUnknown*>(pointer);
    EXPECT_EQ(QOBMemObject::From(asInterface), &object);
    EXPECT_EQ(scene.NameOf(asInterface), object.Name());
    asInterface->Release();
  }
  QOBMemObject& plain = scene.Add("Plain", {});
  EXPECT_EQ(QOBMemObject::From(plain.Unknown()), &plain);
  EXPECT_EQ(QOBMemObject::From(nullptr), nullptr);

  ForeignComponent foreign;
  EXPECT_EQ(QOBMemObject::From(&foreign), nullptr);
  EXPECT_EQ(scene.NameOf(&foreign), "");
  QOBIPLMComponent* component = &foreign;
  unsigned char once = 7;
  EXPECT_EQ(QOBPLMRepCharacteristicServices::IsOnceInstanciable(component, once), E_FAIL);
  EXPECT_EQ(once, 7) << "a component the platform does not know leaves the flag alone";
  // An unknown component yields a handle without a type; constructing it does not raise.
  EXPECT_FALSE(QOBPLMTypeH(component).HasType());
}

}  // namespace
