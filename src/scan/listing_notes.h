// What the scan learns of the listing's lines in one pass over each line's
// bytes, line by line in listing order: the section switches, the symbol
// entries with their names and values, and per line the marks that tell the
// name index and the comment rules whether they need the line at all. The
// driver hands over each line as it reads it, while the line is still in the
// cache; the scan notes whatever lines of inputLines were not handed over.
#ifndef KESTRO_SCAN_LISTING_NOTES_H
#define KESTRO_SCAN_LISTING_NOTES_H

#include <cstddef>
#include <cstdint>

#include "scan/sections.h"

// Per line, a set of these bits.
const unsigned char mayHoldUseMark = 1;  // a "#", or a ":" at the start or right after a byte other than white space
const unsigned char addressMark = 2;     // a code line with its address: a ":" in the sixth column
const unsigned char commentMark = 4;     // a code line with a ";"

// An entry's value as its directives write it, and whether the value alone
// makes the entry a label.
struct EntryValue {
  char digits[4];  // zero-padded when shorter
  bool isLabel;
};

struct ListingNotes {
  std::int32_t lineCount;   // lines noted, from the listing's first on
  unsigned char* marks;     // per noted line
  std::int32_t codeStart;   // position of the first "labels used" line, INT32_MAX before it is met
  Sections sections;        // after the last noted line
  std::int32_t entryCount;  // the symbol entries, in listing order
  std::int32_t* entryLine;  // per entry: its list position
  std::int32_t* nameStart;  // per entry: its name in nameText
  std::int32_t* nameLength;
  EntryValue* entryValue;
  char* nameText;  // the names one after the other, white space left out
  std::int32_t longestName;
  std::int32_t lineCapacity;  // of marks
  std::int32_t entryCapacity;
  std::size_t nameCharacters;
  std::size_t nameCapacity;
};

extern ListingNotes listingNotes;

// Notes the next line of inputLines. Running out of memory ends the run
// through mallocError(), which releases the notes.
void noteListingLine(const char* line);

// Notes the lines of inputLines past those noted; moves the list's cursor.
// Notes of more lines than the list holds are not of its lines: they start over.
void noteUnnotedLines();

// Releases the notes; the next line noted is the listing's first.
void releaseListingNotes();

#endif
