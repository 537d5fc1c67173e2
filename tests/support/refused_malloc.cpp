#include "support/refused_malloc.h"

#include <cstdint>
#include <cstring>

namespace {

// Requests from smallest to largest bytes are refused; none while smallest is 0.
std::size_t smallestRefused = 0;
std::size_t largestRefused = 0;

// Requests of smallestGuarded bytes or more are filled with guardByte and get
// guardSize bytes of it behind them; none while it is 0.
std::size_t smallestGuarded = 0;
const std::size_t guardSize = 16;
const unsigned char guardByte = 0xA5;
unsigned char* lastGuarded = nullptr;
std::size_t lastGuardedSize = 0;

}  // namespace

extern "C" void* __real_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

extern "C" void* __wrap_malloc(std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
  if (smallestRefused != 0 && size >= smallestRefused && size <= largestRefused) return nullptr;
  if (smallestGuarded == 0 || size < smallestGuarded) return __real_malloc(size);
  unsigned char* block = static_cast<unsigned char*>(__real_malloc(size + guardSize));
  if (block != nullptr) {
    std::memset(block, guardByte, size + guardSize);
    lastGuarded = block;
    lastGuardedSize = size;
  }
  return block;
}

namespace testalloc {

void refuseMallocOfSize(std::size_t size) { smallestRefused = largestRefused = size; }

void refuseMallocFrom(std::size_t size) {
  smallestRefused = size;
  largestRefused = SIZE_MAX;
}

void guardMallocFrom(std::size_t size) { smallestGuarded = size; }

bool lastGuardIntact() {
  for (std::size_t i = 0; lastGuarded != nullptr && i < guardSize; i++)
    if (lastGuarded[lastGuardedSize + i] != guardByte) return false;
  return true;
}

std::size_t lastGuardedTailUnwritten() {
  std::size_t count = 0;
  while (lastGuarded != nullptr && count < lastGuardedSize && lastGuarded[lastGuardedSize - 1 - count] == guardByte)
    count++;
  return count;
}

void forgetGuard() { lastGuarded = nullptr; }

}  // namespace testalloc
