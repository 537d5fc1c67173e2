// Under Wine every 4 KiB page of a fresh chunk costs a page fault when first
// written (Wine asks Linux for no huge pages), and a long run writes most of
// a gigabyte. Locking a range makes the system fill all its pages in one
// call, at about two thirds of the cost of the faults, and unlocking it right
// away leaves them filled. The pools ask for each piece of a chunk before
// they hand out its first slot (prepareMemory). On one processor the piece is
// filled then, so that its lines are still in the processor's cache when the
// program first writes them, and only what is used gets filled. On more, a
// helper thread fills the next few megabytes of the chunk while the program
// works on the piece, which leaves the program the work on its lines alone;
// the program fills a piece itself only where the helper has not been asked
// to (a chunk's first piece). A helper on the program's only processor would
// just take turns with it, and one that filled whole chunks left the program
// writing to lines no longer in the cache. The helper waits with
// WaitOnAddress (Windows 8 and later, asked for at run time; without it the
// pieces are filled as on one processor), not with an event, each of whose
// signals costs a call of the Wine server. The lock goes a megabyte at most
// at a time, within what Linux lets a user lock (8 MiB by default). Where
// locking is refused (on Windows a process may lock little more than its
// minimum working set) the first refusal stops all of it, and the program
// fills its pages itself. The chunks are taken, prepared and returned by one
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

const std::size_t lockedPiece = std::size_t{1} << 20;
const std::size_t filledAhead = std::size_t{4} << 20;  // by the helper, past the piece the pools begin
const SIZE_T helperStack = 64 * 1024;
// Smaller chunks are filled by the program: a short run would pay more for
// starting the helper than it gains.
const std::size_t helpedChunkSize = std::size_t{8} << 20;

std::atomic<bool> lockingRefused{false};

void fillPages(char* start, std::size_t size) {
  for (std::size_t at = 0; at < size && !lockingRefused.load(std::memory_order_relaxed); at += lockedPiece) {
    std::size_t part = size - at < lockedPiece ? size - at : lockedPiece;
    if (!VirtualLock(start + at, part)) {
      lockingRefused.store(true, std::memory_order_relaxed);
      return;
    }
    VirtualUnlock(start + at, part);
  }
}

// Asked again with each chunk taken.
bool onOneProcessor() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && (process & (process - 1)) == 0;
}

bool alone = false;

// The ranges asked of the helper, in order: written by the pools' thread,
// taken by the helper.
struct Range {
  char* start;
  std::size_t size;
};
const unsigned rangeCapacity = 8;
Range ranges[rangeCapacity];
std::atomic<unsigned> rangesAsked{0};
std::atomic<unsigned> rangesDone{0};

using WaitOnAddressCall = BOOL(WINAPI*)(volatile void* address, PVOID compared, SIZE_T size, DWORD milliseconds);
using WakeByAddressCall = void(WINAPI*)(PVOID address);
WaitOnAddressCall waitOnAddress = nullptr;
WakeByAddressCall wakeByAddress = nullptr;
HANDLE helper = nullptr;
bool helperTried = false;

DWORD WINAPI fillAsked(LPVOID /*context*/) {
  for (;;) {
    unsigned asked = rangesAsked.load(std::memory_order_acquire);
    unsigned done = rangesDone.load(std::memory_order_relaxed);
    if (done == asked) {
      waitOnAddress(&rangesAsked, &asked, sizeof asked, INFINITE);
      continue;
    }
    const Range& range = ranges[done % rangeCapacity];
    fillPages(range.start, range.size);
    rangesDone.store(done + 1, std::memory_order_release);
    wakeByAddress(&rangesDone);
  }
}

template <typename Call>
Call systemCall(HMODULE module, const char* name) {
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool helperRunning() {
  if (!helperTried) {
    helperTried = true;
    HMODULE module = GetModuleHandleW(L"kernelbase.dll");
    if (module != nullptr) {
      waitOnAddress = systemCall<WaitOnAddressCall>(module, "WaitOnAddress");
      wakeByAddress = systemCall<WakeByAddressCall>(module, "WakeByAddressSingle");
    }
    if (waitOnAddress != nullptr && wakeByAddress != nullptr)
      helper = CreateThread(nullptr, helperStack, fillAsked, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  }
  return helper != nullptr;
}

// False when the helper has as many ranges to fill as it can hold.
bool askHelper(char* start, std::size_t size) {
  unsigned asked = rangesAsked.load(std::memory_order_relaxed);
  if (asked - rangesDone.load(std::memory_order_acquire) == rangeCapacity) return false;
  ranges[asked % rangeCapacity] = Range{start, size};
  rangesAsked.store(asked + 1, std::memory_order_release);
  wakeByAddress(&rangesAsked);
  return true;
}

// Before a chunk goes back: the helper must not lock what the system may hand out again.
void waitForHelper() {
  if (helper == nullptr) return;
  for (;;) {
    unsigned done = rangesDone.load(std::memory_order_acquire);
    if (done == rangesAsked.load(std::memory_order_relaxed)) return;
    waitOnAddress(&rangesDone, &done, sizeof done, INFINITE);
  }
}

// The chunks taken last, with how far the helper was asked to fill each; a
// chunk no longer among them has its pieces filled by the program.
struct Chunk {
  char* start;
  std::size_t size;
  char* askedEnd;
};
const int recentChunkCapacity = 16;
Chunk recentChunks[recentChunkCapacity];
int nextRecentChunk = 0;

Chunk* recentChunkHolding(const char* at) {
  for (Chunk& chunk : recentChunks)
    if (chunk.start != nullptr && at >= chunk.start && at < chunk.start + chunk.size) return &chunk;
  return nullptr;
}

}  // namespace

void* takeMemoryChunk(std::size_t size) {
  char* chunk = static_cast<char*>(os::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (chunk == nullptr) return nullptr;
  alone = onOneProcessor();
  recentChunks[nextRecentChunk] = Chunk{chunk, size, chunk};
  nextRecentChunk = (nextRecentChunk + 1) % recentChunkCapacity;
  return chunk;
}

void returnMemoryChunk(void* chunk, std::size_t /*size*/) {
  waitForHelper();
  Chunk* recent = recentChunkHolding(static_cast<char*>(chunk));
  if (recent != nullptr) *recent = Chunk{nullptr, 0, nullptr};
  os::VirtualFree(chunk, 0, MEM_RELEASE);
}

void prepareMemory(void* start, std::size_t size) {
  if (lockingRefused.load(std::memory_order_relaxed)) return;
  char* piece = static_cast<char*>(start);
  Chunk* chunk = alone ? nullptr : recentChunkHolding(piece);
  if (chunk != nullptr && (chunk->size < helpedChunkSize || !helperRunning())) chunk = nullptr;
  if (chunk == nullptr) {
    fillPages(piece, size);
    return;
  }
  char* pieceEnd = piece + size;
  if (chunk->askedEnd < pieceEnd) {
    char* from = chunk->askedEnd > piece ? chunk->askedEnd : piece;
    fillPages(from, static_cast<std::size_t>(pieceEnd - from));
    chunk->askedEnd = pieceEnd;
  }
  std::size_t left = static_cast<std::size_t>(chunk->start + chunk->size - pieceEnd);
  char* aheadEnd = pieceEnd + (left < filledAhead ? left : filledAhead);
  if (chunk->askedEnd < aheadEnd && askHelper(chunk->askedEnd, static_cast<std::size_t>(aheadEnd - chunk->askedEnd)))
    chunk->askedEnd = aheadEnd;
}
