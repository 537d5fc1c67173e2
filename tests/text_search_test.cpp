// The program's own searches (a word at a time, sixteen bytes at a time where
// the processor has SSE2, and the choice between them) against the C
// library's, at every alignment of the text in a block of sixteen, on texts up
// to a few blocks long, for a byte at every place, past the end or absent, and
// bytes above 0x7f and 0x01 (the values the word tricks mix up most easily).
// The texts lie in an aligned buffer padded to whole blocks, so that what the
// searches read around a text is the buffer's own.
#include "platform/text_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::size_t longest = 40;
const std::size_t offsets = 16;
const char searched[] = {'x', '\x01', '\x80', '\xff', ':'};

struct Searches {
  const char* name;
  const char* (*findByte)(const char* text, char byte);
  std::size_t (*textLength)(const char* text);
  const void* (*findInMemory)(const void* memory, char byte, std::size_t size);
};

std::vector<Searches> searchesToTest() {
  std::vector<Searches> all = {{"word", wordFindByte, wordTextLength, wordFindInMemory},
                               {"own", ownFindByte, ownTextLength, ownFindInMemory}};
#ifdef KESTRO_VECTOR_SEARCH
  if (vectorSearchAvailable()) all.push_back({"vector", vectorFindByte, vectorTextLength, vectorFindInMemory});
#endif
  return all;
}

// A text of length bytes of filler with, where place < length, the byte there.
std::string textWith(std::size_t length, std::size_t place, char byte, char filler) {
  std::string text(length, filler);
  if (place < length) text[place] = byte;
  return text;
}

TEST(TextSearch, OwnSearchesFindWhatTheCLibraryFinds) {
  alignas(16) char buffer[offsets + longest + 2 * 16] = {};
  for (const Searches& searches : searchesToTest()) {
    for (std::size_t offset = 0; offset < offsets; offset++) {
      for (std::size_t length = 0; length <= longest; length++) {
        for (char byte : searched) {
          for (std::size_t place = 0; place <= length; place++) {
            char filler = static_cast<char>(byte ^ 0x02);
            std::string text = textWith(length, place, byte, filler);
            char* at = buffer + offset;
            // A match or a zero before the text is none of the text's.
            for (std::size_t i = 0; i < offset; i++) buffer[i] = i % 2 == 0 ? byte : '\0';
            std::memcpy(at, text.c_str(), length + 1);
            SCOPED_TRACE(std::string(searches.name) + ": offset " + std::to_string(offset) + ", length " +
                         std::to_string(length) + ", byte " + std::to_string(static_cast<unsigned char>(byte)) +
                         " at " + std::to_string(place));
            ASSERT_EQ(searches.findByte(at, byte), std::strchr(at, byte));
            ASSERT_EQ(searches.textLength(at), std::strlen(at));
            // The memory search sees only its size: a byte after it is not found.
            std::size_t size = length / 2;
            ASSERT_EQ(searches.findInMemory(at, byte, size), std::memchr(at, byte, size));
            ASSERT_EQ(searches.findInMemory(at, byte, length), std::memchr(at, byte, length));
            ASSERT_EQ(findLastByte(at, byte), std::strrchr(at, byte));
            alignas(16) const char needle[16] = {byte, filler, '\0'};  // a whole block, as the texts
            ASSERT_EQ(ownFindText(at, needle), std::strstr(at, needle));
            ASSERT_EQ(ownFindText(at, needle + 1), std::strstr(at, needle + 1));
          }
        }
      }
    }
  }
}

struct Survey {
  const char* name;
  void (*survey)(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);
};

std::vector<Survey> surveysToTest() {
  std::vector<Survey> all = {{"byte", byteSurveyText}, {"word", wordSurveyText}, {"chosen", surveyText}};
#ifdef KESTRO_VECTOR_SEARCH
  if (vectorSearchAvailable()) all.push_back({"vector", vectorSurveyText});
  if (wideVectorSearchAvailable()) all.push_back({"wide vector", wideVectorSurveyText});
#endif
  return all;
}

// Texts mixed of the four bytes and fillers around them (0x01, 0x80 and 0xff
// among them), at every alignment, against strchr, strrchr and strlen.
TEST(TextSearch, SurveyFindsWhatSeparateSearchesFind) {
  const char bytes[surveyedBytes] = {':', '#', '\x80', 'b'};
  const char mixed[] = {':', '#', '\x80', 'b', 'a', '\x01', '\xff', '\x81', ' '};
  alignas(32) char buffer[2 * offsets + longest + 2 * 32] = {};
  std::uint32_t random = 1;
  for (const Survey& survey : surveysToTest()) {
    for (std::size_t offset = 0; offset < 2 * offsets; offset++) {
      for (std::size_t length = 0; length <= longest + 32; length++) {
        for (int round = 0; round < 8; round++) {
          char* at = buffer + offset;
          // Bytes before the text and after its end are none of the text's.
          for (std::size_t i = 0; i < offset; i++) buffer[i] = i % 2 == 0 ? bytes[i / 2 % surveyedBytes] : '\0';
          for (std::size_t i = 0; i < length; i++) {
            random = random * 1103515245U + 12345U;
            // Rounds with few of the bytes leave whole blocks without any.
            std::size_t pick = random >> 16 & 0xff;
            at[i] = pick < 16U * static_cast<unsigned>(round + 1) ? mixed[pick % surveyedBytes] : mixed[4 + pick % 5];
          }
          at[length] = '\0';
          for (std::size_t i = length + 1; i < sizeof buffer - offset; i++) at[i] = bytes[i % surveyedBytes];
          SCOPED_TRACE(std::string(survey.name) + ": offset " + std::to_string(offset) + ", text \"" +
                       std::string(at, length) + "\"");
          ByteSurvey found;
          survey.survey(at, bytes, &found);
          ASSERT_EQ(found.length, std::strlen(at));
          for (std::size_t i = 0; i < surveyedBytes; i++)
            ASSERT_EQ(found.first[i], std::strchr(at, bytes[i])) << "byte " << i;
          ASSERT_EQ(found.last, std::strrchr(at, bytes[0]));
        }
      }
    }
  }
}

}  // namespace
