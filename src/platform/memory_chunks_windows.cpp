// Under Wine every 4 KiB page of a fresh chunk costs a page fault when first
// written (Wine asks Linux for no huge pages), and a long run writes most of
// a gigabyte. Locking a range makes the system fill all its pages in one
// call, at about two thirds of the cost of the faults, and unlocking it right
// away leaves them filled. Where the process runs on one processor, the pools
// have that done a piece at a time, just before they hand out its first slot
// (prepareMemory): the pages are then filled while their lines are still in
// the processor's cache when the program first writes them, and only what is
// used gets filled. On more processors a chunk of 32 MiB or more (the pools'
// largest, which a long run takes one after the other) gets a thread of its
// own that fills its pages while the program works on the chunk's start,
// which leaves the program the work on its lines alone (a thread on the
// program's only processor would just take turns with it). The lock goes a
// megabyte at most at a time, within what Linux lets a user lock (8 MiB by
// default). Where locking is refused (on Windows a process may lock little
// more than its minimum working set) the first refusal stops all of it, and
// the program fills its pages itself. Smaller chunks get no thread: most of a
// run's pages are in large ones, and a filled chunk that the run does not use
// up costs its pages. The chunks are taken, prepared and returned by one
// thread, the pools'.
#include <windows.h>

#include <atomic>
#include <cstddef>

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

const std::size_t filledChunkSize = std::size_t{32} << 20;  // and more
const std::size_t lockedPiece = std::size_t{1} << 20;
const SIZE_T fillerStack = 64 * 1024;

struct Filling {
  char* chunk;  // null: a free place
  std::size_t size;
  HANDLE thread;
  std::atomic<bool> stop;  // the chunk goes back: stop before the next piece
};

const int fillingCapacity = 16;  // at one time; a chunk beyond them is filled by the program
Filling fillings[fillingCapacity];
std::atomic<bool> lockingRefused{false};

// Brings in the pages of size bytes at start, a locked piece at a time, until
// stop is set (when given); the first refusal stops all filling.
void fillPages(char* start, std::size_t size, const std::atomic<bool>* stop) {
  for (std::size_t at = 0; at < size && (stop == nullptr || !stop->load(std::memory_order_relaxed));
       at += lockedPiece) {
    std::size_t part = size - at < lockedPiece ? size - at : lockedPiece;
    if (!VirtualLock(start + at, part)) {
      lockingRefused.store(true, std::memory_order_relaxed);
      break;
    }
    VirtualUnlock(start + at, part);
  }
}

DWORD WINAPI fillChunk(LPVOID context) {
  Filling* filling = static_cast<Filling*>(context);
  fillPages(filling->chunk, filling->size, &filling->stop);
  return 0;
}

// Asked again with each chunk: the pieces of a chunk are prepared where it was taken on one processor.
bool onOneProcessor() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && (process & (process - 1)) == 0;
}

bool piecesPrepared = false;

void endFilling(Filling* filling) {
  WaitForSingleObject(filling->thread, INFINITE);
  CloseHandle(filling->thread);
  filling->chunk = nullptr;
}

// The places of fillers that are done become free again.
void collectFinishedFillings() {
  for (Filling& filling : fillings)
    if (filling.chunk != nullptr && WaitForSingleObject(filling.thread, 0) == WAIT_OBJECT_0) endFilling(&filling);
}

void startFilling(void* chunk, std::size_t size) {
  collectFinishedFillings();
  for (Filling& filling : fillings) {
    if (filling.chunk != nullptr) continue;
    filling.chunk = static_cast<char*>(chunk);
    filling.size = size;
    filling.stop.store(false, std::memory_order_relaxed);
    filling.thread =
        CreateThread(nullptr, fillerStack, fillChunk, &filling, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (filling.thread == nullptr) filling.chunk = nullptr;
    return;
  }
}

// Before the chunk is given back: its filler must not lock what the system
// may hand out again.
void stopFilling(void* chunk) {
  for (Filling& filling : fillings) {
    if (filling.chunk != chunk) continue;
    filling.stop.store(true, std::memory_order_relaxed);
    endFilling(&filling);
    return;
  }
}

}  // namespace

void* takeMemoryChunk(std::size_t size) {
  void* chunk = os::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (chunk == nullptr || lockingRefused.load(std::memory_order_relaxed)) return chunk;
  piecesPrepared = onOneProcessor();
  if (!piecesPrepared && size >= filledChunkSize) startFilling(chunk, size);
  return chunk;
}

void returnMemoryChunk(void* chunk, std::size_t /*size*/) {
  stopFilling(chunk);
  os::VirtualFree(chunk, 0, MEM_RELEASE);
}

void prepareMemory(void* start, std::size_t size) {
  if (piecesPrepared && !lockingRefused.load(std::memory_order_relaxed))
    fillPages(static_cast<char*>(start), size, nullptr);
}
