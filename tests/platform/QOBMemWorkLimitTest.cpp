// The work limit of a scene (calls and listed elements) and its periodic
// callback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QOBMemOperations.h"
#include "QOBPlatformError.h"
#include "QOBSceneTest.h"

namespace {
using ::testing::StrEq;
using ::testing::Property;
using ::testing::Throws;

/// Raises QOBPlatformError with exactly the message `iText`.
auto RaisesWith(const std::string& iText) {
  // StrEq compares the whole text, so a message that names another operation, object or bound does
  // not match.
  return Throws<QOBPlatformError>(Property(&QOBPlatformError::what, StrEq(iText)));
}

class WorkLimitTest : public QOBSceneTest {
 protected:
  QOBMemEverything everything{scene};
  // Built from `everything`, which is built from the base fixture's `scene`: the declaration order
  // is the construction order, so this member must stay below `everything`.
  std::unique_ptr<QOBSceneHelper> helper = everything.HelperOn(scene);

  /// Makes `iOperation`'s call on the object that answers to everything.
  void Call(const QOBMemOperation& iOperation) { iOperation.call(everything.object, *helper); }
  /// One navigation call on that object.
  void Navigate() { Call(QOBMemOperationNamed("GetReferenceOfInstance")); }
};

class WorkLimitOperationTest : public WorkLimitTest, public ::testing::WithParamInterface<QOBMemOperation> {};

TEST_P(WorkLimitOperationTest, TheCallAfterTheLastAllowedOneRaisesInsteadOfItsWork) {
  const QOBMemOperation& operation = GetParam();
  // A bound of 0 sets no bound, so only the calls are limited here, whatever the operation lists.
  scene.LimitWork(2, 0);
  Call(operation);
  Call(operation);
  EXPECT_FALSE(scene.WorkLimitReached());
  EXPECT_EQ(scene.ElementCount(), 2 * operation.listed);
  EXPECT_THAT([&] { Call(operation); },
              RaisesWith(std::string("work limit of 2 calls reached (at ") + operation.name + " on O)"));
  // The stopped call is counted before it raises, hence 3 under a limit of 2, but its elements are
  // not: for an operation that lists 3, ElementCount stays at 6.
  EXPECT_EQ(scene.CallCount(), 3u);
  EXPECT_EQ(scene.ElementCount(), 2 * operation.listed) << "the stopped call hands nothing out";
  EXPECT_TRUE(scene.WorkLimitReached());
  EXPECT_EQ(scene.LiveLists(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, WorkLimitOperationTest, ::testing::ValuesIn(QOBMemOperations()),
                         QOBMemOperationName());

// Instantiated with the listing operations only: for one that lists nothing, the bound computed
// below would be 0, which means no bound, and nothing would raise.
class ElementLimitTest : public WorkLimitOperationTest {};

TEST_P(ElementLimitTest, AListingPastTheBoundRaisesBeforeHandingOutAnything) {
  const QOBMemOperation& operation = GetParam();
  // With 3 elements listed the bound is 6: two calls bring the count to 3 and then to exactly 6,
  // and the third would bring it to 9, so it raises and the count stays at 6.
  scene.LimitWork(0, 2 * operation.listed);
  Call(operation);
  Call(operation);
  EXPECT_FALSE(scene.WorkLimitReached()) << "a listing that reaches the bound exactly is allowed";
  EXPECT_THAT([&] { Call(operation); },
              RaisesWith("work limit of " + std::to_string(2 * operation.listed) + " listed elements reached (at " +
                         operation.name + " on O)"));
  EXPECT_EQ(scene.ElementCount(), 2 * operation.listed);
  EXPECT_TRUE(scene.WorkLimitReached());
  EXPECT_EQ(scene.LiveLists(), 0);
}

TEST_P(ElementLimitTest, AListingLargerThanTheWholeBoundRaisesAtOnce) {
  // Needs operations that list at least two elements, since one less than a single element would
  // be 0, which lifts the bound.
  scene.LimitWork(0, GetParam().listed - 1);
  EXPECT_THROW(Call(GetParam()), QOBPlatformError);
  EXPECT_EQ(scene.ElementCount(), 0u);
  EXPECT_EQ(scene.CallCount(), 1u);
  EXPECT_EQ(scene.LiveLists(), 0);
}

std::vector<QOBMemOperation> Listings() {
  std::vector<QOBMemOperation> listings;
  for (const QOBMemOperation& operation : QOBMemOperations())
    if (operation.listed > 0) listings.push_back(operation);
  return listings;
}

INSTANTIATE_TEST_SUITE_P(EveryListing, ElementLimitTest, ::testing::ValuesIn(Listings()),
                         QOBMemOperationName());

/// A bound that stops the third GetChildrenList (of 3 elements each).
struct StopCase {
  const char* bound;
  std::uint64_t maxCalls;
  std::uint64_t maxElements;
  // The start of the expected message, up to "(at "; the test appends the operation and the
  // object.
  const char* message;
};

class WorkStopTest : public WorkLimitTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  const QOBMemOperation& ChildrenList() const { return QOBMemOperationNamed("GetChildrenList"); }
};

// With 3 elements a call, either bound lets two calls through and stops the third: 3 calls are
// more than 2, and 9 elements are more than 8. From then on a different operation raises too, with
// the same reason and its own name.
TEST_P(WorkStopTest, EveryLaterCallRaisesUntilTheLimitChangesOrTheCountsRestart) {
  scene.SetTracing(true);
  scene.LimitWork(GetParam().maxCalls, GetParam().maxElements);
  Call(ChildrenList());
  Call(ChildrenList());
  EXPECT_THAT([&] { Call(ChildrenList()); }, RaisesWith(GetParam().message + std::string("GetChildrenList on O)")));
  EXPECT_THAT([&] { Navigate(); }, RaisesWith(GetParam().message + std::string("GetReferenceOfInstance on O)")));
  EXPECT_EQ(scene.Trace().size(), scene.CallCount()) << "the stopped calls are traced";

  // Lifting the bounds lets calls work again without clearing the flag. The two stopped calls
  // added no elements, so the count goes from 6 to 9.
  scene.LimitWork(0, 0);
  Call(ChildrenList());
  EXPECT_TRUE(scene.WorkLimitReached()) << "until the counts restart";
  EXPECT_EQ(scene.ElementCount(), 9u);

  scene.LimitWork(GetParam().maxCalls, GetParam().maxElements);
  // The reset clears the counts and the flag but keeps the bounds set just before, so again two
  // calls pass and the third raises.
  scene.ResetCalls();
  EXPECT_FALSE(scene.WorkLimitReached());
  EXPECT_EQ(scene.CallCount(), 0u);
  EXPECT_EQ(scene.ElementCount(), 0u);
  Call(ChildrenList());
  Call(ChildrenList());
  EXPECT_THROW(Call(ChildrenList()), QOBPlatformError) << "the limit holds from the new start";
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, WorkStopTest,
    ::testing::Values(StopCase{"Calls", 2, 0, "work limit of 2 calls reached (at "},
                      StopCase{"Elements", 0, 8, "work limit of 8 listed elements reached (at "}),
    [](const auto& iInfo) { return std::string(iInfo.param.bound); });

struct EveryCallsCase {
  std::uint64_t interval;
  bool tracing;
  // The numbers of the calls, out of ten, in which the callback is expected to run.
  std::vector<std::uint64_t> runAt;
};

class EveryCallsTest : public WorkLimitTest, public ::testing::WithParamInterface<EveryCallsCase> {};

TEST_P(EveryCallsTest, RunsInsideEachCallWhoseNumberIsAMultiple) {
  std::vector<std::uint64_t> runAt;
  scene.SetTracing(GetParam().tracing);
  // Inside the callback CallCount already includes the call under way, so interval 3 records 3, 6
  // and 9.
  scene.EveryCalls(GetParam().interval, [&] { runAt.push_back(scene.CallCount()); });
  for (int call = 0; call < 10; ++call) Navigate();
  EXPECT_EQ(runAt, GetParam().runAt);
}

// Interval 11 is not reached within ten calls, and interval 0 turns the callback off. Tracing must
// not change when it runs.
INSTANTIATE_TEST_SUITE_P(Intervals, EveryCallsTest,
                         ::testing::Values(EveryCallsCase{1, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                                           EveryCallsCase{3, false, {3, 6, 9}},
                                           EveryCallsCase{3, true, {3, 6, 9}},
                                           EveryCallsCase{11, false, {}},
                                           EveryCallsCase{0, false, {}}));

TEST_F(WorkLimitTest, EveryCallsCallbackCallsAreCountedButRunItNoFurther) {
  std::vector<std::uint64_t> runAt;
  scene.EveryCalls(1, [&] {
    runAt.push_back(scene.CallCount());
    Navigate();
  });
  for (int call = 0; call < 3; ++call) Navigate();
  // The callback's own call takes a number without running the callback again, or it would recurse
  // without end: the test's calls are numbers 1, 3 and 5, the callback's 2, 4 and 6.
  EXPECT_EQ(runAt, (std::vector<std::uint64_t>{1, 3, 5}));
  EXPECT_EQ(scene.CallCount(), 6u);
}

// Several events planned at once, without tracing: each happens at its call.
TEST_F(WorkLimitTest, EveryCallsCallBackAtFailAtAndTheLimitEachHappenAtTheirCall) {
  std::vector<std::string> events;
  scene.EveryCalls(3, [&] { events.push_back("every " + std::to_string(scene.CallCount())); });
  scene.CallBackAt(5, [&] { events.push_back("back " + std::to_string(scene.CallCount())); });
  scene.FailAt(7);
  scene.LimitWork(8, 0);
  for (int call = 1; call <= 10; ++call) {
    // Catching inside the loop lets the calls after a raise go on, so that later events are seen
    // as well.
    try {
      Navigate();
    } catch (const QOBPlatformError& e) {
      events.push_back(std::to_string(call) + ": " + e.what());
    }
  }
  // Call 8 is the last one allowed and leaves no event. Call 9 is a multiple of 3, yet "every 9"
  // is absent: the limit raises before the callback runs.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "every 3", "back 5", "every 6",
                        "7: platform error raised at call 7 (GetReferenceOfInstance on O)",
                        "9: work limit of 8 calls reached (at GetReferenceOfInstance on O)",
                        "10: work limit of 8 calls reached (at GetReferenceOfInstance on O)"}));
}

}  // namespace
