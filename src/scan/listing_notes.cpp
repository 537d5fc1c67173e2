#include "scan/listing_notes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/text_search.h"
#include "scan/scan.h"

ListingNotes listingNotes = {
    0, nullptr, INT32_MAX, {false, false}, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0};

namespace {

const std::int32_t firstLineCapacity = 4096;
const std::int32_t firstEntryCapacity = 1024;
const std::size_t firstNameCapacity = 8192;  // characters
const std::size_t valueLength = 4;
const std::size_t addressColumn = 5;  // the colon of a code line, counted from 0

[[noreturn]] void failNotes() {
  releaseListingNotes();
  mallocError();
}

// A larger array for count elements of the old one, which it releases.
template <class T>
T* grownArray(T* old, std::size_t count, std::size_t capacity) {
  releaseNotedBlocks = releaseListingNotes;
  if (capacity > SIZE_MAX / sizeof(T)) failNotes();
  T* array = static_cast<T*>(allocBlock(capacity * sizeof(T)));
  if (array == nullptr) failNotes();
  if (count > 0) std::memcpy(array, old, count * sizeof(T));
  releaseBlock(old);
  return array;
}

std::int32_t doubled(std::int32_t capacity, std::int32_t first) {
  if (capacity > INT32_MAX / 2) failNotes();
  return capacity == 0 ? first : capacity * 2;
}

void addMarks(unsigned char marks) {
  ListingNotes* notes = &listingNotes;
  if (notes->lineCount == notes->lineCapacity) {
    std::int32_t capacity = doubled(notes->lineCapacity, firstLineCapacity);
    notes->marks =
        grownArray(notes->marks, static_cast<std::size_t>(notes->lineCount), static_cast<std::size_t>(capacity));
    notes->lineCapacity = capacity;
  }
  notes->marks[notes->lineCount++] = marks;
}

void makeRoomForEntry(std::size_t nameMost) {
  ListingNotes* notes = &listingNotes;
  std::size_t count = static_cast<std::size_t>(notes->entryCount);
  if (notes->entryCount == notes->entryCapacity) {
    std::int32_t capacity = doubled(notes->entryCapacity, firstEntryCapacity);
    std::size_t size = static_cast<std::size_t>(capacity);
    notes->entryLine = grownArray(notes->entryLine, count, size);
    notes->nameStart = grownArray(notes->nameStart, count, size);
    notes->nameLength = grownArray(notes->nameLength, count, size);
    notes->entryValue = grownArray(notes->entryValue, count, size);
    notes->entryCapacity = capacity;
  }
  if (notes->nameCharacters + nameMost >= static_cast<std::size_t>(INT32_MAX) - 2) failNotes();
  if (notes->nameCharacters + nameMost > notes->nameCapacity) {
    std::size_t capacity = std::max({notes->nameCharacters + nameMost, 2 * notes->nameCapacity, firstNameCapacity});
    notes->nameText = grownArray(notes->nameText, notes->nameCharacters, capacity);
    notes->nameCapacity = capacity;
  }
}

// The value is the four characters after the "$"; of a negative one only the
// low byte is meaningful.
EntryValue valueOf(const EntryMarks& marks) {
  char value[valueLength + 1];
  std::size_t length = strnlen(marks.dollar + 1, valueLength);
  std::memcpy(value, marks.dollar + 1, length);
  value[length] = '\0';
  bool isLabel = false;
  if (marks.hasMinus) {
    deleteFirstChar(value);
    deleteFirstChar(value);
  } else {
    isLabel = static_cast<unsigned char>(value[0]) >= 'c';
  }
  EntryValue result = {{0, 0, 0, 0}, isLabel};
  std::memcpy(result.digits, value, std::strlen(value));
  return result;
}

void addEntry(const char* line, const EntryMarks& marks) {
  ListingNotes* notes = &listingNotes;
  makeRoomForEntry(static_cast<std::size_t>(marks.nameEnd - line));
  std::size_t used = notes->nameCharacters;
  for (const char* p = line; p != marks.nameEnd; p++)
    if (!isWhitespace(*p)) notes->nameText[used++] = *p;
  std::int32_t length = static_cast<std::int32_t>(used - notes->nameCharacters);
  std::int32_t entry = notes->entryCount++;
  notes->entryLine[entry] = notes->lineCount;
  notes->nameStart[entry] = static_cast<std::int32_t>(notes->nameCharacters);
  notes->nameLength[entry] = length;
  notes->entryValue[entry] = valueOf(marks);
  notes->longestName = std::max(notes->longestName, length);
  notes->nameCharacters = used;
}

// The same test as the entry rules' marks make, for a line outside the symbol section.
bool mayHoldUse(const char* line) {
  if (line[0] == ':' || findByte(line, '#') != nullptr) return true;
  for (const char* colon = findByte(line, ':'); colon != nullptr; colon = findByte(colon + 1, ':'))
    if (colon != line && !isWhitespace(colon[-1])) return true;
  return false;
}

unsigned char codeMarks(const char* line) {
  unsigned char marks = 0;
  if (strnlen(line, addressColumn + 1) > addressColumn && line[addressColumn] == ':') marks |= addressMark;
  if (findByte(line, ';') != nullptr) marks |= commentMark;
  return marks;
}

}  // namespace

void noteListingLine(const char* line) {
  ListingNotes* notes = &listingNotes;
  bool wasInSymbolSection = notes->sections.inSymbolSection;
  bool wasInCodeSection = notes->sections.inCodeSection;
  EntryMarks marks;
  bool isEntry = enterLine(&notes->sections, line, &marks);
  // The entry rules' marks are filled in for every line the symbol section holds.
  bool entryMarked = wasInSymbolSection || notes->sections.inSymbolSection;
  unsigned char lineMarks = (entryMarked ? marks.mayHoldUse : mayHoldUse(line)) ? mayHoldUseMark : 0;
  if (notes->sections.inCodeSection) lineMarks |= codeMarks(line);
  if (notes->sections.inCodeSection && !wasInCodeSection) notes->codeStart = notes->lineCount;
  if (isEntry) addEntry(line, marks);
  addMarks(lineMarks);
}

void noteUnnotedLines() {
  inputLines.gotoEnd();
  if (listingNotes.lineCount > inputLines.getPos()) releaseListingNotes();
  if (inputLines.gotoPos(listingNotes.lineCount) < 0) return;
  for (const char* line = inputLines.current(); !inputLines.atEnd(); line = inputLines.next()) noteListingLine(line);
}

void releaseListingNotes() {
  ListingNotes* notes = &listingNotes;
  releaseBlock(notes->marks);
  releaseBlock(notes->entryLine);
  releaseBlock(notes->nameStart);
  releaseBlock(notes->nameLength);
  releaseBlock(notes->entryValue);
  releaseBlock(notes->nameText);
  *notes = ListingNotes{0, nullptr, INT32_MAX, {false, false}, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0,
                        0, 0,       0};
}
