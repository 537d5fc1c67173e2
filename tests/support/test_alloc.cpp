#include "support/test_alloc.h"

#include <cstdlib>
#include <set>

#include "list/memory.h"

namespace {

std::set<const void*>& live() {
  static std::set<const void*> blocks;
  return blocks;
}
std::size_t callCount = 0;
std::size_t failingCall = 0;

}  // namespace

void* allocBlock(std::size_t size) {
  ++callCount;
  if (failingCall != 0 && callCount == failingCall) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) live().insert(block);
  return block;
}

void releaseBlock(void* block) {
  if (block == nullptr) return;
  live().erase(block);
  std::free(block);
}

namespace testalloc {

std::size_t liveBlocks() { return live().size(); }
bool isLive(const void* block) { return live().count(block) != 0; }
std::size_t allocations() { return callCount; }
void failAllocation(std::size_t n) { failingCall = n == 0 ? 0 : callCount + n; }
void reset() {
  callCount = 0;
  failingCall = 0;
}

}  // namespace testalloc
