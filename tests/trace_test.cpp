// The t.log trace lines: appended whole to an existing log, CR LF inside
// messages, long messages; malloc is linked wrapped (support/refused_malloc.h),
// so that a long message can be refused its heap buffer and must be cut, not
// lost. An unwritable log is reported once.
#include "trace/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/refused_malloc.h"
#include "support/temp_dir.h"

namespace {

std::string pidPrefix() { return std::to_string(getpid()) + " "; }

TEST(TraceLog, AppendsCompleteLinesToExistingLog) {
  TempDir dir;
  writeFile("t.log", "earlier line\r\n");
  EXPECT_EQ(traceLog("ZeigerListe::insert", "", "mem allocation error"), 0);
  EXPECT_EQ(traceLog("where", "detail", "%d items, %s", 3, "done"), 0);
  EXPECT_EQ(traceLogNumbered("where", "", 42, "pos %d", -1), 0);
  EXPECT_EQ(readFile("t.log"), "earlier line\r\n" + pidPrefix() + "ZeigerListe::insert\t\tmem allocation error\r\n" +
                                   pidPrefix() + "where\tdetail\t3 items, done\r\n" + pidPrefix() +
                                   "where\t\t42\tpos -1\r\n");
}

TEST(TraceLog, LineEndsInsideMessagesBecomeCrLf) {
  TempDir dir;
  EXPECT_EQ(traceLog("w", "d", "two\nlines"), 0);
  EXPECT_EQ(readFile("t.log"), pidPrefix() + "w\td\ttwo\r\nlines\r\n");
}

TEST(TraceLog, LongMessagesAreWrittenWhole) {
  for (std::size_t length : {1023, 1024, 1025, 5000}) {
    SCOPED_TRACE(length);
    TempDir dir;
    std::string longText(length, 'x');
    EXPECT_EQ(traceLog("w", "", "%s", longText.c_str()), 0);
    EXPECT_EQ(readFile("t.log"), pidPrefix() + "w\t\t" + longText + "\r\n");
  }
}

TEST(TraceLog, LongMessageWithoutItsHeapBufferIsCut) {
  TempDir dir;
  std::string longText(5000, 'x');
  testalloc::refuseMallocOfSize(longText.size() + 1);
  EXPECT_EQ(traceLog("w", "", "%s", longText.c_str()), 0);
  testalloc::refuseMallocOfSize(0);
  EXPECT_EQ(readFile("t.log"), pidPrefix() + "w\t\t" + longText.substr(0, 1023) + "\r\n");
}

// The null format is the point here, which clang warns about.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
TEST(TraceLog, NullFormatWritesNothing) {
  TempDir dir;
  const char* noFormat = nullptr;
  EXPECT_EQ(traceLog("w", "d", noFormat), 1);
  EXPECT_EQ(traceLogNumbered("w", "d", 1, noFormat), 1);
  EXPECT_FALSE(fileExists("t.log"));
}
#ifdef __clang__
#pragma clang diagnostic pop
#endif

TEST(TraceLog, UnwritableLogReportsOne) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory("t.log"));
  EXPECT_EQ(traceLog("w", "d", "message"), 1);
  EXPECT_EQ(traceLogNumbered("w", "d", 7, "message"), 1);
  EXPECT_EQ(traceLog("w", "d", "again"), 1) << "a failed call leaves no handle behind";
}

}  // namespace
