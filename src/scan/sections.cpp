#include "scan/sections.h"

#include <cstddef>
#include <cstring>

#include "platform/text_search.h"
namespace {

const char* const symbolHeader = "Symbol   Value        Decimal";
const char* const labelsUsed = "labels used";
const char* const macroMark = " <macro>";

const char markerLetter = 'b';  // in both "Symbol" and "labels", and rare in code lines
const char macroLetter = '<';

bool holds(const char* line, const char* text) { return findText(line, text) != nullptr; }

void applySwitches(Sections* sections, bool holdsSymbolHeader, bool holdsLabelsUsed) {
  if (holdsSymbolHeader) sections->inSymbolSection = true;
  if (holdsLabelsUsed) {
    sections->inSymbolSection = false;
    sections->inCodeSection = true;
  }
}

void applySwitches(Sections* sections, const char* line) {
  applySwitches(sections, holds(line, symbolHeader), holds(line, labelsUsed));
}

// The bytes the entry rules look for, the marker letter and the line's end among them.
struct EntryBytes {
  bool marks[256];
};

constexpr EntryBytes entryBytes() {
  EntryBytes bytes = {};
  const char marked[] = {'\0', ':', '$', '-', '#', macroLetter, markerLetter};
  for (char c : marked) bytes.marks[static_cast<unsigned char>(c)] = true;
  return bytes;
}

const EntryBytes entryMarks = entryBytes();

// Whether the line has the shape of an entry (":", a "$" value, no macro),
// with its marks, and whether it holds the marker letter: all in one pass.
bool markEntry(const char* line, EntryMarks* marks, bool* hasMarkerLetter) {
  const char* p = line;
  while (*p == ':') p++;
  bool hasColon = p != line;
  bool isMacro = false;
  *marks = EntryMarks{nullptr, nullptr, false, hasColon};
  *hasMarkerLetter = false;
  for (;; p++) {
    while (!entryMarks.marks[static_cast<unsigned char>(*p)]) p++;
    char c = *p;
    if (c == '\0') break;
    if (c == ':') {
      hasColon = true;
      if (marks->nameEnd == nullptr) marks->nameEnd = p;
      if (!isWhitespace(p[-1])) marks->mayHoldUse = true;
    } else if (c == '#') {
      marks->mayHoldUse = true;
    } else if (c == '$') {
      if (marks->dollar == nullptr) marks->dollar = p;
    } else if (c == '-') {
      marks->hasMinus = true;
    } else if (c == markerLetter) {
      *hasMarkerLetter = true;
    } else if (p != line && std::strncmp(p - 1, macroMark, std::strlen(macroMark)) == 0) {
      isMacro = true;
    }
  }
  if (marks->nameEnd == nullptr) marks->nameEnd = p;
  return hasColon && marks->dollar != nullptr && !isMacro;
}

}  // namespace

// Most lines hold no "b" at all: one quick search settles both switch tests.
// In the symbol section one pass over the line finds the letter and all that
// the entry test needs.
bool enterLine(Sections* sections, const char* line, EntryMarks* marks) {
  bool wasInSymbolSection = sections->inSymbolSection;
  bool hasMarkerLetter = false;
  bool entryShaped = wasInSymbolSection && markEntry(line, marks, &hasMarkerLetter);
  if (!wasInSymbolSection) hasMarkerLetter = findByte(line, markerLetter) != nullptr;
  if (hasMarkerLetter) applySwitches(sections, line);
  if (!sections->inSymbolSection) return false;
  if (!wasInSymbolSection) entryShaped = markEntry(line, marks, &hasMarkerLetter);
  return entryShaped;
}

void lookAtLine(const char* line, LineLook* look) {
  bool hasMarkerLetter = false;
  look->entryShaped = markEntry(line, &look->marks, &hasMarkerLetter);
  look->holdsSymbolHeader = hasMarkerLetter && holds(line, symbolHeader);
  look->holdsLabelsUsed = hasMarkerLetter && holds(line, labelsUsed);
}

bool enterLookedAtLine(Sections* sections, bool entryShaped, bool holdsSymbolHeader, bool holdsLabelsUsed) {
  applySwitches(sections, holdsSymbolHeader, holdsLabelsUsed);
  return sections->inSymbolSection && entryShaped;
}

const char surveyedLineBytes[surveyedBytes] = {':', '#', ';', markerLetter};

// The header's marker letter is its fourth byte: it cannot start before the
// line's first marker letter less three.
bool holdsSymbolHeader(const char* line, const ByteSurvey& survey) {
  const char* letter = survey.first[surveyedMarkerLetter];
  const std::size_t beforeLetter = 3;
  if (letter == nullptr) return false;
  return holds(letter - line >= static_cast<std::ptrdiff_t>(beforeLetter) ? letter - beforeLetter : line, symbolHeader);
}

// Only the symbol table header turns the symbol section on, and only "labels
// used" turns it off, turning the code section on for good.
bool metSectionHeader(const Sections* sections) { return sections->inSymbolSection || sections->inCodeSection; }
