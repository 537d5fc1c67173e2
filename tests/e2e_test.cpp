// Runs the built binary on small listings in temporary folders and compares
// standard output, exit status and the bytes of every file involved, among
// them the example listing against fixtures/demo*.expected and generated
// listings against the reference model. One table serves both systems, with
// rows for one of them only (symbolic links and missing read permission on
// Linux; another case, .\ and 8.3 short names on Windows). Under Wine the full
// disk and the system's read error are Linux's own, Z:\dev\full and
// Z:\proc\self\mem; those rows skip on Windows itself. On Windows each run
// starts kestro.exe through support/run_process_windows.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/reference_scan.h"
#include "support/run_binary.h"
#include "support/run_process.h"
#include "support/synthetic_listing.h"
#include "support/temp_dir.h"

namespace {

using Args = std::vector<std::string>;

const std::string usage = "Usage: kestro <infile> <outfile> <comment>\r\n";
const std::string notAllowed = "<infile> == <outfile>, NOT ALLOWED\r\n";
const std::string someListing = "Symbol   Value        Decimal\r\nSTART    :  $c000  49152\r\n";

RunResult kestro(const Args& arguments) { return runBinary(KESTRO_BINARY, arguments); }

// The console of a run whose listing does not open.
std::string listingNotOpened(const std::string& listing, const std::string& output) {
  return callEcho({listing, output}) + "Cannot open " + listing + " for reading\r\n";
}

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
  writeFile("long listing name.lst", someListing);
  std::filesystem::create_hard_link("in.lst", "hard.lst");
  std::vector<Args> spellings = {Args{"in.lst", "in.lst"}, Args{"missing", "missing"}, Args{"in.lst", "./in.lst"},
                                 Args{"hard.lst", "in.lst"}, Args{"in.lst", dir.file("in.lst"), "nocomments"}};
  if (onWindows) {
    spellings.push_back({"in.lst", "IN.LST"});
    spellings.push_back({".\\in.lst", "in.lst"});
    std::string shortName = shortPathName("long listing name.lst");
    if (shortName != "long listing name.lst") spellings.push_back({shortName, "long listing name.lst"});
  } else {
    std::filesystem::create_symlink("in.lst", "link.lst");
    spellings.push_back({"in.lst", "link.lst"});
  }
  for (const Args& arguments : spellings) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    RunResult run = kestro(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, callEcho(arguments) + notAllowed);
    EXPECT_EQ(readFile("in.lst"), someListing);
    EXPECT_EQ(readFile("long listing name.lst"), someListing);
  }
  EXPECT_FALSE(fileExists("missing"));
}

// Two folders with one inode number on different devices (the roots of two
// file systems often share one), so that a run let through stops harmlessly
// at opening the listing.
bool findInodeTwins(std::string* first, std::string* second) {
  const char* const folders[] = {"/",        "/proc", "/sys",           "/dev", "/dev/pts",
                                 "/dev/shm", "/run",  "/sys/fs/cgroup", "/tmp"};
  struct stat infos[sizeof folders / sizeof folders[0]];
  for (std::size_t i = 0; i < sizeof folders / sizeof folders[0]; i++) {
    if (stat(folders[i], &infos[i]) != 0 || !S_ISDIR(infos[i].st_mode)) continue;
    for (std::size_t j = 0; j < i; j++) {
      if (infos[j].st_ino == infos[i].st_ino && infos[j].st_dev != infos[i].st_dev && S_ISDIR(infos[j].st_mode)) {
        *first = folders[j];
        *second = folders[i];
        return true;
      }
    }
  }
  return false;
}

TEST(CommandLine, OneInodeNumberOnTwoDevicesIsNotOneFile) {
  std::string listing;
  std::string output;
  if (!findInodeTwins(&listing, &output)) GTEST_SKIP() << "no two folders share an inode number across devices here";
  TempDir dir;
  RunResult run = kestro({listing, output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, listingNotOpened(listing, output));
}

TEST(CommandLine, UnreadableListingIsAnErrorAndCreatesNoOutput) {
  TempDir dir;
  std::filesystem::create_directory("folder");
  for (const char* listing : {"missing.lst", "folder"}) {
    SCOPED_TRACE(listing);
    RunResult run = kestro({listing, "out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, listingNotOpened(listing, "out.txt"));
    EXPECT_FALSE(fileExists("out.txt"));
  }
}

TEST(CommandLine, UnwritableOutputIsAnError) {
  TempDir dir;
  writeFile("in.lst", someListing);
  std::filesystem::create_directory("folder");
  for (const char* output : {"nowhere/out.txt", "folder"}) {
    SCOPED_TRACE(output);
    RunResult run = kestro({"in.lst", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, callEcho({"in.lst", output}) + "Cannot open " + output + " for writing\r\n");
  }
}

#ifndef _WIN32
TEST(CommandLine, FullDiskIsReported) {
  TempDir dir;
  writeFile("in.lst", someListing);
  RunResult run = kestro({"in.lst", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, callEcho({"in.lst", "/dev/full"}) + "Error writing /dev/full\r\n");
}
#endif

#ifdef _WIN32
// Its manifest keeps Windows from treating the program as a legacy one, whose
// writes into protected folders go silently to the user's VirtualStore.
TEST(CommandLine, ProgramDeclaresItsExecutionLevel) {
  HMODULE program = LoadLibraryExA(KESTRO_BINARY, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  HRSRC resource = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // the application manifest
  ASSERT_NE(resource, nullptr);
  std::string manifest(static_cast<const char*>(LockResource(LoadResource(program, resource))),
                       SizeofResource(program, resource));
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
  FreeLibrary(program);
}
#endif

#ifdef _WIN32
// Wine's C library reports the failed last flush from fflush only.
TEST(CommandLine, FullDiskUnderWineIsReported) {
  const std::string device = fullDevicePath();
  if (device.empty()) GTEST_SKIP() << "no full device on Windows itself";
  TempDir dir;
  writeFile("in.lst", someListing);
  RunResult run = kestro({"in.lst", device});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, callEcho({"in.lst", device}) + "Error writing " + device + "\r\n");
}
#endif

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

// A text that yields nothing because it is no listing, or one that the reader
// cannot see as one, gets a word on standard error; standard output, the
// emptied output file and status 0 stay as for any complete run. A listing
// with both sections but nothing to write gets none.
TEST(CommandLine, ListingThatYieldsNothingIsWarnedAbout) {
  const std::string demo = readFile(KESTRO_EXAMPLES "/demo.lst");
  std::string utf32("\xff\xfe\0\0", 4);  // its mark begins like UTF-16LE's
  for (char c : demo) utf32 += std::string(1, c) + std::string(3, '\0');
  std::string crOnly;
  for (char c : demo)
    if (c != '\n') crOnly += c;
  auto warning = [](const std::string& name) {
    return "kestro: warning: " + name +
           " holds no symbol table and no \"labels used\" line; the output is empty. Is it an assembler listing? A "
           "UTF-16 listing needs its byte order mark.\r\n";
  };
  struct Case {
    const char* what;
    std::string name;
    std::string listing;
    bool warned;
  };
  for (const Case& c : {
           Case{"UTF-16 without its mark", "in.lst", utf16Bytes(std::u16string(demo.begin(), demo.end()), false), true},
           Case{"UTF-32", "in.lst", utf32, true},
           Case{"CR-only line ends", "in.lst", crOnly, true},
           Case{"a text that is no listing", "\xc3\x84rger.txt", "Dear reader,\r\nno listing here.\r\n", true},
           Case{"an empty file", "in.lst", "", true},
           Case{"only the symbol table header", "in.lst", "Symbol   Value        Decimal\r\n\r\n", false},
           Case{"only the labels used line", "in.lst", "0 labels used\r\n", false},
           Case{"both sections, nothing to write", "in.lst",
                "Symbol   Value        Decimal\r\n\r\nPRINT  :   <macro>\r\n\r\n0 labels used\r\nC000 :EA  NOP\r\n",
                false},
       }) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(c.name, c.listing);
    writeFile("out.txt", "old content\r\n");
    ProcessResult run = runProcess(KESTRO_BINARY, {c.name, "out.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, callEcho({c.name, "out.txt"}));
    EXPECT_EQ(run.errors, c.warned ? warning(c.name) : "");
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

// Names that the ANSI code page of Windows lacks, or would turn into another
// name: each reaches its own file and no other.
TEST(CommandLine, FileNamesReachTheFileSystemUnchanged) {
  TempDir dir;
  const std::string fullWidthIn = "\xef\xbd\x89\xef\xbd\x8e.lst";  // "in" in full-width letters
  const std::string japaneseName = "\xe6\x97\xa5\xe6\x9c\xac.txt";
  writeFile("in.lst", someListing);
  writeFile(fullWidthIn, readFile(KESTRO_EXAMPLES "/demo.lst"));
  RunResult run = kestro({fullWidthIn, japaneseName});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, callEcho({fullWidthIn, japaneseName}));
  EXPECT_EQ(readFile(japaneseName), readFile(KESTRO_FIXTURES "/demo.expected"));
  EXPECT_EQ(readFile("in.lst"), someListing);

  // A Windows name may hold a lone surrogate (here U+D800, in the program's
  // byte strings ED A0 80); it must not turn into the replacement character's name.
  const std::string loneSurrogate = "a\xed\xa0\x80.lst";
  writeFile("a\xef\xbf\xbd.lst", someListing);
  std::filesystem::remove(std::filesystem::u8path(fullWidthIn));
  for (const std::string& missing : {fullWidthIn, loneSurrogate}) {
    SCOPED_TRACE(missing);
    run = kestro({missing, "out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, listingNotOpened(missing, "out.txt"));
    EXPECT_FALSE(fileExists("out.txt"));
  }
}

// Names at the edges of each UTF-8 sequence length and of UTF-16 (U+FFFF,
// the first and the last pair), and a long name of three-byte characters, one
// unit each in UTF-16: each reaches its files, and the messages show it.
TEST(CommandLine, NamesAtTheEdgesOfUtf8AndUtf16) {
  TempDir dir;
  std::string cjk80;
  for (int i = 0; i < 80; i++) cjk80 += "\xe6\x97\xa5";
  const std::string demo = readFile(KESTRO_EXAMPLES "/demo.lst");
  const std::string expected = readFile(KESTRO_FIXTURES "/demo.expected");
  for (const std::string& name :
       {std::string("\xc2\x80"), std::string("\xdf\xbf"), std::string("\xe0\xa0\x80"), std::string("\xef\xbf\xbf"),
        std::string("\xf0\x90\x80\x80"), std::string("\xf4\x8f\xbf\xbf"), cjk80}) {
    SCOPED_TRACE(name);
    const std::string listing = "in" + name + ".lst";
    const std::string output = name + ".txt";
    writeFile(listing, demo);
    RunResult run = kestro({listing, output});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, callEcho({listing, output}));
    EXPECT_EQ(readFile(output), expected);
    std::filesystem::remove(std::filesystem::u8path(listing));
    run = kestro({listing, "out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, listingNotOpened(listing, "out.txt"));
    EXPECT_FALSE(fileExists("out.txt"));
  }
}

// A pattern is a name like any other: on Windows the C library's start-up
// does not expand it either.
TEST(CommandLine, WildcardsAreNotExpanded) {
  TempDir dir;
  writeFile("a.lst", someListing);
  writeFile("b.lst", someListing);
  for (const char* pattern : {"*.lst", "?.lst"}) {
    SCOPED_TRACE(pattern);
    RunResult run = kestro({pattern, "out.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, listingNotOpened(pattern, "out.txt"));
    EXPECT_EQ(readFile("a.lst"), someListing);
    EXPECT_EQ(readFile("b.lst"), someListing);
    EXPECT_FALSE(fileExists("out.txt"));
  }
}

std::string withCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

TEST(Conversion, ExampleListingMatchesTheGoldenFiles) {
  struct Case {
    Args extra;
    const char* expected;
  };
  for (const Case& c : {Case{{}, "demo.expected"}, Case{{"off"}, "demo-nocomments.expected"},
                        Case{{"", "more"}, "demo-nocomments.expected"}}) {
    TempDir dir;
    Args arguments = {KESTRO_EXAMPLES "/demo.lst", "out.txt"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    for (const char* round : {"first run", "run over the existing output"}) {
      SCOPED_TRACE(std::string(c.expected) + ", " + round);
      RunResult run = kestro(arguments);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.output, callEcho(arguments));
      EXPECT_EQ(readFile("out.txt"), readFile(std::string(KESTRO_FIXTURES "/") + c.expected));
    }
  }
}

// As Windows PowerShell 5.1 saves a listing: UTF-16 with a byte order mark.
TEST(Conversion, Utf16ListingsMatchTheGoldenFiles) {
  const std::string demo = readFile(KESTRO_EXAMPLES "/demo.lst");
  const std::u16string demoText(demo.begin(), demo.end());  // ASCII
  struct Case {
    const char* what;
    std::string listing;
  };
  for (const Case& c : {Case{"little-endian", "\xff\xfe" + utf16Bytes(demoText, false)},
                        Case{"big-endian", "\xfe\xff" + utf16Bytes(demoText, true)},
                        Case{"big-endian, odd last byte", "\xfe\xff" + utf16Bytes(demoText, true) + "A"}}) {
    TempDir dir;
    writeFile("in.lst", c.listing);
    for (const Args& arguments : {Args{"in.lst", "out.txt"}, Args{"in.lst", "out.txt", "off"}}) {
      SCOPED_TRACE(std::string(c.what) + (arguments.size() > 2 ? ", comments off" : ", comments on"));
      RunResult run = kestro(arguments);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.output, callEcho(arguments));
      EXPECT_EQ(readFile("out.txt"),
                readFile(KESTRO_FIXTURES +
                         std::string(arguments.size() > 2 ? "/demo-nocomments.expected" : "/demo.expected")));
    }
  }
}

TEST(Conversion, Utf16ListingKeepsItsCharacters) {
  TempDir dir;
  const std::u16string listing =
      u"Symbol   Value        Decimal\r\n"
      u"GR\u00dc\u00df   : $c000  49152\r\n"
      u"labels used\r\n"
      u"C000 :EA      GR\u00dc\u00df: NOP  ; gr\u00fc\u00df \u65e5\u672c \U0001F600 " +
      std::u16string(1, 0xD800) + u"\r\n";
  writeFile("in.lst", "\xff\xfe" + utf16Bytes(listing, false));
  RunResult run = kestro({"in.lst", "out.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("out.txt"),
            "LABEL   0xc000 \"GR\xc3\x9c\xc3\x9f\"\r\n"
            "COMMENT   0xC000 \"; gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xed\xa0\x80\"\r\n");
}

// The whole program, files and console included, against the model of the
// scan on generated listings: cheap enough to run on every system.
TEST(Conversion, GeneratedListingsMatchTheModel) {
  TempDir dir;
  for (int size : {300, 3000}) {
    for (std::uint64_t seed : {3, 8}) {
      std::vector<std::string> listing = realisticListing(size, size / 10, seed);
      writeFile("in.lst", listingText(listing));
      for (const Args& arguments : {Args{"in.lst", "out.txt"}, Args{"in.lst", "out.txt", "nocomments"}}) {
        SCOPED_TRACE("lines " + std::to_string(size) + ", seed " + std::to_string(seed) + ", " +
                     std::to_string(arguments.size()) + " arguments");
        RunResult run = kestro(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, callEcho(arguments));
        std::string expected;
        for (const std::string& line : referenceScan(listing, arguments.size() == 2)) expected += line + "\r\n";
        EXPECT_EQ(readFile("out.txt"), expected);
      }
    }
  }
}

TEST(Conversion, LineEndsLongLinesAndZeroBytes) {
  TempDir dir;
  const std::string x504(504, 'x');
  const std::string y88(88, 'y');
  std::string listing = "Symbol   Value        Decimal\r\nMID\rDLE : $c0\r00\r\nlabels used\r\n";
  listing += std::string("C000 :EA ; a\0 lost ; b\r\n", 24);
  listing += "C001 :;" + x504 + ";" + y88 + "\r\n";  // 600 characters
  listing += "C002 :;" + x504 + "\r\n; after 511\r\n";
  listing += "C003 :;" + x504 + ";\r\n";  // 512 characters
  listing += "; last line without LF\x1a";
  writeFile("in.lst", listing);
  RunResult run = kestro({"in.lst", "out.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile("out.txt"), withCrLf("LABEL   0xc000 \"MIDDLE\"\n"
                                          "COMMENT   0xC000 \"; a\"\n"
                                          "COMMENT   0xC001 \";" +
                                          x504 +
                                          "\"\n"
                                          "COMMENT_LINE   0xC001 \";" +
                                          y88 +
                                          "\"\n"
                                          "COMMENT   0xC002 \";" +
                                          x504 +
                                          "\"\n"
                                          "COMMENT_LINE   0xC002 \"; after 511\"\n"
                                          "COMMENT   0xC003 \";" +
                                          x504 +
                                          "\"\n"
                                          "COMMENT_LINE   0xC003 \";\"\n"
                                          "COMMENT_LINE   0xC003 \"; last line without LF\"\n"));
}

}  // namespace
