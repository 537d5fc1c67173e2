// The allocator of kestro_faulty: every line string, working copy and list
// node straight from the fault heap, so that each of them can be the one that
// fails.
#include "list/memory.h"
#include "scan/symbol_index.h"
#include "support/fault_heap.h"

void* allocBlock(std::size_t size) { return faultyMalloc(size); }

void releaseBlock(void* block) { faultyFree(block); }

void* allocNode() { return faultyMalloc(listNodeSize); }

void releaseNode(void* node) { faultyFree(node); }

// Every block comes from the fault heap: none is a line block of a pool.
std::size_t liveLineBlocks() { return 0; }
bool isLineBlock(const void* /*block*/) { return false; }
int releaseEveryLineBlock() { return 0; }

// The index pass in shares even on the small listings of the fault tests, so
// that the arrays of the shares are among the allocations that fail.
[[maybe_unused]] const bool indexInShares = (indexShareCount = 3, true);
