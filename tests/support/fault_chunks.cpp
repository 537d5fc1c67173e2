// The system memory of kestro_faulty_chunks: the program's own pools take
// their chunks from the fault heap, so that each chunk can be the one the system
// refuses. The pools return their chunks once every slot has come back, so no
// live chunk at the end means that every block and node was released.
#include "platform/memory_chunks.h"
#include "support/fault_heap.h"

void* takeMemoryChunk(std::size_t size) { return faultyMalloc(size); }

void returnMemoryChunk(void* chunk, std::size_t) { faultyFree(chunk); }
