#include "support/test_alloc.h"

#include <cstdlib>
#include <set>

#include "list/memory.h"

namespace {

std::set<const void*>& live() {
  static std::set<const void*> blocks;
  return blocks;
}

}  // namespace

void* allocBlock(std::size_t size) {
  void* block = std::malloc(size);
  if (block != nullptr) live().insert(block);
  return block;
}

void releaseBlock(void* block) {
  if (block == nullptr) return;
  live().erase(block);
  std::free(block);
}

void* allocNode() { return allocBlock(listNodeSize); }

void releaseNode(void* node) { releaseBlock(node); }

// Every block is a heap block of its own here: none is a line block of a pool.
std::size_t liveLineBlocks() { return 0; }
bool isLineBlock(const void* /*block*/) { return false; }
int releaseEveryLineBlock() { return 0; }

namespace testalloc {

std::size_t liveBlocks() { return live().size(); }
bool isLive(const void* block) { return live().count(block) != 0; }

}  // namespace testalloc
