// The stacks that keep what the occurrence walk's deep levels hold: slots
// stay where they are while the levels below push and pop theirs, also
// across chunks and when a chunk kept from before is too small, and a push
// without memory changes nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "QOBChildStack.h"
#include "QOBFailingAllocations.h"

namespace {
/// A small stack, so that a few pushes go past its inline slots and chunks.
using SmallStack = QOBBrowserSupport::QOBChunkStack<std::size_t, 4, 8>;

struct StackCase {
  const char* label;
  /// The pushes of one descent, from the first level down.
  std::vector<std::size_t> counts;
  /// How many of them get their slots.
  std::size_t pushed;
  /// The nothrow array allocation from which on every one fails (0: none).
  int failFrom = 0;
};

void PrintTo(const StackCase& iCase, std::ostream* oOut) { *oOut << iCase.label; }

class ChunkStackTest : public ::testing::TestWithParam<StackCase> {};

/// Pushes `iCounts` one level after the other, each filled with its level's
/// number, checks every level's slots after the deepest push, and pops them
/// all. Returns how many pushes got their slots; a refused one ends the
/// descent.
std::size_t Descend(SmallStack& ioStack, const std::vector<std::size_t>& iCounts) {
  std::vector<std::size_t*> levels;
  for (std::size_t count : iCounts) {
    std::size_t* const slots = ioStack.Push(count);
    if (!slots) break;
    for (std::size_t slot = 0; slot < count; ++slot) slots[slot] = levels.size();
    levels.push_back(slots);
  }
  for (std::size_t level = 0; level < levels.size(); ++level)
    for (std::size_t slot = 0; slot < iCounts[level]; ++slot) EXPECT_EQ(levels[level][slot], level);
  for (std::size_t level = levels.size(); level > 0; --level) ioStack.Pop(levels[level - 1]);
  return levels.size();
}

// Each descent twice on one stack: the second reuses the chunks that the
// first made, or grows past them. Without memory the pushes that need a new
// chunk are refused, and the ones before keep their slots.
TEST_P(ChunkStackTest, KeepsEachLevelsSlotsUntilItPops) {
  const StackCase& c = GetParam();
  SmallStack stack;
  const QOBFailingAllocations failing(c.failFrom);
  EXPECT_EQ(Descend(stack, c.counts), c.pushed);
  EXPECT_EQ(Descend(stack, c.counts), c.pushed);
}

// A level that needs more slots than the chunk kept after the current one:
// a bigger chunk goes in between, and both serve later descents.
TEST(ChunkStackTest, PutsABiggerChunkBeforeASmallerOneKept) {
  SmallStack stack;
  EXPECT_EQ(Descend(stack, {3, 6, 6, 1}), 4u);
  EXPECT_EQ(Descend(stack, {3, 40, 6, 6, 2}), 5u);
  EXPECT_EQ(Descend(stack, {3, 6, 6, 1}), 4u);
}

INSTANTIATE_TEST_SUITE_P(Pushes, ChunkStackTest,
                         ::testing::Values(StackCase{"InlineSlotsOnly", {1, 1, 2}, 3},
                                           StackCase{"IntoAChunk", {3, 3, 1}, 3},
                                           StackCase{"ManyChunks", std::vector<std::size_t>(40, 3), 40},
                                           StackCase{"MoreThanAChunkAtOnce", {2, 20, 1, 9}, 4},
                                           StackCase{"NoMemoryForAChunk", {3, 3, 1}, 1, 1},
                                           StackCase{"NoMemoryForTheSecondChunk",
                                                     std::vector<std::size_t>(40, 3), 3, 2}),
                         [](const ::testing::TestParamInfo<StackCase>& iInfo) { return iInfo.param.label; });

}  // namespace
