#include "platform/utf16.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(Utf16Unit) == 2, "a UTF-16 unit takes two bytes");

int isHighSurrogate(unsigned long unit) { return unit >= 0xD800 && unit < 0xDC00; }

namespace {

int isLowSurrogate(unsigned long unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The code point of the shortest-form sequence at text, surrogates included;
// its length, or 0 when text holds no such sequence.
int decodeSequence(const unsigned char* text, unsigned long* codePoint) {
  const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  unsigned char lead = text[0];
  int length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0) return 0;
  unsigned long value = length == 1 ? lead : lead & (0xFFU >> (length + 1));
  for (int i = 1; i < length; i++) {
    if ((text[i] & 0xC0) != 0x80) return 0;  // also at the terminating zero
    value = value << 6 | (text[i] & 0x3F);
  }
  if (value < smallest[length] || value > 0x10FFFF) return 0;
  *codePoint = value;
  return length;
}

// Stores the code point's UTF-8 at text; returns its length.
std::size_t encodeCodePoint(unsigned long codePoint, unsigned char* text) {
  const unsigned char leadMark[] = {0x00, 0xC0, 0xE0, 0xF0};
  int trailing = codePoint < 0x80 ? 0 : codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
  std::size_t length = 0;
  text[length++] = static_cast<unsigned char>(leadMark[trailing] | codePoint >> (6 * trailing));
  for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6)
    text[length++] = static_cast<unsigned char>(0x80 | ((codePoint >> shift) & 0x3F));
  return length;
}

}  // namespace

namespace {

// Whether the four units at units are all below 0x80: a test of one word, the
// same in either byte order.
bool fourAsciiUnits(const Utf16Unit* units) {
  std::uint64_t word;
  std::memcpy(&word, units, sizeof word);
  return (word & 0xFF80FF80FF80FF80U) == 0;
}

}  // namespace

// Four units below 0x80 at a time, most of a listing, as their bytes.
std::size_t utf8FromUtf16(const Utf16Unit* units, std::size_t count, char* text) {
  unsigned char* out = reinterpret_cast<unsigned char*>(text);
  std::size_t length = 0;
  std::size_t i = 0;
  while (i < count) {
    if (count - i >= 4 && fourAsciiUnits(units + i)) {
      for (int k = 0; k < 4; k++) out[length + k] = static_cast<unsigned char>(units[i + k]);
      length += 4;
      i += 4;
      continue;
    }
    unsigned long codePoint = static_cast<unsigned long>(units[i]);
    if (isHighSurrogate(codePoint) && i + 1 < count && isLowSurrogate(static_cast<unsigned long>(units[i + 1])))
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<unsigned long>(units[++i]) - 0xDC00);
    length += encodeCodePoint(codePoint, out + length);
    i++;
  }
  return length;
}

Utf16Unit* wideText(const char* text) {
  // Never more units than bytes: a pair of units takes four.
  Utf16Unit* wide = static_cast<Utf16Unit*>(std::malloc(sizeof(Utf16Unit) * (std::strlen(text) + 1)));
  if (wide == nullptr) return nullptr;
  const unsigned char* next = reinterpret_cast<const unsigned char*>(text);
  size_t units = 0;
  unsigned long previous = 0;
  while (*next != 0) {
    unsigned long codePoint = 0;
    int length = decodeSequence(next, &codePoint);
    if (length == 0 || (isHighSurrogate(previous) && isLowSurrogate(codePoint))) {
      std::free(wide);
      return nullptr;
    }
    next += length;
    previous = codePoint;
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      wide[units++] = static_cast<Utf16Unit>(0xD800 + (codePoint >> 10));
      codePoint = 0xDC00 + (codePoint & 0x3FF);
    }
    wide[units++] = static_cast<Utf16Unit>(codePoint);
  }
  wide[units] = 0;
  return wide;
}

char* byteText(const Utf16Unit* wide) {
  std::size_t units = 0;
  while (wide[units] != 0) units++;
  char* text = static_cast<char*>(std::malloc(utf8BytesPerUnit * units + 1));
  if (text == nullptr) return nullptr;
  text[utf8FromUtf16(wide, units, text)] = '\0';
  return text;
}
