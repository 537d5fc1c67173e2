// The export formats on in-memory directive lines: which names, values and
// comments each file keeps, the lines it writes, and the report of what was
// left out, as tables of cases.
#include "export/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "list/memory.h"
#include "support/test_alloc.h"

namespace {

using Lines = std::vector<std::string>;

// Each value picks one writer and its flag in exportOf. The two vice kinds differ in whether EQU
// names are written as well, and da65WithoutComments switches comments off in every step, from
// collecting to writing.
enum Kind { vice, viceWithConstants, da65, da65WithoutComments, equates };

// Both strings are owned copies, so they stay valid after exportOf has released the export's data
// and the directive lines.
struct Exported {
  std::string file;
  std::string report;
};

// Write callback for LineOutput: target is the std::string that collects the file. It adds no line
// end, so the LF that joined expects must come from the writer. Returning 0 lets the writer go on,
// while a failure such as -1 stops it, as AFailedWriteStopsTheFile checks.
int appendTo(void* target, const char* line) {
  *static_cast<std::string*>(target) += line;
  return 0;
}

void appendReport(const char* text);
// The report callback receives only the text and no target pointer, so the destination has to be a
// global. It is null until exportOf points it at its own result, which must happen before
// reportLeftOut runs.
std::string* reportTarget = nullptr;
void appendReport(const char* text) { *reportTarget += text; }

// Runs one whole export in memory. The steps pass no handle to each other: what collectDirectives
// gathers is kept inside the export module for planFiles, the report and the writer, until
// releaseExport drops it. The calls therefore need this order, and each run must end with the
// release so that the next case starts empty.
Exported exportOf(const Lines& directives, Kind kind) {
  ZeigerListe<char> lines;
  for (const std::string& text : directives) {
    char* line = static_cast<char*>(allocBlock(text.size() + 1));
    // The size of text.size() + 1 takes the terminating NUL along, so an empty directive still
    // becomes a valid one-byte string.
    std::memcpy(line, text.c_str(), text.size() + 1);
    lines.append(line);
  }
  // This is 1 for the vice and equates kinds too, so COMMENT lines are collected there although
  // those writers take no comment flag.
  int comments = kind != da65WithoutComments;
  Exported result;
  collectDirectives(&lines, comments);
  planFiles(comments);
  reportTarget = &result.report;
  // The second argument turns on the report of a second name at one address. MAIN and START, both
  // at c000, give a report line for da65 but none for equates, where both names are written.
  reportLeftOut(appendReport, kind == da65 || kind == da65WithoutComments);
  LineOutput output = {appendTo, &result.file};
  // Exactly one of these three conditions holds for any Kind, so each run fills result.file from a
  // single writer.
  if (kind == vice || kind == viceWithConstants) writeViceLabels(&output, kind == viceWithConstants);
  if (kind == da65 || kind == da65WithoutComments) writeDa65Info(&output, comments);
  if (kind == equates) writeEquates(&output);
  releaseExport();
  lines.clearAndDelete();
  return result;
}

// Ends every line with LF, the last one included. An empty list gives an empty string, which is
// how a case without expected lines demands an empty file.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Case {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  Kind kind;
  Lines directives;
  Lines expected;
  std::string report;  // the stderr lines, each ending in LF
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExportTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExportTest, WritesTheLinesAndReportsWhatIsLeftOut) {
  const Case& c = GetParam();
  // Taken before the export so that the last check covers the line blocks as well as the export's
  // own data. The second count is read while result still holds its strings, so it relies on
  // std::string memory not being counted.
  std::size_t before = testalloc::liveBlocks();
  Exported result = exportOf(c.directives, c.kind);
  EXPECT_EQ(result.file, joined(c.expected));
  EXPECT_EQ(result.report, c.report);
  EXPECT_EQ(testalloc::liveBlocks(), before) << "everything released";
}

// A report line names at most three entries and then adds "...": four bad names print as TEXT+1,
// 1ABC, the empty name and the dots. Repeats are compared by spelling and digits: ZP with 0x0010
// after 0x10 is left out, while DUP at 0xc005 given twice only merges. For a commented address
// without a label, da65 gets L plus the address, with a suffix if that is taken in any case: lc00a
// and LC00A_1 exist, so C00A becomes LC00A_2.
const Case cases[] = {
    {"EquatesKeepTheListingsDigits",
     equates,
     {"EQU \"COUNT\" 0x0010 ", "EQU \"ZP\" 0x10   ", "LABEL   0xC000 \"START\"", "EQU \"OFFSET\" 0xf6 "},
     {"COUNT = $0010", "ZP = $10", "START = $C000", "OFFSET = $f6"},
     ""},
    {"OnlyIdentifiersAreNames",
     equates,
     {"LABEL   0xc023 \"TEXT+1\"", "LABEL   0xc000 \"1ABC\"", "LABEL   0xc000 \"_ok1\"", "EQU \"\" 0x10 ",
      "LABEL   0xc000 \"a.b\"", "LABEL   0xc001 \"z9_Z\""},
     {"_ok1 = $c000", "z9_Z = $c001"},
     "kestro-export: left out 4 names that are no identifiers: TEXT+1, 1ABC, , ...\n"},
    {"MnemonicsOfBothKindsAndRegistersInAnyCase",
     equates,
     {"LABEL   0xc000 \"lda\"", "LABEL   0xc000 \"LDA\"", "LABEL   0xc001 \"Bra\"", "LABEL   0xc002 \"stp\"",
      "EQU \"A\" 0x01 ", "EQU \"x\" 0x02 ", "EQU \"Y\" 0x03 ", "EQU \"ldaa\" 0x04 ", "EQU \"B\" 0x05 ",
      "EQU \"ax\" 0x06 ", "EQU \"tya\" 0x07 ", "EQU \"TSB\" 0x08 "},
     {"ldaa = $04", "B = $05", "ax = $06"},
     "kestro-export: left out 9 names that assemblers take for an instruction or a register: lda, LDA, Bra, ...\n"},
    {"FirstOfANameWinsCaseIgnored",
     viceWithConstants,
     {"LABEL   0xc002 \"LOOP\"", "LABEL   0xc002 \"Loop\"", "EQU \"DUP\" 0xc005 ", "LABEL   0xc005 \"DUP\"",
      "LABEL   0xc006 \"DUP\"", "EQU \"ZP\" 0x10 ", "EQU \"ZP\" 0x0010 "},
     {"al C:c002 .LOOP", "al C:c005 .DUP", "al C:0010 .ZP"},
     "kestro-export: left out 3 names that repeat an earlier name, case ignored, with another spelling or value: "
     "Loop, DUP, ZP\n"},
    {"ARepeatOnlyAddsThatItIsALabel",
     vice,
     {"EQU \"TEXT\" 0xc022 ", "EQU \"COUNT\" 0x10 ", "LABEL   0xc022 \"TEXT\"", "EQU \"TEXT\" 0xC022 "},
     {"al C:c022 .TEXT"},
     ""},
    {"ValuesAreOneToFourHexDigitsWithoutTheirPadding",
     equates,
     {"LABEL   0xzz   \"BAD\"", "EQU \"SHORT\" 0x12   ", "EQU \"GAP\" 0x1 2 ", "EQU \"NONE\" 0x ",
      "EQU \"LONG\" 0x12345 ", "LABEL   0x f0  \"PADDED\""},
     {"SHORT = $12", "PADDED = $f0"},
     "kestro-export: left out 4 names whose value is no 1 to 4 hex digits: BAD, GAP, NONE, ...\n"},
    {"ViceHasLabelsOnlyLowerCaseFourDigits",
     vice,
     {"LABEL   0xC000 \"START\"", "EQU \"COUNT\" 0x10 ", "LABEL   0xf6 \"NEAR\""},
     {"al C:c000 .START", "al C:00f6 .NEAR"},
     ""},
    {"ViceWithConstantsInListingOrder",
     viceWithConstants,
     {"LABEL   0xC000 \"START\"", "EQU \"COUNT\" 0x10 "},
     {"al C:c000 .START", "al C:0010 .COUNT"},
     ""},
    {"Da65OneEntryPerAddressInAddressOrder",
     da65,
     {"LABEL   0xd020 \"BORDER\"", "LABEL   0xc000 \"MAIN\"", "LABEL   0xC000 \"START\"", "EQU \"COUNT\" 0x10 ",
      "COMMENT   0xC000 \"; number of flashes\""},
     {"LABEL { NAME \"MAIN\"; ADDR $C000; COMMENT \"number of flashes\"; };",
      "LABEL { NAME \"BORDER\"; ADDR $D020; };"},
     "kestro-export: left out 1 name at an address that has a name already (da65 allows one): START\n"},
    {"Da65CommentsJoinedAndEscaped",
     da65,
     {"LABEL   0xc002 \"LOOP\"", "COMMENT   0xC002 \"; the \"border\" \\ colour\"",
      "COMMENT_LINE   0xC002 \"; the loop runs\"", "COMMENT_LINE   0xC002 \";\"",
      "COMMENT_LINE   0xC002 \";no blank\""},
     {"LABEL { NAME \"LOOP\"; ADDR $C002; COMMENT \"the \\\"border\\\" \\\\ colour; the loop runs; no blank\"; };"},
     ""},
    {"Da65CommentsOfAnAddressInListingOrderWhereverTheyStand",
     da65,
     {"COMMENT   0xC002 \"; first\"", "COMMENT   0xC000 \"; other\"", "COMMENT_LINE   0xC002 \"; second\"",
      "COMMENT   0xFFFF \"; last\"", "COMMENT   0x0000 \"; zero\""},
     {"LABEL { NAME \"L0000\"; ADDR $0000; COMMENT \"zero\"; };",
      "LABEL { NAME \"LC000\"; ADDR $C000; COMMENT \"other\"; };",
      "LABEL { NAME \"LC002\"; ADDR $C002; COMMENT \"first; second\"; };",
      "LABEL { NAME \"LFFFF\"; ADDR $FFFF; COMMENT \"last\"; };"},
     ""},
    {"Da65NamesACommentedAddressAsDa65Would",
     da65,
     {"LABEL   0xc100 \"LC009\"", "LABEL   0xc101 \"lc00a\"", "LABEL   0xc102 \"LC00A_1\"",
      "COMMENT   0xC009 \"; until X is zero\"", "COMMENT   0xc00a \"; wait\"", "COMMENT   0xC00B \";\""},
     {"LABEL { NAME \"LC009_1\"; ADDR $C009; COMMENT \"until X is zero\"; };",
      "LABEL { NAME \"LC00A_2\"; ADDR $C00A; COMMENT \"wait\"; };", "LABEL { NAME \"LC009\"; ADDR $C100; };",
      "LABEL { NAME \"lc00a\"; ADDR $C101; };", "LABEL { NAME \"LC00A_1\"; ADDR $C102; };"},
     ""},
    {"Da65WithoutCommentsHasTheLabelsAlone",
     da65WithoutComments,
     {"LABEL   0xc000 \"START\"", "COMMENT   0xC000 \"; first\"", "COMMENT   0xC009 \"; no name\"",
      "COMMENT   0xzz:1 \"; no address\""},
     {"LABEL { NAME \"START\"; ADDR $C000; };"},
     ""},
    {"CommentsAtNoAddressAreLeftOut",
     da65,
     {"COMMENT   0xzz:1 \"; one\"", "COMMENT_LINE   0xzz:1 \"; two\"", "COMMENT   0x12 4 \"; three\"",
      "COMMENT   0x0001 \"; kept\""},
     {"LABEL { NAME \"L0001\"; ADDR $0001; COMMENT \"kept\"; };"},
     "kestro-export: left out 3 comments whose address is no 4 hex digits: zz:1, zz:1, 12 4\n"},
    {"TheSecondNameIsReportedOnlyForDa65",
     equates,
     {"LABEL   0xc000 \"MAIN\"", "LABEL   0xc000 \"START\""},
     {"MAIN = $c000", "START = $c000"},
     ""},
    {"LinesThatAreNoDirectivesGiveNothing",
     da65,
     {"", "EQU COUNT 0x10", "LABEL 0xc000 \"START\"", "COMMENT   0xC000", "LABEL   0xc000 START", "COMMENT   0xC000 \"",
      "COMMENT_LINE   0xC000 \""},
     {},
     ""},
    {"AQuoteInANameStaysInIt",
     equates,
     {"LABEL   0xc000 \"A\"B\"", "EQU \"Q\"\" 0x01 "},
     {},
     "kestro-export: left out 2 names that are no identifiers: A\"B, Q\"\n"},
    {"Da65CommentsLoseOneBlankAfterTheSemicolonOnly",
     da65,
     {"COMMENT   0xC000 \";   indented\""},
     {"LABEL { NAME \"LC000\"; ADDR $C000; COMMENT \"  indented\"; };"},
     ""},
};

// The generator returns the case's own name, so a single case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Formats, ExportTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct DirectiveFileCase {
  Lines lines;
  int expected;
};

// The answer is 1 only if at least one directive is present and every other line is a directive or
// blank. One foreign line gives 0 wherever it stands, and so does a list that is empty or holds
// just a blank line.
TEST(ExportInput, DirectiveFileIsToldFromAListing) {
  // Hides the table of the same name above within this test.
  const DirectiveFileCase cases[] = {
      {{"EQU \"COUNT\" 0x0010 ", "", "LABEL   0xc000 \"START\"", "COMMENT   0xC000 \"; x\"",
        "COMMENT_LINE   0xC000 \";\""},
       1},
      {{"LABEL   0xc000 \"START\"", "Symbol   Value        Decimal"}, 0},
      {{"Symbol   Value        Decimal", "START : $c000"}, 0},
      {{""}, 0},
      {{}, 0},
  };
  for (const DirectiveFileCase& c : cases) {
    ZeigerListe<char> lines;
    for (const std::string& text : c.lines) {
      char* line = static_cast<char*>(allocBlock(text.size() + 1));
      std::memcpy(line, text.c_str(), text.size() + 1);
      lines.append(line);
    }
    // isDirectiveFile works on the raw list, before anything is collected, so exportOf is not used
    // here.
    EXPECT_EQ(isDirectiveFile(&lines), c.expected) << ::testing::PrintToString(c.lines);
    lines.clearAndDelete();
  }
}

// A write that fails stops the file there and hands its result back.
TEST(ExportOutput, AFailedWriteStopsTheFile) {
  // Built by hand because exportOf writes through appendTo, which never reports a failure.
  ZeigerListe<char> lines;
  // Two labels are needed: with one, a writer that ignored the failure would also make a single
  // call and go unnoticed.
  for (const char* text : {"LABEL   0xc000 \"A1\"", "LABEL   0xc001 \"A2\""}) {
    char* line = static_cast<char*>(allocBlock(std::strlen(text) + 1));
    std::strcpy(line, text);
    lines.append(line);
  }
  collectDirectives(&lines, 1);
  planFiles(1);
  int calls = 0;
  // The lambda captures nothing, so that it converts to a plain function pointer; the counter
  // reaches it through target.
  LineOutput failing = {[](void* target, const char*) {
                          ++*static_cast<int*>(target);
                          return -1;
                        },
                        &calls};
  EXPECT_EQ(writeEquates(&failing), -1);
  EXPECT_EQ(writeViceLabels(&failing, 1), -1);
  EXPECT_EQ(writeDa65Info(&failing, 1), -1);
  // One call for each of the three writers. All of them run on the same plan, so a failed write
  // must leave it usable for the next.
  EXPECT_EQ(calls, 3);
  releaseExport();
  lines.clearAndDelete();
}

}  // namespace

namespace {

// The line buffer holds the longest line whatever its length: every quote of
// three long comments doubled, and a long name.
TEST(ExportOutput, LongLinesFitTheirBuffer) {
  // Each quote is written as a backslash and a quote, so 500 become 1000 characters. Three
  // comments joined by two "; " make 3004 characters, next to a name of 480.
  std::string quotes(500, '"');
  std::string name(480, 'N');
  Lines directives = {"LABEL   0xc000 \"" + name + "\""};
  // All three share the label's address, which puts them into one entry and so on one line.
  for (int i = 0; i < 3; i++) directives.push_back("COMMENT_LINE   0xC000 \"; " + quotes + "\"");
  std::string escaped;
  for (int i = 0; i < 500; i++) escaped += "\\\"";
  Exported result = exportOf(directives, da65);
  EXPECT_EQ(result.file, "LABEL { NAME \"" + name + "\"; ADDR $C000; COMMENT \"" + escaped + "; " + escaped + "; " +
                             escaped + "\"; };\n");
  EXPECT_EQ(exportOf(directives, equates).file, name + " = $c000\n");
  // With no comments collected, the room for the 488 characters before the LF has to come from the
  // name's length alone.
  EXPECT_EQ(exportOf({directives[0]}, equates).file, name + " = $c000\n") << "a long name without comments";
}

}  // namespace

namespace {

// Thousands of names: the name table grows several times and still finds
// each name, whatever its case, after it.
TEST(ExportNames, ManyNamesAreStillFoundWithoutCase) {
  Lines directives;
  std::string expected;
  for (int i = 0; i < 5000; i++) {
    directives.push_back("EQU \"NAME" + std::to_string(i) + "\" 0x10 ");
    expected += "NAME" + std::to_string(i) + " = $10\n";
  }
  // Steps from 0 to 4998, which is 715 names. Each differs from its earlier twin in case and
  // value, so it must be left out; one the table failed to find would appear as an extra line with
  // $11.
  for (int i = 0; i < 5000; i += 7) directives.push_back("EQU \"name" + std::to_string(i) + "\" 0x11 ");
  Exported result = exportOf(directives, equates);
  // Compared whole, but only the line counts shown: the file is long.
  EXPECT_TRUE(result.file == expected) << std::count(result.file.begin(), result.file.end(), '\n')
                                       << " lines instead of 5000";
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // listed names open.
  EXPECT_EQ(result.report.rfind("kestro-export: left out 715 names that repeat an earlier name", 0), 0u)
      << result.report;
}

}  // namespace
