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

ProcessResult runFaulty(const Args& arguments, unsigned long failingCall) {
  std::remove(reportFile);
  ProcessOptions options;
  options.environment = {{"KESTRO_ALLOC_REPORT", reportFile}, {"KESTRO_FAIL_ALLOC", std::to_string(failingCall)}};
  return runProcess(KESTRO_FAULTY, arguments, options);
}

std::string nodeTrace(pid_t pid, const char* where) {
  return std::to_string(pid) + " " + where + "\t\tmem allocation error\r\n";
}

std::size_t countLines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

class AllocationFailure : public ::testing::TestWithParam<Args> {};

// Allocations 1 and 2 are the end nodes of the global lists, made before main;
// every other one is a line string, a working copy of the scan or a list node.
TEST_P(AllocationFailure, EveryAllocationOfTheExampleRunEndsTheRunCleanly) {
  const Args& arguments = GetParam();
  TempDir dir;
  writeFile("in.lst", demoListing);
  ProcessResult clean = runFaulty(arguments, 0);
  ASSERT_EQ(clean.status, 0);
  ASSERT_EQ(clean.errors, "");
  AllocReport total = readReport();
  ASSERT_GT(total.calls, 2u);
  ASSERT_EQ(total.live, 0u);
  const std::size_t listNodes = countLines(demoListing) + countLines(readFile("out.txt"));

  std::size_t lineFailures = 0;
  std::size_t nodeFailures = 0;
  for (unsigned long n = 1; n <= total.calls; n++) {
    SCOPED_TRACE("failing allocation " + std::to_string(n) + " of " + std::to_string(total.calls));
    std::remove("t.log");
    ProcessResult run = runFaulty(arguments, n);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    AllocReport report = readReport();
    EXPECT_EQ(report.calls, n) << "the run went on after the failure";
    EXPECT_EQ(report.live, 0u) << "blocks not released at exit";
    if (n <= 2) {
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(readFile("t.log"), nodeTrace(run.pid, "ZeigerListe::ZeigerListe"));
    } else if (run.output == callEcho(arguments) + "\r\nMalloc Error!") {
      lineFailures++;
      EXPECT_FALSE(fileExists("t.log"));
    } else {
      nodeFailures++;
      EXPECT_EQ(run.output, callEcho(arguments));
      EXPECT_EQ(readFile("t.log"), nodeTrace(run.pid, "ZeigerListe::insert"));
    }
  }
  EXPECT_EQ(nodeFailures, listNodes) << "one node per input line and per output line";
  EXPECT_GE(lineFailures, listNodes) << "at least one string per node";
}

INSTANTIATE_TEST_SUITE_P(CommentsOnAndOff, AllocationFailure,
                         ::testing::Values(Args{"in.lst", "out.txt"}, Args{"in.lst", "out.txt", "nocomments"}),
                         [](const ::testing::TestParamInfo<Args>& info) {
                           return info.param.size() > 2 ? "CommentsOff" : "CommentsOn";
                         });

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

#ifndef _WIN32
TEST(IoFault, ReadErrorIsReported) {
  TempDir dir;
  // Opens fine, but its first page is unmapped, so the first read fails.
  const std::string listing = "/proc/self/mem";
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
