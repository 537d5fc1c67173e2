#include "platform/text_search.h"

#include <cstdint>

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

std::size_t wordTextLength(const char* text) {
  const char* at = text;
  for (; !aligned(at); at++)
    if (*at == '\0') return static_cast<std::size_t>(at - text);
  while (zeroByteIn(wordAt(at)) == 0) at += sizeof(Word);
  while (*at != '\0') at++;
  return static_cast<std::size_t>(at - text);
}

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

const char* wordFindText(const char* line, const char* text) {
  if (*text == '\0') return line;
  std::size_t rest = wordTextLength(text + 1);
  for (const char* at = wordFindByte(line, text[0]); at != nullptr; at = wordFindByte(at + 1, text[0]))
    if (std::strncmp(at + 1, text + 1, rest) == 0) return at;
  return nullptr;
}
