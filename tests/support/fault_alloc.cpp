// The allocator of kestro_faulty: every line string, working copy and list
// node straight from the fault heap, so that each of them can be the one that
// fails.
#include "list/memory.h"
#include "support/fault_heap.h"

void* allocBlock(std::size_t size) { return faultyMalloc(size); }

void releaseBlock(void* block) { faultyFree(block); }

void* allocNode() { return faultyMalloc(listNodeSize); }

void releaseNode(void* node) { faultyFree(node); }
