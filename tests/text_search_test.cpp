// The word-at-a-time searches against the C library's, at every alignment of
// the text, on texts up to a few words long, for a byte at every place, past
// the end or absent, and bytes above 0x7f and 0x01 (the values the word
// tricks mix up most easily). The texts lie in a buffer padded to whole words,
// so that the words they read past a text's end are the buffer's own.
#include "platform/text_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::size_t longest = 40;
const std::size_t offsets = 2 * sizeof(void*);
const char searched[] = {'x', '\x01', '\x80', '\xff', ':'};

// A text of length bytes of filler with, where place < length, the byte there.
std::string textWith(std::size_t length, std::size_t place, char byte, char filler) {
  std::string text(length, filler);
  if (place < length) text[place] = byte;
  return text;
}

TEST(TextSearch, WordSearchesFindWhatTheCLibraryFinds) {
  std::vector<char> buffer(offsets + longest + 2 * sizeof(void*), '\0');
  for (std::size_t offset = 0; offset < offsets; offset++) {
    for (std::size_t length = 0; length <= longest; length++) {
      for (char byte : searched) {
        for (std::size_t place = 0; place <= length; place++) {
          char filler = static_cast<char>(byte ^ 0x02);
          std::string text = textWith(length, place, byte, filler);
          char* at = buffer.data() + offset;
          std::memcpy(at, text.c_str(), length + 1);
          SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(length) + ", byte " +
                       std::to_string(static_cast<unsigned char>(byte)) + " at " + std::to_string(place));
          ASSERT_EQ(wordFindByte(at, byte), std::strchr(at, byte));
          ASSERT_EQ(wordTextLength(at), std::strlen(at));
          // The memory search sees only its size: a byte after it is not found.
          std::size_t size = length / 2;
          ASSERT_EQ(wordFindInMemory(at, byte, size), std::memchr(at, byte, size));
          ASSERT_EQ(wordFindInMemory(at, byte, length), std::memchr(at, byte, length));
          ASSERT_EQ(findLastByte(at, byte), std::strrchr(at, byte));
          const char needle[] = {byte, filler, '\0'};
          ASSERT_EQ(wordFindText(at, needle), std::strstr(at, needle));
          ASSERT_EQ(wordFindText(at, needle + 1), std::strstr(at, needle + 1));
        }
      }
    }
  }
}

}  // namespace
