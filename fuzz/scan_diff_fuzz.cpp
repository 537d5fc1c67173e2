// Fuzzes the indexed scan against the reference model, which searches forward
// from every entry on its own. The input becomes a listing in memory, line by
// line as the driver stores it; the scan's directive lines, with comments on
// and with comments off, must equal the model's byte for byte, and the lines
// must be as they were.
//
// Random bytes rarely hold a symbol table whose names recur, so most inputs
// are read as instructions that build a listing from the pieces the rules
// look at: headers, "labels used", entries whose names come from a small pool
// of overlapping names, code lines full of those names, "#", ":" and ";".
// An input whose first byte is a multiple of 8 is the listing's bytes as they are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "scan/scan.h"
#include "scan/symbol_index.h"
#include "support.h"
#include "support/reference_scan.h"

namespace {

const std::string header = "Symbol   Value        Decimal";
const std::size_t longestLine = 511;  // the most the driver stores in one line
const std::size_t mostLines = 32;

// The input's bytes one at a time; zeros once it is used up.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

unsigned nextByte(Bytes* in) { return in->at < in->size ? in->data[in->at++] : 0; }

unsigned below(Bytes* in, unsigned n) { return nextByte(in) % n; }

template <std::size_t N>
const char* pick(const char* const (&items)[N], unsigned choice) {
  return items[choice % N];
}

// Names that are prefixes, suffixes and substrings of each other, the empty
// name, and names holding the characters the rules look for.
const char* const fixedNames[] = {"",    "A",   "B",  "AB", "BA", "ABA",   "AAB",  "BAB",     "ABAB",  "BB",
                                  "A1",  "A12", "c",  "C",  "ST", "START", "TAR",  "ART",     ":A",    "::A",
                                  "A:B", "#A",  "A#", "$A", "A-", "A B",   "\xe9", "<macro>", "labels"};
// Mostly A and B, so that made-up names overlap too.
const char nameAlphabet[] = "AAAABBBB1c:# \t$-;\xe9";
const char valueAlphabet[] = "0123456789abcdefABCDEF c-$\t\xe9";

char pickChar(Bytes* in, const char* alphabet, std::size_t size) {
  return alphabet[below(in, static_cast<unsigned>(size - 1))];
}

std::string makeName(Bytes* in) {
  unsigned kind = nextByte(in);
  if (kind % 3 == 0) return pick(fixedNames, kind / 3);
  std::string name;
  for (unsigned length = kind / 3 % 6; length > 0; length--) name += pickChar(in, nameAlphabet, sizeof nameAlphabet);
  return name;
}

using Names = std::vector<std::string>;

const std::string& someName(const Names& names, unsigned choice) { return names[choice % names.size()]; }

// One piece of a code line or of the tail of an entry line.
std::string piece(Bytes* in, const Names& names) {
  unsigned choice = nextByte(in);
  const std::string& name = someName(names, choice / 16);
  switch (choice % 16) {
    case 0:
    case 1:
    case 2:
    case 3:
      return name;
    case 4:
      return name + ":";
    case 5:
      return "#" + name;
    case 6:
      return "#";
    case 7:
      return ":";
    case 8:
      return ";";
    case 9:
      return " ";
    case 10:
      return "\t";
    case 11:
      return "$";
    case 12:
      return "-";
    case 13:
      return " <macro>";
    case 14:
      return choice / 16 % 2 == 0 ? "labels used" : header;
    default:
      return std::string(1, static_cast<char>(nextByte(in) | 1));  // any byte but zero
  }
}

std::string pieces(Bytes* in, const Names& names, unsigned count) {
  std::string text;
  for (; count > 0; count--) text += piece(in, names);
  return text;
}

// A name as an entry line may spell it: leading colons, white space between
// its characters (the scan removes it again).
std::string spelled(Bytes* in, const std::string& name) {
  unsigned style = nextByte(in);
  std::string text(style % 4 == 3 ? 1 + style / 4 % 2 : 0, ':');
  for (char c : name) {
    if (style & 0x10 && below(in, 4) == 0) text += below(in, 2) == 0 ? " " : "\t";
    text += c;
  }
  return text;
}

// "<name> <blanks>: $<value> <tail>", each part in several variants.
std::string entryLine(Bytes* in, const Names& names, const std::string& name) {
  unsigned shape = nextByte(in);
  std::string line = spelled(in, name);
  line += std::string(shape % 4, ' ') + ":";
  if (shape & 0x04) line += piece(in, names);
  if (shape & 0x08) line += " ";
  if ((shape & 0x30) != 0x30) line += "$";
  for (unsigned length = below(in, 7); length > 0; length--) line += pickChar(in, valueAlphabet, sizeof valueAlphabet);
  unsigned tail = nextByte(in);
  if (tail & 0x01) line += "  -12";
  if (tail & 0x02) line += tail & 0x04 ? " <macro>" : "<macro>";
  if (tail & 0x08) line += "   49152";
  return line + pieces(in, names, tail / 16 % 4);
}

// A code line with or without its address, then pieces.
std::string codeLine(Bytes* in, const Names& names) {
  unsigned shape = nextByte(in);
  static const char* const addresses[] = {"C000 :", "C0A2 :", "c001 :", "ab c :", "    ::", "1234:"};
  std::string line = shape % 3 == 0 ? "" : pick(addresses, shape / 3);
  return line + pieces(in, names, shape / 32);
}

// Every name of the pool, each followed by one of the texts that make it
// count, in one line.
std::string everyNameUsed(Bytes* in, const Names& names) {
  static const char* const after[] = {":", " #", "#", " ", ": #", "\t;#"};
  std::string line;
  for (const std::string& name : names) line += name + pick(after, nextByte(in));
  return line;
}

std::string lineOfKind(Bytes* in, const Names& names, const Lines& lines, unsigned kind) {
  unsigned variant = kind / 20;
  switch (kind % 20) {
    case 0:
      return pieces(in, names, variant % 2) + header + pieces(in, names, variant / 2 % 4);
    case 1: {
      std::string line = pieces(in, names, variant % 2) + (variant & 2 ? "3 labels used" : "labels used");
      if (variant & 4) line += variant & 8 ? " labels used" : header;
      return line;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 18:
      return entryLine(in, names, someName(names, nextByte(in)));
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 19:
      return codeLine(in, names);
    case 17:
      return everyNameUsed(in, names);
    case 12: {
      std::string line;  // a short line
      for (unsigned length = variant % 6; length > 0; length--) line += pickChar(in, nameAlphabet, sizeof nameAlphabet);
      return line;
    }
    case 13: {
      std::string unit = pieces(in, names, 1 + variant % 4);  // a long line
      std::string line;
      std::size_t length = longestLine - below(in, 64) * 6;
      while (!unit.empty() && line.size() < length) line += unit;
      return line;
    }
    case 14: {
      std::string line;  // bytes as they come, up to a zero byte or LF
      for (unsigned length = variant * 3; length > 0; length--) {
        char c = static_cast<char>(nextByte(in));
        if (c == '\0' || c == '\n') break;
        line += c;
      }
      return line;
    }
    default:  // a line again; 16, a whole table, is addLines' own
      return lines.empty() ? "" : lines[nextByte(in) % lines.size()];
  }
}

void addLines(Bytes* in, const Names& names, Lines* lines) {
  unsigned kind = nextByte(in);
  if (kind % 20 == 16) {
    for (const std::string& name : names) lines->push_back(entryLine(in, names, name));  // a whole table
    return;
  }
  lines->push_back(lineOfKind(in, names, *lines, kind));
}

// Names behind one prefix that differ in the next byte: a trie node with
// more children than a lookup looks through one by one.
const char familyBytes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_\x80\xc3\xff";

Lines builtListing(Bytes* in) {
  Names names;
  unsigned pool = nextByte(in);
  if (pool & 0x80) {
    std::string prefix = makeName(in);
    unsigned first = nextByte(in);
    for (unsigned count = 9 + pool / 8 % 16; count > 0; count--)
      names.push_back(prefix + familyBytes[(first + count * 7) % (sizeof familyBytes - 1)]);
  }
  for (unsigned count = 1 + pool % 8; count > 0; count--) names.push_back(makeName(in));
  Lines lines;
  while (in->at < in->size && lines.size() < mostLines) addLines(in, names, &lines);
  for (std::string& line : lines)
    if (line.size() > longestLine) line.resize(longestLine);
  return lines;
}

// A line block and a node held for good, so that the pools keep their first
// chunks from one input to the next instead of mapping them anew for each.
void keepPoolsMapped() {
  static void* const heldBlock = allocBlock(lineBlockSize);
  static void* const heldNode = allocNode();
  if (heldBlock == nullptr || heldNode == nullptr) std::abort();
}

void loadListing(const Lines& listing) {
  for (const std::string& line : listing) {
    char* block = static_cast<char*>(allocBlock(line.size() + 1));
    if (block == nullptr) std::abort();
    std::memcpy(block, line.c_str(), line.size() + 1);
    inputLines.append(block);
  }
}

Lines programScan(bool comments) {
  commentsEnabled = comments ? 1 : 0;
  scanListing();
  Lines output;
  for (const char* line = outputLines.first(); !outputLines.atEnd(); line = outputLines.next())
    output.emplace_back(line);
  outputLines.clearAndDelete();
  return output;
}

void printLines(const char* title, const Lines& lines) {
  std::fprintf(stderr, "%s (%zu lines):\n", title, lines.size());
  for (std::size_t i = 0; i < lines.size(); i++) std::fprintf(stderr, "%4zu |%s|\n", i, visible(lines[i]).c_str());
}

void report(const char* what, const Lines& listing, const Lines& expected, const Lines& actual) {
  std::fprintf(stderr, "%s\n", what);
  printLines("listing", listing);
  printLines("expected", expected);
  printLines("found", actual);
  std::abort();
}

// Scans the listing held in inputLines.
void compare(const Lines& listing, bool comments) {
  Lines expected = referenceScan(listing, comments);
  Lines actual = programScan(comments);
  if (actual != expected)
    report(comments ? "the scan differs from the reference model, comments on"
                    : "the scan differs from the reference model, comments off",
           listing, expected, actual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Lines listing;
  if (data[0] % 8 == 0) {
    listing = expectedLines(data + 1, size - 1);
  } else {
    Bytes in = {data + 1, size - 1, 0};
    listing = builtListing(&in);
  }
  // The high bits of the first byte: one input in four indexed in two or
  // four shares, the rest in one, as a small listing is in the program.
  // Handing a share to a worker thread costs about as much as scanning a
  // small listing.
  indexShareCount = data[0] >> 5 == 6 ? 2 : data[0] >> 5 == 7 ? 4 : 1;
  keepPoolsMapped();
  loadListing(listing);
  compare(listing, true);
  compare(listing, false);
  Lines stored = storedLines();
  if (stored != listing) report("the scan changed the listing", listing, listing, stored);
  inputLines.clearAndDelete();
  return 0;
}
