// Runs the built kestro-export in temporary folders: its command line, the
// files it writes from tests/fixtures/export.lst (export.vice, .info,
// .equates and the stderr report export.report hold what it must write), the
// same files from kestro's directive file of that listing and from the
// listing in UTF-16, standard output, and every error: its message and status,
// and that no output file is left behind and none that was there is changed.
// The fault build fails each allocation of a run in turn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using Args = std::vector<std::string>;

const std::string fixtures = KESTRO_FIXTURES;
const std::string usageLine =
    "Usage: kestro-export [--vice FILE] [--da65 FILE] [--equates FILE] [--constants] [--no-comments] LISTING\n";

ProcessResult exportRun(const Args& arguments) { return runProcess(KESTRO_EXPORT, arguments); }

// The system's own line ends: the fixtures hold LF.
std::string systemText(const std::string& text) {
  if (!onWindows) return text;
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

std::string fixture(const std::string& name) { return readFile(fixtures + "/" + name); }

// The report of a run without the da65 file: nothing about comments or a
// second name of an address.
std::string reportWithoutDa65() {
  std::string report = fixture("export.report");
  std::string kept;
  for (std::size_t from = 0, end; from < report.size(); from = end + 1) {
    end = report.find('\n', from);
    std::string line = report.substr(from, end + 1 - from);
    if (line.find("comment") == std::string::npos && line.find("da65") == std::string::npos) kept += line;
  }
  return kept;
}

void copyListing() { writeFile("in.lst", fixture("export.lst")); }

TEST(ExportCommandLine, BadCommandLineGivesUsageOnStderrAndStatus2) {
  TempDir dir;
  copyListing();
  const Args cases[] = {
      {},
      {"in.lst"},
      {"--vice"},
      {"in.lst", "--vice"},
      {"--vice", "v", "--bogus", "in.lst"},
      {"--vice=", "in.lst"},
      {"--vice", "v", "--vice", "w", "in.lst"},
      {"--vice", "v", "in.lst", "other.lst"},
      {"-x", "--vice", "v", "in.lst"},
      {"--constants=1", "--vice", "v", "in.lst"},
      {"--vic", "v", "in.lst"},
      {"--constants", "--no-comments", "in.lst"},
  };
  for (const Args& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ProcessResult run = exportRun(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(systemText(usageLine)), std::string::npos) << run.errors;
    EXPECT_FALSE(fileExists("v"));
    EXPECT_FALSE(fileExists("w"));
  }
}

TEST(ExportCommandLine, HelpAndVersionOnStdout) {
  for (const Args& arguments : {Args{"--help"}, Args{"-h"}, Args{"--vice", "v", "--help", "in.lst"}}) {
    ProcessResult run = exportRun(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind(systemText(usageLine), 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--no-comments"), std::string::npos);
    EXPECT_EQ(run.errors, "");
  }
  ProcessResult run = exportRun({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, systemText("kestro-export " KESTRO_VERSION "\n"));
}

// Every spelling of the command line writes the same files.
TEST(ExportCommandLine, OptionsInAnyOrderAndSpelling) {
  TempDir dir;
  copyListing();
  writeFile("-in.lst", fixture("export.lst"));
  const Args cases[] = {
      {"--equates", "e", "--vice", "v", "in.lst"},
      {"in.lst", "--vice=v", "--equates=e"},
      {"--vice", "v", "in.lst", "--equates", "e"},
      {"--equates", "e", "--vice", "v", "--", "-in.lst"},
  };
  for (const Args& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    ProcessResult run = exportRun(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, systemText(reportWithoutDa65()));
    EXPECT_EQ(readFile("v"), systemText(fixture("export.vice")));
    EXPECT_EQ(readFile("e"), systemText(fixture("export.equates")));
    std::remove("v");
    std::remove("e");
  }
}

// The listing, kestro's directive file of it and the listing in UTF-16 give
// the same files and the same report.
TEST(ExportFiles, ListingDirectiveFileAndUtf16GiveTheExpectedFiles) {
  TempDir dir;
  copyListing();
  ASSERT_EQ(runProcess(KESTRO_BINARY, {"in.lst", "directives.txt"}).status, 0);
  std::string listing = fixture("export.lst");
  std::u16string wide(listing.begin(), listing.end());
  writeFile("wide.lst", "\xFF\xFE" + utf16Bytes(wide, false));
  for (const char* input : {"in.lst", "directives.txt", "wide.lst"}) {
    SCOPED_TRACE(input);
    ProcessResult run = exportRun({"--vice", "v", "--da65", "d", "--equates", "e", input});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, systemText(fixture("export.report")));
    EXPECT_EQ(readFile("v"), systemText(fixture("export.vice")));
    EXPECT_EQ(readFile("d"), systemText(fixture("export.info")));
    EXPECT_EQ(readFile("e"), systemText(fixture("export.equates")));

    run = exportRun({"--vice", "v", "--constants", "--da65", "d", "--no-comments", input});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile("v"), systemText(fixture("export-constants.vice")));
    EXPECT_EQ(readFile("d"), systemText(fixture("export-nocomments.info")));
    EXPECT_EQ(run.errors.find("comment"), std::string::npos) << "no comments, none reported";
  }
}

TEST(ExportFiles, DashIsStandardOutputWrittenAfterTheFiles) {
  TempDir dir;
  copyListing();
  ProcessResult run = exportRun({"--equates", "-", "--vice", "v", "in.lst"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, systemText(fixture("export.equates")));
  EXPECT_EQ(readFile("v"), systemText(fixture("export.vice")));
  EXPECT_FALSE(fileExists("-"));
}

TEST(ExportFiles, TextThatIsNoListingGivesEmptyFilesAndAWarning) {
  TempDir dir;
  writeFile("empty.lst", "");
  writeFile("prose.txt", "just some text\nwith lines\n");
  for (const char* input : {"empty.lst", "prose.txt"}) {
    ProcessResult run = exportRun({"--equates", "e", input});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile("e"), "");
    EXPECT_NE(run.errors.find("warning: " + std::string(input)), std::string::npos) << run.errors;
  }
  // A listing with nothing to export is still a listing: no warning.
  writeFile("bare.lst", "Symbol   Value        Decimal\n\n0 labels used\n\nC000 :60 RTS\n");
  ProcessResult run = exportRun({"--equates", "e", "bare.lst"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("e"), "");
  EXPECT_EQ(run.errors, "");
}

struct ErrorCase {
  const char* what;
  Args arguments;
  std::string message;  // a line the errors must hold
  Args absent;          // files that must not exist afterwards
  Args keptAsBefore;    // files there before the run, left as they were
};

// Each error: status 1, its message naming the file, no output file of the
// run left behind, and files that were there unchanged unless written.
TEST(ExportErrors, FailedRunsSayWhyAndLeaveNoFileBehind) {
  const std::string fullDevice = fullDevicePath();
  std::vector<ErrorCase> cases = {
      {"missing listing",
       {"--vice", "v", "--equates", "old", "missing.lst"},
       "cannot open missing.lst for reading",
       {"v"},
       {"old"}},
      {"output is the listing",
       {"--vice", "v", "--equates", "in.lst", "in.lst"},
       "in.lst is the listing itself",
       {"v"},
       {"in.lst"}},
      {"output is the listing by another name",
       {"--da65", "./in.lst", "in.lst"},
       "./in.lst is the listing itself",
       {},
       {"in.lst"}},
      {"one output twice", {"--vice", "v", "--da65", "v", "in.lst"}, "v is named for two outputs", {"v"}, {}},
      {"one output twice by another name",
       {"--vice", "old", "--equates", "./old", "in.lst"},
       "./old is named for two outputs",
       {},
       {"old"}},
      {"one new output twice by another name",
       {"--vice", "new", "--da65", "./new", "in.lst"},
       "./new is named for two outputs",
       {"new"},
       {}},
      {"output in a missing folder",
       {"--vice", "v", "--da65", "old", "--equates", "nofolder/d", "in.lst"},
       "cannot open nofolder/d for writing",
       {"v", "nofolder"},
       {"old"}},
      {"output is a folder", {"--vice", "v", "--da65", ".", "in.lst"}, "cannot open . for writing", {"v"}, {}},
  };
  if (!fullDevice.empty()) {
    cases.push_back({"a full disk",
                     {"--vice", "v", "--da65", "old", "--equates", fullDevice, "in.lst"},
                     "error writing " + fullDevice,
                     {"v", "old"},
                     {}});
    cases.push_back({"a full disk before a file not yet written",
                     {"--vice", fullDevice, "--da65", "d", "--equates", "old", "in.lst"},
                     "error writing " + fullDevice,
                     {"d"},
                     {"old"}});
    cases.push_back({"a full disk before standard output",
                     {"--vice", "-", "--equates", fullDevice, "in.lst"},
                     "error writing " + fullDevice,
                     {},
                     {}});
  }
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    copyListing();
    writeFile("old", "an earlier file\n");
    ProcessResult run = exportRun(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(systemText("kestro-export: " + c.message)), std::string::npos) << run.errors;
    for (const std::string& file : c.absent) EXPECT_FALSE(fileExists(file)) << file;
    for (const std::string& file : c.keptAsBefore)
      EXPECT_EQ(readFile(file), file == "old" ? "an earlier file\n" : fixture("export.lst")) << file;
  }
  if (!fullDevice.empty() && !onWindows) {
    struct stat info;
    EXPECT_EQ(stat(fullDevice.c_str(), &info), 0) << "a device is never removed";
  }
}

// The listing stops reading part-way (kestro-export_faulty_reads): the run
// says so, and no output is made, nor one that was there changed.
TEST(ExportErrors, ReadErrorLeavesTheOutputsAlone) {
  TempDir dir;
  copyListing();
  writeFile("old", "an earlier file\n");
  ProcessOptions options;
  options.environment = {{"KESTRO_FAIL_READ_AT", "700"}};
  ProcessResult run = runProcess(KESTRO_EXPORT_FAULTY_READS, {"--vice", "v", "--equates", "old", "in.lst"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, systemText("kestro-export: error reading in.lst\n"));
  EXPECT_FALSE(fileExists("v"));
  EXPECT_EQ(readFile("old"), "an earlier file\n");
}

// kestro-export_faulty reports the requests it served and the blocks still
// live at exit to KESTRO_ALLOC_REPORT and refuses request KESTRO_FAIL_ALLOC.
struct AllocReport {
  unsigned long calls = 0;
  unsigned long live = 0;
};

ProcessResult runFaulty(const Args& arguments, unsigned long failingCall, AllocReport* report) {
  const char* reportFile = "alloc.report";
  std::remove(reportFile);
  ProcessOptions options;
  options.environment = {{"KESTRO_ALLOC_REPORT", reportFile}, {"KESTRO_FAIL_ALLOC", std::to_string(failingCall)}};
  ProcessResult run = runProcess(KESTRO_EXPORT_FAULTY, arguments, options);
  std::ifstream in(reportFile);
  in >> report->calls >> report->live;
  return run;
}

// Each failed allocation ends the run with status 1 and everything
// released, before any output file was made.
TEST(ExportErrors, EveryFailedAllocationEndsTheRunCleanly) {
  TempDir dir;
  // Small, so that the runs are few, but with every array of the export: a
  // name, a repeat, a name left out and comments at two addresses.
  writeFile("in.lst",
            "Symbol   Value        Decimal\n"
            "START           : $c000        49152\n"
            "lda             : $c001        49153\n"
            "1 labels used\n"
            "C000 :A2 10               START:  LDX #$10  ; first\n"
            "                                  ; second\n"
            "C002 :60                          RTS       ; back\n");
  const Args arguments = {"--vice", "v", "--da65", "d", "--equates", "-", "in.lst"};
  AllocReport total;
  ProcessResult clean = runFaulty(arguments, 0, &total);
  ASSERT_EQ(clean.status, 0);
  EXPECT_EQ(total.live, 0u);
  EXPECT_GT(total.calls, 20u);
  std::remove("v");
  std::remove("d");
  for (unsigned long n = 1; n <= total.calls; n++) {
    SCOPED_TRACE("failing request " + std::to_string(n) + " of " + std::to_string(total.calls));
    AllocReport report;
    ProcessResult run = runFaulty(arguments, n, &report);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(report.calls, n) << "the run went on after the failure";
    EXPECT_EQ(report.live, 0u) << "not everything released at exit";
    EXPECT_FALSE(fileExists("v"));
    EXPECT_FALSE(fileExists("d"));
    // A line string says so; a list node leaves its trace line in t.log.
    if (run.errors.empty()) {
      EXPECT_TRUE(fileExists("t.log"));
    } else {
      EXPECT_EQ(run.errors, systemText("kestro-export: out of memory\n"));
    }
    std::remove("t.log");
  }
}

}  // namespace
