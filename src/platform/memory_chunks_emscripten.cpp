#include <cstdlib>

#include "platform/memory_chunks.h"
#ifdef KESTRO_MEMORY_SEAM
#include "platform/memory_seam.h"
#endif

// WebAssembly memory has no pages to map or give back one by one: the C
// library's heap is all there is, and a chunk goes back to it whole. Its mmap
// could not unmap part of a mapping either, so there is nothing to trim.
namespace {

// The C library; in a test build a stand-in for it (platform/memory_seam.h).
#ifdef KESTRO_MEMORY_SEAM
namespace os = memorySeam;
#else
namespace os {
using std::calloc;
using std::free;
}  // namespace os
#endif

}  // namespace

void* takeMemoryChunk(std::size_t size) { return os::calloc(1, size); }

void returnMemoryChunk(void* chunk, std::size_t /*size*/) { os::free(chunk); }
