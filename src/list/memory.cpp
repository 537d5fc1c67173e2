// Two pools of fixed-size slots: line blocks and list nodes. A pool takes
// chunks from the system, from small ones (a short run stays small) doubling up
// to large ones (a long run takes few, backed by huge pages), hands out their
// slots one after the other (each piece of a chunk prepared by the system just
// before its first slot goes out) and keeps released slots on a free list for reuse.
// Slots carry no header: releaseBlock tells a line block from a heap block by
// the chunk it lies in. When a pool's last slot comes back it returns all its
// chunks, so a run ends with its memory given back. Blocks of 2 MiB or more
// are chunks of their own, in huge pages where the system has them and given
// back when released: a large array then costs a page fault per 2 MiB, not per
// 4 KiB, and its memory does not stay with the heap.
#include "list/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory_chunks.h"

#if defined(__SANITIZE_ADDRESS__)
#define KESTRO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRO_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KESTRO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#elif __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define KESTRO_VALGRIND 1
#endif

namespace {

const std::size_t firstChunkSize = std::size_t{64} * 1024;
const std::size_t largestChunkSize = std::size_t{32} * 1024 * 1024;
const std::size_t firstChunkListCapacity = 16;
// What the system prepares at a time of the newest chunk, just ahead of the
// slots handed out (prepareMemory): no more than the processor's cache holds.
const std::size_t preparedPiece = std::size_t{256} * 1024;

#ifdef KESTRO_ADDRESS_SANITIZER
// The sanitizer sees free slots, the part of a chunk not handed out yet and a
// gap behind every slot as poisoned, so that a use after release or a write
// past a block's end is caught as it would be with heap blocks.
const std::size_t sanitizerGap = 16;
constexpr std::size_t strideOf(std::size_t slotSize) { return (slotSize + 7) / 8 * 8 + sanitizerGap; }
void poison(void* start, std::size_t size) { ASAN_POISON_MEMORY_REGION(start, size); }
void unpoison(void* start, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(start, size); }
void announceTaken(void* /*slot*/, std::size_t /*size*/) {}
void announceReleased(void* /*slot*/) {}
bool slotsReleasedOneByOne() { return false; }
#elif defined(KESTRO_VALGRIND)
// Under valgrind memcheck every slot is a heap block of its own: a use after
// release, a read of what was never written and a block never released are
// reported as they would be with the heap. Outside valgrind each request
// would still store its arguments and run its marker instructions, several
// times per line of a run, so whether valgrind runs is asked once.
bool underValgrind() {
  static const bool running = RUNNING_ON_VALGRIND != 0;
  return running;
}
constexpr std::size_t strideOf(std::size_t slotSize) { return slotSize; }
void poison(void* start, std::size_t size) {
  if (underValgrind()) VALGRIND_MAKE_MEM_NOACCESS(start, size);
}
void unpoison(void* start, std::size_t size) {
  if (underValgrind()) VALGRIND_MAKE_MEM_DEFINED(start, size);
}
void announceTaken(void* slot, std::size_t size) {
  if (underValgrind()) VALGRIND_MALLOCLIKE_BLOCK(slot, size, 0, 0);
}
void announceReleased(void* slot) {
  if (underValgrind()) VALGRIND_FREELIKE_BLOCK(slot, 0);
}
bool slotsReleasedOneByOne() { return underValgrind(); }  // memcheck sees each slot's release
#else
constexpr std::size_t strideOf(std::size_t slotSize) { return slotSize; }
void poison(void* /*start*/, std::size_t /*size*/) {}
void unpoison(void* /*start*/, std::size_t /*size*/) {}
void announceTaken(void* /*slot*/, std::size_t /*size*/) {}
void announceReleased(void* /*slot*/) {}
bool slotsReleasedOneByOne() { return false; }
#endif

struct Chunk {
  char* start;
  std::size_t size;
};

std::uintptr_t addressOf(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory); }

struct SlotPool {
  std::size_t slotSize;
  std::size_t stride;
  char* freeSlots;  // released slots, linked through nextFree
  char* fresh;      // the newest chunk's slots not handed out yet, up to freshEnd
  char* freshEnd;
  char* preparedEnd;  // of the fresh slots, those before it are prepared
  std::size_t liveSlots;
  std::size_t nextChunkSize;
  Chunk* chunks;  // in address order
  std::size_t chunkCount;
  std::size_t chunkCapacity;
  std::size_t lastFound;  // blocks mostly come back in the order they were taken, chunk by chunk
};

constexpr SlotPool emptyPool(std::size_t slotSize) {
  return SlotPool{slotSize, strideOf(slotSize), nullptr, nullptr, nullptr, nullptr,
                  0,        firstChunkSize,     nullptr, 0,       0,       0};
}

// Constant-initialised: the global lists take their first nodes before any
// dynamic initialisation here could run.
SlotPool blockPool = emptyPool(lineBlockSize);
SlotPool nodePool = emptyPool(listNodeSize);

#ifdef KESTRO_ADDRESS_SANITIZER
const bool largeBlocksAreChunks = false;  // from the heap, where the sanitizer watches their ends
#else
const bool largeBlocksAreChunks = true;
#endif
const std::size_t largeBlockSize = std::size_t{2} * 1024 * 1024;
const std::size_t largeBlockUnit = firstChunkSize;
const int largeBlockCapacity = 32;  // live at one time; more come from the heap

struct LargeBlock {
  void* start;
  std::size_t size;
};

LargeBlock largeBlocks[largeBlockCapacity];
int liveLargeBlocks = 0;

// In whole 64 KiB, the unit of the pools' chunks.
void* takeLargeBlock(std::size_t size) {
  if (size > SIZE_MAX - largeBlockUnit) return nullptr;
  std::size_t chunkSize = (size + largeBlockUnit - 1) / largeBlockUnit * largeBlockUnit;
  for (LargeBlock& block : largeBlocks) {
    if (block.start != nullptr) continue;
    void* start = takeMemoryChunk(chunkSize);
    if (start == nullptr) return nullptr;
    block = LargeBlock{start, chunkSize};
    liveLargeBlocks++;
    announceTaken(start, size);
    return start;
  }
  return std::malloc(size);
}

bool giveLargeBlock(void* start) {
  if (liveLargeBlocks == 0) return false;
  for (LargeBlock& block : largeBlocks) {
    if (block.start != start) continue;
    announceReleased(start);
    returnMemoryChunk(block.start, block.size);
    block = LargeBlock{nullptr, 0};
    liveLargeBlocks--;
    return true;
  }
  return false;
}

// The place of the first chunk that starts above address.
std::size_t chunkAbove(const SlotPool* pool, std::uintptr_t address) {
  const Chunk* chunks = pool->chunks;
  const Chunk* above = std::upper_bound(chunks, chunks + pool->chunkCount, address,
                                        [](std::uintptr_t a, const Chunk& c) { return a < addressOf(c.start); });
  return static_cast<std::size_t>(above - pool->chunks);
}

bool inChunk(const Chunk& chunk, std::uintptr_t address) { return address - addressOf(chunk.start) < chunk.size; }

bool holds(SlotPool* pool, const void* block) {
  if (pool->chunkCount == 0) return false;
  std::uintptr_t address = addressOf(block);
  if (inChunk(pool->chunks[pool->lastFound], address)) return true;
  const Chunk& last = pool->chunks[pool->chunkCount - 1];
  if (address < addressOf(pool->chunks[0].start) || address >= addressOf(last.start) + last.size) return false;
  std::size_t place = chunkAbove(pool, address);
  if (place == 0 || !inChunk(pool->chunks[place - 1], address)) return false;
  pool->lastFound = place - 1;
  return true;
}

// A failure leaves the pool as it was.
bool addChunk(SlotPool* pool) {
  if (pool->chunkCount == pool->chunkCapacity) {
    std::size_t capacity = pool->chunkCapacity == 0 ? firstChunkListCapacity : pool->chunkCapacity * 2;
    void* chunks = std::realloc(pool->chunks, capacity * sizeof(Chunk));
    if (chunks == nullptr) return false;
    pool->chunks = static_cast<Chunk*>(chunks);
    pool->chunkCapacity = capacity;
  }
  std::size_t size = pool->nextChunkSize;
  char* start = static_cast<char*>(takeMemoryChunk(size));
  if (start == nullptr) return false;
  poison(start, size);
  std::size_t place = chunkAbove(pool, addressOf(start));
  std::memmove(pool->chunks + place + 1, pool->chunks + place, (pool->chunkCount - place) * sizeof(Chunk));
  pool->chunks[place] = Chunk{start, size};
  pool->chunkCount++;
  pool->lastFound = place;
  pool->fresh = start;
  pool->freshEnd = start + size;
  pool->preparedEnd = start;
  if (size < largestChunkSize) pool->nextChunkSize = size * 2;
  return true;
}

void returnChunks(SlotPool* pool) {
  for (std::size_t i = 0; i < pool->chunkCount; i++) {
    unpoison(pool->chunks[i].start, pool->chunks[i].size);
    returnMemoryChunk(pool->chunks[i].start, pool->chunks[i].size);
  }
  std::free(pool->chunks);
  *pool = emptyPool(pool->slotSize);
}

// A free slot holds the address of the next free one in its first bytes. Line
// blocks are not aligned for a pointer, hence the copies.
char* nextFree(const char* slot) {
  char* next;
  std::memcpy(&next, slot, sizeof next);
  return next;
}

void setNextFree(char* slot, char* next) { std::memcpy(slot, &next, sizeof next); }

void prepareFresh(SlotPool* pool) {
  std::size_t size = std::min(preparedPiece, static_cast<std::size_t>(pool->freshEnd - pool->preparedEnd));
  prepareMemory(pool->preparedEnd, size);
  pool->preparedEnd += size;
}

void* takeSlot(SlotPool* pool) {
  char* slot = pool->freeSlots;
  if (slot != nullptr) {
    unpoison(slot, pool->slotSize);
    pool->freeSlots = nextFree(slot);
  } else {
    if (static_cast<std::size_t>(pool->freshEnd - pool->fresh) < pool->stride && !addChunk(pool)) return nullptr;
    slot = pool->fresh;
    pool->fresh += pool->stride;
    if (pool->fresh > pool->preparedEnd) prepareFresh(pool);
    unpoison(slot, pool->slotSize);
  }
  announceTaken(slot, pool->slotSize);
  pool->liveSlots++;
  return slot;
}

void giveSlot(SlotPool* pool, void* slot) {
  setNextFree(static_cast<char*>(slot), pool->freeSlots);
  announceReleased(slot);
  poison(slot, pool->slotSize);
  pool->freeSlots = static_cast<char*>(slot);
  if (--pool->liveSlots == 0) returnChunks(pool);
}

}  // namespace

void* allocBlock(std::size_t size) {
  if (size == lineBlockSize) return takeSlot(&blockPool);
  return largeBlocksAreChunks && size >= largeBlockSize ? takeLargeBlock(size) : std::malloc(size);
}

void releaseBlock(void* block) {
  if (block == nullptr) return;
  if (holds(&blockPool, block))
    giveSlot(&blockPool, block);
  else if (!giveLargeBlock(block))
    std::free(block);
}

void* allocNode() { return takeSlot(&nodePool); }

void releaseNode(void* node) { giveSlot(&nodePool, node); }

std::size_t liveLineBlocks() { return blockPool.liveSlots; }

bool isLineBlock(const void* block) { return holds(&blockPool, block); }

int releaseEveryLineBlock() {
  if (slotsReleasedOneByOne()) return 0;
  if (blockPool.chunkCount > 0) returnChunks(&blockPool);
  return 1;
}
