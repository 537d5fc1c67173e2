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

// A short listing built to trip up the symbol search: names that are
// substrings of each other, empty and repeated names, leading colons, "-"
// entries, headers again after the code section, lines without a line end
// limit, many names behind one prefix, stray ":", "#", "$" and bytes above 0x7f.
std::vector<std::string> adversarialListing(std::uint64_t seed);

// The lines with CR LF line ends, as the file on disk.
std::string listingText(const std::vector<std::string>& lines);

#endif
