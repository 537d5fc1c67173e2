#include "list/memory.h"

#include <cstdlib>

void* allocBlock(std::size_t size) { return std::malloc(size); }

void releaseBlock(void* block) { std::free(block); }
