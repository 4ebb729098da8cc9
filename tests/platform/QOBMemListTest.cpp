// The compact lists and texts of the in-memory objects' fields, and the
// parts through which an object answers to its interfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QOBMemList.h"
#include "QOBSceneTest.h"

namespace {
using enum QOBMemInterface;

// A std::vector filled with the same strings serves as the model: however often the list has had
// to grow, it must still match it element by element.
TEST(MemListTest, GrowingKeepsTheElementsInOrder) {
  QOBMemList<std::string> list;
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    // Long enough that a move that lost a string would show.
    list.push_back("element number " + std::to_string(i));
    expected.push_back("element number " + std::to_string(i));
  }
  EXPECT_EQ(list, expected);
  EXPECT_GE(list.capacity(), list.size());
}

// The appended argument is a reference into the list's own storage. As the list is full, push_back
// must make room first, so one that moved or freed the old elements before copying the argument
// would append an emptied or dangling string.
TEST(MemListTest, AppendsItsOwnElementWhenFull) {
  QOBMemList<std::string> list{"a long first element, held on the heap"};
  while (list.size() < list.capacity()) list.push_back("x");
  list.push_back(list.front());
  EXPECT_EQ(list.back(), "a long first element, held on the heap");
}

TEST(MemListTest, CopiesAreDeepAndEmptyListsHoldNothing) {
  QOBMemList<int> list = std::vector<int>{1, 2, 3};
  QOBMemList<int> copy = list;
  copy[0] = 9;
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copy, (std::vector<int>{9, 2, 3}));
  QOBMemList<int> moved = std::move(copy);
  // The list moved from must be empty, not just in some valid state, so it can be read afterwards
  // as a list without elements.
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved.size(), 3u);
  moved = {};
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.begin(), moved.end());
  EXPECT_THROW(moved.at(0), std::out_of_range);
}

/// One way of setting an optional list, and what it then holds.
struct OptionalCase {
  const char* name;
  // Applied to a list that was just default-constructed, so a case that does nothing leaves it
  // absent.
  std::function<void(QOBMemOptionalList<int>&)> set;
  bool present;
  // Left empty when `present` is false; the comparison with it must then fail.
  std::vector<int> items;
};

class MemOptionalListTest : public ::testing::TestWithParam<OptionalCase> {};

TEST_P(MemOptionalListTest, TellsAbsentFromEmpty) {
  const OptionalCase& c = GetParam();
  QOBMemOptionalList<int> list;
  c.set(list);
  EXPECT_EQ(list.has_value(), c.present);
  // An absent list equals no vector, not even an empty one: "Untouched" compares with {} and must
  // differ, while "EmptyVector" compares with {} and must match.
  EXPECT_EQ(list == c.items, c.present);
  const QOBMemOptionalList<int> copy = list;
  EXPECT_EQ(copy.has_value(), c.present) << "a copy";
  QOBMemOptionalList<int> moved = std::move(list);
  EXPECT_EQ(moved.has_value(), c.present) << "moved";
  // Moving takes the elements but not the presence, as with std::optional: after "Filled", the
  // source is still present but holds nothing.
  EXPECT_EQ(list.has_value(), c.present) << "moved from";
  // This also runs for the absent cases, so `->` must give an empty list there, where
  // std::optional would have undefined behaviour.
  EXPECT_TRUE(list->empty());
}

// "Cleared" and "Reset" both start from {1} and part ways: clear() leaves a present list without
// elements, reset() an absent one. The names end up in the test names, so they must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, MemOptionalListTest,
    ::testing::Values(OptionalCase{"Untouched", [](QOBMemOptionalList<int>&) {}, false, {}},
                      OptionalCase{"EmptyVector", [](auto& l) { l = std::vector<int>(); }, true, {}},
                      OptionalCase{"Emplaced", [](auto& l) { l.emplace(); }, true, {}},
                      OptionalCase{"Filled", [](auto& l) { l = {1, 2}; }, true, {1, 2}},
                      OptionalCase{"Appended", [](auto& l) { l.emplace().push_back(3); }, true, {3}},
                      OptionalCase{"Cleared", [](auto& l) { l = {1}; l->clear(); }, true, {}},
                      OptionalCase{"Reset", [](auto& l) { l = {1}; l.reset(); }, false, {}},
                      OptionalCase{"Nullopt", [](auto& l) { l = {1}; l = std::nullopt; }, false, {}}),
    [](const auto& iInfo) { return std::string(iInfo.param.name); });

TEST(MemTextTest, HoldsNothingWhileEmpty) {
  QOBMemText text;
  EXPECT_TRUE(text.empty());
  EXPECT_STREQ(text.c_str(), "");
  text = std::string("Document");
  EXPECT_EQ(text, "Document");
  EXPECT_EQ(std::string_view(text).size(), 8u);
  // Copied before the clear below, so the later check on `copy` shows that the two texts share
  // nothing.
  QOBMemText copy = text;
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(copy, "Document");
  copy = "";
  EXPECT_TRUE(copy.empty());
}

class MemPartsTest : public QOBSceneTest, public ::testing::WithParamInterface<QOBMemInterfaces> {};

// Each interface of an object is a pointer of its own, the same at every
// query, that the services take for the object; the objects that answer to
// other sets place their parts elsewhere.
TEST_P(MemPartsTest, EachInterfaceIsOneStablePointerOfTheObject) {
  // A strict scene hands out a pointer per query instead.
  scene.SetStrict(false);
  QOBMemObject& object = Add("O", GetParam());
  // An alias only where it can be read, as a scene file would give it.
  if (object.AnswersTo(Alias)) object.EditRare().alias = "Alias";
  std::vector<void*> seen;
  for (QOBMemInterface interface : QOBMemAllInterfaces) {
    if (!object.AnswersTo(interface)) continue;
    SCOPED_TRACE(std::string(QOBMemInterfaceName(interface)));
    const IID iid{static_cast<std::uint32_t>(interface)};
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(object.QueryInterface(iid, &first), S_OK);
    // The second query goes through the pointer that the first one gave, so the part itself must
    // answer for the whole object.
    ASSERT_EQ(static_cast<QOBBaseUnknown*>(first)->QueryInterface(iid, &second), S_OK);
    EXPECT_EQ(first, second);
    // The object's plain unknown pointer is also distinct from that of each interface.
    EXPECT_NE(first, static_cast<void*>(object.Unknown()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), first), 0) << "two interfaces share a pointer";
    seen.push_back(first);
    EXPECT_EQ(QOBMemObject::From(static_cast<QOBBaseUnknown*>(first)), &object);
    // One reference from Add and one from each query make 3. The two releases below bring it back
    // to 1, so the next interface starts from the same count.
    EXPECT_EQ(object.RefCount(), 3u);
    static_cast<QOBBaseUnknown*>(second)->Release();
    static_cast<QOBBaseUnknown*>(first)->Release();
  }
  // As adds no reference, which is why nothing is released here and the count below is still 1.
  if (QOBIAlias* alias = object.As<QOBIAlias>()) {
    EXPECT_EQ(alias->GetAliasText(), QOBUnicodeString("Alias"));
  }
  EXPECT_EQ(object.RefCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sets, MemPartsTest,
                         ::testing::Values(QOBMemInterfaces{Component}, QOBMemInterfaces{Alias},
                                           QOBMemInterfaces{NavOccurrence, Component, Alias},
                                           QOBMemInterfaces{NavInstance, Alias, ComponentsSet},
                                           QOBMemInterfaces{NavReference, NavRepReference, NavEntity, LomObject},
                                           QOBMemInterfaces{ComponentsSet, OccurrenceNavigate, KUDPLMObjectUI,
                                                            NavigateObject, Alias, LomObject}));

}  // namespace
