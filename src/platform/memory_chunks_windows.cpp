#include <windows.h>

#include "platform/memory_chunks.h"

void* takeMemoryChunk(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void returnMemoryChunk(void* chunk, std::size_t /*size*/) { VirtualFree(chunk, 0, MEM_RELEASE); }
