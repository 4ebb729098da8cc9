// Each recursive walk goes 1,000 levels deep on a thread of 1 MiB, the
// default stack of a thread on Windows, where the client runs.
#include <gtest/gtest.h>

#include "QOBDeepChain.h"

namespace {
constexpr std::size_t kLevels = 1000;
constexpr std::size_t kStackBytes = std::size_t{1} << 20;

/// Sanitizers pad every frame; the stack they get grows by this much, so
/// that what is tested there is the walk, not the padding.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kSanitizerFactor = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kSanitizerFactor = 8;
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif
#else
constexpr std::size_t kSanitizerFactor = 1;
#endif

class DeepStructureTest : public ::testing::TestWithParam<QOBWalk> {};

TEST_P(DeepStructureTest, WalksAThousandLevelsOnAOneMebibyteStack) {
  QOBDeepChain chain(GetParam(), kLevels);
  std::size_t appended = 0;
  QOBRunOnStack(kStackBytes * kSanitizerFactor, [&] { appended = chain.Walk(); });
  EXPECT_EQ(appended, chain.Expected());
  EXPECT_TRUE(chain.Balanced());
}

INSTANTIATE_TEST_SUITE_P(Walks, DeepStructureTest, ::testing::ValuesIn(QOBAllWalks()),
                         [](const ::testing::TestParamInfo<QOBWalk>& iInfo) {
                           std::string name(QOBWalkName(iInfo.param));
                           std::erase(name, ' ');
                           return name;
                         });
}  // namespace
