// The program's own allocator: line blocks and list nodes from its pools,
// other sizes from the heap, all through the same release.
#include "list/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

char* takeBlock() { return static_cast<char*>(allocBlock(lineBlockSize)); }

#ifndef __SANITIZE_ADDRESS__
TEST(MemoryPools, BlocksAndNodesArePackedWithoutHeaders) {
  char* first = takeBlock();
  char* second = takeBlock();
  char* firstNode = static_cast<char*>(allocNode());
  char* secondNode = static_cast<char*>(allocNode());
  EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(lineBlockSize));
  EXPECT_EQ(secondNode - firstNode, static_cast<std::ptrdiff_t>(listNodeSize));
  releaseBlock(second);
  releaseBlock(first);
  releaseNode(secondNode);
  releaseNode(firstNode);
}
#else
TEST(MemoryPools, SanitizerCatchesAUseAfterRelease) {
  char* block = takeBlock();
  block[lineBlockSize - 1] = 'x';
  char* kept = takeBlock();  // keeps the pool and its chunk alive
  releaseBlock(block);
  EXPECT_DEATH(block[0] = 'x', "use-after-poison");
  EXPECT_DEATH(kept[lineBlockSize] = 'x', "use-after-poison");
  releaseBlock(kept);
}
#endif

TEST(MemoryPools, ReleasedSlotIsHandedOutAgain) {
  char* kept = takeBlock();
  char* block = takeBlock();
  releaseBlock(block);
  EXPECT_EQ(takeBlock(), block);
  void* keptNode = allocNode();
  void* node = allocNode();
  releaseNode(node);
  EXPECT_EQ(allocNode(), node);
  releaseNode(node);
  releaseNode(keptNode);
  releaseBlock(block);
  releaseBlock(kept);
  releaseBlock(nullptr);
}

// Enough blocks for chunks of every size, with heap blocks in between, released
// in random order and taken again: no two blocks overlap, none loses its
// bytes, and every release finds the right home.
TEST(MemoryPools, ManyBlocksAcrossChunksKeepTheirBytes) {
  const int count = 150000;  // about 77 MB of line blocks
  struct Held {
    char* block;
    std::size_t size;
    char mark;
  };
  std::vector<Held> held;
  auto take = [&held](std::size_t size, int number) {
    char* block = static_cast<char*>(allocBlock(size));
    ASSERT_NE(block, nullptr);
    char mark = static_cast<char>(number % 251 + 1);
    std::memset(block, mark, size);
    held.push_back(Held{block, size, mark});
  };
  for (int i = 0; i < count; i++) take(i % 10 == 0 ? 40 : lineBlockSize, i);
  std::mt19937 random(7);
  std::shuffle(held.begin(), held.end(), random);
  auto intact = [](const Held& h) {
    return std::all_of(h.block, h.block + h.size, [&h](char c) { return c == h.mark; });
  };
  for (std::size_t i = 0; i < held.size() / 2; i++) {
    ASSERT_TRUE(intact(held[i]));
    releaseBlock(held[i].block);
  }
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2));
  for (int i = 0; i < count / 2; i++) take(lineBlockSize, i + 7);
  for (const Held& h : held) {
    ASSERT_TRUE(intact(h));
    releaseBlock(h.block);
  }
}

}  // namespace
