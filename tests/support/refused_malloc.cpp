#include "support/refused_malloc.h"

#include <cstdint>

namespace {

// Requests from smallest to largest bytes are refused; none while smallest is 0.
std::size_t smallestRefused = 0;
std::size_t largestRefused = 0;

}  // namespace

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  if (smallestRefused != 0 && size >= smallestRefused && size <= largestRefused) return nullptr;
  return __real_malloc(size);
}

namespace testalloc {

void refuseMallocOfSize(std::size_t size) { smallestRefused = largestRefused = size; }

void refuseMallocFrom(std::size_t size) {
  smallestRefused = size;
  largestRefused = SIZE_MAX;
}

}  // namespace testalloc
