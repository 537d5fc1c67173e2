#include <windows.h>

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
using ::VirtualAlloc;
using ::VirtualFree;
}  // namespace os
#endif

}  // namespace

void* takeMemoryChunk(std::size_t size) {
  return os::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void returnMemoryChunk(void* chunk, std::size_t /*size*/) { os::VirtualFree(chunk, 0, MEM_RELEASE); }
