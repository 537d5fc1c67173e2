// The one allocate/release pair behind every line string, and the list's own
// pair for its nodes. Kept in a library of its own so that tests can link an
// allocator that fails on demand.
//
// Line blocks and nodes come from pools that take memory from the system in
// large chunks and reuse released slots; blocks of 2 MiB or more are chunks of
// their own, given back to the system on release; blocks of other sizes come
// from the ordinary heap.
#ifndef KESTRO_LIST_MEMORY_H
#define KESTRO_LIST_MEMORY_H

#include <cstddef>

const std::size_t lineBlockSize = 513;               // a line of up to 511 characters, with room to spare
const std::size_t listNodeSize = 3 * sizeof(void*);  // next, prev, data

void* allocBlock(std::size_t size);  // null when memory runs out
void releaseBlock(void* block);      // a null block is ignored

void* allocNode();             // listNodeSize bytes; null when memory runs out
void releaseNode(void* node);  // a node from allocNode

// Releasing every line block at once, for a caller that holds all of them:
// their memory goes back without each block being read and linked for reuse.
std::size_t liveLineBlocks();         // blocks of lineBlockSize taken and not released
bool isLineBlock(const void* block);  // one of them (or one released already)
int releaseEveryLineBlock();          // 1 when done; 0 where each must go back by itself

// Asks for the first two cache lines of a line block, where most lines end:
// the blocks lie far apart, and a line that starts late in its first cache
// line runs on into the next. Nothing is read; a null block asks for nothing.
inline void prefetchLineBlock(const void* block) {
  const std::size_t cacheLine = 64;
  if (block == nullptr) return;
  __builtin_prefetch(block);
  __builtin_prefetch(static_cast<const char*>(block) + cacheLine);
}

#endif
