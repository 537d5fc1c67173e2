#include "support/fault_heap.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Constant-initialised: the first requests come from the constructors of the
// global lists, before any dynamic initialisation here could run.
bool started = false;
unsigned long requestCount = 0;
unsigned long liveCount = 0;
unsigned long failingRequest = 0;

void writeReport() {
  const char* path = std::getenv("KESTRO_ALLOC_REPORT");
  if (path == nullptr) return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%lu %lu\n", requestCount, liveCount);
  std::fclose(file);
}

// Registered during the first list constructor, so the report runs after the
// destructors of the global lists and sees what they released.
void start() {
  started = true;
  const char* failing = std::getenv("KESTRO_FAIL_ALLOC");
  if (failing != nullptr) failingRequest = std::strtoul(failing, nullptr, 10);
  std::atexit(writeReport);
}

}  // namespace

void* faultyMalloc(std::size_t size) {
  if (!started) start();
  ++requestCount;
  if (requestCount == failingRequest) return nullptr;
  void* memory = std::malloc(size);
  if (memory != nullptr) ++liveCount;
  return memory;
}

void faultyFree(void* memory) {
  if (memory == nullptr) return;
  --liveCount;
  std::free(memory);
}
