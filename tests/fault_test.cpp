// Makes the faults a run can meet happen: every allocation of a whole run of
// the example listing failing in turn, and the file system refusing a file.
// Standard error must stay empty throughout, so any sanitizer report fails.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using Args = std::vector<std::string>;

const std::string demoListing = readFile(KESTRO_EXAMPLES "/demo.lst");
const char* const reportFile = "alloc.report";

struct AllocReport {
  unsigned long calls = 0;
  unsigned long live = 0;
};

AllocReport readReport() {
  AllocReport report;
  std::ifstream in(reportFile);
  in >> report.calls >> report.live;
  return report;
}

ProcessResult runFaulty(const Args& arguments, unsigned long failingCall, const char* binary = KESTRO_FAULTY) {
  std::remove(reportFile);
  ProcessOptions options;
  options.environment = {{"KESTRO_ALLOC_REPORT", reportFile}, {"KESTRO_FAIL_ALLOC", std::to_string(failingCall)}};
  return runProcess(binary, arguments, options);
}

std::string nodeTrace(pid_t pid, const char* where) {
  return std::to_string(pid) + " " + where + "\t\tmem allocation error\r\n";
}

std::size_t countLines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

enum class FailedAllocation { listConstruction, lineString, listNode };

// Runs the fault build with request n failing, checks that the run ended at
// once, cleanly and with everything released, and tells from the console and
// t.log what failed. The first constructionRequests requests are those of the
// global lists' constructors, made before main.
FailedAllocation runFailing(const char* binary, const Args& arguments, unsigned long n,
                            unsigned long constructionRequests) {
  std::remove("t.log");
  ProcessResult run = runFaulty(arguments, n, binary);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "");
  AllocReport report = readReport();
  EXPECT_EQ(report.calls, n) << "the run went on after the failure";
  EXPECT_EQ(report.live, 0u) << "not everything released at exit";
  if (n <= constructionRequests) {
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(readFile("t.log"), nodeTrace(run.pid, "ZeigerListe::ZeigerListe"));
    return FailedAllocation::listConstruction;
  }
  if (run.output == callEcho(arguments) + "\r\nMalloc Error!") {
    EXPECT_FALSE(fileExists("t.log"));
    return FailedAllocation::lineString;
  }
  EXPECT_EQ(run.output, callEcho(arguments));
  EXPECT_EQ(readFile("t.log"), nodeTrace(run.pid, "ZeigerListe::insert"));
  return FailedAllocation::listNode;
}

struct FailureCounts {
  std::string cleanOutput;  // the output file of the run without failure
  std::size_t lineStrings = 0;
  std::size_t listNodes = 0;
};

// Counts the requests of a clean run, then fails each of them in turn.
FailureCounts failEachRequest(const char* binary, const Args& arguments, unsigned long constructionRequests) {
  ProcessResult clean = runFaulty(arguments, 0, binary);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.errors, "");
  AllocReport total = readReport();
  EXPECT_GT(total.calls, constructionRequests);
  EXPECT_EQ(total.live, 0u);
  FailureCounts counts;
  counts.cleanOutput = readFile(arguments[1]);
  for (unsigned long n = 1; n <= total.calls; n++) {
    SCOPED_TRACE("failing request " + std::to_string(n) + " of " + std::to_string(total.calls));
    FailedAllocation failed = runFailing(binary, arguments, n, constructionRequests);
    counts.lineStrings += failed == FailedAllocation::lineString;
    counts.listNodes += failed == FailedAllocation::listNode;
  }
  return counts;
}

class AllocationFailure : public ::testing::TestWithParam<Args> {};

// Allocations 1 and 2 are the end nodes of the global lists, made before main;
// every other one is a line string, a working copy of the scan or a list node.
TEST_P(AllocationFailure, EveryAllocationOfTheExampleRunEndsTheRunCleanly) {
  TempDir dir;
  writeFile("in.lst", demoListing);
  FailureCounts failures = failEachRequest(KESTRO_FAULTY, GetParam(), 2);
  const std::size_t listNodes = countLines(demoListing) + countLines(failures.cleanOutput);
  EXPECT_EQ(failures.listNodes, listNodes) << "one node per input line and per output line";
  EXPECT_GE(failures.lineStrings, listNodes) << "at least one string per node";
}

INSTANTIATE_TEST_SUITE_P(CommentsOnAndOff, AllocationFailure,
                         ::testing::Values(Args{"in.lst", "out.txt"}, Args{"in.lst", "out.txt", "nocomments"}),
                         [](const ::testing::TestParamInfo<Args>& info) {
                           return info.param.size() > 2 ? "CommentsOff" : "CommentsOn";
                         });

// The real pools, on a listing long enough for several chunks of line blocks and
// of nodes: a chunk the system refuses is the failed allocation of the block or
// node that needed it. The pools return their chunks once every slot is back,
// so no live chunk at exit means that everything was released. Both lists take
// their end nodes from the first node chunk.
TEST(AllocationFailure, EveryChunkOfALongRunEndsTheRunCleanly) {
  TempDir dir;
  std::string listing;
  for (int copy = 0; copy < 100; copy++) listing += demoListing;
  writeFile("in.lst", listing);
  FailureCounts failures = failEachRequest(KESTRO_FAULTY_CHUNKS, {"in.lst", "out.txt"}, 1);
  EXPECT_GE(failures.lineStrings, 3u) << "chunks of line blocks";
  EXPECT_GE(failures.listNodes, 1u) << "chunks of nodes after the first";
}

TEST(AllocationFailure, NodeFailureWithUnwritableLogStillEndsCleanly) {
  TempDir dir;
  writeFile("in.lst", demoListing);
  ASSERT_TRUE(std::filesystem::create_directory("t.log"));
  const unsigned long firstLineNode = 4;  // after the two end nodes and the first line string
  ProcessResult run = runFaulty({"in.lst", "out.txt"}, firstLineNode);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, callEcho({"in.lst", "out.txt"}));
  EXPECT_EQ(readReport().live, 0u);
  EXPECT_TRUE(std::filesystem::is_directory("t.log"));
}

TEST(IoFault, UnwritableLogDoesNotDisturbARun) {
  TempDir dir;
  writeFile("in.lst", demoListing);
  ProcessResult plain = runProcess(KESTRO_BINARY, {"in.lst", "plain.txt"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_TRUE(std::filesystem::create_directory("t.log"));
  ProcessResult run = runProcess(KESTRO_BINARY, {"in.lst", "out.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, callEcho({"in.lst", "out.txt"}));
  EXPECT_EQ(readFile("out.txt"), readFile("plain.txt"));
}

// The listing stops reading after a given number of bytes (kestro_faulty_reads):
// at once, within the byte order mark, within the first block and after it,
// also in a UTF-16 listing. The output file is left empty.
TEST(IoFault, ReadErrorIsReported) {
  TempDir dir;
  std::string longListing;
  for (int copy = 0; copy < 40; copy++) longListing += demoListing;  // more than one block of the reader
  const std::string utf16Listing =
      "\xff\xfe" + utf16Bytes(std::u16string(demoListing.begin(), demoListing.end()), false);
  struct Case {
    const char* what;
    std::string listing;
    std::size_t failAt;
  };
  for (const Case& c :
       {Case{"first read", demoListing, 0}, Case{"second byte", demoListing, 1}, Case{"first block", demoListing, 700},
        Case{"second block", longListing, 66000}, Case{"UTF-16", utf16Listing, 1201}}) {
    SCOPED_TRACE(c.what);
    writeFile("in.lst", c.listing);
    writeFile("out.txt", "old content\r\n");
    ProcessOptions options;
    options.environment = {{"KESTRO_FAIL_READ_AT", std::to_string(c.failAt)}};
    ProcessResult run = runProcess(KESTRO_FAULTY_READS, {"in.lst", "out.txt"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, callEcho({"in.lst", "out.txt"}) + "Error reading in.lst\r\n");
    EXPECT_EQ(readFile("out.txt"), "");
    EXPECT_FALSE(fileExists("t.log"));
    ASSERT_EQ(runProcess(KESTRO_BINARY, {"in.lst", "plain.txt"}).status, 0);
    options.environment = {{"KESTRO_FAIL_READ_AT", std::to_string(c.listing.size() + 1)}};
    run = runProcess(KESTRO_FAULTY_READS, {"in.lst", "out.txt"}, options);
    EXPECT_EQ(run.status, 0) << "the same listing read to its end";
    EXPECT_EQ(readFile("out.txt"), readFile("plain.txt"));
  }
}

// The system's own read error, where this system gives one: the program's
// own reader must see it too. Under Wine the same file is Z:\proc\self\mem.
TEST(IoFault, ReadErrorOfTheSystemIsReported) {
  if (onWindows && !underWine()) GTEST_SKIP() << "no file that fails to read on Windows itself";
  TempDir dir;
  // Opens fine, but its first page is unmapped, so the first read fails.
  const std::string listing = onWindows ? "Z:\\proc\\self\\mem" : "/proc/self/mem";
  std::FILE* probe = std::fopen(listing.c_str(), "rb");
  char byte;
  bool readFails = probe != nullptr && std::fread(&byte, 1, 1, probe) == 0 && std::ferror(probe);
  if (probe != nullptr) std::fclose(probe);
  if (!readFails) GTEST_SKIP() << listing << " does not fail to read here";
  ProcessResult run = runProcess(KESTRO_BINARY, {listing, "out.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, callEcho({listing, "out.txt"}) + "Error reading " + listing + "\r\n");
  EXPECT_EQ(readFile("out.txt"), "");
}

#ifndef _WIN32
TEST(IoFault, ListingWithoutReadPermissionIsNotOpened) {
  TempDir dir;
  writeFile("readable.lst", demoListing);
  writeFile("in.lst", demoListing);
  ASSERT_EQ(chmod("in.lst", 0200), 0);
  ProcessOptions options;
  if (geteuid() == 0) {
    // Root reads every file, so the run happens as an ordinary user.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root and there is no user 'nobody' to drop to";
    options.switchUser = true;
    options.userId = nobody->pw_uid;
    options.groupId = nobody->pw_gid;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    if (runProcess(KESTRO_BINARY, {}, options).status != 1)
      GTEST_SKIP() << "user 'nobody' cannot run " << KESTRO_BINARY << " (a parent folder is closed to it)";
  } else if (access("in.lst", R_OK) == 0) {
    GTEST_SKIP() << "this user reads files without read permission";
  }
  ProcessResult control = runProcess(KESTRO_BINARY, {"readable.lst", "control.txt"}, options);
  ASSERT_EQ(control.status, 0) << "the same user reads a readable listing in this folder";

  ProcessResult run = runProcess(KESTRO_BINARY, {"in.lst", "out.txt"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, callEcho({"in.lst", "out.txt"}) + "Cannot open in.lst for reading\r\n");
  EXPECT_FALSE(fileExists("out.txt"));
}

#endif

}  // namespace
