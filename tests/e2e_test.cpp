// Runs the built binary on small listings in temporary folders and compares
// standard output, exit status and the bytes of every file involved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using Args = std::vector<std::string>;

const std::string usage = "Usage: kestro <infile> <outfile> <comment>\r\n";
const std::string notAllowed = "<infile> == <outfile>, NOT ALLOWED\r\n";
const std::string someListing = "Symbol   Value        Decimal\r\nSTART    :  $c000  49152\r\n";

RunResult kestro(const Args& arguments) { return runBinary(KESTRO_BINARY, arguments); }

TEST(CommandLine, TooFewArgumentsPrintUsage) {
  TempDir dir;
  for (const Args& arguments : {Args{}, Args{"in.lst"}}) {
    RunResult run = kestro(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, callEcho(arguments) + usage);
  }
  EXPECT_FALSE(fileExists("in.lst"));
}

TEST(CommandLine, SameFileUnderAnyNameIsRefusedAndLeftAlone) {
  TempDir dir;
  writeFile("in.lst", someListing);
  ASSERT_EQ(symlink("in.lst", "link.lst"), 0);
  ASSERT_EQ(link("in.lst", "hard.lst"), 0);
  for (const Args& arguments :
       {Args{"in.lst", "in.lst"}, Args{"missing", "missing"}, Args{"in.lst", "./in.lst"}, Args{"in.lst", "link.lst"},
        Args{"hard.lst", "in.lst"}, Args{"in.lst", dir.file("in.lst"), "nocomments"}}) {
    SCOPED_TRACE(arguments[1]);
    RunResult run = kestro(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, callEcho(arguments) + notAllowed);
    EXPECT_EQ(readFile("in.lst"), someListing);
  }
  EXPECT_FALSE(fileExists("missing"));
}

TEST(CommandLine, UnreadableListingIsAnErrorAndCreatesNoOutput) {
  TempDir dir;
  ASSERT_EQ(mkdir("folder", 0755), 0);
  for (const char* listing : {"missing.lst", "folder"}) {
    SCOPED_TRACE(listing);
    RunResult run = kestro({listing, "out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, callEcho({listing, "out.txt"}) + "Cannot open " + listing + " for reading\r\n");
    EXPECT_FALSE(fileExists("out.txt"));
  }
}

TEST(CommandLine, UnwritableOutputIsAnError) {
  TempDir dir;
  writeFile("in.lst", someListing);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  for (const char* output : {"nowhere/out.txt", "folder"}) {
    SCOPED_TRACE(output);
    RunResult run = kestro({"in.lst", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, callEcho({"in.lst", output}) + "Cannot open " + output + " for writing\r\n");
  }
}

TEST(CommandLine, FullDiskIsReported) {
  TempDir dir;
  writeFile("in.lst", someListing);
  RunResult run = kestro({"in.lst", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, callEcho({"in.lst", "/dev/full"}) + "Error writing /dev/full\r\n");
}

TEST(CommandLine, EmptyListingGivesEmptyOutput) {
  TempDir dir;
  for (const std::string& listing : {std::string(""), std::string("\x1a"), std::string("no symbols\r\nhere\r\n")}) {
    writeFile("in.lst", listing);
    writeFile("out.txt", "old content\r\n");
    RunResult run = kestro({"in.lst", "out.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, callEcho({"in.lst", "out.txt"}));
    EXPECT_TRUE(fileExists("out.txt"));
    EXPECT_EQ(readFile("out.txt"), "");
  }
}

TEST(CommandLine, ExtraArgumentsAreOnlyEchoed) {
  TempDir dir;
  writeFile("in.lst", "");
  for (const Args& arguments : {Args{"in.lst", "out.txt", ""}, Args{"in.lst", "out.txt", "x", "y z"}}) {
    RunResult run = kestro(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, callEcho(arguments));
  }
}

}  // namespace
