// Which part of the listing a line belongs to. Every walk over the listing that
// looks for symbol entries must step through the lines with these rules, so
// that all of them find the same entries.
#ifndef KESTRO_SCAN_SECTIONS_H
#define KESTRO_SCAN_SECTIONS_H

struct Sections {
  bool inSymbolSection;
  bool inCodeSection;  // once on, on for the rest of the listing
};

// Applies the switches the line holds: the symbol table header, then "labels used".
void enterLine(Sections* sections, const char* line);

// Whether the line holds the symbol table header, which turns the symbol section on.
bool holdsSymbolHeader(const char* line);

// True once the symbol table header or the "labels used" line was met.
bool metSectionHeader(const Sections* sections);

// In the symbol section, a line with ":" and a "$" value that is not a macro.
bool isSymbolEntry(const Sections* sections, const char* line);

// Where the name of an entry line ends: at the first ":" that follows some
// other character (leading colons belong to the name), else at the line end.
// The name is what lies before, less its white space.
const char* nameEnd(const char* line);

bool isWhitespace(char c);  // 0x09..0x0D and 0x20

#endif
