// A scene's table of names: every object is found by its name however many
// the table holds, and a name stays taken while its scene lives.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "QOBMemScene.h"

namespace {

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

}  // namespace
