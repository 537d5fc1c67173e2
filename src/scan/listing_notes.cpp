#include "scan/listing_notes.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/text_search.h"
#include "scan/scan.h"

namespace {

const ListingNotes noNotes = {0, nullptr, nullptr, 0, INT32_MAX, false, nullptr, 0, 0, 0};
const std::int32_t firstEntryCapacity = 1024;
const std::size_t firstNameCapacity = 8192;  // characters
const std::size_t valueLength = 4;
const std::size_t addressColumn = 5;  // the colon of a code line, counted from 0

// Replaces *array by a larger one for count elements of the old one, which
// it releases; false, the old one kept, when memory runs out.
template <class T>
bool grow(T** array, std::size_t count, std::size_t capacity) {
  releaseNotedBlocks = releaseListingNotes;
  if (capacity > SIZE_MAX / sizeof(T)) return false;
  T* grown = static_cast<T*>(allocBlock(capacity * sizeof(T)));
  if (grown == nullptr) return false;
  if (count > 0) std::memcpy(grown, *array, count * sizeof(T));
  releaseBlock(*array);
  *array = grown;
  return true;
}

// Room for more entries, and for nameMost more characters of names.
bool makeRoomForEntries(std::size_t more, std::size_t nameMost) {
  ListingNotes* notes = &listingNotes;
  std::size_t count = static_cast<std::size_t>(notes->entryCount);
  std::size_t capacity = static_cast<std::size_t>(notes->entryCapacity);
  if (count + more > capacity) {
    capacity = std::max({count + more, 2 * capacity, static_cast<std::size_t>(firstEntryCapacity)});
    if (capacity > static_cast<std::size_t>(INT32_MAX)) return false;
    if (!grow(&notes->entries, count, capacity)) return false;
    notes->entryCapacity = static_cast<std::int32_t>(capacity);
  }
  if (notes->nameCharacters + nameMost >= static_cast<std::size_t>(INT32_MAX) - 2) return false;
  if (notes->nameCharacters + nameMost > notes->nameCapacity) {
    std::size_t capacity = std::max({notes->nameCharacters + nameMost, 2 * notes->nameCapacity, firstNameCapacity});
    if (!grow(&notes->nameText, notes->nameCharacters, capacity)) return false;
    notes->nameCapacity = capacity;
  }
  return true;
}

// With room made for it, its name next in nameText.
void addEntry(EntryValue value, std::int32_t nameLength, std::int32_t position) {
  ListingNotes* notes = &listingNotes;
  notes->entries[notes->entryCount++] =
      EntryNote{position, static_cast<std::int32_t>(notes->nameCharacters), nameLength, value};
  notes->longestName = std::max(notes->longestName, nameLength);
  notes->nameCharacters += static_cast<std::size_t>(nameLength);
}

}  // namespace

ListingNotes listingNotes = noNotes;

// The value is the four characters after the "$"; of a negative one only the
// low byte is meaningful.
EntryValue entryValueOf(const EntryMarks& marks) {
  char value[valueLength + 1];
  std::size_t length = strnlen(marks.dollar + 1, valueLength);
  std::memcpy(value, marks.dollar + 1, length);
  value[length] = '\0';
  bool isLabel = false;
  if (marks.hasMinus) {
    deleteFirstChar(value);
    deleteFirstChar(value);
    length = std::strlen(value);
  } else {
    isLabel = static_cast<unsigned char>(value[0]) >= 'c';
  }
  EntryValue result = {{0, 0, 0, 0}, isLabel};
  std::memcpy(result.digits, value, length);
  return result;
}

// The name is copied while the walk has its line at hand: read again later,
// each of many entry lines would come from memory once more.
bool noteEntry(const char* line, const EntryMarks& marks, std::int32_t position) {
  ListingNotes* notes = &listingNotes;
  std::size_t most = static_cast<std::size_t>(marks.nameEnd - line);
  if (!makeRoomForEntries(1, most + 1)) return false;
  std::size_t length = copyWithoutWhitespace(notes->nameText + notes->nameCharacters, line, most);
  addEntry(entryValueOf(marks), static_cast<std::int32_t>(length), position);
  return true;
}

bool noteEntryAhead(EntryValue value, std::int32_t nameLength, std::int32_t position) {
  if (!makeRoomForEntries(1, static_cast<std::size_t>(nameLength) + 1)) return false;
  addEntry(value, nameLength, position);
  return true;
}

bool noteEntriesAhead(std::int32_t count, std::size_t nameCharacters, std::int32_t longestName) {
  ListingNotes* notes = &listingNotes;
  if (!makeRoomForEntries(static_cast<std::size_t>(count), nameCharacters + 1)) return false;
  notes->entryCount += count;
  notes->nameCharacters += nameCharacters;
  notes->longestName = std::max(notes->longestName, longestName);
  return true;
}

void writeEntryNote(std::int32_t entry, const EntryNote& note) { listingNotes.entries[entry] = note; }

// One character more than the names, as noteEntry asks for: the names' block
// is there once an entry is noted, even where every name is empty, and noting
// the entries reserved for needs no more room.
bool reserveEntries(std::int32_t count, std::size_t nameCharacters) {
  return makeRoomForEntries(static_cast<std::size_t>(count), nameCharacters + 1);
}

std::int32_t entryNameLength(const char* line, const char* nameEnd) {
  std::int32_t length = 0;
  for (const char* p = line; p != nameEnd; p++) length += isWhitespace(*p) ? 0 : 1;
  return length;
}

// copyWithoutWhitespace writes the byte after a name that white space ends,
// the first of the next name's.
void writeEntryName(std::int32_t entry, const char* line, const char* nameEnd) {
  char* to = listingNotes.nameText + listingNotes.entries[entry].nameStart;
  for (const char* p = line; p != nameEnd; p++)
    if (!isWhitespace(*p)) *to++ = *p;
}

bool makeLineMarks(std::int32_t lineCount) {
  std::size_t count = static_cast<std::size_t>(lineCount) + 1;
  releaseBlock(listingNotes.marks);
  listingNotes.marks = nullptr;
  if (!grow(&listingNotes.marks, 0, count)) return false;
  std::memset(listingNotes.marks, 0, count * sizeof(CodeMarks));
  return true;
}

CodeMarks codeMarksOf(const char* line, const ByteSurvey& survey) {
  CodeMarks marks = codeMarked;
  if (survey.length > addressColumn && line[addressColumn] == ':') marks |= addressMark;
  const char* comment = survey.first[surveyedSemicolon];
  if (comment == nullptr) return marks;
  marks |= commentMark;
  std::size_t start = static_cast<std::size_t>(comment - line);
  std::size_t length = survey.length - start;
  if (start <= commentPlaceMask && length <= commentPlaceMask)
    marks |= static_cast<CodeMarks>(start) << commentStartShift | static_cast<CodeMarks>(length) << commentLengthShift;
  return marks;
}

CodeMarks codeMarksOf(const char* line) {
  ByteSurvey survey;
  surveyText(line, surveyedLineBytes, &survey);
  return codeMarksOf(line, survey);
}

const char* commentOf(const char* line, CodeMarks marks, std::size_t* length) {
  *length = marks >> commentLengthShift & commentPlaceMask;
  if (*length != 0) return line + (marks >> commentStartShift & commentPlaceMask);
  const char* comment = findByte(line, ';');
  *length = textLength(comment);
  return comment;
}

void releaseListingNotes() {
  ListingNotes* notes = &listingNotes;
  releaseBlock(notes->entries);
  releaseBlock(notes->nameText);
  releaseBlock(notes->marks);
  *notes = noNotes;
}
