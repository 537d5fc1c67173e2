#include "support/refused_malloc.h"

namespace {

std::size_t refusedSize = 0;

}  // namespace

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  if (refusedSize != 0 && size == refusedSize) return nullptr;
  return __real_malloc(size);
}

namespace testalloc {

void refuseMallocOfSize(std::size_t size) { refusedSize = size; }

}  // namespace testalloc
