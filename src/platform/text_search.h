// Byte searches in zero-terminated text and in memory, as strchr, strrchr,
// strlen, memchr and strstr do. Where the C library's are byte loops (Wine's msvcrt,
// which the Windows program links), the program's own: sixteen bytes at a time
// where the processor has SSE2, else a machine word at a time; elsewhere the C
// library's, which are faster still.
#ifndef KESTRO_PLATFORM_TEXT_SEARCH_H
#define KESTRO_PLATFORM_TEXT_SEARCH_H

#include <cstddef>
#include <cstring>

// A word at a time from the first aligned word on: they read the whole word
// that holds the text's end (or the memory's last byte is not passed), never
// a word beyond it, so never past the page that holds the end.
const char* wordFindByte(const char* text, char byte);
std::size_t wordTextLength(const char* text);
const void* wordFindInMemory(const void* memory, char byte, std::size_t size);

#if defined(__i386__) || defined(__x86_64__)
#define KESTRO_VECTOR_SEARCH 1
// The same sixteen bytes at a time, in aligned blocks: from the block that
// holds the first byte to the one that holds the end, so never past the page
// that holds the end either. Only where vectorSearchAvailable().
const char* vectorFindByte(const char* text, char byte);
std::size_t vectorTextLength(const char* text);
const void* vectorFindInMemory(const void* memory, char byte, std::size_t size);
bool vectorSearchAvailable();
#endif

// The fastest of the above the processor runs.
const char* ownFindByte(const char* text, char byte);
std::size_t ownTextLength(const char* text);
const void* ownFindInMemory(const void* memory, char byte, std::size_t size);
// At each place of the text's first byte (found with ownFindByte), the rest compared.
const char* ownFindText(const char* line, const char* text);

#ifdef _WIN32
inline const char* findByte(const char* text, char byte) { return ownFindByte(text, byte); }
inline std::size_t textLength(const char* text) { return ownTextLength(text); }
inline const void* findInMemory(const void* memory, char byte, std::size_t size) {
  return ownFindInMemory(memory, byte, size);
}
inline const char* findText(const char* line, const char* text) { return ownFindText(line, text); }
#else
inline const char* findText(const char* line, const char* text) { return std::strstr(line, text); }
inline const char* findByte(const char* text, char byte) { return std::strchr(text, byte); }
inline std::size_t textLength(const char* text) { return std::strlen(text); }
inline const void* findInMemory(const void* memory, char byte, std::size_t size) {
  return std::memchr(memory, byte, size);
}
#endif

// The first place in a zero-terminated text of each of a few bytes (none of
// them zero), the last place of the first of them, null for a byte the text
// does not hold, and the text's length: what separate searches would find, in
// one pass over the text.
const std::size_t surveyedBytes = 4;
struct ByteSurvey {
  const char* first[surveyedBytes];
  const char* last;  // of bytes[0]
  std::size_t length;
};
void byteSurveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);
void wordSurveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);
#ifdef KESTRO_VECTOR_SEARCH
void vectorSurveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);
// In blocks of 32 bytes, only where wideVectorSearchAvailable().
void wideVectorSurveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);
bool wideVectorSearchAvailable();
#endif
void surveyText(const char* text, const char (&bytes)[surveyedBytes], ByteSurvey* survey);

// For a byte other than zero.
inline const char* findLastByte(const char* text, char byte) {
  const char* last = nullptr;
  for (const char* found = findByte(text, byte); found != nullptr; found = findByte(found + 1, byte)) last = found;
  return last;
}

#endif
