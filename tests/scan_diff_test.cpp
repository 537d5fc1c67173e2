// The scan against the reference model (every entry searching forward on its
// own) on hand-made and generated listings: the directive lines must be the
// same, byte for byte and in the same order. The index pass in shares: every
// share count, threads that cannot start, what a single share finds surviving
// the merge, and no share's thread touching the list's cursor, which the
// calling thread may be using (with real threads the thread sanitizer build
// catches that; here a stand-in runs each share's thread on its own first).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/threads.h"
#include "scan/scan.h"
#include "scan/symbol_index.h"
#include "support/reference_scan.h"
#include "support/synthetic_listing.h"
#include "support/temp_dir.h"
#include "support/test_alloc.h"

namespace {

using Lines = std::vector<std::string>;

const std::string header = "Symbol   Value        Decimal";

void loadListing(const Lines& lines) {
  for (const std::string& line : lines) {
    char* block = static_cast<char*>(allocBlock(line.size() + 1));
    std::memcpy(block, line.c_str(), line.size() + 1);
    inputLines.append(block);
  }
}

Lines takeOutput() {
  Lines texts;
  for (outputLines.first(); !outputLines.atEnd(); outputLines.next()) texts.emplace_back(outputLines.current());
  outputLines.clearAndDelete();
  return texts;
}

Lines programScan(const Lines& lines, bool comments) {
  commentsEnabled = comments ? 1 : 0;
  loadListing(lines);
  scanListing();
  EXPECT_EQ(inputLines.atEnd(), 1) << "the scan leaves the cursor at the listing's end";
  inputLines.clearAndDelete();
  Lines output = takeOutput();
  commentsEnabled = 1;
  return output;
}

// Sets the share count and the thread start for its lifetime, then puts back
// what was there before.
class SharesForced {
 public:
  SharesForced(int shares, int (*start)(void (*work)(void* context), void* context))
      : shares_(indexShareCount), start_(startIndexWorker) {
    indexShareCount = shares;
    startIndexWorker = start;
  }
  ~SharesForced() {
    indexShareCount = shares_;
    startIndexWorker = start_;
  }
  SharesForced(const SharesForced&) = delete;
  SharesForced& operator=(const SharesForced&) = delete;

 private:
  int shares_;
  int (*start_)(void (*work)(void* context), void* context);
};

struct HandMade {
  const char* what;
  Lines listing;
  Lines expected;
};

const HandMade handMade[] = {
    {"a name inside a longer one counts at its first place only",
     {header, "OUT     : $0010", "CHROUT  : $0020", "3 labels used", "C000 :20 D2 FF  CHROUT: LDA #OUT"},
     {"LABEL   0x0010 \"OUT\"", "LABEL   0x0020 \"CHROUT\""}},
    {"lines above an entry do not count for it, repeated names each search on their own",
     {header, "X : $0001", "X: ", "X : $0002", "LDA #X"},
     {"EQU \"X\" 0x0001 ", "LABEL   0x0001 \"X\"", "EQU \"X\" 0x0002 "}},
    {"the empty name stands at the start of every line",
     {header, " \t: $0005", "A: B #", ":X"},
     {"EQU \"\" 0x0005 ", "LABEL   0x0005 \"\""}},
    {"the empty name is a label only where a line begins with a colon", {header, " : $0005", "A: B"}, {}},
    {"a negative value loses two characters and the value rule",
     {header, "N : $fff6  -10", "LDA #N"},
     {"EQU \"N\" 0xf6 "}},
    {"leading colons stay in the name", {header, "::B : $0007", "::B: #"}, {"LABEL   0x0007 \"::B\""}},
    {"names alike in their first eight bytes, one a prefix of others",
     {header, "LONGNAME12 : $0001", "LONGNAME : $0002", "LONGNAME1 : $0003", "LONGNAMF : $0004", "LONGNAME\xe9 : $0005",
      "LONGNAMEA : $0006", "LDA #LONGNAME12", "LONGNAME1:", "LONGNAME\xe9:", "#LONGNAMEA"},
     {"EQU \"LONGNAME12\" 0x0001 ", "EQU \"LONGNAME\" 0x0002 ", "EQU \"LONGNAME1\" 0x0003 ",
      "LABEL   0x0003 \"LONGNAME1\"", "LABEL   0x0005 \"LONGNAME\xe9\"", "EQU \"LONGNAMEA\" 0x0006 "}},
    {"entries under a second header after the code, one used only above its entry",
     {header, "A : $0001", "labels used", "C000 :EA  ; #B", header, "B : $0002", "B:"},
     {"EQU \"A\" 0x0001 ", "COMMENT   0xC000 \"; #B\"", "LABEL   0x0002 \"B\""}},
    {"entries after a second header, with the code rules on the same line",
     {header, "labels used", "C000 :EA  ; one", header, "Y : $c000 ; two"},
     {"COMMENT   0xC000 \"; one\"", "LABEL   0xc000 \"Y\"", "COMMENT_LINE   0xC000 \"; two\""}},
};

TEST(ScanModel, HandMadeListings) {
  for (const HandMade& c : handMade) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(referenceScan(c.listing, true), c.expected);
    EXPECT_EQ(programScan(c.listing, true), c.expected);
  }
}

// Shapes of the name index that generated listings rarely reach: a node with a
// child on every byte a name can hold (more distinct bytes than the index gives
// classes of their own), one-character names, and names that are each a prefix
// of the next, up to near the longest line.
TEST(ScanModel, NameIndexShapesMatch) {
  std::vector<Lines> listings;
  Lines everyByte = {header};
  Lines everyByteUses;
  for (int byte = 1; byte < 256; byte++) {
    char c = static_cast<char>(byte);
    if (c == ':' || c == ' ' || (c >= '\t' && c <= '\r')) continue;
    std::string name = std::string("Q") + c;
    everyByte.push_back(name + " : $" + std::to_string(1000 + byte));
    everyByteUses.push_back(byte % 3 == 0 ? name + ":" : byte % 3 == 1 ? "LDA #" + name : "x" + name + "Q#");
  }
  everyByte.insert(everyByte.end(), everyByteUses.begin(), everyByteUses.end());
  everyByte.push_back("#QQ\xff\x01Q~Q\x7fQ");
  listings.push_back(everyByte);

  Lines oneCharacter = {header};
  for (char c = 'A'; c <= 'Z'; c++) oneCharacter.push_back(std::string(1, c) + " : $00" + std::to_string(c));
  oneCharacter.insert(oneCharacter.end(), {"LDA #AB", "C:", "#Z", "XY: #", "labels used", "C000 :A9 ; K"});
  listings.push_back(oneCharacter);

  Lines prefixes = {header};
  const int longest = 500;
  for (int length = 1; length <= longest; length += length < 20 ? 1 : 37)
    prefixes.push_back(std::string(static_cast<std::size_t>(length), 'P') + "R : $" + std::to_string(length));
  prefixes.push_back(std::string(longest, 'P') + ":");
  prefixes.push_back("#" + std::string(300, 'P') + "R");
  prefixes.push_back(std::string(40, 'P') + "R:" + std::string(60, 'P') + "R");
  listings.push_back(prefixes);

  for (const Lines& listing : listings) {
    SCOPED_TRACE(listing[1]);
    EXPECT_EQ(programScan(listing, true), referenceScan(listing, true));
  }
}

// Each of count names three times in a row, then code lines that use some:
// runs of one name that the pieces of the names' places split.
Lines repeatedNames(int count) {
  Lines listing = {header};
  auto name = [](int i) { return "R" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i); };
  for (int i = 0; i < count; i++)
    for (int copy = 0; copy < 3; copy++) listing.push_back(name(i) + " : $" + std::to_string(1000 + i));
  for (int i = 0; i < count; i += 3) listing.push_back(i % 2 == 0 ? "LDA #" + name(i) : name(i) + ":");
  return listing;
}

// The index pass split into shares: every count up to the most, on listings
// with fewer lines after the first entry than shares (empty shares), about as
// many, and many more; and a symbol section without entries.
TEST(ScanShares, EveryShareCountMatchesTheModel) {
  const Lines listings[] = {{header, "A : $0001", "A:", "#A"},
                            realisticListing(60, 20, 5),
                            realisticListing(3000, 300, 6),
                            repeatedNames(300),
                            {header, "no entry here"}};
  for (const Lines& listing : listings) {
    Lines expected = referenceScan(listing, true);
    for (int shares = 1; shares <= 16; shares++) {
      SCOPED_TRACE(std::to_string(listing.size()) + " lines in " + std::to_string(shares) + " shares");
      SharesForced forced(shares, startWorker);
      EXPECT_EQ(programScan(listing, true), expected);
    }
  }
}

int startsAsked = 0;
int refusedEvery = 1;  // refuses the start of every refusedEvery-th share
int refuseSomeStarts(void (*work)(void* context), void* context) {
  return ++startsAsked % refusedEvery == 0 ? -1 : startWorker(work, context);
}

// The calling thread takes the pieces of the shares whose thread could not
// start: where the walk that collects the entries looks at the symbol
// section's lines and writes their entries, where the names are keyed for
// their sort, where the automaton's nodes are placed and linked, and in the
// index pass. Each of the first five asks for all six workers.
TEST(ScanShares, SharesWhoseThreadCannotStartAreIndexedAllTheSame) {
  Lines listing = realisticListing(6000, 2000, 8);  // names enough for every share to write some
  Lines expected = referenceScan(listing, true);
  SharesForced forced(7, refuseSomeStarts);
  for (int every : {1, 2, 5}) {
    SCOPED_TRACE("every " + std::to_string(every) + ". start refused");
    refusedEvery = every;
    startsAsked = 0;
    EXPECT_EQ(programScan(listing, true), expected);
    EXPECT_GT(startsAsked, 5 * 6);
  }
}

// A share's thread run to its end before the caller goes on, on a thread of
// its own, so that what one share finds is found by that share alone; the
// index then joins a worker with nothing left to do. Meanwhile the list's
// cursor stands on the first line, where the share must leave it: when the
// threads really overlap, the calling thread may be using it.
bool cursorMoved = false;
void nothingLeft(void* /*context*/) {}
int runBeforeTheCaller(void (*work)(void* context), void* context) {
  int position = inputLines.getPos();
  const char* first = inputLines.first();
  std::thread(work, context).join();
  cursorMoved = cursorMoved || inputLines.getPos() != 0 || inputLines.current() != first;
  inputLines.gotoPos(position);
  return startWorker(nothingLeft, nullptr);
}

int refuseEveryStart(void (* /*work*/)(void* context), void* /*context*/) { return -1; }

// The listings above, each with what only one share finds (the empty name's
// uses, another symbol table header further down): found by the calling
// thread alone, whose share is the first, or by the first worker alone, the
// last share left empty. The shares' threads never touch the list's cursor.
TEST(ScanShares, WhatOneShareFindsSurvivesTheMerge) {
  struct Mode {
    const char* what;
    int (*start)(void (*work)(void* context), void* context);
  };
  for (const Mode& mode : {Mode{"every start refused", refuseEveryStart},
                           Mode{"each worker done before the caller goes on", runBeforeTheCaller}}) {
    SharesForced forced(3, mode.start);
    cursorMoved = false;
    for (const HandMade& c : handMade) {
      SCOPED_TRACE(std::string(mode.what) + ": " + c.what);
      EXPECT_EQ(programScan(c.listing, true), c.expected);
    }
    EXPECT_FALSE(cursorMoved) << "a share's thread walked the list's cursor";
  }
}

// With the share count the program chooses, a symbol table long enough to be
// collected on several threads, before code too short for more than one share
// in the index pass: that share reads the lines the collecting threads took
// from the list. Too long for the model, it must give what one share walking
// the list gives.
TEST(ScanShares, ALongSymbolTableBeforeLittleCodeIndexesAsOneShare) {
  if (usableProcessors() < 2) GTEST_SKIP() << "the collecting walk runs on one thread here";
  Lines listing = shapedListing(ListingShape::manySymbols, 40000, 4);
  Lines oneShare;
  {
    SharesForced forced(1, startWorker);
    oneShare = programScan(listing, true);
  }
  SharesForced chosen(0, startWorker);
  EXPECT_EQ(programScan(listing, true), oneShare);
}

TEST(ScanModel, GeneratedRealisticListingsMatch) {
  struct Size {
    int lines;
    int symbols;
    std::uint64_t seeds;
  };
  // The last has more entries than the index makes room for at first.
  const Size sizes[] = {{40, 4, 12}, {300, 30, 12}, {2500, 250, 12}, {6000, 3000, 2}};
  for (const Size& size : sizes) {
    for (std::uint64_t seed = 1; seed <= size.seeds; seed++) {
      SCOPED_TRACE("lines " + std::to_string(size.lines) + ", seed " + std::to_string(seed));
      Lines listing = realisticListing(size.lines, size.symbols, seed);
      bool comments = seed % 3 != 0;
      EXPECT_EQ(programScan(listing, comments), referenceScan(listing, comments));
    }
  }
}

// The shapes the benchmarks measure on, small: names in every operand that
// stand inside each other, long lines with ";" inside quotes, a few short
// names in nearly every line, nearly all lines entries, few entries. Each
// yields EQU and LABEL lines at the larger size, so the comparison is not one of empty outputs.
TEST(ScanModel, BenchmarkShapesMatch) {
  const ListingShape shapes[] = {ListingShape::today,      ListingShape::operands,    ListingShape::comments,
                                 ListingShape::shortNames, ListingShape::manySymbols, ListingShape::fewSymbols};
  for (ListingShape shape : shapes) {
    for (int lines : {200, 1500}) {
      SCOPED_TRACE(std::string(shapeName(shape)) + ", " + std::to_string(lines) + " lines");
      Lines listing = shapedListing(shape, lines, 3);
      Lines expected = referenceScan(listing, lines > 200);
      EXPECT_EQ(programScan(listing, lines > 200), expected);
      auto holds = [&expected](const char* kind) {
        for (const std::string& line : expected)
          if (line.rfind(kind, 0) == 0) return true;
        return false;
      };
      if (lines > 200) {
        EXPECT_TRUE(holds("EQU ") && holds("LABEL ")) << "the shape yields too little to compare";
      }
    }
  }
}

TEST(ScanModel, GeneratedAdversarialListingsMatch) {
  for (std::uint64_t seed = 1; seed <= 4000; seed++) {
    Lines listing = adversarialListing(seed);
    bool comments = seed % 4 != 0;
    Lines expected = referenceScan(listing, comments);
    Lines actual = programScan(listing, comments);
    if (actual != expected) {
      ADD_FAILURE() << "seed " << seed << "\n" << listingText(listing);
      EXPECT_EQ(actual, expected);
      return;
    }
  }
}

// Mostly a check that the generator produces what the comparisons above
// rely on: entries that end up labels, immediate uses and comments.
TEST(ScanModel, RealisticListingHasEveryKindOfDirective) {
  Lines output = referenceScan(realisticListing(2000, 200, 7), true);
  int counts[4] = {0, 0, 0, 0};
  const char* const kinds[] = {"EQU ", "LABEL ", "COMMENT ", "COMMENT_LINE "};
  for (const std::string& line : output)
    for (int k = 0; k < 4; k++)
      if (line.rfind(kinds[k], 0) == 0) counts[k]++;
  for (int k = 0; k < 4; k++) EXPECT_GT(counts[k], 0) << kinds[k];
}

TEST(ScanMemory, ReleasesEverythingButTheOutputLines) {
  loadListing(realisticListing(500, 50, 3));
  std::size_t before = testalloc::liveBlocks();
  scanListing();
  outputLines.clearAndDelete();
  EXPECT_EQ(testalloc::liveBlocks(), before);
  inputLines.clearAndDelete();
}

}  // namespace
