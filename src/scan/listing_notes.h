// What the scan's walk needs of the listing beyond its lines, gathered by the
// name index as it reads them: the symbol entries with their names and
// values, where the code section starts, and for the lines of the code
// section that the index pass reads, whether they hold an address or a
// comment. With them the walk reads no entry line again, and no code line
// without a comment.
#ifndef KESTRO_SCAN_LISTING_NOTES_H
#define KESTRO_SCAN_LISTING_NOTES_H

#include <cstddef>
#include <cstdint>

#include "scan/sections.h"

// Per line, a set of these bits and where its comment lies; zero for a line
// not looked at.
using CodeMarks = std::uint32_t;
const CodeMarks codeMarked = 1;   // the other bits are known
const CodeMarks addressMark = 2;  // a code line with its address: a ":" in the sixth column
const CodeMarks commentMark = 4;  // a ";"
// With a comment: its start (the first ";") and its length, in bits of their
// own; a length of zero where they would not fit.
const int commentStartShift = 3;
const int commentLengthShift = 13;
const CodeMarks commentPlaceMask = 0x3ff;

// An entry's value as its directives write it, and whether the value alone
// makes the entry a label.
struct EntryValue {
  char digits[4];  // zero-padded when shorter
  bool isLabel;
};

struct EntryNote {
  std::int32_t line;       // its list position
  std::int32_t nameStart;  // in nameText
  std::int32_t nameLength;
  EntryValue value;
};

struct ListingNotes {
  std::int32_t entryCount;  // the symbol entries, in listing order
  EntryNote* entries;
  char* nameText;  // the names one after the other, white space left out
  std::int32_t longestName;
  std::int32_t codeStart;  // position of the first "labels used" line, INT32_MAX when there is none
  bool sectionsMet;        // as metSectionHeader at the listing's end
  CodeMarks* marks;        // per line of the listing, or null
  std::int32_t entryCapacity;
  std::size_t nameCharacters;
  std::size_t nameCapacity;
};

extern ListingNotes listingNotes;

// Adds the entry the line at position is, with the marks the entry rules
// found; false when memory runs out. The notes' blocks are released with the
// run's (releaseNotedBlocks) where the run ends early.
bool noteEntry(const char* line, const EntryMarks& marks, std::int32_t position);

// What noteEntry takes from an entry's line: its value, and the length of the
// name that ends at nameEnd, its white space left out.
EntryValue entryValueOf(const EntryMarks& marks);
std::int32_t entryNameLength(const char* line, const char* nameEnd);

// Entries whose names are written later, so that the names of entries noted
// one after the other can be written on several threads at once. Room for
// count more entries and nameCharacters more characters of their names, made
// at once; false when memory runs out.
bool reserveEntries(std::int32_t count, std::size_t nameCharacters);

// Notes an entry whose name is nameLength bytes long; false when memory runs
// out.
bool noteEntryAhead(EntryValue value, std::int32_t nameLength, std::int32_t position);

// Notes count entries at once: their names are nameCharacters long together,
// the longest longestName. Their notes are written later with writeEntryNote.
// False when memory runs out.
bool noteEntriesAhead(std::int32_t count, std::size_t nameCharacters, std::int32_t longestName);
void writeEntryNote(std::int32_t entry, const EntryNote& note);

// Writes the name of an entry noted ahead, no byte past it.
void writeEntryName(std::int32_t entry, const char* line, const char* nameEnd);

// Room for the marks of lineCount lines, all zero; false when memory runs out.
bool makeLineMarks(std::int32_t lineCount);

// What the walk needs of a code line, from its survey for surveyedLineBytes.
CodeMarks codeMarksOf(const char* line, const ByteSurvey& survey);
CodeMarks codeMarksOf(const char* line);

// The comment of a line with commentMark, and its length.
const char* commentOf(const char* line, CodeMarks marks, std::size_t* length);

// Releases the notes; they start empty again.
void releaseListingNotes();

#endif
