// The program's own allocator: line blocks and list nodes from its pools,
// other sizes from the heap, all through the same release; and the chunks of
// system memory under the pools. The system here is a stand-in that maps real
// memory (support/fault_chunks.h): the tests see every chunk, refuse one, or
// have mappings placed off the huge-page boundary. Also what must never come
// from the system: a size whose rounding to whole chunks would wrap, or a
// chunk's clearing beyond its end.
// Packing, reuse, many blocks across chunks, a pool used again after it gave
// its chunks back, every line block given back at once, a chunk list past
// sixteen chunks, chunks trimmed to the huge-page boundary wherever the system
// maps them; on Windows, slots handed out with their pages filled on one
// processor; in the sanitizer build, that a released block and the guard
// behind every slot are poisoned. The page's
// build runs these tests under node on the Emscripten chunk file, whose chunks
// are neither advised for huge pages nor placed, so those two checks do not
// apply there.
#include "list/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/memory_chunks.h"
#include "support/fault_chunks.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace systemMemory {

bool operator==(const Range& a, const Range& b) { return a.start == b.start && a.size == b.size; }

void PrintTo(const Range& range, std::ostream* out) {
  *out << "[0x" << std::hex << range.start << ", +0x" << range.size << std::dec << ")";
}

}  // namespace systemMemory

namespace {

using systemMemory::Range;

const std::size_t kib = 1024;
const std::size_t mib = 1024 * kib;

char* takeBlock() { return static_cast<char*>(allocBlock(lineBlockSize)); }

std::uintptr_t addressOf(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory); }

std::vector<std::size_t> sizesOf(const std::vector<Range>& ranges) {
  std::vector<std::size_t> sizes;
  for (const Range& range : ranges) sizes.push_back(range.size);
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// Both pools, each through its own pair.
struct PoolUse {
  const char* name;
  std::size_t slotSize;
  char* (*take)();
  void (*release)(void*);
};

char* takeNode() { return static_cast<char*>(allocNode()); }

const PoolUse pools[] = {{"LineBlocks", lineBlockSize, takeBlock, releaseBlock},
                         {"ListNodes", listNodeSize, takeNode, releaseNode}};

std::string poolName(const ::testing::TestParamInfo<PoolUse>& info) { return info.param.name; }

#ifndef __SANITIZE_ADDRESS__
TEST(MemoryPools, BlocksAndNodesArePackedWithoutHeaders) {
  char* first = takeBlock();
  char* second = takeBlock();
  char* firstNode = static_cast<char*>(allocNode());
  char* secondNode = static_cast<char*>(allocNode());
  EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(lineBlockSize));
  EXPECT_EQ(secondNode - firstNode, static_cast<std::ptrdiff_t>(listNodeSize));
  releaseBlock(second);
  releaseBlock(first);
  releaseNode(secondNode);
  releaseNode(firstNode);
}
#else
TEST(MemoryPools, SanitizerCatchesAUseAfterRelease) {
  char* block = takeBlock();
  block[lineBlockSize - 1] = 'x';
  char* kept = takeBlock();  // keeps the pool and its chunk alive
  releaseBlock(block);
  EXPECT_DEATH(block[0] = 'x', "use-after-poison");
  EXPECT_DEATH(kept[lineBlockSize] = 'x', "use-after-poison");
  releaseBlock(kept);
}

// The guard behind every slot: a write just past a block or node, or a few
// bytes further, is reported also where the next slot is in use, for a slot
// fresh from its chunk and for one handed out again.
TEST(MemoryPools, SanitizerCatchesAWriteJustPastASlot) {
  for (const PoolUse& pool : pools) {
    SCOPED_TRACE(pool.name);
    char* fresh = pool.take();
    char* reused = pool.take();
    char* last = pool.take();
    pool.release(reused);
    ASSERT_EQ(pool.take(), reused);
    for (char* slot : {fresh, reused}) {
      slot[pool.slotSize - 1] = 'x';
      EXPECT_DEATH(slot[pool.slotSize] = 'x', "use-after-poison");
      EXPECT_DEATH(slot[pool.slotSize + 8] = 'x', "use-after-poison");
    }
    for (char* slot : {fresh, reused, last}) pool.release(slot);
  }
}

#ifndef _WIN32
// A chunk goes back to the system as the sanitizer first saw it: what the
// system maps there next is usable.
TEST(MemoryPools, SanitizerForgetsAChunkGivenBack) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  char* block = takeBlock();
  const Range chunk = systemMemory::mapped().at(0);
  releaseBlock(block);
  ASSERT_TRUE(systemMemory::mapped().empty());
  void* again = mmap(reinterpret_cast<void*>(chunk.start), chunk.size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_EQ(again, reinterpret_cast<void*>(chunk.start));
  std::memset(again, 'x', chunk.size);
  munmap(again, chunk.size);
}
#endif
#endif

TEST(MemoryPools, ReleasedSlotIsHandedOutAgain) {
  char* kept = takeBlock();
  char* block = takeBlock();
  releaseBlock(block);
  EXPECT_EQ(takeBlock(), block);
  void* keptNode = allocNode();
  void* node = allocNode();
  releaseNode(node);
  EXPECT_EQ(allocNode(), node);
  releaseNode(node);
  releaseNode(keptNode);
  releaseBlock(block);
  releaseBlock(kept);
  releaseBlock(nullptr);
}

// Enough blocks for chunks of every size, with heap blocks in between, released
// in random order and taken again: no two blocks overlap, none loses its
// bytes, and every release finds the right home.
TEST(MemoryPools, ManyBlocksAcrossChunksKeepTheirBytes) {
  const int count = 150000;  // about 77 MB of line blocks
  struct Held {
    char* block;
    std::size_t size;
    char mark;
  };
  std::vector<Held> held;
  auto take = [&held](std::size_t size, int number) {
    char* block = static_cast<char*>(allocBlock(size));
    ASSERT_NE(block, nullptr);
    char mark = static_cast<char>(number % 251 + 1);
    std::memset(block, mark, size);
    held.push_back(Held{block, size, mark});
  };
  for (int i = 0; i < count; i++) take(i % 10 == 0 ? 40 : lineBlockSize, i);
  std::mt19937 random(7);
  std::shuffle(held.begin(), held.end(), random);
  auto intact = [](const Held& h) {
    return std::all_of(h.block, h.block + h.size, [&h](char c) { return c == h.mark; });
  };
  for (std::size_t i = 0; i < held.size() / 2; i++) {
    ASSERT_TRUE(intact(held[i]));
    releaseBlock(held[i].block);
  }
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held.size() / 2));
  for (int i = 0; i < count / 2; i++) take(lineBlockSize, i + 7);
  for (const Held& h : held) {
    ASSERT_TRUE(intact(h));
    releaseBlock(h.block);
  }
}

// Every pool asks whether it holds a block that comes back; with no chunk it
// holds none, before it ever had one and after it gave its chunks back.
TEST(MemoryPools, HeapBlocksComeAndGoWhileThePoolHasNoChunk) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  systemMemory::setFaults({});
  for (std::size_t size : {std::size_t{1}, lineBlockSize - 1, lineBlockSize + 1}) {
    char* block = static_cast<char*>(allocBlock(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'h', size);
    releaseBlock(block);
    releaseBlock(takeBlock());
    EXPECT_TRUE(systemMemory::mapped().empty());
  }
  EXPECT_EQ(systemMemory::mappings(), 3u) << "one chunk for each line block, none for the heap blocks";
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__EMSCRIPTEN__)
// Blocks of 2 MiB or more are mappings of their own, given back on release, also
// in between line blocks and beyond the number the allocator keeps account of
// (those come from the heap); a refused mapping gives no block and keeps none.
TEST(MemoryPools, LargeBlocksAreChunksOfTheirOwn) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  systemMemory::setFaults({});
  char* line = takeBlock();
  std::vector<char*> large;
  for (std::size_t size : {2 * mib, 3 * mib + 1}) {
    large.push_back(static_cast<char*>(allocBlock(size)));
    ASSERT_NE(large.back(), nullptr);
    large.back()[0] = 'a';
    large.back()[size - 1] = 'z';
  }
  EXPECT_EQ(systemMemory::mappings(), 3u) << "the line blocks' chunk and one for each large block";
  EXPECT_EQ(systemMemory::mapped().size(), 3u);
  for (int extra = 0; extra < 40; extra++) {
    large.push_back(static_cast<char*>(allocBlock(2 * mib)));
    ASSERT_NE(large.back(), nullptr) << "large block " << large.size();
    large.back()[0] = 'a';
    large.back()[2 * mib - 1] = 'z';
  }
  EXPECT_EQ(systemMemory::mappings(), 3u + 30u) << "32 large blocks kept account of, the rest from the heap";
  for (char* block : large) releaseBlock(block);
  EXPECT_EQ(systemMemory::mapped().size(), 1u) << "only the line blocks' chunk is left";
  releaseBlock(line);
  EXPECT_TRUE(systemMemory::mapped().empty());

  systemMemory::setFaults({1, 0, 0});
  EXPECT_EQ(allocBlock(4 * mib), nullptr);
  EXPECT_TRUE(systemMemory::mapped().empty());
  EXPECT_EQ(systemMemory::misuses(), 0u);
}
#endif

#ifndef __SANITIZE_ADDRESS__
// A size whose rounding up to whole chunks would wrap past SIZE_MAX is refused
// before the system is asked for anything. (The sanitizer's heap aborts on
// such a request instead.)
TEST(MemoryPools, SizeNearTheLargestIsRefused) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  for (std::size_t size : {SIZE_MAX, SIZE_MAX - 64 * kib + 2}) {
    systemMemory::setFaults({});
    EXPECT_EQ(allocBlock(size), nullptr) << size;
    EXPECT_EQ(systemMemory::mappings(), 0u) << size;
  }
}
#endif

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A heap block released while it lies above every chunk the pool has: the
// block has a mapping of its own, the pool's chunk is placed well below it. It
// goes back to the heap, not to the pool. (WebAssembly has one heap for both,
// and no chunk can be placed there.)
TEST(MemoryPools, HeapBlockAboveEveryChunkStaysAHeapBlock) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  const std::size_t large = mib;
  char* heapBlock = static_cast<char*>(allocBlock(large));
  ASSERT_NE(heapBlock, nullptr);
  systemMemory::Faults below;
  below.place = (addressOf(heapBlock) - 64 * mib) / (64 * kib) * (64 * kib);
  systemMemory::setFaults(below);
  char* block = takeBlock();
  ASSERT_EQ(addressOf(block), below.place) << "the system had room there";
  std::memset(heapBlock, 'h', large);
  releaseBlock(heapBlock);
  char* next = takeBlock();
  EXPECT_NE(next, heapBlock) << "a heap block on the pool's free list";
  releaseBlock(next);
  releaseBlock(block);
  EXPECT_TRUE(systemMemory::mapped().empty());
}
#endif

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__) && !defined(__SANITIZE_ADDRESS__)
// A large block whose mapping starts right where the pool's chunk ends, as the
// system may place mappings next to each other: it is no slot of the chunk, and
// its release gives it back to the system.
TEST(MemoryPools, LargeBlockRightAfterAChunkIsNoSlotOfIt) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  char* probe = static_cast<char*>(allocBlock(2 * mib));
  ASSERT_NE(probe, nullptr);
  std::uintptr_t chunkEnd = (addressOf(probe) - 64 * mib) / systemMemory::hugePageSize * systemMemory::hugePageSize;
  releaseBlock(probe);
  systemMemory::Faults beforeEnd;
  beforeEnd.place = chunkEnd - 64 * kib;  // the pools' first chunk takes 64 KiB
  systemMemory::setFaults(beforeEnd);
  char* line = takeBlock();
  ASSERT_EQ(addressOf(line), beforeEnd.place) << "the system had room there";
  systemMemory::Faults atEnd;
  atEnd.place = chunkEnd;
  systemMemory::setFaults(atEnd);
  char* large = static_cast<char*>(allocBlock(2 * mib));
  ASSERT_EQ(addressOf(large), chunkEnd) << "the system had room there";
  EXPECT_FALSE(isLineBlock(large));
  releaseBlock(large);
  EXPECT_EQ(systemMemory::mapped().size(), 1u) << "only the line blocks' chunk is left";
  char* next = takeBlock();
  EXPECT_NE(next, large) << "a large block on the pool's free list";
  releaseBlock(next);
  releaseBlock(line);
  EXPECT_TRUE(systemMemory::mapped().empty());
  EXPECT_EQ(systemMemory::misuses(), 0u);
}
#endif

class PoolLifeCycle : public ::testing::TestWithParam<PoolUse> {};

// A pool that gave its chunks back starts over: its free list empty, its
// first slot the start of a new first chunk, its chunks from the smallest size
// again. Two chunks a round, released in the order taken, so that a free list
// kept from the round before would hand out a slot of a chunk given back.
TEST_P(PoolLifeCycle, StartsOverAfterGivingItsChunksBack) {
  const PoolUse& pool = GetParam();
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  for (const char* round : {"first use", "used again", "and again"}) {
    SCOPED_TRACE(round);
    systemMemory::setFaults({});
    std::vector<char*> taken;
    while (systemMemory::mappings() < 2) taken.push_back(pool.take());
    std::vector<Range> chunks = systemMemory::mapped();
    ASSERT_EQ(sizesOf(chunks), (std::vector<std::size_t>{64 * kib, 128 * kib}));
    auto startsAChunk = [&chunks](const char* slot) {
      return std::any_of(chunks.begin(), chunks.end(), [slot](const Range& c) { return c.start == addressOf(slot); });
    };
    EXPECT_TRUE(startsAChunk(taken.front()));
    EXPECT_TRUE(startsAChunk(taken.back()));
    for (char* slot : taken) pool.release(slot);
    EXPECT_TRUE(systemMemory::mapped().empty());
  }
}

// Every slot released is handed out again, the last released first, before
// the pool takes another chunk; here slots of two chunks, every other one.
TEST_P(PoolLifeCycle, HandsOutEveryReleasedSlotAgain) {
  const PoolUse& pool = GetParam();
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  systemMemory::setFaults({});
  std::vector<char*> taken;
  while (systemMemory::mappings() < 2) taken.push_back(pool.take());
  std::vector<char*> released;
  for (std::size_t i = 0; i < taken.size(); i += 2) {
    pool.release(taken[i]);
    released.push_back(taken[i]);
  }
  std::reverse(released.begin(), released.end());
  std::vector<char*> again;
  for (std::size_t i = 0; i < released.size(); i++) again.push_back(pool.take());
  EXPECT_EQ(again, released);
  EXPECT_EQ(systemMemory::mappings(), 2u);
  for (std::size_t i = 0; i < taken.size(); i++) pool.release(taken[i]);
  EXPECT_TRUE(systemMemory::mapped().empty());
}

#ifdef _WIN32
// Whether all pages that hold any of the size bytes at start are in memory.
bool inMemory(const char* start, std::size_t size) {
  std::uintptr_t first = addressOf(start) / 4096;
  std::uintptr_t last = (addressOf(start) + size - 1) / 4096;
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages(last - first + 1);
  for (std::size_t i = 0; i < pages.size(); i++) pages[i].VirtualAddress = reinterpret_cast<void*>((first + i) * 4096);
  if (!QueryWorkingSetEx(GetCurrentProcess(), pages.data(), static_cast<DWORD>(pages.size() * sizeof pages[0])))
    return false;
  return std::all_of(pages.begin(), pages.end(),
                     [](const PSAPI_WORKING_SET_EX_INFORMATION& page) { return page.VirtualAttributes.Valid != 0; });
}

// On one processor every slot is handed out with its pages in memory already,
// where the system lets a process lock pages: the pools have the piece of a
// chunk that holds it filled first. Slots over 2 MiB of chunks, across the
// pieces and chunks.
TEST_P(PoolLifeCycle, SlotsComeFilledOnOneProcessor) {
  const PoolUse& pool = GetParam();
  void* probe = VirtualAlloc(nullptr, 64 * kib, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(probe, nullptr);
  bool lockable = VirtualLock(probe, 64 * kib) && VirtualUnlock(probe, 64 * kib);
  VirtualFree(probe, 0, MEM_RELEASE);
  if (!lockable) GTEST_SKIP() << "the system lets this process lock no pages";
  DWORD_PTR processors = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processors, &system));
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), processors & ~(processors - 1)));
  systemMemory::setFaults({});
  std::vector<char*> taken;
  std::size_t unfilled = 0;
  std::uintptr_t lastPageSeen = 0;  // each page asked about once
  for (std::size_t i = 0; i < 2 * mib / pool.slotSize; i++) {
    taken.push_back(pool.take());
    std::uintptr_t lastPage = (addressOf(taken.back()) + pool.slotSize - 1) / 4096;
    if (lastPage == lastPageSeen) continue;
    lastPageSeen = lastPage;
    if (!inMemory(taken.back(), pool.slotSize) && unfilled++ == 0) ADD_FAILURE() << "slot " << i << " is not in memory";
  }
  EXPECT_EQ(unfilled, 0u);
  for (char* slot : taken) pool.release(slot);
  SetProcessAffinityMask(GetCurrentProcess(), processors);
}
#endif

INSTANTIATE_TEST_SUITE_P(BothPools, PoolLifeCycle, ::testing::ValuesIn(pools), poolName);

// The line blocks go back at once, with their chunks, without a release of
// each: a block released before is not counted again, the nodes and heap blocks
// stay, and the pool starts over with its smallest chunk.
TEST(MemoryPools, EveryLineBlockGoesBackAtOnce) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  systemMemory::setFaults({});
  std::vector<char*> taken;
  while (systemMemory::mappings() < 2) taken.push_back(takeBlock());
  releaseBlock(taken.back());
  taken.pop_back();
  char* heapBlock = static_cast<char*>(allocBlock(100));
  char* node = takeNode();
  EXPECT_EQ(liveLineBlocks(), taken.size());
  EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), isLineBlock));
  EXPECT_FALSE(isLineBlock(heapBlock));
  EXPECT_FALSE(isLineBlock(node));
  ASSERT_EQ(releaseEveryLineBlock(), 1);
  EXPECT_EQ(liveLineBlocks(), 0u);
  EXPECT_EQ(sizesOf(systemMemory::mapped()), (std::vector<std::size_t>{64 * kib})) << "the node's chunk only";
  char* again = takeBlock();
  EXPECT_EQ(sizesOf(systemMemory::mapped()), (std::vector<std::size_t>{64 * kib, 64 * kib}));
  releaseBlock(again);
  releaseNode(node);
  releaseBlock(heapBlock);
  EXPECT_TRUE(systemMemory::mapped().empty());
}

// Sixteen chunks fill a pool's first chunk list. The growth of the list for
// the seventeenth refused, the block is refused and the pool stays as it was;
// the next block gets the chunk. The chunks double from 64 KiB to 32 MiB. Of
// the 290 MB of address space only the slots' first bytes are touched, when
// they are released.
TEST(MemoryPools, ChunkListGrowsPastSixteenChunks) {
  ASSERT_TRUE(systemMemory::mapped().empty()) << "the pools hold no chunk between tests";
  systemMemory::setFaults({0, 2});  // the first growth makes the list
  std::vector<char*> taken;
  for (char* block = takeBlock(); block != nullptr; block = takeBlock()) {
    taken.push_back(block);
    ASSERT_LE(systemMemory::mappings(), 16u);
  }
  EXPECT_EQ(systemMemory::mappings(), 16u);
  EXPECT_EQ(systemMemory::listGrowths(), 2u);
  char* next = takeBlock();
  ASSERT_NE(next, nullptr);
  taken.push_back(next);
  std::vector<Range> chunks = systemMemory::mapped();
  std::vector<std::size_t> sizes;
  for (std::size_t size = 64 * kib; sizes.size() < 17; size = std::min(2 * size, 32 * mib)) sizes.push_back(size);
  EXPECT_EQ(sizesOf(chunks), sizes);
  EXPECT_TRUE(std::any_of(chunks.begin(), chunks.end(), [next](const Range& c) { return c.start == addressOf(next); }));
  std::shuffle(taken.begin(), taken.end(), std::mt19937(5));
  for (char* block : taken) releaseBlock(block);
  EXPECT_TRUE(systemMemory::mapped().empty());
  EXPECT_EQ(systemMemory::misuses(), 0u);
}

// Chunks straight from the platform layer: zero, writable, given back whole.
// A chunk of a huge page or more starts on a 2 MiB boundary and is advised for
// huge pages also where the system maps it off the boundary (Linux).
struct ChunkCase {
  const char* name;
  std::size_t size;
  std::size_t misalignment;  // of the system's mappings of a huge page or more
};

#ifdef _WIN32
const std::size_t pageSize = 4096;
#else
const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif

class SystemChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(SystemChunks, AreZeroWritableAndGivenBackWhole) {
  const ChunkCase& c = GetParam();
  systemMemory::setFaults({0, 0, c.misalignment});
  const std::vector<Range> before = systemMemory::mapped();
  char* chunk = static_cast<char*>(takeMemoryChunk(c.size));
  ASSERT_NE(chunk, nullptr);
  std::vector<Range> expected = before;
  expected.push_back(Range{addressOf(chunk), c.size});
  std::sort(expected.begin(), expected.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  EXPECT_EQ(systemMemory::mapped(), expected) << "all that is mapped beyond the chunk given back";
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  EXPECT_TRUE(systemMemory::advised().empty());
#else
  if (c.size >= systemMemory::hugePageSize) {
    EXPECT_EQ(addressOf(chunk) % systemMemory::hugePageSize, 0u);
    EXPECT_EQ(systemMemory::advised(), (std::vector<Range>{Range{addressOf(chunk), c.size}}));
  } else {
    EXPECT_TRUE(systemMemory::advised().empty());
  }
#endif
  EXPECT_EQ(chunk[0], 0);
  EXPECT_EQ(chunk[c.size - 1], 0);
  chunk[0] = 'x';
  chunk[c.size - 1] = 'x';
  returnMemoryChunk(chunk, c.size);
  EXPECT_EQ(systemMemory::mapped(), before);
  EXPECT_EQ(systemMemory::misuses(), 0u);
}

// Memory given back and taken again comes zero throughout, also where the new
// chunk reaches beyond the old one (on WebAssembly into memory never used).
TEST_P(SystemChunks, AreZeroAgainAfterUse) {
  const ChunkCase& c = GetParam();
  systemMemory::setFaults({0, 0, c.misalignment});
  char* used = static_cast<char*>(takeMemoryChunk(c.size));
  ASSERT_NE(used, nullptr);
  std::memset(used, 'x', c.size);
  returnMemoryChunk(used, c.size);
  for (std::size_t size : {c.size, 2 * c.size}) {
    char* chunk = static_cast<char*>(takeMemoryChunk(size));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(std::count(chunk, chunk + size, 0), static_cast<std::ptrdiff_t>(size)) << size << " bytes";
    std::memset(chunk, 'x', size);
    returnMemoryChunk(chunk, size);
  }
  EXPECT_EQ(systemMemory::misuses(), 0u);
}

TEST_P(SystemChunks, RefusedMappingGivesNoChunk) {
  const ChunkCase& c = GetParam();
  systemMemory::setFaults({1, 0, c.misalignment});
  const std::vector<Range> before = systemMemory::mapped();
  EXPECT_EQ(takeMemoryChunk(c.size), nullptr);
  EXPECT_EQ(systemMemory::mappings(), 1u);
  EXPECT_EQ(systemMemory::mapped(), before);
  EXPECT_EQ(systemMemory::misuses(), 0u);
}

const ChunkCase chunkCases[] = {
    {"Smallest", 64 * kib, 0},
    {"JustBelowAHugePage", 2 * mib - pageSize, pageSize},
    {"HugePageWhereTheSystemPutsIt", 2 * mib, 0},
    {"HugePageAPagePastTheBoundary", 2 * mib, pageSize},
    {"HugePagesHalfwayPastTheBoundary", 4 * mib, 1 * mib},
    {"LargestAPageBeforeTheBoundary", 32 * mib, 2 * mib - pageSize},
};

// A chunk taken where a larger one was given back, below memory in use: it
// comes zero and the memory after it keeps its bytes. (In WebAssembly chunks
// come from the heap, where only what lies below its end needs clearing.)
TEST(MemoryChunks, TakenWhereALargerOneWasLeavesWhatFollows) {
  systemMemory::setFaults({});
  char* larger = static_cast<char*>(takeMemoryChunk(4 * mib));
  char* after = static_cast<char*>(takeMemoryChunk(64 * kib));
  ASSERT_NE(larger, nullptr);
  ASSERT_NE(after, nullptr);
  std::memset(larger, 'x', 4 * mib);
  std::memset(after, 'a', 64 * kib);
  returnMemoryChunk(larger, 4 * mib);
  char* chunk = static_cast<char*>(takeMemoryChunk(mib));
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(std::count(chunk, chunk + mib, 0), static_cast<std::ptrdiff_t>(mib));
  EXPECT_EQ(std::count(after, after + 64 * kib, 'a'), static_cast<std::ptrdiff_t>(64 * kib));
  returnMemoryChunk(chunk, mib);
  returnMemoryChunk(after, 64 * kib);
  EXPECT_EQ(systemMemory::misuses(), 0u);
}

INSTANTIATE_TEST_SUITE_P(SizesAndPlaces, SystemChunks, ::testing::ValuesIn(chunkCases),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

}  // namespace
