#include "platform/text_search.h"

#include <cstdint>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(KESTRO_VECTOR_SEARCH)
#include <emmintrin.h>
#endif

namespace {

using Word = std::uintptr_t;
const Word ones = ~Word{0} / 0xff;  // 0x01 in every byte
const Word highs = ones << 7;       // 0x80 in every byte

// Non-zero when some byte of the word is zero.
inline Word zeroByteIn(Word word) { return (word - ones) & ~word & highs; }

inline bool aligned(const void* at) { return reinterpret_cast<std::uintptr_t>(at) % sizeof(Word) == 0; }

inline Word wordAt(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

const char* wordFindByte(const char* text, char byte) {
  const char* at = text;
  for (; !aligned(at); at++) {
    if (*at == byte) return at;
    if (*at == '\0') return nullptr;
  }
  Word pattern = ones * static_cast<unsigned char>(byte);
  for (;; at += sizeof(Word)) {
    Word word = wordAt(at);
    if ((zeroByteIn(word) | zeroByteIn(word ^ pattern)) != 0) break;
  }
  for (;; at++) {
    if (*at == byte) return at;
    if (*at == '\0') return nullptr;
  }
}

// The text's end is the zero byte that finding a zero byte finds.
std::size_t wordTextLength(const char* text) { return static_cast<std::size_t>(wordFindByte(text, '\0') - text); }

const void* wordFindInMemory(const void* memory, char byte, std::size_t size) {
  const char* at = static_cast<const char*>(memory);
  const char* end = at + size;
  for (; at != end && !aligned(at); at++)
    if (*at == byte) return at;
  Word pattern = ones * static_cast<unsigned char>(byte);
  for (; static_cast<std::size_t>(end - at) >= sizeof(Word); at += sizeof(Word))
    if (zeroByteIn(wordAt(at) ^ pattern) != 0) break;
  for (; at != end; at++)
    if (*at == byte) return at;
  return nullptr;
}

#ifdef KESTRO_VECTOR_SEARCH
namespace {

const std::size_t blockSize = 16;

#ifdef __wasm_simd128__
// WebAssembly has the same operations: no processor check, no target.
#define KESTRO_VECTOR_CODE
using Block = v128_t;
inline Block pattern16(char byte) { return wasm_i8x16_splat(byte); }
inline Block blockAt(const char* at) { return wasm_v128_load(at); }
inline unsigned bitsOf(Block bytes) { return wasm_i8x16_bitmask(bytes); }
inline Block equalBytes(Block a, Block b) { return wasm_i8x16_eq(a, b); }
inline Block eitherOf(Block a, Block b) { return wasm_v128_or(a, b); }
inline Block zeroBlock() { return wasm_i64x2_const(0, 0); }
#else
#define KESTRO_VECTOR_CODE __attribute__((target("sse2")))
using Block = __m128i;
KESTRO_VECTOR_CODE inline Block pattern16(char byte) { return _mm_set1_epi8(byte); }
KESTRO_VECTOR_CODE inline Block blockAt(const char* at) { return _mm_load_si128(reinterpret_cast<const Block*>(at)); }
KESTRO_VECTOR_CODE inline unsigned bitsOf(Block bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }
KESTRO_VECTOR_CODE inline Block equalBytes(Block a, Block b) { return _mm_cmpeq_epi8(a, b); }
KESTRO_VECTOR_CODE inline Block eitherOf(Block a, Block b) { return _mm_or_si128(a, b); }
KESTRO_VECTOR_CODE inline Block zeroBlock() { return _mm_setzero_si128(); }
#endif

// One bit per byte of the aligned block at, set where the byte is the pattern's.
KESTRO_VECTOR_CODE inline unsigned matchesIn(const char* at, Block pattern) {
  return bitsOf(equalBytes(blockAt(at), pattern));
}

KESTRO_VECTOR_CODE inline unsigned matchesOrZerosIn(const char* at, Block pattern) {
  Block block = blockAt(at);
  return bitsOf(eitherOf(equalBytes(block, pattern), equalBytes(block, zeroBlock())));
}

std::size_t misalignment(const void* at) { return reinterpret_cast<std::uintptr_t>(at) % blockSize; }

}  // namespace

KESTRO_VECTOR_CODE const char* vectorFindByte(const char* text, char byte) {
  Block pattern = pattern16(byte);
  std::size_t skipped = misalignment(text);
  const char* at = text - skipped;
  unsigned found = matchesOrZerosIn(at, pattern) >> skipped << skipped;
  while (found == 0) {
    at += blockSize;
    found = matchesOrZerosIn(at, pattern);
  }
  const char* first = at + __builtin_ctz(found);
  return *first == byte ? first : nullptr;
}

std::size_t vectorTextLength(const char* text) { return static_cast<std::size_t>(vectorFindByte(text, '\0') - text); }

KESTRO_VECTOR_CODE const void* vectorFindInMemory(const void* memory, char byte, std::size_t size) {
  if (size == 0) return nullptr;
  const char* start = static_cast<const char*>(memory);
  Block pattern = pattern16(byte);
  std::size_t skipped = misalignment(start);
  const char* at = start - skipped;
  std::size_t left = size + skipped;  // bytes from at to the end
  unsigned found = matchesIn(at, pattern) >> skipped << skipped;
  while (found == 0 && left > blockSize) {
    at += blockSize;
    left -= blockSize;
    found = matchesIn(at, pattern);
  }
  if (found == 0) return nullptr;
  std::size_t place = static_cast<std::size_t>(__builtin_ctz(found));
  return place < left ? at + place : nullptr;
}

bool vectorSearchAvailable() {
#if defined(__SSE2__) || defined(__wasm_simd128__)
  return true;
#else
  static const bool available = (__builtin_cpu_init(), __builtin_cpu_supports("sse2") != 0);
  return available;
#endif
}
#endif

const char* ownFindByte(const char* text, char byte) {
#ifdef KESTRO_VECTOR_SEARCH
  return vectorSearchAvailable() ? vectorFindByte(text, byte) : wordFindByte(text, byte);
#else
  return wordFindByte(text, byte);
#endif
}

std::size_t ownTextLength(const char* text) {
#ifdef KESTRO_VECTOR_SEARCH
  return vectorSearchAvailable() ? vectorTextLength(text) : wordTextLength(text);
#else
  return wordTextLength(text);
#endif
}

const void* ownFindInMemory(const void* memory, char byte, std::size_t size) {
#ifdef KESTRO_VECTOR_SEARCH
  return vectorSearchAvailable() ? vectorFindInMemory(memory, byte, size) : wordFindInMemory(memory, byte, size);
#else
  return wordFindInMemory(memory, byte, size);
#endif
}

const char* ownFindText(const char* line, const char* text) {
  if (*text == '\0') return line;
  std::size_t rest = ownTextLength(text + 1);
  for (const char* at = ownFindByte(line, text[0]); at != nullptr; at = ownFindByte(at + 1, text[0]))
    if (std::strncmp(at + 1, text + 1, rest) == 0) return at;
  return nullptr;
}
