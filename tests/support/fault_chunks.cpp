#include "support/fault_chunks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/memory_seam.h"
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

using systemMemory::hugePageSize;
using systemMemory::Range;

namespace {

// Constant-initialised: the first mapping is asked for by the constructors of
// the global lists, before any dynamic initialisation here could run.
bool started = false;
systemMemory::Faults faults;
unsigned long mappingCount = 0;
unsigned long growthCount = 0;
std::size_t refused = 0;
unsigned long misuseCount = 0;

const std::size_t rangeCapacity = 4096;
Range mappedRanges[rangeCapacity];  // in no order
std::size_t mappedCount = 0;
Range advisedRanges[rangeCapacity];
std::size_t advisedCount = 0;

unsigned long numberFrom(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtoul(value, nullptr, 10);
}

void writeReport() {
  const char* path = std::getenv("KESTRO_ALLOC_REPORT");
  if (path == nullptr) return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%lu %lu %lu %lu\n", mappingCount, static_cast<unsigned long>(mappedCount), growthCount,
               static_cast<unsigned long>(refused));
  std::fclose(file);
}

// At the first request, made during the first list constructor, so the report
// runs after the destructors of the global lists and sees what they gave back.
void startOnce() {
  if (started) return;
  started = true;
  faults.failingMapping = numberFrom("KESTRO_FAIL_ALLOC");
  faults.failingListGrowth = numberFrom("KESTRO_FAIL_CHUNK_LIST");
  faults.misalignment = numberFrom("KESTRO_CHUNK_MISALIGNMENT");
  std::atexit(writeReport);
}

// Counts a mapping; false when it is the one to refuse.
bool grantMapping(std::size_t size) {
  startOnce();
  if (++mappingCount != faults.failingMapping) return true;
  refused = size;
  return false;
}

std::uintptr_t addressOf(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory); }

void misuse(const char* what, const void* start, std::size_t size) {
  misuseCount++;
  std::fprintf(stderr, "system memory stand-in: %s at %p, %lu bytes\n", what, start, static_cast<unsigned long>(size));
}

void addRange(const void* start, std::size_t size) {
  if (mappedCount == rangeCapacity) {
    misuse("more mapped ranges than the stand-in keeps", start, size);
    return;
  }
  mappedRanges[mappedCount++] = Range{addressOf(start), size};
}

// The mapped range that holds all of [start, start + size); rangeCapacity when none does.
std::size_t rangeHolding(const void* start, std::size_t size) {
  std::uintptr_t address = addressOf(start);
  for (std::size_t i = 0; i < mappedCount; i++) {
    const Range& range = mappedRanges[i];
    if (address >= range.start && address - range.start <= range.size && size <= range.start + range.size - address)
      return i;
  }
  return rangeCapacity;
}

// Takes [start, start + size) out of range i, which holds it; what is left
// before and after stays mapped.
void cutRange(std::size_t i, const void* start, std::size_t size) {
  Range range = mappedRanges[i];
  std::uintptr_t cutStart = addressOf(start);
  std::uintptr_t cutEnd = cutStart + size;
  mappedRanges[i] = mappedRanges[--mappedCount];
  if (cutStart > range.start) addRange(reinterpret_cast<void*>(range.start), cutStart - range.start);
  if (range.start + range.size > cutEnd) addRange(reinterpret_cast<void*>(cutEnd), range.start + range.size - cutEnd);
}

}  // namespace

#ifdef _WIN32

// Chunks keep the place the system gives them: Windows code has nothing to
// trim, so the misalignment is not used.
LPVOID memorySeam::VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protection) {
  if (!grantMapping(size)) return nullptr;
  LPVOID mapped = ::VirtualAlloc(address, size, allocationType, protection);
  if (mapped != nullptr) addRange(mapped, size);
  return mapped;
}

BOOL memorySeam::VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  std::size_t i = rangeHolding(address, 1);
  if (freeType != MEM_RELEASE || size != 0 || i == rangeCapacity || mappedRanges[i].start != addressOf(address)) {
    misuse("VirtualFree of what is not a whole allocation", address, size);
    return FALSE;
  }
  cutRange(i, address, mappedRanges[i].size);
  return ::VirtualFree(address, size, freeType);
}

#elif defined(__EMSCRIPTEN__)

// Chunks from the C library's heap, given back whole: nothing is trimmed or
// advised there, so the misalignment and the place are not used.
void* memorySeam::malloc(std::size_t size) {
  if (!grantMapping(size)) return nullptr;
  void* memory = std::malloc(size);
  if (memory != nullptr) addRange(memory, size);
  return memory;
}

void memorySeam::free(void* memory) {
  std::size_t i = rangeHolding(memory, 1);
  if (i == rangeCapacity || mappedRanges[i].start != addressOf(memory)) {
    misuse("free of what is not a whole chunk", memory, 0);
    return;
  }
  cutRange(i, memory, mappedRanges[i].size);
  std::free(memory);
}

#else

namespace {

std::size_t pageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

void noteAdvice(const void* start, std::size_t size) {
  if (advisedCount < rangeCapacity) advisedRanges[advisedCount++] = Range{addressOf(start), size};
}

// Maps room for a boundary, the misalignment and the size, and gives back
// what lies outside [boundary + misalignment, + size).
void* mapOffTheBoundary(std::size_t size, int protection, int flags, int file, off_t offset) {
  std::size_t room = size + 2 * hugePageSize;
  void* wide = ::mmap(nullptr, room, protection, flags, file, offset);
  if (wide == MAP_FAILED) return MAP_FAILED;
  std::uintptr_t base = addressOf(wide);
  std::uintptr_t start = (base + hugePageSize - 1) / hugePageSize * hugePageSize + faults.misalignment % hugePageSize;
  if (start > base) ::munmap(wide, start - base);
  ::munmap(reinterpret_cast<void*>(start + size), base + room - (start + size));
  return reinterpret_cast<void*>(start);
}

// At the place asked for, where it is free.
void* mapInPlace(std::size_t size, int protection, int flags, int file, off_t offset) {
  void* mapped =
      ::mmap(reinterpret_cast<void*>(faults.place), size, protection, flags | MAP_FIXED_NOREPLACE, file, offset);
  return mapped != MAP_FAILED ? mapped : ::mmap(nullptr, size, protection, flags, file, offset);
}

}  // namespace

void* memorySeam::mmap(void* address, std::size_t size, int protection, int flags, int file, off_t offset) {
  if (!grantMapping(size)) return MAP_FAILED;
  void* mapped;
  if (address == nullptr && size >= hugePageSize && faults.misalignment != 0)
    mapped = mapOffTheBoundary(size, protection, flags, file, offset);
  else if (address == nullptr && faults.place != 0)
    mapped = mapInPlace(size, protection, flags, file, offset);
  else
    mapped = ::mmap(address, size, protection, flags, file, offset);
  if (mapped != MAP_FAILED) addRange(mapped, size);
  return mapped;
}

// As the system, refuses a range that is empty or does not start on a page;
// unlike it, also one that is not mapped.
int memorySeam::munmap(void* address, std::size_t size) {
  if (size == 0 || addressOf(address) % pageSize() != 0) return -1;
  std::size_t i = rangeHolding(address, size);
  if (i == rangeCapacity) {
    misuse("munmap of memory that is not mapped", address, size);
    return -1;
  }
  cutRange(i, address, size);
  return ::munmap(address, size);
}

int memorySeam::madvise(void* address, std::size_t size, int advice) {
  if (rangeHolding(address, size) == rangeCapacity) {
    misuse("madvise of memory that is not mapped", address, size);
    return -1;
  }
  if (advice == MADV_HUGEPAGE) {
    if (addressOf(address) % hugePageSize != 0) misuse("huge pages asked for off a 2 MiB boundary", address, size);
    noteAdvice(address, size);
  }
  return ::madvise(address, size, advice);
}

#endif

// Only the pools call realloc in the programs that link this, to grow the list
// of their chunks.
extern "C" void* __real_realloc(void* memory, std::size_t size);  // NOLINT(bugprone-reserved-identifier)

extern "C" void* __wrap_realloc(void* memory, std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  startOnce();
  if (++growthCount == faults.failingListGrowth) {
    refused = size;
    return nullptr;
  }
  return __real_realloc(memory, size);
}

namespace systemMemory {

void setFaults(const Faults& newFaults) {
  started = true;  // the environment's faults no longer count
  faults = newFaults;
  mappingCount = 0;
  growthCount = 0;
  refused = 0;
  misuseCount = 0;
  advisedCount = 0;
}

unsigned long mappings() { return mappingCount; }
unsigned long listGrowths() { return growthCount; }
std::size_t refusedSize() { return refused; }
unsigned long misuses() { return misuseCount; }

std::vector<Range> mapped() {
  std::vector<Range> ranges(mappedRanges, mappedRanges + mappedCount);
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  return ranges;
}

std::vector<Range> advised() { return std::vector<Range>(advisedRanges, advisedRanges + advisedCount); }

}  // namespace systemMemory
