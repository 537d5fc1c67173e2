#include "scan/sections.h"

#include <cstring>

namespace {

const char* const symbolHeader = "Symbol   Value        Decimal";
const char* const labelsUsed = "labels used";
const char* const macroMark = " <macro>";

const char markerLetter = 'b';  // in both "Symbol" and "labels", and rare in code lines
const char macroLetter = '<';

bool holds(const char* line, const char* text) { return std::strstr(line, text) != nullptr; }

}  // namespace

// Most lines hold no "b" at all: one quick search settles both marker tests.
void enterLine(Sections* sections, const char* line) {
  if (std::strchr(line, markerLetter) == nullptr) return;
  if (holds(line, symbolHeader)) sections->inSymbolSection = true;
  if (holds(line, labelsUsed)) {
    sections->inSymbolSection = false;
    sections->inCodeSection = true;
  }
}

bool holdsSymbolHeader(const char* line) {
  return std::strchr(line, markerLetter) != nullptr && holds(line, symbolHeader);
}

// Only the symbol table header turns the symbol section on, and only "labels
// used" turns it off, turning the code section on for good.
bool metSectionHeader(const Sections* sections) { return sections->inSymbolSection || sections->inCodeSection; }

bool isSymbolEntry(const Sections* sections, const char* line) {
  return sections->inSymbolSection && std::strchr(line, ':') != nullptr && std::strchr(line, '$') != nullptr &&
         (std::strchr(line, macroLetter) == nullptr || !holds(line, macroMark));
}

const char* nameEnd(const char* line) {
  const char* start = line;
  while (*start == ':') start++;
  const char* colon = std::strchr(start, ':');
  return colon != nullptr ? colon : start + std::strlen(start);
}

bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
