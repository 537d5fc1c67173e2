// The one allocate/release pair behind every line string and every list node.
// Kept in a library of its own so that tests can link an allocator that fails
// on demand.
#ifndef KESTRO_LIST_MEMORY_H
#define KESTRO_LIST_MEMORY_H

#include <cstddef>

void* allocBlock(std::size_t size);  // null when memory runs out
void releaseBlock(void* block);      // a null block is ignored

#endif
