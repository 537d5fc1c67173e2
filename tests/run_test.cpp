// The run inside the test process: however runKestro ends (a complete run, too
// few names, one file twice, a file that does not open, a read or a write
// error), it returns with both files closed and every line released, not only
// at the exit hook, and runs again; the blocks the run holds outside its lists
// (three slots); that each run of one process judges its own listing; and
// writeOutput on a failing file (a full device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "main/driver.h"
#include "platform/textfile.h"
#include "support/temp_dir.h"
#include "support/test_alloc.h"

namespace {

using Args = std::vector<std::string>;

std::string withoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// The console output is compared without its CRs: the capture reads it back in
// the C library's text mode on Windows.
int run(Args arguments, std::string* console) {
  arguments.insert(arguments.begin(), "kestro");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int status = runKestro(static_cast<int>(arguments.size()), argv.data());
  *console = withoutCr(testing::internal::GetCapturedStdout());
  return status;
}

bool readFails(const char* path) {
  std::FILE* probe = std::fopen(path, "rb");
  char byte;
  bool fails = probe != nullptr && std::fread(&byte, 1, 1, probe) == 0 && std::ferror(probe);
  if (probe != nullptr) std::fclose(probe);
  return fails;
}

// Every case runs in the same process, so the exit hook is registered by the
// first run only.
TEST(Run, EveryEndLeavesNoFileOpenAndNoLineHeld) {
  struct Case {
    Args arguments;
    int status;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"in.lst", "out.txt"}, 0, ""},
      {{"in.lst"}, 1, "Usage: kestro <infile> <outfile> <comment>\n"},
      {{"in.lst", "./in.lst"}, 1, "<infile> == <outfile>, NOT ALLOWED\n"},
      {{"missing.lst", "out.txt"}, 1, "Cannot open missing.lst for reading\n"},
      {{"in.lst", "nowhere/out.txt"}, 1, "Cannot open nowhere/out.txt for writing\n"},
  };
  if (!onWindows) cases.push_back({{"in.lst", "/dev/full"}, 1, "Error writing /dev/full\n"});
  // Opens fine, but its first page is unmapped, so the first read fails.
  if (!onWindows && readFails("/proc/self/mem"))
    cases.push_back({{"/proc/self/mem", "out.txt"}, 1, "Error reading /proc/self/mem\n"});
  for (const Case& c : cases) {
    const std::size_t liveBefore = testalloc::liveBlocks();
    const int descriptorsBefore = openDescriptors();
    std::string echo = "\nCalling of kestro";
    for (const std::string& argument : c.arguments) echo += " " + argument;
    SCOPED_TRACE(echo);
    TempDir dir;
    writeFile("in.lst",
              "Symbol   Value        Decimal\r\nSTART    :  $c000  49152\r\nlabels used\r\nC000 :EA ; go\r\n");
    std::string console;
    EXPECT_EQ(run(c.arguments, &console), c.status);
    EXPECT_EQ(console, echo + "\n" + c.message);
    if (c.status == 0) {
      EXPECT_EQ(readFile("out.txt"), "LABEL   0xc000 \"START\"\r\nCOMMENT   0xC000 \"; go\"\r\n");
    }
    EXPECT_EQ(inputLines.isEmpty(), 1);
    EXPECT_EQ(outputLines.isEmpty(), 1);
    EXPECT_EQ(testalloc::liveBlocks(), liveBefore);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    for (const char* name : {"in.lst", "out.txt"}) {
      std::error_code error;
      std::filesystem::remove(name, error);
      EXPECT_FALSE(error) << name << " is still open";
    }
  }
}

// What a run learns of its listing is its own: a listing whose CRs alone end
// its lines reads as one line, which yields nothing and is warned about, also
// right after a run of a listing with line ends, and not the other way round.
TEST(Run, EachRunJudgesItsOwnListing) {
  const std::string lines = "Symbol   Value        Decimal\r\nSTART    :  $c000  49152\r\nlabels used\r\n";
  std::string crOnly = lines;
  crOnly.erase(std::remove(crOnly.begin(), crOnly.end(), '\n'), crOnly.end());
  const std::string warning =
      "kestro: warning: in.lst holds no symbol table and no \"labels used\" line; the output is empty. Is it an "
      "assembler listing? A UTF-16 listing needs its byte order mark.\n";
  struct Step {
    const char* what;
    std::string listing;
    std::string errors;
  };
  TempDir dir;
  for (const Step& step : {Step{"line ends", lines, ""}, Step{"CRs only", crOnly, warning},
                           Step{"line ends again", lines, ""}, Step{"CRs only again", crOnly, warning}}) {
    SCOPED_TRACE(step.what);
    writeFile("in.lst", step.listing);
    std::string console;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"in.lst", "out.txt"}, &console), 0);
    EXPECT_EQ(withoutCr(testing::internal::GetCapturedStderr()), step.errors);
  }
}

// Three slots: the uses of the scan's entries, an entry's name and a line on its
// way into a list. Whatever they hold goes with the run's release, which leaves
// them free for the next blocks; a block not held is only released.
TEST(Run, HeldBlocksAreReleasedWithTheRun) {
  const std::size_t liveBefore = testalloc::liveBlocks();
  auto lineBlock = [] { return allocBlock(lineBlockSize); };
  void* uses = lineBlock();
  void* name = lineBlock();
  void* line = lineBlock();
  void* fourth = lineBlock();
  void* neverHeld = lineBlock();
  for (void* block : {uses, name, line, fourth}) holdBlock(block);
  releaseHeldBlock(neverHeld);
  releaseHeldBlock(name);
  EXPECT_FALSE(testalloc::isLive(neverHeld));
  EXPECT_FALSE(testalloc::isLive(name));
  releaseRunBlocks();
  EXPECT_FALSE(testalloc::isLive(uses));
  EXPECT_FALSE(testalloc::isLive(line));
  ASSERT_TRUE(testalloc::isLive(fourth)) << "no slot was free for it, so it stays the caller's";
  releaseBlock(fourth);

  void* next = lineBlock();
  holdBlock(next);
  releaseRunBlocks();
  EXPECT_FALSE(testalloc::isLive(next));
  releaseRunBlocks();
  EXPECT_EQ(testalloc::liveBlocks(), liveBefore);
}

#ifndef _WIN32
// The writer notices a failed write itself, not only the close, and releases
// every line all the same. The first line fills the text layer's 64 KiB buffer
// exactly, so that the failure shows at its line end; the next one is longer
// than any such buffer.
TEST(Run, WriteOutputReportsAFailedWriteAndReleasesEveryLine) {
  const std::size_t liveBefore = testalloc::liveBlocks();
  for (const std::string& text : {std::string(64 * 1024, 'x'), std::string(1024 * 1024, 'y'), std::string("last")}) {
    char* line = static_cast<char*>(allocBlock(text.size() + 1));
    std::memcpy(line, text.c_str(), text.size() + 1);
    outputLines.append(line);
  }
  TextFile* full = textOpenWrite("/dev/full");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(writeOutput(full), 0);
  EXPECT_EQ(textClose(full), -1);
  EXPECT_EQ(outputLines.isEmpty(), 1);
  EXPECT_EQ(testalloc::liveBlocks(), liveBefore);
}
#endif

}  // namespace
