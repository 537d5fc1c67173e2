// An allocator for tests: keeps track of the blocks and nodes that are live.
#ifndef KESTRO_TESTS_TEST_ALLOC_H
#define KESTRO_TESTS_TEST_ALLOC_H

#include <cstddef>

namespace testalloc {

std::size_t liveBlocks();        // blocks and nodes allocated and not yet released
bool isLive(const void* block);  // block came from allocBlock and is not released

}  // namespace testalloc

#endif
