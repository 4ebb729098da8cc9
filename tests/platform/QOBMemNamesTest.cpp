// A scene's table of names: every object is found by its name however many
// the table holds, and a name stays taken while its scene lives. An object
// keeps its name in its own block, after its parts.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QOBMemOperations.h"
#include "QOBMemScene.h"

namespace {
using enum QOBMemInterface;

// Enough names that the table grows many times.
constexpr int kNames = 100000;

TEST(SceneNamesTest, FindsEveryObjectByItsNameAfterTheTableGrew) {
  QOBMemScene scene;
  for (int i = 0; i < kNames; ++i) scene.Add("N" + std::to_string(i), {});
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "N" + std::to_string(i);
    const QOBMemObject* found = scene.Find(name);
    ASSERT_NE(found, nullptr) << name;
    ASSERT_EQ(found->Name(), name);
    ASSERT_EQ(found->Index(), static_cast<std::size_t>(i));
  }
  for (const char* absent : {"", "N", "N100000", "n0", "N-1"}) EXPECT_EQ(scene.Find(absent), nullptr) << absent;
  EXPECT_THROW(scene.Add("N99999", {}), std::invalid_argument);
}

// Many names at once, more than it fetches ahead, present and absent ones
// mixed, each found as Find finds it, in the order asked.
TEST(SceneNamesTest, FindAllFindsEachNameAsFindDoes) {
  QOBMemScene scene;
  for (int i = 0; i < 100; ++i) scene.Add("N" + std::to_string(i), {});
  std::vector<std::string> names;
  for (int i = 120; i >= 0; i -= 3) names.push_back("N" + std::to_string(i));
  names.push_back("");
  names.push_back("N0");
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<QOBMemObject*> found(views.size(), &scene.Add("marker", {}));
  scene.FindAll(views, found);
  for (std::size_t i = 0; i < views.size(); ++i) EXPECT_EQ(found[i], scene.Find(views[i])) << views[i];
  EXPECT_EQ(found.front(), nullptr) << "N120 is absent";
  EXPECT_EQ(found.back(), scene.Find("N0"));
}

// With the standard library's hash of GCC's library, the two names share the
// 32 bits of their hash that the table keeps (elsewhere they are two names
// like others): each is told from the other by its name.
TEST(SceneNamesTest, TellsNamesApartWhoseHashesAgree) {
  QOBMemScene scene;
  QOBMemObject& first = scene.Add("C45804", {});
  EXPECT_EQ(scene.Find("C49637"), nullptr);
  QOBMemObject& second = scene.Add("C49637", {});
  for (int i = 0; i < 100; ++i) scene.Add("N" + std::to_string(i), {});
  EXPECT_EQ(scene.Find("C45804"), &first);
  EXPECT_EQ(scene.Find("C49637"), &second);
  EXPECT_THROW(scene.Add("C49637", {}), std::invalid_argument);
}

TEST(SceneNamesTest, TheNameOfAnObjectFreedWhileItsSceneLivesStaysTakenAfterTheTableGrew) {
  QOBMemScene scene;
  scene.Add("Gone", {}).Release();
  ASSERT_EQ(scene.Find("Gone"), nullptr);
  for (int i = 0; i < 1000; ++i) scene.Add("N" + std::to_string(i), {});
  EXPECT_EQ(scene.Find("Gone"), nullptr);
  EXPECT_THROW(scene.Add("Gone", {}), std::invalid_argument);
  EXPECT_NE(scene.Find("N999"), nullptr);
}

/// Every interface an object can answer to.
QOBMemInterfaces EveryInterface() {
  QOBMemInterfaces every;
  for (QOBMemInterface i : QOBMemAllInterfaces) every.Add(i);
  return every;
}

struct NamedObject {
  const char* label;
  QOBMemInterfaces interfaces;
  std::string name;
};

void PrintTo(const NamedObject& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ObjectNameTest : public ::testing::TestWithParam<NamedObject> {};

// The name follows the parts: each must stay whole, the parts' tables too,
// and the name must outlive the object in the scene's account.
TEST_P(ObjectNameTest, IsKeptWholeAfterTheObjectsPartsAndNamedOnceItIsFreed) {
  const NamedObject& c = GetParam();
  QOBMemScene scene;
  QOBMemObject& object = scene.Add(c.name, c.interfaces);
  // A neighbour, whose block a name or a part written out of place would
  // reach.
  const QOBMemObject& neighbour = scene.Add("neighbour", c.interfaces);
  EXPECT_EQ(object.Name(), c.name);
  EXPECT_EQ(scene.Find(c.name), &object);
  EXPECT_EQ(scene.NameOf(object.Unknown()), c.name);
  for (QOBMemInterface i : QOBMemAllInterfaces) {
    if (!object.AnswersTo(i)) continue;
    QOBBaseUnknown* pointer = QOBMemOwnPointer(object, i);
    EXPECT_EQ(QOBMemObject::From(pointer), &object) << QOBMemInterfaceName(i);
    EXPECT_EQ(pointer->AddRef(), 2u) << QOBMemInterfaceName(i);
    EXPECT_EQ(pointer->Release(), 1u) << QOBMemInterfaceName(i);
  }
  EXPECT_EQ(neighbour.Name(), "neighbour");
  const QOBMemSnapshot before = scene.Snapshot();
  object.Release();
  const QOBMemBalance balance = scene.BalanceSince(before);
  EXPECT_EQ(balance.objects, (std::map<std::string, long>{{c.name, -1}}));
  EXPECT_THROW(scene.Add(c.name, {}), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ObjectNameTest,
    ::testing::Values(NamedObject{"no part and a one-letter name", {Component, NavOccurrence}, "A"},
                      NamedObject{"one part and an empty name", {NavReference}, ""},
                      NamedObject{"every part and a long name", EveryInterface(), std::string(1000, 'n') + "1"},
                      NamedObject{"every part and a name with a NUL byte", EveryInterface(), std::string("a\0b", 3)}));

}  // namespace
