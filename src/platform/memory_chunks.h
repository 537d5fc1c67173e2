// Large pieces of memory straight from the operating system, for the pools
// that serve the program's fixed-size blocks. Chunks of a huge page or more are
// asked for with transparent huge pages where the system offers them: one page
// fault then fills 2 MiB instead of 4 KiB.
#ifndef KESTRO_PLATFORM_MEMORY_CHUNKS_H
#define KESTRO_PLATFORM_MEMORY_CHUNKS_H

#include <cstddef>

// size bytes, readable, writable and zero; null when the system has no memory.
void* takeMemoryChunk(std::size_t size);

// Gives back a chunk from takeMemoryChunk, with the size it was taken with.
void returnMemoryChunk(void* chunk, std::size_t size);

// Called with each piece of a chunk, in order, before the first slot in it is
// handed out: where the system fills pages faster in one call than with a
// fault each on first write (Windows under Wine), it fills them here, just
// before the program writes them. Elsewhere it does nothing.
void prepareMemory(void* start, std::size_t size);

#endif
