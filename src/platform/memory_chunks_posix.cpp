#include <sys/mman.h>

#include <cstdint>

#include "platform/memory_chunks.h"
#ifdef KESTRO_MEMORY_SEAM
#include "platform/memory_seam.h"
#endif

namespace {

// The system; in a test build a stand-in for it (platform/memory_seam.h).
#ifdef KESTRO_MEMORY_SEAM
namespace os = memorySeam;
#else
namespace os {
using ::madvise;
using ::mmap;
using ::munmap;
}  // namespace os
#endif

void* mapAnonymous(std::size_t size) {
  void* mapped = os::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

#ifdef MADV_HUGEPAGE
const std::size_t hugePageSize = std::size_t{2} * 1024 * 1024;

// Huge pages need an aligned range: map one huge page more than asked for and
// cut off what lies before and after the aligned part.
void* mapHugePageAligned(std::size_t size) {
  char* mapped = static_cast<char*>(mapAnonymous(size + hugePageSize));
  if (mapped == nullptr) return nullptr;
  std::size_t misalignment = reinterpret_cast<std::uintptr_t>(mapped) % hugePageSize;
  std::size_t lead = misalignment == 0 ? 0 : hugePageSize - misalignment;
  if (lead > 0) os::munmap(mapped, lead);
  os::munmap(mapped + lead + size, hugePageSize - lead);
  os::madvise(mapped + lead, size, MADV_HUGEPAGE);  // a hint: without huge pages the chunk is still good
  return mapped + lead;
}
#endif

}  // namespace

void* takeMemoryChunk(std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size >= hugePageSize) return mapHugePageAligned(size);
#endif
  return mapAnonymous(size);
}

void returnMemoryChunk(void* chunk, std::size_t size) { os::munmap(chunk, size); }

// Each page costs one fault at most: huge pages, or no faster way to fill them.
void prepareMemory(void* /*start*/, std::size_t /*size*/) {}
