/*
 * Finds bytes and substrings in zero-terminated text or sized memory, and surveys a text in one
 * pass for several bytes and its length. The work is done in machine words or, with
 * KESTRO_VECTOR_SEARCH, in aligned 16 or 32 byte blocks; the own functions and surveyText pick the
 * variant. Aligned reads may take in bytes outside the text, but they stay within a memory page
 * the text already touches, and what they match there is dropped by masks or a byte by byte walk.
 */
#include "platform/text_search.h"

#include <cstdint>
#ifdef KESTRO_VECTOR_SEARCH
#include <immintrin.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KESTRO_VALGRIND 1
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

// The byte is compared before the terminator, so a search for '\0' returns the text's end and not
// null; wordTextLength relies on that order. Single steps up to the first aligned address come
// first, because only an aligned word is sure not to reach into the next page.
const char* wordFindByte(const char* text, char byte) {
  const char* at = text;
  for (; !aligned(at); at++) {
    if (*at == byte) return at;
    if (*at == '\0') return nullptr;
  }
  // Multiplying by ones copies the byte into each place: 0x41 gives 0x4141...41. XOR with that
  // turns equal bytes into zero, so one test for zero serves both questions.
  Word pattern = ones * static_cast<unsigned char>(byte);
  for (;; at += sizeof(Word)) {
    Word word = wordAt(at);
    // This tells that a hit exists, not where: the subtraction's borrow can also flag a 0x01 above
    // a zero byte. In 16 bits, 0x0100 gives 0xffff & 0xfeff & 0x8080 = 0x8080, both bytes flagged
    // though one is zero.
    if ((zeroByteIn(word) | zeroByteIn(word ^ pattern)) != 0) break;
  }
  // Ends within the word found above, which holds the byte or the terminator; going in order
  // settles which comes first.
  for (;; at++) {
    if (*at == byte) return at;
    if (*at == '\0') return nullptr;
  }
}

// The text's end is the zero byte that finding a zero byte finds.
std::size_t wordTextLength(const char* text) { return static_cast<std::size_t>(wordFindByte(text, '\0') - text); }

// Zero bytes are ordinary content here and only size ends the search, so no word is read that
// reaches past end.
const void* wordFindInMemory(const void* memory, char byte, std::size_t size) {
  const char* at = static_cast<const char*>(memory);
  const char* end = at + size;
  for (; at != end && !aligned(at); at++)
    if (*at == byte) return at;
  Word pattern = ones * static_cast<unsigned char>(byte);
  for (; static_cast<std::size_t>(end - at) >= sizeof(Word); at += sizeof(Word))
    if (zeroByteIn(wordAt(at) ^ pattern) != 0) break;
  // Serves both ways out of the word loop: a word with a hit, or a tail shorter than a word.
  // Without a hit it runs to end.
  for (; at != end; at++)
    if (*at == byte) return at;
  return nullptr;
}

namespace {

// Null stands for "not found". The length is left alone, since each survey sets it on reaching the
// terminator.
void startSurvey(ByteSurvey* survey) {
  for (const char*& first : survey->first) first = nullptr;
  survey->last = nullptr;
}

// Must be called in text order: the first place is kept once set, while the last is overwritten at
// each match. Only bytes[0] has its last place recorded.
void surveyByte(const char* at, const char (&bytes)[surveyedBytes], ByteSurvey* survey) {
  for (std::size_t i = 0; i < surveyedBytes; i++)
    if (*at == bytes[i] && survey->first[i] == nullptr) survey->first[i] = at;
  if (*at == bytes[0]) survey->last = at;
}

}  // namespace

// The terminator itself is never surveyed, so a zero among the bytes stays not found; the other
// surveys give the same result.
void byteSurveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey) {
  startSurvey(survey);
  const char* at = text;
  for (; *at != '\0'; at++) surveyByte(at, bytes, survey);
  survey->length = static_cast<std::size_t>(at - text);
}

// Words that hold none of the bytes and no zero are passed over whole; the
// others are looked at byte by byte.
void wordSurveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey) {
  startSurvey(survey);
  const char* at = text;
  for (; !aligned(at); at++) {
    if (*at == '\0') {
      survey->length = static_cast<std::size_t>(at - text);
      return;
    }
    surveyByte(at, bytes, survey);
  }
  Word patterns[surveyedBytes];
  for (std::size_t i = 0; i < surveyedBytes; i++) patterns[i] = ones * static_cast<unsigned char>(bytes[i]);
  for (;; at += sizeof(Word)) {
    Word word = wordAt(at);
    Word hits = zeroByteIn(word);
    for (Word pattern : patterns) hits |= zeroByteIn(word ^ pattern);
    if (hits == 0) continue;
    // A flagged word is walked from its start, so the bytes before the terminator are still
    // recorded and those after it are not.
    for (const char* byte = at; byte != at + sizeof(Word); byte++) {
      if (*byte == '\0') {
        survey->length = static_cast<std::size_t>(byte - text);
        return;
      }
      surveyByte(byte, bytes, survey);
    }
  }
}

#ifdef KESTRO_VECTOR_SEARCH
namespace {

// The width of an __m128i; _mm_load_si128 faults on an address that is not a multiple of it.
const std::size_t blockSize = 16;

// One bit per byte of the aligned block at, set where the byte is the pattern's.
__attribute__((target("sse2"))) inline unsigned matchesIn(const char* at, __m128i pattern) {
  __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
}

__attribute__((target("sse2"))) inline unsigned matchesOrZerosIn(const char* at, __m128i pattern) {
  __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  __m128i both = _mm_or_si128(_mm_cmpeq_epi8(block, pattern), _mm_cmpeq_epi8(block, _mm_setzero_si128()));
  return static_cast<unsigned>(_mm_movemask_epi8(both));
}

std::size_t misalignment(const void* at) { return reinterpret_cast<std::uintptr_t>(at) % blockSize; }

}  // namespace

// Starts at the block boundary at or before the text, so there is no run-up of single bytes as in
// wordFindByte.
__attribute__((target("sse2"))) const char* vectorFindByte(const char* text, char byte) {
  __m128i pattern = _mm_set1_epi8(byte);
  std::size_t skipped = misalignment(text);
  const char* at = text - skipped;
  // Shifting right and back left clears the bits of bytes before the text. With text 5 bytes into
  // its block, bits 0 to 4 go and bit 5 is text[0].
  unsigned found = matchesOrZerosIn(at, pattern) >> skipped << skipped;
  while (found == 0) {
    at += blockSize;
    found = matchesOrZerosIn(at, pattern);
  }
  // The loop leaves found non-zero, as __builtin_ctz needs; the lowest bit is the earliest byte,
  // either the match or the terminator.
  const char* first = at + __builtin_ctz(found);
  return *first == byte ? first : nullptr;
}

std::size_t vectorTextLength(const char* text) { return static_cast<std::size_t>(vectorFindByte(text, '\0') - text); }

__attribute__((target("sse2"))) const void* vectorFindInMemory(const void* memory, char byte, std::size_t size) {
  // With no bytes to search, even the first block need not be readable.
  if (size == 0) return nullptr;
  const char* start = static_cast<const char*>(memory);
  __m128i pattern = _mm_set1_epi8(byte);
  std::size_t skipped = misalignment(start);
  const char* at = start - skipped;
  // Counted from the block's start, so 20 bytes that begin 5 into a block give 25: one full block,
  // then 9 bytes in the second.
  std::size_t left = size + skipped;  // bytes from at to the end
  unsigned found = matchesIn(at, pattern) >> skipped << skipped;
  while (found == 0 && left > blockSize) {
    at += blockSize;
    left -= blockSize;
    found = matchesIn(at, pattern);
  }
  if (found == 0) return nullptr;
  std::size_t place = static_cast<std::size_t>(__builtin_ctz(found));
  // The last block may match beyond the memory's end. With 9 bytes left, places 0 to 8 count and
  // place 9 gives null; as this is the lowest match, no earlier one is missed.
  return place < left ? at + place : nullptr;
}

namespace {

// What the masks of an aligned block at say, one bit per byte, the bits of
// bytes before the text cleared: whether the text ends in the block.
bool surveyBlock(const char* text, const char* at, unsigned zeros, const unsigned (&matches)[surveyedBytes],
                 ByteSurvey* survey) {
  // Isolates the lowest zero bit and takes 1 from it, which leaves the bits before the terminator:
  // zeros 0x48 gives 0x08, then 0x07, bytes 0 to 2. Without a zero the whole block counts.
  unsigned beforeEnd = zeros != 0 ? (zeros & (0U - zeros)) - 1 : ~0U;
  for (std::size_t i = 0; i < surveyedBytes; i++) {
    unsigned found = matches[i] & beforeEnd;
    if (found != 0 && survey->first[i] == nullptr) survey->first[i] = at + __builtin_ctz(found);
  }
  unsigned lastBytes = matches[0] & beforeEnd;
  // The highest set bit is the latest match: 0x12 has 27 leading zeros, so 31 - 27 gives byte 4.
  // Later blocks overwrite it, as the blocks come in text order.
  if (lastBytes != 0) survey->last = at + (31 - __builtin_clz(lastBytes));
  if (zeros == 0) return false;
  survey->length = static_cast<std::size_t>(at + __builtin_ctz(zeros) - text);
  return true;
}

}  // namespace

// Reads whole aligned blocks, as the searches above; the sanitizer would take
// the bytes past the end in the last one for a fault. Most blocks hold none
// of the bytes: one mask for all of them passes over those. A byte but the
// first is no longer looked for once found; looking for a zero instead
// changes nothing.
__attribute__((target("sse2"), no_sanitize("address"))) void vectorSurveyText(const char* text,
                                                                              const char (&bytes)[surveyedBytes],
                                                                              ByteSurvey* survey) {
  startSurvey(survey);
  __m128i patterns[surveyedBytes];
  for (std::size_t i = 0; i < surveyedBytes; i++) patterns[i] = _mm_set1_epi8(bytes[i]);
  std::size_t skipped = misalignment(text);
  const char* at = text - skipped;
  // The mask hides the bytes before the text in the first block only; the step to the next block,
  // which continue takes too, opens it to all bits.
  for (unsigned wanted = ~0U << skipped;; at += blockSize, wanted = ~0U) {
    __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    __m128i zeros = _mm_cmpeq_epi8(block, _mm_setzero_si128());
    __m128i equal[surveyedBytes];
    __m128i any = zeros;
    for (std::size_t i = 0; i < surveyedBytes; i++)
      any = _mm_or_si128(any, equal[i] = _mm_cmpeq_epi8(block, patterns[i]));
    if ((static_cast<unsigned>(_mm_movemask_epi8(any)) & wanted) == 0) continue;
    unsigned matches[surveyedBytes];
    for (std::size_t i = 0; i < surveyedBytes; i++)
      matches[i] = static_cast<unsigned>(_mm_movemask_epi8(equal[i])) & wanted;
    if (surveyBlock(text, at, static_cast<unsigned>(_mm_movemask_epi8(zeros)) & wanted, matches, survey)) return;
    // Starts at 1 because bytes[0] must be looked for to the end, for its last place. The others
    // then stop flagging blocks that only repeat them.
    for (std::size_t i = 1; i < surveyedBytes; i++)
      if (survey->first[i] != nullptr) patterns[i] = _mm_setzero_si128();
  }
}

// The same in blocks of 32 bytes, where the processor has AVX2.
__attribute__((target("avx2"), no_sanitize("address"))) void wideVectorSurveyText(const char* text,
                                                                                  const char (&bytes)[surveyedBytes],
                                                                                  ByteSurvey* survey) {
  const std::size_t wideBlockSize = 32;
  startSurvey(survey);
  __m256i patterns[surveyedBytes];
  for (std::size_t i = 0; i < surveyedBytes; i++) patterns[i] = _mm256_set1_epi8(bytes[i]);
  std::size_t skipped = reinterpret_cast<std::uintptr_t>(text) % wideBlockSize;
  const char* at = text - skipped;
  // The offset is at most 31, so the shift stays within the 32 bits of unsigned, and the mask has
  // one bit for each byte of the block. surveyBlock takes masks of either width.
  for (unsigned wanted = ~0U << skipped;; at += wideBlockSize, wanted = ~0U) {
    __m256i block = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
    __m256i zeros = _mm256_cmpeq_epi8(block, _mm256_setzero_si256());
    __m256i equal[surveyedBytes];
    __m256i any = zeros;
    for (std::size_t i = 0; i < surveyedBytes; i++)
      any = _mm256_or_si256(any, equal[i] = _mm256_cmpeq_epi8(block, patterns[i]));
    if ((static_cast<unsigned>(_mm256_movemask_epi8(any)) & wanted) == 0) continue;
    unsigned matches[surveyedBytes];
    for (std::size_t i = 0; i < surveyedBytes; i++)
      matches[i] = static_cast<unsigned>(_mm256_movemask_epi8(equal[i])) & wanted;
    if (surveyBlock(text, at, static_cast<unsigned>(_mm256_movemask_epi8(zeros)) & wanted, matches, survey)) return;
    for (std::size_t i = 1; i < surveyedBytes; i++)
      if (survey->first[i] != nullptr) patterns[i] = _mm256_setzero_si256();
  }
}

bool wideVectorSearchAvailable() {
  // Asked once and kept. __builtin_cpu_init comes first because the call may run before the
  // constructors that would otherwise prepare the processor's data.
  static const bool available = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return available;
}

bool vectorSearchAvailable() {
#ifdef __SSE2__
  // A build for SSE2 needs no question at run time, and the word variants are then not chosen by
  // the own functions.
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

namespace {

using Survey = void (*)(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);

// Memcheck takes the bytes past a text's end that whole words and blocks hold
// for a read of memory never written: under it the survey reads byte by byte.
Survey chosenSurvey() {
#ifdef KESTRO_VALGRIND
  if (RUNNING_ON_VALGRIND != 0) return byteSurveyText;
#endif
#ifdef KESTRO_VECTOR_SEARCH
  // Widest first: a processor with AVX2 has SSE2 as well, so the other order would never reach the
  // wide survey.
  if (wideVectorSearchAvailable()) return wideVectorSurveyText;
  if (vectorSearchAvailable()) return vectorSurveyText;
#endif
  return wordSurveyText;
}

}  // namespace

void surveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey) {
  // Chosen on the first call and kept, so later calls cost one indirect call and no new tests.
  static const Survey chosen = chosenSurvey();
  chosen(text, bytes, survey);
}

const char* ownFindText(const char* line, const char* text) {
  // An empty text is found at the line's start. The return also keeps text + 1 below from pointing
  // past the terminator.
  if (*text == '\0') return line;
  std::size_t rest = ownTextLength(text + 1);
  // Each place of the first byte is tried in turn: for "ab" in "aab", place 0 fails on the second
  // byte and place 1 matches. A match is never the terminator, so at + 1 is still within the line
  // or at its end, and strncmp stops there when the line is too short.
  for (const char* at = ownFindByte(line, text[0]); at != nullptr; at = ownFindByte(at + 1, text[0]))
    if (std::strncmp(at + 1, text + 1, rest) == 0) return at;
  return nullptr;
}
