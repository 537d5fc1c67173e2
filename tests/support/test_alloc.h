// An allocator for tests: counts live blocks and can be told to fail.
#ifndef KESTRO_TESTS_TEST_ALLOC_H
#define KESTRO_TESTS_TEST_ALLOC_H

#include <cstddef>

namespace testalloc {

std::size_t liveBlocks();            // allocated and not yet released
bool isLive(const void* block);      // block came from allocBlock and is not released
std::size_t allocations();           // allocBlock calls since the last reset
void failAllocation(std::size_t n);  // the n-th call from now fails (0: none)
void reset();

}  // namespace testalloc

#endif
