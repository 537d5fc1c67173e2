// The scan on small in-memory listings: every case lists the listing's lines
// and the directive lines it must yield, with comments on and off.
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "support/test_alloc.h"

namespace {

using Lines = std::vector<std::string>;

// The header on its own holds neither a colon nor a dollar, so it opens the symbol section without
// being an entry. Cases append text to it to make one.
const std::string header = "Symbol   Value        Decimal";

// Runs one listing through the global lists and returns the directive lines as strings. Both lists
// must be empty on entry and are empty again on return. commentsEnabled goes back to 1, so a run
// with comments off does not change the next test.
Lines scan(const Lines& listing, bool comments = true) {
  for (const std::string& text : listing) {
    // The lines come from allocBlock because the list gives them back itself through
    // removeAndDelete. The extra byte holds the terminating zero.
    char* line = static_cast<char*>(allocBlock(text.size() + 1));
    std::memcpy(line, text.c_str(), text.size() + 1);
    inputLines.append(line);
  }
  commentsEnabled = comments ? 1 : 0;
  scanListing();
  commentsEnabled = 1;
  Lines output;
  // Removing a line leaves the cursor on the one after it, so the loop goes on with current();
  // next() would skip every second line.
  for (char* line = outputLines.first(); !outputLines.atEnd(); line = outputLines.current()) {
    output.emplace_back(line);
    outputLines.removeAndDelete();
  }
  // The scan leaves the cursor at the end of the listing. Without first() the loop below would
  // stop at once and the lines would stay for the next test.
  inputLines.first();
  while (!inputLines.atEnd()) inputLines.removeAndDelete();
  return output;
}

// One listing with the lines it yields while comments are on. The result with comments off is
// derived from the same expectation, so no case states it separately.
struct Case {
  const char* name;
  Lines listing;
  Lines expected;
};

class ScanTest : public ::testing::TestWithParam<Case> {};

// Scans each listing twice, with comments on and then off. The block count is compared after the
// first run, when scan() has emptied both lists, so a difference means that a block was kept.
TEST_P(ScanTest, YieldsExactlyTheExpectedLines) {
  const Case& c = GetParam();
  std::size_t before = testalloc::liveBlocks();
  EXPECT_EQ(scan(c.listing), c.expected);
  EXPECT_EQ(testalloc::liveBlocks(), before) << "working copies must be released";

  // The prefix COMMENT covers COMMENT_LINE as well. rfind with position 0 matches only at the
  // start of the line, so a symbol line that merely contains the word stays expected.
  Lines withoutComments;
  for (const std::string& line : c.expected)
    if (line.rfind("COMMENT", 0) != 0) withoutComments.push_back(line);
  EXPECT_EQ(scan(c.listing, false), withoutComments) << "comments off";
}

// The cases pin these rules. An entry becomes a LABEL without any use when the first value
// character, as an unsigned byte, is 'c' or above: '~' (0x7e) passes, 'b' and 'C' do not.
// Otherwise each line from the entry on that contains the name counts: a colon right after its
// first occurrence gives a LABEL, and failing that a '#' anywhere in the line gives an EQU. So
// "FOO: #FOO" is only a LABEL, and "LOOPER: LDA #1" makes LOOP an EQU. With a minus, "$fff6  -10"
// takes "fff6" and keeps "f6".
const Case symbolCases[] = {
    {"lines above the header are never entries", {"X : $c000 #X", header, "Y : $0001"}, {}},
    {"value rule: lower-case c to f make a label",
     {header, "C0 : $c000", "D0 : $d", "E0 : $e123", "F0 : $ffff"},
     {"LABEL   0xc000 \"C0\"", "LABEL   0xd \"D0\"", "LABEL   0xe123 \"E0\"", "LABEL   0xffff \"F0\""}},
    {"value rule: digits, a, b, upper case and nothing do not",
     {header, "N0 : $0fff", "N9 : $9000", "NA : $a000", "NB : $bfff", "UC : $C000", "UF : $FFFF", "NV : $"},
     {}},
    {"value rule compares unsigned bytes",
     {header,
      "HI : $\xe9"
      "000",
      "TL : $~"},
     {"LABEL   0x\xe9"
      "000 \"HI\"",
      "LABEL   0x~ \"TL\""}},
    {"a minus keeps the last two characters and disables the value rule",
     {header, "NEG : $fff6  -10", "N2-X : $c0", "N3 : $f-", "USE #NEG #N2-X #N3"},
     {"EQU \"NEG\" 0xf6 ", "EQU \"N2-X\" 0x ", "EQU \"N3\" 0x "}},
    {"four characters after the first dollar, whatever they are",
     {header, "V : $12  9 $ff", "W : $c0 0", "X : $\t", "#V #W #X"},
     {"EQU \"V\" 0x12   ", "EQU \"W\" 0xc0 0 ", "LABEL   0xc0 0 \"W\"", "EQU \"X\" 0x\t "}},
    {"an immediate use makes an EQU line",
     {header, "COUNT : $0010", "labels used", "C000 :A2 10  LDX #COUNT"},
     {"EQU \"COUNT\" 0x0010 "}},
    {"the name directly followed by a colon makes a label",
     {header, "LOOP : $0002", "labels used", "C002 :CA   LOOP:  DEX"},
     {"LABEL   0x0002 \"LOOP\""}},
    {"both: EQU first, whichever line comes first",
     {header, "A1 : $0001", "A2 : $0002", "labels used", "A1: A2", "#A1 #A2", "A2:"},
     {"EQU \"A1\" 0x0001 ", "LABEL   0x0001 \"A1\"", "EQU \"A2\" 0x0002 ", "LABEL   0x0002 \"A2\""}},
    {"only the first occurrence in a line counts",
     {header, "FOO : $0001", "BAR : $0002", "labels used", "FOO: #FOO", "BAR #BAR:"},
     {"LABEL   0x0001 \"FOO\"", "EQU \"BAR\" 0x0002 "}},
    {"the entry line itself counts",
     {header, "ENTRY: $0003", "HASH : $0005 #HASH", "SPACED # : $0006 #"},
     {"LABEL   0x0003 \"ENTRY\"", "EQU \"HASH\" 0x0005 "}},
    {"an entry on the very first line counts that line for a label", {"L: $0001 " + header}, {"LABEL   0x0001 \"L\""}},
    {"an entry on the very first line counts that line for an immediate",
     {"E : $0002 # " + header},
     {"EQU \"E\" 0x0002 "}},
    {"lines above the entry never count",
     {header, "USE #LATE", "DEF LATE:", "LATE : $0006", "EARLY : $0007", "EARLY:"},
     {"LABEL   0x0007 \"EARLY\""}},
    {"names match inside longer words",
     {header, "LOOP : $0008", "RUN : $0009", "labels used", "LOOPER: LDA #1", "RERUN:"},
     {"EQU \"LOOP\" 0x0008 ", "LABEL   0x0009 \"RUN\""}},
    {"name: leading colons stay, white space goes, cut at the next colon",
     {header, "::X: $0001", " ST ART\t: $c000 ; start", "A:B : $d000", "::::$0005", "::X:"},
     {"LABEL   0x0001 \"::X\"", "LABEL   0xc000 \"START\"", "LABEL   0xd000 \"A\""}},
    {"an empty name is found at the start of every line",
     {header, "  : $0001", "\t: $0002", "labels used", "x #", ":y"},
     {"EQU \"\" 0x0001 ", "LABEL   0x0001 \"\"", "EQU \"\" 0x0002 ", "LABEL   0x0002 \"\""}},
    {"an empty name without a later colon line is only an EQU", {header, " : $0003 #"}, {"EQU \"\" 0x0003 "}},
    {"a macro line and a line without a dollar yield nothing",
     {header, "PRINT : $c000 <macro>", "NOVAL : 1234", "PRINT:", "NOVAL:"},
     {}},
    {"a macro mark needs its leading blank", {header, "X : $c000<macro>"}, {"LABEL   0xc000 \"X\""}},
    {"a macro mark counts before the dollar too", {header, "PRINT <macro> : $c000", "PRINT:"}, {}},
    {"the header line is an entry when it holds a colon and a dollar",
     {header + " : $c000", "labels used : $c000"},
     {"LABEL   0xc000 \"SymbolValueDecimal\""}},
    {"header and labels used on one line leave the symbol section off", {header + " labels used", "X : $c000"}, {}},
    {"a second header switches the symbol section on again",
     {header, "A : $0001", "labels used", "C000 :A9 00  LDA #A  ; first", header, "B : $c100 ; bee", "labels used",
      "C002 :B: ; second", "C : $c200"},
     {"EQU \"A\" 0x0001 ", "COMMENT   0xC000 \"; first\"", "LABEL   0xc100 \"B\"", "COMMENT_LINE   0xC000 \"; bee\"",
      "COMMENT   0xC002 \"; second\""}},
    {"symbol lines come before the comment of the same line",
     {"labels used", "C000 :x ; c", header, "C004 :S : $0004 #S ; both"},
     {"COMMENT   0xC000 \"; c\"", "EQU \"C004\" 0x0004 ", "COMMENT   0xC004 \"; both\""}},
};

// A colon at index 5 makes the first four characters the current address, and a comment on that
// line becomes a COMMENT. Other lines keep the last address and give a COMMENT_LINE. So "12345:;2"
// sets 1234, while "C000:;4", with its colon at index 4, still reports 0x1234.
const Case commentCases[] = {
    {"comments before the first address line yield nothing",
     {"; head", header, "X : $0001 ; in the table", "labels used ; here", "; alone", "C000 :60 ; rts", "; after"},
     {"COMMENT   0xC000 \"; rts\"", "COMMENT_LINE   0xC000 \"; after\""}},
    {"an address line without a comment still moves the address",
     {"labels used", "C000 :A9 00 ; one", "C002 :EA", "   ; two"},
     {"COMMENT   0xC000 \"; one\"", "COMMENT_LINE   0xC002 \"; two\""}},
    {"the comment runs from the first semicolon, unchanged",
     {"labels used", "C000 :.BYTE \"a;b\" ; \"quoted\"\tend ;", "x;;"},
     {"COMMENT   0xC000 \";b\" ; \"quoted\"\tend ;\"", "COMMENT_LINE   0xC000 \";;\""}},
    {"the address is any four characters before a colon in column six",
     {"labels used", "ab c :x;1", "12345:;2", "C00:;3", "C000:;4", "C000 ", ";5", "    ::;6"},
     {"COMMENT   0xab c \";1\"", "COMMENT   0x1234 \";2\"", "COMMENT_LINE   0x1234 \";3\"",
      "COMMENT_LINE   0x1234 \";4\"", "COMMENT_LINE   0x1234 \";5\"", "COMMENT   0x     \";6\""}},
    {"the labels used line is part of the code section",
     {"labels used", "C000 :x", "labels used ; again", "C001 :labels used ; here"},
     {"COMMENT_LINE   0xC000 \"; again\"", "COMMENT   0xC001 \"; here\""}},
    {"lines before labels used never yield comment lines", {"C000 :x ; a", header, "C002 :y ; b"}, {}},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "both: EQU"
// becomes "both__EQU". Names must also differ within a suite: two case texts that differ only in
// punctuation would collide.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // The character is cast to unsigned char because isalnum is undefined for negative values other
  // than EOF.
  for (const char* p = info.param.name; *p != '\0'; p++)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Symbols, ScanTest, ::testing::ValuesIn(symbolCases), caseName);
INSTANTIATE_TEST_SUITE_P(Comments, ScanTest, ::testing::ValuesIn(commentCases), caseName);

// Lines that long come only from a list built by hand; the longest comment
// is longer than the place the scan's marks keep for it.
TEST(ScanLongLines, DirectiveLinesLongerThanABlockAreStoredWhole) {
  // All three texts exceed the 513 bytes of a line block. The directives built from them are 614,
  // 720 and 1120 characters long, not counting the terminating zero.
  std::string name(600, 'N');
  std::string comment = ";" + std::string(700, 'c');
  std::string longerComment = ";" + std::string(1100, 'd');
  Lines output =
      scan({header, name + " : $0001", "#" + name, "labels used", "C000 :" + comment, "C002 :" + longerComment});
  // ASSERT leaves the test when the count is wrong; the lines below would otherwise index past the
  // end of the vector.
  ASSERT_EQ(output.size(), 3u);
  EXPECT_EQ(output[0], "EQU \"" + name + "\" 0x0001 ");
  EXPECT_EQ(output[1], "COMMENT   0xC000 \"" + comment + "\"");
  EXPECT_EQ(output[2], "COMMENT   0xC002 \"" + longerComment + "\"");
}

TEST(ScanState, TheCursorEndsAtTheEndOfTheListing) {
  for (const std::string& text : {header, std::string("X : $c000"), std::string("X:")}) {
    char* line = static_cast<char*>(allocBlock(text.size() + 1));
    std::memcpy(line, text.c_str(), text.size() + 1);
    inputLines.append(line);
  }
  scanListing();
  EXPECT_EQ(inputLines.atEnd(), 1);
  // Positions count from zero, so the three lines are 0 to 2 and the end is 3.
  EXPECT_EQ(inputLines.getPos(), 3);
  // This test fills the global lists without scan(), so it has to empty both itself, or the next
  // test would scan these lines too.
  outputLines.clearAndDelete();
  inputLines.clearAndDelete();
}

// The program's line blocks are 513 bytes and come back from the pool with
// what an earlier line left in them: a short line must not be taken for an
// address line by the colon of a longer one that stood in its block before.
TEST(ScanState, BytesPastALineInItsBlockDoNotCount) {
  const char* const texts[] = {"labels used", "C000 :x ; one", ";ab", "C002 :y"};
  for (const char* text : texts) {
    char* line = static_cast<char*>(allocBlock(lineBlockSize));
    std::memset(line, 0, lineBlockSize);
    // The stale text puts a colon at index 5, where an address line has it. Copying ";ab" over it
    // writes only bytes 0 to 3, so that colon survives behind the terminating zero, and the line
    // must still come out as a COMMENT_LINE at 0xC000.
    std::strcpy(line, "C0FF :stale");
    std::strcpy(line, text);
    inputLines.append(line);
  }
  scanListing();
  Lines output;
  for (char* line = outputLines.first(); !outputLines.atEnd(); line = outputLines.next()) output.emplace_back(line);
  EXPECT_EQ(output, (Lines{"COMMENT   0xC000 \"; one\"", "COMMENT_LINE   0xC000 \";ab\""}));
  outputLines.clearAndDelete();
  inputLines.clearAndDelete();
}

// The hook is a plain function that receives only a position, so what it notes has to go into a
// global. The test clears it before scanning.
std::vector<int> notedOrigins;
void noteOrigin(int listingPosition) { notedOrigins.push_back(listingPosition); }

// Each directive line, in output order, is tied to the entry line (EQU,
// LABEL) or the code or comment line (COMMENT, COMMENT_LINE) it came from.
TEST(ScanOrigins, EachDirectiveNamesTheLineItCameFrom) {
  noteDirectiveOrigin = noteOrigin;
  notedOrigins.clear();
  Lines output = scan({header, "LOOP : $c002", "N : $0010", "; above the code", "labels used",
                       "C000 :A2 10  LDX #N  ; count", "   ; the loop", "", "C002 :EE    LOOP: INC ; next"});
  // The hook is taken off before the ASSERT, which may leave the test early and would otherwise
  // keep it set for later tests.
  noteDirectiveOrigin = nullptr;
  ASSERT_EQ(output, (Lines{"LABEL   0xc002 \"LOOP\"", "EQU \"N\" 0x0010 ", "COMMENT   0xC000 \"; count\"",
                           "COMMENT_LINE   0xC000 \"; the loop\"", "COMMENT   0xC002 \"; next\""}));
  EXPECT_EQ(notedOrigins, (std::vector<int>{1, 2, 5, 6, 8}));
}

TEST(StringHelpers, RemoveWhitespaceAndDeleteFirstChar) {
  struct Case {
    const char* in;
    const char* noWhitespace;
    const char* firstDeleted;
  };
  // Only blank, tab, newline, vertical tab, form feed and carriage return count as white space;
  // 0x1f, 0x0e and 0xa0 stay. The literals are split because the 'a' would otherwise be read as
  // part of the hex escape before it.
  for (Case c : {Case{"", "", ""}, Case{" \t\n\v\f\rA B", "AB", "\t\n\v\f\rA B"}, Case{"x", "x", ""},
                 Case{"\x1f\x0e"
                      "a\xa0",
                      "\x1f\x0e"
                      "a\xa0",
                      "\x0e"
                      "a\xa0"}}) {
    char buffer[32];
    std::strcpy(buffer, c.in);
    removeWhitespace(buffer);
    EXPECT_STREQ(buffer, c.noWhitespace);
    // Both helpers change the buffer in place, so the input is copied in afresh for the second
    // one.
    std::strcpy(buffer, c.in);
    deleteFirstChar(buffer);
    EXPECT_STREQ(buffer, c.firstDeleted);
  }
}

}  // namespace
