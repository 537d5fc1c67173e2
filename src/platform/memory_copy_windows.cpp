// memcpy and memmove for the whole Windows program, in place of the C
// library's. Most of the program's copies are short (a line of some tens of
// bytes into its block, a line end, a directive's parts), at every alignment:
// the blocks are 513 bytes apart. Wine's msvcrt aligns the destination first
// with one string instruction per byte, then copies, and the calls through it
// took a sixth of a conversion's time under Wine. These copy in pieces of 16
// bytes (SSE2, where the processor has it) or 4, the first and the last piece
// read before anything is written, so that short copies need no loop and
// overlapping ones come out right.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/system_windows.h"

// GCC would turn the copy loops back into calls of memcpy, which here would call itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-loop-distribute-patterns")
#endif

namespace {

using Byte = unsigned char;

#ifndef __SSE2__
// Known from the first copy on: the C library's start-up copies before the
// program's constructors run, and all copies then come from one thread.
int vectorCopies = -1;
#endif

}  // namespace

// Built for processors with SSE2 (the Windows build is), the copies need not ask.
bool vectorCopiesUsable() {
#ifdef __SSE2__
  return true;
#else
  if (vectorCopies < 0) {
    __builtin_cpu_init();
    vectorCopies = __builtin_cpu_supports("sse2") != 0;
  }
  return vectorCopies != 0;
#endif
}

namespace {

// Plain loads and stores at any alignment, which may alias anything.
using Word = std::uint32_t __attribute__((may_alias, aligned(1)));

std::uint32_t load4(const Byte* at) { return *reinterpret_cast<const Word*>(at); }

void store4(Byte* at, std::uint32_t piece) { *reinterpret_cast<Word*>(at) = piece; }

// Up to 8 bytes, all read before any is written.
void copyShort(Byte* to, const Byte* from, std::size_t size) {
  if (size >= 4) {
    std::uint32_t first = load4(from);
    std::uint32_t last = load4(from + size - 4);
    store4(to, first);
    store4(to + size - 4, last);
  } else if (size > 0) {
    Byte first = from[0];
    Byte middle = from[size / 2];
    Byte last = from[size - 1];
    to[0] = first;
    to[size / 2] = middle;
    to[size - 1] = last;
  }
}

}  // namespace

// Front to back, or back to front when the destination starts inside the source.
void copyInWords(void* destination, const void* source, std::size_t size) {
  Byte* to = static_cast<Byte*>(destination);
  const Byte* from = static_cast<const Byte*>(source);
  if (size <= 8) {
    copyShort(to, from, size);
    return;
  }
  std::uint32_t first = load4(from);
  std::uint32_t last = load4(from + size - 4);
  if (static_cast<std::size_t>(to - from) >= size) {
    for (std::size_t at = 4; at < size - 4; at += 4) store4(to + at, load4(from + at));
  } else {
    for (std::size_t at = size - 4; at > 4; at -= 4) store4(to + at - 4, load4(from + at - 4));
  }
  store4(to, first);
  store4(to + size - 4, last);
}

namespace {

__attribute__((target("sse2"))) __m128i load16(const Byte* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((target("sse2"))) void store16(Byte* at, __m128i piece) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), piece);
}

}  // namespace

__attribute__((target("sse2"))) void copyInVectors(void* destination, const void* source, std::size_t size) {
  Byte* to = static_cast<Byte*>(destination);
  const Byte* from = static_cast<const Byte*>(source);
  if (size <= 16) {
    if (size > 8) {
      __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
      __m128i last = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + size - 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to), first);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + size - 8), last);
    } else {
      copyShort(to, from, size);
    }
    return;
  }
  __m128i first = load16(from);
  __m128i last = load16(from + size - 16);
  if (size > 32) {
    if (static_cast<std::size_t>(to - from) >= size) {
      for (std::size_t at = 16; at < size - 16; at += 16) store16(to + at, load16(from + at));
    } else {
      for (std::size_t at = size - 16; at > 16; at -= 16) store16(to + at - 16, load16(from + at - 16));
    }
  }
  store16(to, first);
  store16(to + size - 16, last);
}

namespace {

void copyBytes(void* to, const void* from, std::size_t size) {
  if (vectorCopiesUsable())
    copyInVectors(to, from, size);
  else
    copyInWords(to, from, size);
}

}  // namespace

// The C library's header names the parameters in its own way.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
void* memcpy(void* to, const void* from, std::size_t size) {
  copyBytes(to, from, size);
  return to;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
void* memmove(void* to, const void* from, std::size_t size) {
  copyBytes(to, from, size);
  return to;
}
