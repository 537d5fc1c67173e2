// src/scan, the listing scan and its string helpers: one pass over inputLines
// that appends the EQU, LABEL, COMMENT and COMMENT_LINE directive lines to
// outputLines. May use lines, list, trace and platform; never the driver.
#ifndef KESTRO_SCAN_SCAN_H
#define KESTRO_SCAN_SCAN_H

#include <cstddef>

// Returns whether the listing held a section header at all: the symbol table
// header or the "labels used" line. A text without either is no listing.
bool scanListing();

// When set, told for every directive line the scan appends to outputLines the
// list position of the listing line it was built from: the entry line for EQU
// and LABEL, the code or comment line for COMMENT and COMMENT_LINE. Lets a
// viewer tie each directive to its source line; the command-line program
// leaves it unset.
extern void (*noteDirectiveOrigin)(int listingPosition);

// When set, handed every directive line right after it was appended to
// outputLines, while it is still in the cache, for a program that reads the
// lines again; the line stays in outputLines.
extern void (*noteDirectiveLine)(const char* line);

// Both work in place on a zero-terminated string.
void removeWhitespace(char* text);  // deletes 0x09..0x0D and 0x20, closing the gaps
// The length bytes at from, white space left out, at to (which may be from);
// returns how many were kept.
std::size_t copyWithoutWhitespace(char* to, const char* from, std::size_t length);
void deleteFirstChar(char* text);  // an empty string stays empty

#endif
