// Strict scenes: a query hands out a tear-off of its own, freed on its last
// release and handed out again first; a call through a released one raises
// and counts, and everything else reads as with the object's own pointers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QOBMemOperations.h"
#include "QOBPlatformError.h"
#include "QOBSceneTest.h"

namespace {
using ::testing::Contains;
using ::testing::Not;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;

/// Raises QOBPlatformError with exactly the message `iText`.
auto RaisesWith(const std::string& iText) {
  // The whole text is compared, so rewording a message in the platform breaks these tests. The
  // matcher applies to a callable, which is why callers wrap the call in a lambda.
  return Throws<QOBPlatformError>(Property(&QOBPlatformError::what, StrEq(iText)));
}

/// What a call through a released pointer of "O" raises.
std::string UsedAfterRelease(const std::string& iOp) {
  return "the object \"O\" was used after its last release (at " + iOp + ")";
}

/// The pointer that a query of `iObject` for `iInterface` hands out, with
/// its reference.
QOBBaseUnknown* Query(QOBMemObject& iObject, QOBMemInterface iInterface) {
  void* pointer = nullptr;
  // An ASSERT cannot be used in a function that returns a value, so a failed query is reported
  // here and the test goes on with the pointer it got.
  EXPECT_EQ(iObject.QueryInterface(IID{static_cast<std::uint32_t>(iInterface)}, &pointer), S_OK);
  return static_cast<QOBBaseUnknown*>(pointer);
}

/// Every pointer of an object's own: its base object and each interface.
std::vector<QOBBaseUnknown*> OwnPointers(QOBMemObject& iObject) {
  std::vector<QOBBaseUnknown*> pointers = {iObject.Unknown()};
  for (QOBMemInterface interface : QOBMemAllInterfaces) pointers.push_back(QOBMemOwnPointer(iObject, interface));
  return pointers;
}

/// A strict scene, active for the test, whose objects "O" and "T" answer to
/// every interface (QOBMemEverything). After the test every object holds
/// as many references as before and every list is gone; the calls through
/// released pointers are as many as the test says.
class StrictTest : public ::testing::Test {
 protected:
  // The body runs after all member initializers, so the objects, the helper and the snapshot are
  // already made when the scene turns strict.
  StrictTest() { scene.SetStrict(true); }

  void TearDown() override {
    const QOBMemBalance balance = scene.BalanceSince(_before);
    // `balanced` is not used for this check, because it also turns false when a released pointer
    // was used, which some tests do on purpose.
    EXPECT_TRUE(balance.objects.empty() && balance.lists == 0) << Describe(balance);
    // A test that uses released pointers must set `usesAfterRelease` before it ends, or it fails
    // here.
    EXPECT_EQ(balance.usedAfterRelease, usesAfterRelease);
    EXPECT_EQ(balance.balanced, usesAfterRelease == 0);
  }

  /// A pointer of `iInterface` of "O", released already.
  QOBBaseUnknown* Released(QOBMemInterface iInterface) {
    QOBBaseUnknown* pointer = Query(everything.object, iInterface);
    // The 0 is the tear-off's own count; the object lives on by the scene's reference.
    EXPECT_EQ(pointer->Release(), 0u);
    return pointer;
  }

  // Members are built in this order and destroyed in reverse: the objects and the helper need the
  // scene, so it has to stay first.
  QOBMemScene scene;
  QOBMemEverything everything{scene};
  std::unique_ptr<QOBSceneHelper> helper = everything.HelperOn(scene);
  /// The calls through released pointers that the test makes.
  std::uint64_t usesAfterRelease = 0;

 private:
  QOBMemScene::Activation _activation{scene};
  // Has to come after the members above, so that the references they take are part of the starting
  // point and not reported as leaks.
  QOBMemSnapshot _before = scene.Snapshot();
};

// ---------------------------------------------------------------------------
// Each interface

class StrictInterfaceTest : public StrictTest, public ::testing::WithParamInterface<QOBMemInterface> {
 protected:
  QOBMemObject& O() { return everything.object; }
  QOBMemObject& T() { return everything.target; }
};

TEST_P(StrictInterfaceTest, AQueryHandsOutAFreshPointerThatStandsForTheObject) {
  QOBBaseUnknown* first = Query(O(), GetParam());
  QOBBaseUnknown* second = Query(O(), GetParam());
  EXPECT_THAT(OwnPointers(O()), Not(Contains(first)));
  EXPECT_NE(first, second);
  EXPECT_EQ(QOBMemObject::From(first), &O());
  EXPECT_EQ(scene.NameOf(first), "O");
  // The scene's reference and one for each of the two tear-offs make 3.
  EXPECT_EQ(O().RefCount(), 3u) << "each reference on a tear-off is one on the object";

  void* base = nullptr;
  ASSERT_EQ(first->QueryInterface(CLSID_QOBBaseUnknown, &base), S_OK);
  // The base object is the exception to fresh pointers: even through a tear-off it is the object's
  // own, so comparing base pointers still tells whether two interfaces belong to one object.
  EXPECT_EQ(base, O().Unknown());
  O().Unknown()->Release();
  // Release answers with the tear-off's count, so 0 here does not mean that the object is gone;
  // its remaining count is checked last.
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(O().RefCount(), 1u);
}

TEST_P(StrictInterfaceTest, AQueryThroughATearOffForAnotherInterfaceHandsOutAnotherFreshOne) {
  // Picks an interface that differs from the tested one: Component, or Alias when Component itself
  // is being tested.
  const QOBMemInterface other = GetParam() == QOBMemInterface::Component ? QOBMemInterface::Alias
                                                                          : QOBMemInterface::Component;
  QOBBaseUnknown* pointer = Query(O(), GetParam());
  void* asOther = nullptr;
  ASSERT_EQ(pointer->QueryInterface(IID{static_cast<std::uint32_t>(other)}, &asOther), S_OK);
  EXPECT_NE(asOther, QOBMemOwnPointer(O(), other));
  EXPECT_EQ(QOBMemObject::From(static_cast<QOBBaseUnknown*>(asOther)), &O());
  static_cast<QOBBaseUnknown*>(asOther)->Release();
  pointer->Release();
}

TEST_P(StrictInterfaceTest, FreedPointersAreHandedOutAgainTheMostRecentlyFreedFirst) {
  QOBBaseUnknown* first = Query(O(), GetParam());
  QOBBaseUnknown* second = Query(T(), GetParam());
  QOBBaseUnknown* third = Query(O(), GetParam());
  // Freed in the order third, first, second, the pointers come back as second, first, third. The
  // first of these goes to T and the others to O, which also shows that the pool is shared between
  // objects.
  third->Release();
  first->Release();
  second->Release();
  // For any object: the address comes back for whichever is asked next.
  QOBBaseUnknown* again = Query(T(), GetParam());
  EXPECT_EQ(again, second);
  EXPECT_EQ(QOBMemObject::From(again), &T());
  EXPECT_EQ(scene.NameOf(again), "T");
  // `first` and `third` both served O before, so getting `first` here depends on the order of
  // release alone.
  QOBBaseUnknown* twice = Query(O(), GetParam());
  EXPECT_EQ(twice, first);
  QOBBaseUnknown* thrice = Query(O(), GetParam());
  EXPECT_EQ(thrice, third);
  for (QOBBaseUnknown* pointer : {again, twice, thrice}) pointer->Release();
}

TEST_P(StrictInterfaceTest, AFreedPointerIsHandedOutForItsOwnInterfaceOnly) {
  QOBBaseUnknown* freed = Query(O(), GetParam());
  freed->Release();
  std::vector<QOBBaseUnknown*> others;
  for (QOBMemInterface interface : QOBMemAllInterfaces)
    if (interface != GetParam()) others.push_back(Query(O(), interface));
  // The freed pointer is still waiting while all the other interfaces are queried, so a pool
  // common to the interfaces would have handed it out to one of them.
  EXPECT_THAT(others, Not(Contains(freed)));
  for (QOBBaseUnknown* other : others) other->Release();
}

TEST_P(StrictInterfaceTest, AReleasedPointerStillFindsTheObjectItWasHandedOutFor) {
  QOBBaseUnknown* released = Released(GetParam());
  // Looking up the object or its name is no use of the pointer: nothing is counted, and TearDown
  // expects 0 uses.
  EXPECT_EQ(QOBMemObject::From(released), &O());
  EXPECT_EQ(scene.NameOf(released), "O");
}

TEST_P(StrictInterfaceTest, AQueryThroughAReleasedPointerRaisesAndAddRefAndReleaseOnlyCount) {
  QOBBaseUnknown* released = Released(GetParam());
  // Starts out non-null, pointing at itself, so that the null check below proves the output is
  // cleared even though the query raises.
  void* out = &out;
  EXPECT_THAT([&] { released->QueryInterface(CLSID_QOBBaseUnknown, &out); },
              RaisesWith(UsedAfterRelease("QueryInterface")));
  EXPECT_EQ(out, nullptr);
  // AddRef does not bring a released pointer back to life: it still answers 0, and the two
  // releases after it take nothing from the object.
  EXPECT_EQ(released->AddRef(), 0u);
  EXPECT_EQ(released->Release(), 0u);
  EXPECT_EQ(released->Release(), 0u);
  // One query, one AddRef and two releases make 4; the query is counted although it raised.
  EXPECT_EQ(scene.UsedAfterRelease(), 4u);
  EXPECT_EQ(scene.CallCount(), 0u) << "queries and counts are no counted calls";
  EXPECT_EQ(O().RefCount(), 1u);
  usesAfterRelease = 4;
}

INSTANTIATE_TEST_SUITE_P(EveryInterface, StrictInterfaceTest, ::testing::ValuesIn(QOBMemAllInterfaces),
                         [](const ::testing::TestParamInfo<QOBMemInterface>& iInfo) {
                           return std::string(QOBMemInterfaceName(iInfo.param));
                         });

// ---------------------------------------------------------------------------
// Each operation, through a live and through a released pointer

class StrictOperationTest : public StrictTest, public ::testing::WithParamInterface<QOBMemOperation> {
 protected:
  // Calls the operation under test on the given pointer, which must be of the interface named by
  // the operation's `through`.
  void CallThrough(QOBBaseUnknown* iPointer) { GetParam().callThrough(iPointer, *helper); }
};

// Fault sweeps choose the same calls in both modes.
TEST_P(StrictOperationTest, ACallThroughALivePointerCountsTracesAndFailsAsOnTheObject) {
  QOBBaseUnknown* pointer = Query(everything.object, GetParam().through);
  scene.SetTracing(true);
  CallThrough(pointer);
  // Calls are numbered from the start of the scene, not from this line. The one above was call 1,
  // so the next is the one to fail; the query before them took no number.
  scene.FailAt(2);
  EXPECT_THAT([&] { CallThrough(pointer); },
              RaisesWith(std::string("platform error raised at call 2 (") + GetParam().name + " on O)"));
  pointer->Release();
  // The failed call is traced too, hence 2 entries, but it hands out no elements, so the element
  // count below is that of the first call alone.
  ASSERT_EQ(scene.Trace().size(), 2u);
  EXPECT_EQ(scene.Trace()[0].op, GetParam().name);
  EXPECT_EQ(scene.Trace()[0].on, "O");
  EXPECT_EQ(scene.ElementCount(), GetParam().listed);
}

TEST_P(StrictOperationTest, ACallThroughAReleasedPointerRaisesNamingTheObjectAndIsCountedAsTheCall) {
  QOBBaseUnknown* released = Released(GetParam().through);
  scene.SetTracing(true);
  EXPECT_THAT([&] { CallThrough(released); }, RaisesWith(UsedAfterRelease(GetParam().name)));
  // The call enters the trace before it raises, so numbers chosen for a fault stay the same
  // whether or not a pointer was released.
  ASSERT_EQ(scene.Trace().size(), 1u);
  EXPECT_EQ(scene.Trace()[0].op, GetParam().name);
  EXPECT_EQ(scene.Trace()[0].on, "O");
  EXPECT_EQ(scene.ElementCount(), 0u) << "nothing is handed out";
  EXPECT_EQ(scene.LiveLists(), 0);
  // A service's handle adds and releases a reference through it too.
  usesAfterRelease = scene.UsedAfterRelease();
  EXPECT_GE(usesAfterRelease, 1u);
}

TEST_P(StrictOperationTest, ACallThroughAReleasedPointerChosenToFailRaisesAsChosen) {
  QOBBaseUnknown* released = Released(GetParam().through);
  // Both reasons to raise apply to this call, and the chosen fault wins: the message names call 1
  // and not the released pointer.
  scene.FailAt(1);
  EXPECT_THAT([&] { CallThrough(released); },
              RaisesWith(std::string("platform error raised at call 1 (") + GetParam().name + " on O)"));
  usesAfterRelease = scene.UsedAfterRelease();
  EXPECT_GE(usesAfterRelease, 1u) << "counted all the same";
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, StrictOperationTest, ::testing::ValuesIn(QOBMemOperations()),
                         QOBMemOperationName());

// ---------------------------------------------------------------------------
// The scene

class StrictSceneTest : public StrictTest {};

TEST_F(StrictSceneTest, TheBalanceReadsAsWithTheObjectsOwnPointers) {
  QOBBaseUnknown* pointer = Query(everything.object, QOBMemInterface::NavOccurrence);
  // Taken while the queried pointer is held, so its reference is part of the starting point and
  // only the two AddRefs below show, as 2 on "O".
  const QOBMemSnapshot before = scene.Snapshot();
  pointer->AddRef();
  pointer->AddRef();
  QOBMemBalance balance = scene.BalanceSince(before);
  EXPECT_EQ(balance.objects, (std::map<std::string, long>{{"O", 2}}));
  pointer->Release();
  pointer->Release();
  balance = scene.BalanceSince(before);
  EXPECT_TRUE(balance.balanced) << Describe(balance);
  // Gives back the query's own reference only after the check, since doing it earlier would show
  // as -1.
  pointer->Release();
}

TEST_F(StrictSceneTest, ACallThroughAReleasedPointerFailsTheBalanceAlone) {
  QOBBaseUnknown* released = Released(QOBMemInterface::Alias);
  const QOBMemSnapshot before = scene.Snapshot();
  // One release too many. The object's count stays as it was, so the late use is the only thing
  // that unbalances the scene.
  released->Release();
  const QOBMemBalance balance = scene.BalanceSince(before);
  EXPECT_FALSE(balance.balanced);
  EXPECT_EQ(balance.usedAfterRelease, 1u);
  EXPECT_TRUE(balance.objects.empty()) << Describe(balance);
  usesAfterRelease = 1;
}

TEST_F(StrictSceneTest, ListingsAndNavigationHandOutTheObjectsOwnPointers) {
  auto& occurrence = *everything.object.As<QOBIPLMNavOccurrence>();
  QOBIPLMNavReference* reference = nullptr;
  occurrence.GetReferenceOfOccurrence(reference);
  // Being strict concerns queries alone: what navigation and listings return is the object's own
  // pointer, and its use after release is not noticed through a tear-off.
  EXPECT_EQ(reference, QOBMemOwnPointer(everything.target, QOBMemInterface::NavReference));
  reference->Release();
  QOBListPtrQOBIPLMNavOccurrence children;
  occurrence.GetChildOccurrencesOfOccurrence(children);
  ASSERT_EQ(children.Size(), 3);
  for (int position = 1; position <= children.Size(); ++position) {
    EXPECT_EQ(children[position], QOBMemOwnPointer(everything.target, QOBMemInterface::NavOccurrence));
    // The same target stands in the list three times, with a reference for each place, so each
    // place is released.
    static_cast<QOBIPLMNavOccurrence*>(children[position])->Release();
  }
}

TEST_F(StrictSceneTest, NotStrictAnyMoreQueriesHandOutOwnPointersAndEarlierOnesKeepWorking) {
  QOBBaseUnknown* earlier = Query(everything.object, QOBMemInterface::Alias);
  scene.SetStrict(false);
  EXPECT_FALSE(scene.Strict());
  QOBBaseUnknown* plain = Query(everything.object, QOBMemInterface::Alias);
  EXPECT_EQ(plain, QOBMemOwnPointer(everything.object, QOBMemInterface::Alias));
  // Turning strict off does not invalidate tear-offs already handed out.
  EXPECT_EQ(static_cast<QOBIAlias*>(earlier)->GetAliasText(), QOBUnicodeString("Alias"));
  void* queried = nullptr;
  ASSERT_EQ(earlier->QueryInterface(IID_QOBIPLMComponent, &queried), S_OK);
  // The mode at the time of the query decides, not the kind of pointer it goes through.
  EXPECT_EQ(queried, QOBMemOwnPointer(everything.object, QOBMemInterface::Component));
  static_cast<QOBBaseUnknown*>(queried)->Release();
  plain->Release();
  earlier->Release();
  // The tear-off released above went back to the pool although the scene was not strict then, so
  // the next strict query finds it.
  scene.SetStrict(true);
  EXPECT_EQ(Query(everything.object, QOBMemInterface::Alias), earlier) << "the freed one waits for the next query";
  earlier->Release();
}

TEST(StrictObjectTest, AReleasedPointerWhoseObjectIsGoneFindsNoObject) {
  QOBMemScene scene;
  scene.SetStrict(true);
  QOBMemObject& object = scene.Add("Gone", {QOBMemInterface::Component});
  QOBBaseUnknown* released = Query(object, QOBMemInterface::Component);
  released->Release();
  // Drops the scene's own reference, the last one left, so the object is destroyed while its
  // released pointer is still known. In StrictTest this would upset the balance of objects.
  object.Release();
  EXPECT_EQ(QOBMemObject::From(released), nullptr);
  EXPECT_EQ(scene.NameOf(released), "");
  // The name in the message outlives the object, even though a plain lookup through the same
  // pointer now gives an empty one.
  EXPECT_THAT([&] { QOBMemObject::ForCall(released, "IsOnceInstanciable"); },
              RaisesWith("the object \"Gone\" was used after its last release (at IsOnceInstanciable)"));
}

// The tear-off that lives on, and its object, go with its last release (the
// leak check of the sanitizers' build sees them stay).
TEST(StrictOrphanTest, APointerAliveWhenItsSceneGoesKeepsStandingForTheOrphanUntilItsLastRelease) {
  auto scene = std::make_unique<QOBMemScene>();
  scene->SetStrict(true);
  QOBMemEverything everything(*scene);
  QOBMemObject& orphan = everything.object;
  // This reference alone keeps the object alive past its scene. The second pointer is released
  // first, so the scene also goes with one freed tear-off waiting.
  QOBBaseUnknown* pointer = Query(orphan, QOBMemInterface::Alias);
  QOBBaseUnknown* freed = Query(orphan, QOBMemInterface::Alias);
  freed->Release();
  scene.reset();

  EXPECT_TRUE(orphan.Scene().Destroyed());
  // The scene gave back its own reference when it was destroyed.
  EXPECT_EQ(orphan.RefCount(), 1u) << "the pointer's reference";
  EXPECT_EQ(QOBMemObject::From(pointer), &orphan);
  EXPECT_THAT([&] { static_cast<QOBIAlias*>(pointer)->GetAliasText(); },
              RaisesWith("the object \"O\" was used after its scene was destroyed (at GetAliasText)"));
  void* base = nullptr;
  // Queries still work on an orphan, whereas an ordinary call such as GetAliasText raises.
  ASSERT_EQ(pointer->QueryInterface(CLSID_QOBBaseUnknown, &base), S_OK);
  EXPECT_EQ(base, orphan.Unknown());
  void* component = nullptr;
  ASSERT_EQ(pointer->QueryInterface(IID_QOBIPLMComponent, &component), S_OK);
  EXPECT_EQ(component, QOBMemOwnPointer(orphan, QOBMemInterface::Component)) << "the stand-in is not strict";
  // The pointer, the base and the component hold 3 references by now, so the releases leave 2,
  // then 1, then 0. After the last one neither `orphan` nor `pointer` may be used.
  EXPECT_EQ(orphan.Unknown()->Release(), 2u);
  EXPECT_EQ(static_cast<QOBBaseUnknown*>(component)->Release(), 1u);
  EXPECT_EQ(pointer->Release(), 0u);
}

/// Makes the scenes constructed during its life start as `iStrict` says.
class StrictByDefault {
 public:
  // Keeps the earlier setting rather than assuming false, so that nested uses restore it in the
  // right order.
  explicit StrictByDefault(bool iStrict) : _was(QOBMemScene::StrictByDefault()) {
    QOBMemScene::SetStrictByDefault(iStrict);
  }
  ~StrictByDefault() { QOBMemScene::SetStrictByDefault(_was); }
  // A copy would restore the setting a second time, at the end of its own life.
  StrictByDefault(const StrictByDefault&) = delete;
  StrictByDefault& operator=(const StrictByDefault&) = delete;

 private:
  bool _was;
};

TEST(StrictByDefaultTest, ScenesConstructedAfterwardsStartStrictAndEarlierOnesKeepTheirMode) {
  // The setting is shared by all scenes, so the checks below hold only if it starts out off.
  ASSERT_FALSE(QOBMemScene::StrictByDefault());
  EXPECT_FALSE(QOBMemScene().Strict());
  QOBMemScene earlier;
  {
    const StrictByDefault strict(true);
    EXPECT_TRUE(QOBMemScene::StrictByDefault());
    QOBMemScene later;
    EXPECT_TRUE(later.Strict());
    EXPECT_FALSE(earlier.Strict());
    QOBMemObject& object = later.Add("O", {QOBMemInterface::Component});
    QOBBaseUnknown* pointer = Query(object, QOBMemInterface::Component);
    // Checks that the mode has its effect and is not just reported: the query hands out a
    // tear-off.
    EXPECT_NE(pointer, QOBMemOwnPointer(object, QOBMemInterface::Component));
    pointer->Release();
  }
  // The guard went with the block, and its destructor put the former setting back.
  EXPECT_FALSE(QOBMemScene::StrictByDefault());
}

}  // namespace
