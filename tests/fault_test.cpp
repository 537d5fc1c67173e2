// Makes the faults a run can meet happen, and every run must end cleanly:
// - kestro_faulty, the program on a test heap (support/fault_heap.h), fails
//   each allocation of a whole example run in turn (line strings, working
//   copies, list nodes), with the name index in three shares so that each
//   share's arrays fail too;
// - kestro_faulty_chunks, the program's pools on the system memory stand-in
//   (support/fault_chunks.h), refuses each chunk of longer runs in turn (while
//   the listing is read, while the names are indexed, while the scan runs, also
//   with the mappings off the huge-page boundary) and each growth of a chunk
//   list, and every chunk must have come back;
// - kestro_faulty_reads, the program with a reader that fails once
//   KESTRO_FAIL_READ_AT bytes are read (support/fault_reads.cpp), gives the
//   read error on every system;
// - the file system refusing: no read permission, a folder named t.log, the
//   system's own read error, a full disk.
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

// kestro_faulty reports requests and live blocks; kestro_faulty_chunks
// mappings, ranges still mapped, chunk list growths and the size it refused.
struct AllocReport {
  unsigned long calls = 0;
  unsigned long live = 0;
  unsigned long listGrowths = 0;
  unsigned long refusedSize = 0;
};

AllocReport readReport() {
  AllocReport report;
  std::ifstream in(reportFile);
  in >> report.calls >> report.live >> report.listGrowths >> report.refusedSize;
  return report;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

ProcessResult runFaulty(const Args& arguments, unsigned long failingCall, const char* binary = KESTRO_FAULTY,
                        const Environment& faults = {}) {
  std::remove(reportFile);
  ProcessOptions options;
  options.environment = {{"KESTRO_ALLOC_REPORT", reportFile}, {"KESTRO_FAIL_ALLOC", std::to_string(failingCall)}};
  options.environment.insert(options.environment.end(), faults.begin(), faults.end());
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
                            unsigned long constructionRequests, const Environment& faults = {}) {
  std::remove("t.log");
  ProcessResult run = runFaulty(arguments, n, binary, faults);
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

struct Failure {
  FailedAllocation what;
  unsigned long refusedSize;  // kestro_faulty_chunks only
};

struct FailureCounts {
  std::string cleanOutput;  // the output file of the run without failure
  std::size_t lineStrings = 0;
  std::size_t listNodes = 0;
  std::vector<Failure> failures;  // of request 1, 2, ...
};

// Counts the requests of a clean run, then fails each of them in turn.
FailureCounts failEachRequest(const char* binary, const Args& arguments, unsigned long constructionRequests,
                              const Environment& faults = {}) {
  ProcessResult clean = runFaulty(arguments, 0, binary, faults);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.errors, "");
  AllocReport total = readReport();
  EXPECT_GT(total.calls, constructionRequests);
  EXPECT_EQ(total.live, 0u);
  FailureCounts counts;
  counts.cleanOutput = readFile(arguments[1]);
  for (unsigned long n = 1; n <= total.calls; n++) {
    SCOPED_TRACE("failing request " + std::to_string(n) + " of " + std::to_string(total.calls));
    FailedAllocation failed = runFailing(binary, arguments, n, constructionRequests, faults);
    counts.lineStrings += failed == FailedAllocation::lineString;
    counts.listNodes += failed == FailedAllocation::listNode;
    counts.failures.push_back(Failure{failed, readReport().refusedSize});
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

// Symbol entries only, each made an EQU and a LABEL line: the scan takes two
// line blocks and two nodes for every line read, so that both pools ask for
// chunks while it runs. With spoilt set, the header is spoilt: the same lines,
// read alike, and nothing for the scan to do.
std::string entryListing(int entries, bool spoilt = false) {
  std::string listing = spoilt ? "Symbol  Value        Decimal\n" : "Symbol   Value        Decimal\n";
  for (int i = 0; i < entries; i++) listing += "S" + std::to_string(i) + " : $c000 #S" + std::to_string(i) + "\n";
  return listing;
}

const unsigned long hugePageSize = 2ul * 1024 * 1024;

// The real pools on system memory that refuses each mapping in turn, with the
// mappings of a huge page or more placed where the system puts them, or a page
// past or a page before a 2 MiB boundary (not on Windows, which has nothing to
// trim). Requests up to the last of the same lines read without a scan fall
// while the listing is read, the later ones while it is scanned; in both,
// chunks of line blocks and of nodes, small and large ones, are refused.
class ChunkFailure : public ::testing::TestWithParam<unsigned long> {};

TEST_P(ChunkFailure, EveryChunkWhileReadingOrScanningEndsTheRunCleanly) {
  TempDir dir;
  const Environment misaligned = {{"KESTRO_CHUNK_MISALIGNMENT", std::to_string(GetParam())}};
  writeFile("in.lst", entryListing(6000));
  writeFile("spoilt.lst", entryListing(6000, true));
  ASSERT_EQ(runFaulty({"spoilt.lst", "spoilt.txt"}, 0, KESTRO_FAULTY_CHUNKS, misaligned).status, 0);
  const unsigned long whileReading = readReport().calls;
  ASSERT_EQ(runProcess(KESTRO_BINARY, {"in.lst", "plain.txt"}).status, 0);

  FailureCounts counts = failEachRequest(KESTRO_FAULTY_CHUNKS, {"in.lst", "out.txt"}, 1, misaligned);
  EXPECT_EQ(counts.cleanOutput, readFile("plain.txt"));
  struct Seen {
    std::size_t lineBlocks = 0, nodes = 0, small = 0, large = 0;
  } reading, scanning;
  for (std::size_t n = 2; n <= counts.failures.size(); n++) {
    const Failure& failure = counts.failures[n - 1];
    Seen& seen = n <= whileReading ? reading : scanning;
    seen.lineBlocks += failure.what == FailedAllocation::lineString;
    seen.nodes += failure.what == FailedAllocation::listNode;
    (failure.refusedSize < hugePageSize ? seen.small : seen.large)++;
  }
  for (const Seen* seen : {&reading, &scanning}) {
    SCOPED_TRACE(seen == &reading ? "while reading" : "while scanning");
    EXPECT_GE(seen->lineBlocks, 1u);
    EXPECT_GE(seen->nodes, 1u);
    EXPECT_GE(seen->small, 1u);
    EXPECT_GE(seen->large, 1u);
  }
}

#ifdef _WIN32
const unsigned long placements[] = {0};
#else
const unsigned long pageSize = static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
const unsigned long placements[] = {0, pageSize, hugePageSize - pageSize};
#endif

INSTANTIATE_TEST_SUITE_P(Placements, ChunkFailure, ::testing::ValuesIn(placements),
                         [](const ::testing::TestParamInfo<unsigned long>& info) {
                           if (info.param == 0) return std::string("WhereTheSystemPutsThem");
                           return std::string(info.param < hugePageSize / 2 ? "APagePast" : "APageBefore") +
                                  "TheBoundary";
                         });

// The name index keeps a byte per trie node in an array, the root and one node
// per name character; where they come to 513, that array is a line block. When
// the listing read has filled the first chunk of line blocks, the index asks
// for the second one.
TEST(ChunkFailure, ChunkRefusedWhileIndexingEndsTheRunCleanly) {
  TempDir dir;
  auto mappingsOfARun = [](const std::string& listing) {
    writeFile("in.lst", listing);
    EXPECT_EQ(runFaulty({"in.lst", "out.txt"}, 0, KESTRO_FAULTY_CHUNKS).status, 0);
    EXPECT_EQ(readReport().live, 0u);
    return readReport().calls;
  };
  auto filler = [](int lines) {
    std::string text;
    for (int i = 0; i < lines; i++) text += "x\n";
    return text;
  };
  // The longest listing read with as many chunks as one line: the lines the
  // first chunk of line blocks holds.
  const unsigned long oneLine = mappingsOfARun(filler(1));
  int fit = 1;
  int over = 1024;
  while (over - fit > 1) {
    int middle = (fit + over) / 2;
    (mappingsOfARun(filler(middle)) == oneLine ? fit : over) = middle;
  }
  // Nine entries that yield nothing, with names of 57 characters, or the last
  // one up to two characters less; nothing else of the run takes a line block.
  auto indexListing = [&filler, fit](std::size_t lastNameLength) {
    std::string listing = "Symbol   Value        Decimal\n";
    for (int entry = 0; entry < 9; entry++)
      listing += std::string(entry < 8 ? 57 : lastNameLength, static_cast<char>('A' + entry)) + " : $0000\n";
    return listing + filler(fit - 10);
  };
  ASSERT_EQ(mappingsOfARun(indexListing(55)), oneLine) << "a trie of 512 nodes comes from the heap";
  ASSERT_EQ(mappingsOfARun(indexListing(56)), oneLine + 1) << "a trie of 513 nodes takes line blocks";
  const Args arguments = {"in.lst", "out.txt"};
  EXPECT_EQ(runFailing(KESTRO_FAULTY_CHUNKS, arguments, oneLine + 1, 1), FailedAllocation::lineString);
  EXPECT_LT(readReport().refusedSize, hugePageSize);
}

// A pool makes its chunk list with its first chunk: the node pool while the
// global lists are built, the pool of line blocks for the first line read.
TEST(ChunkFailure, ChunkListGrowthRefusedEndsTheRunCleanly) {
  TempDir dir;
  writeFile("in.lst", demoListing);
  const Args arguments = {"in.lst", "out.txt"};
  ASSERT_EQ(runFaulty(arguments, 0, KESTRO_FAULTY_CHUNKS).status, 0);
  ASSERT_EQ(readReport().listGrowths, 2u);
  for (unsigned long growth : {1ul, 2ul}) {
    SCOPED_TRACE("failing growth " + std::to_string(growth));
    std::remove("t.log");
    ProcessResult run =
        runFaulty(arguments, 0, KESTRO_FAULTY_CHUNKS, {{"KESTRO_FAIL_CHUNK_LIST", std::to_string(growth)}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "");
    AllocReport report = readReport();
    EXPECT_EQ(report.listGrowths, growth) << "the run went on after the failure";
    EXPECT_EQ(report.live, 0u);
    EXPECT_GT(report.refusedSize, 0u);
    if (growth == 1) {
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(readFile("t.log"), nodeTrace(run.pid, "ZeigerListe::ZeigerListe"));
    } else {
      EXPECT_EQ(run.output, callEcho(arguments) + "\r\nMalloc Error!");
      EXPECT_FALSE(fileExists("t.log"));
    }
  }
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
