// Which part of the listing a line belongs to. Every walk over the listing that
// looks for symbol entries must step through the lines with these rules, so
// that all of them find the same entries.
#ifndef KESTRO_SCAN_SECTIONS_H
#define KESTRO_SCAN_SECTIONS_H

#include "platform/text_search.h"

struct Sections {
  bool inSymbolSection;
  bool inCodeSection;  // once on, on for the rest of the listing
};

// What the entry rules need of a line, found in one pass over its bytes.
struct EntryMarks {
  // Where the name ends: at the first ":" that follows some other character
  // (leading colons belong to the name), else at the line end. The name is
  // what lies before, less its white space.
  const char* nameEnd;
  const char* dollar;  // the first "$"
  bool hasMinus;
  bool mayHoldUse;  // a "#", or a ":" at the start or right after a byte other than white space
};

// Applies the switches the line holds (the symbol table header, then "labels
// used") and tells whether the line is then a symbol entry: in the symbol
// section, with ":" and a "$" value, not a macro. The marks are filled in
// for every line of the symbol section.
bool enterLine(Sections* sections, const char* line, EntryMarks* marks);

// What enterLine reads of a line, apart from the section the line stands in.
// It depends on the line's bytes alone, so that lines can be looked at in any
// order, on several threads, and entered in listing order afterwards.
struct LineLook {
  EntryMarks marks;
  bool entryShaped;  // ":" and a "$" value, not a macro
  bool holdsSymbolHeader;
  bool holdsLabelsUsed;
};
void lookAtLine(const char* line, LineLook* look);

// enterLine for a line already looked at.
bool enterLookedAtLine(Sections* sections, bool entryShaped, bool holdsSymbolHeader, bool holdsLabelsUsed);

// The bytes of a code line that the scan and the name index look for, in the
// order of surveyText's places (the last place is the last colon's), the
// marker letter of both section headers among them.
enum SurveyedLineByte { surveyedColon, surveyedHash, surveyedSemicolon, surveyedMarkerLetter };
extern const char surveyedLineBytes[surveyedBytes];

// Whether the line, surveyed for surveyedLineBytes, holds the symbol table
// header, which turns the symbol section on.
bool holdsSymbolHeader(const char* line, const ByteSurvey& survey);

// True once the symbol table header or the "labels used" line was met.
bool metSectionHeader(const Sections* sections);

inline bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // 0x09..0x0D and 0x20

#endif
