// Generated assembler listings for the differential test and the benchmarks.
// The same seed gives the same listing on every machine.
#ifndef KESTRO_TESTS_SYNTHETIC_LISTING_H
#define KESTRO_TESTS_SYNTHETIC_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

// A listing as an assembler writes it: a few comment lines, the symbol table
// (sorted, names of varied length that share prefixes and stand inside longer
// names, labels, constants, negative values, macros), the "labels used" line
// and code lines with label definitions, immediate uses and mostly comments.
// Close to lineCount lines in all, symbolCount of them symbol entries.
std::vector<std::string> realisticListing(int lineCount, int symbolCount, std::uint64_t seed);

// The shapes of listing the benchmarks measure on, each at any size:
//   today         realisticListing with one entry in ten lines
//   operands      every code line names one to three symbols in its operands;
//                 names of 6 to 12 characters that share long prefixes and
//                 stand inside each other (LOOPER, LOOPER1, LOOPER10, XLOOPER)
//   comments      comment-heavy: long lines, ";" inside quoted texts
//   short         a few names of 2 or 3 characters, in almost every line
//   symbols       nearly all lines symbol entries, one in a hundred code lines
//   code          a thousand symbol entries (at most a tenth of the lines), the
//                 rest code lines
// The UTF-16 shape is today's written in UTF-16 (utf16ListingText).
enum class ListingShape { today, operands, comments, shortNames, manySymbols, fewSymbols };

// The shape's name as above, and the shape of a name; false for no shape.
const char* shapeName(ListingShape shape);
bool shapeNamed(const char* name, ListingShape* shape);

// Close to lineCount lines of the shape.
std::vector<std::string> shapedListing(ListingShape shape, int lineCount, std::uint64_t seed);

// A short listing built to trip up the symbol search: names that are
// substrings of each other, empty and repeated names, leading colons, "-"
// entries, headers again after the code section, lines without a line end
// limit, many names behind one prefix, stray ":", "#", "$" and bytes above 0x7f.
std::vector<std::string> adversarialListing(std::uint64_t seed);

// The lines with CR LF line ends, as the file on disk.
std::string listingText(const std::vector<std::string>& lines);

// The lines as PowerShell writes text to a file: UTF-16 little-endian with a
// byte order mark, CR LF line ends. Bytes above 0x7f are taken as Latin-1.
std::string utf16ListingText(const std::vector<std::string>& lines);

#endif
