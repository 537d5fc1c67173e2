// Counting the set bits of a word. Most processors have an instruction for
// it; on x86 only those from about 2008 on, so code that uses it there is
// compiled for it in functions marked KESTRO_BIT_COUNT_CODE, and runs only
// where bitCountInstructionAvailable(). Without the instruction a compiler
// counts with a library call, slower than countBitsPlainly.
#ifndef KESTRO_PLATFORM_BIT_COUNT_H
#define KESTRO_PLATFORM_BIT_COUNT_H

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#define KESTRO_BIT_COUNT_CODE __attribute__((target("popcnt")))
#else
#define KESTRO_BIT_COUNT_CODE
#endif

inline bool bitCountInstructionAvailable() {
#if defined(__POPCNT__) || defined(__aarch64__) || defined(__s390x__) || defined(__wasm__)
  return true;
#elif defined(__i386__) || defined(__x86_64__)
  static const bool available = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt") != 0);
  return available;
#else
  return false;
#endif
}

// Inside KESTRO_BIT_COUNT_CODE functions only, where the instruction is
// available.
[[gnu::always_inline]] inline int countBitsByInstruction(std::uint64_t bits) { return __builtin_popcountll(bits); }

inline int countBitsPlainly(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555U;
  bits = (bits & 0x3333333333333333U) + (bits >> 2 & 0x3333333333333333U);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fU;
  return static_cast<int>(bits * 0x0101010101010101U >> 56);
}

#endif
