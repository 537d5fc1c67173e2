#include <unistd.h>

#include <cstdlib>
#include <cstring>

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
using std::free;
using std::malloc;
}  // namespace os
#endif

}  // namespace

// The heap only grows (its break never moves back), and memory the
// WebAssembly memory grew by is zero: so only the part of a chunk below the
// break before it was taken can hold old data and needs clearing. calloc would
// clear it all, most of the run's time in the page on a large listing.
void* takeMemoryChunk(std::size_t size) {
  char* fresh = static_cast<char*>(sbrk(0));
  char* chunk = static_cast<char*>(os::malloc(size));
  if (chunk == nullptr) return nullptr;
  if (chunk < fresh) {
    std::size_t used = static_cast<std::size_t>(fresh - chunk);
    std::memset(chunk, 0, used < size ? used : size);
  }
  return chunk;
}

void returnMemoryChunk(void* chunk, std::size_t /*size*/) { os::free(chunk); }

// The memory of WebAssembly has no pages to fill.
void prepareMemory(void* /*start*/, std::size_t /*size*/) {}
