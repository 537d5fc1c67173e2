// The allocator of kestro_faulty, a build of the program for tests only: the
// real allocation, except that the call numbered by KESTRO_FAIL_ALLOC (1 is the
// first) returns null. When the process ends it writes "<calls> <live blocks>"
// to the file KESTRO_ALLOC_REPORT names, so a test learns how many allocations
// a run makes and whether every block came back.
#include <cstdio>
#include <cstdlib>

#include "list/memory.h"

namespace {

// Constant-initialised: the first calls come from the constructors of the
// global lists, before any dynamic initialisation here could run.
bool started = false;
unsigned long callCount = 0;
unsigned long liveCount = 0;
unsigned long failingCall = 0;

void writeReport() {
  const char* path = std::getenv("KESTRO_ALLOC_REPORT");
  if (path == nullptr) return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%lu %lu\n", callCount, liveCount);
  std::fclose(file);
}

// Registered during the first list constructor, so the report runs after the
// destructors of the global lists and sees what they released.
void start() {
  started = true;
  const char* failing = std::getenv("KESTRO_FAIL_ALLOC");
  if (failing != nullptr) failingCall = std::strtoul(failing, nullptr, 10);
  std::atexit(writeReport);
}

}  // namespace

void* allocBlock(std::size_t size) {
  if (!started) start();
  ++callCount;
  if (callCount == failingCall) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) ++liveCount;
  return block;
}

void releaseBlock(void* block) {
  if (block == nullptr) return;
  --liveCount;
  std::free(block);
}
