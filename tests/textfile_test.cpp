// The text files with DOS conventions: reading (CR and 0x1A dropped, pieces at
// LF and at the buffer's size, lines across the reader's blocks, UTF-16 with a
// byte order mark read as UTF-8, other starts as bytes), writing (LF as CR LF,
// a line with its line end in one call, a long output in growing pieces with
// or without memory for them, failed writes and closes, a full device), the
// console's pieces, file identity and a file past 2 GiB (64-bit offsets, which
// the armhf and Windows builds must use).
//
// The unit tests link malloc wrapped (support/refused_malloc.h): every
// TextFile comes filled with a pattern, with guard bytes of it behind, and the
// reading tests check both before the close. On 32-bit builds (armhf, Windows)
// the UTF-16 units end the block, so a read that writes past them hits the
// guard; on 64-bit builds it lands in the struct's tail padding, which neither
// ASan nor valgrind sees, so the tests also check that the bytes a first whole
// block of units left unwritten at the block's end stay so. Except on Windows
// fopen is linked wrapped too (support/faulty_stream.h): textOpenWrite is
// handed a cookie stream that fails its writes or its close, and readStream
// one that fails a read part-way through a block; without cookie streams
// (Windows) those tests skip. Each write of consolePuts is seen as a message
// of its own (support/stdout_writes.h), so the pieces it cuts without memory
// for its copy are compared, not only their bytes joined. Wine's C library
// reports a failed last flush from fflush but not from fclose, which is why
// textClose checks both.
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/faulty_stream.h"
#include "support/refused_malloc.h"
#include "support/stdout_writes.h"
#include "support/temp_dir.h"

namespace {

const std::size_t writeBuffer = std::size_t{1} << 20;  // what a file written holds back at most

// Every textGets result for a file holding data, read with the given buffer
// size. The file's buffers come filled with a pattern and with guard bytes
// behind them, which a read must leave as they are; so must it the end of the
// block that the first read left unwritten, which is the struct's tail padding
// once a first whole block of UTF-16 units has filled their array.
std::vector<std::string> readAll(const std::string& data, int size = 512) {
  TempDir dir;
  writeFile("in", data);
  testalloc::guardMallocFrom(std::size_t{1} << 16);  // a file's buffers; no stream asks for as much
  TextFile* file = textOpenRead("in");
  testalloc::guardMallocFrom(0);
  EXPECT_NE(file, nullptr);
  std::vector<std::string> pieces;
  std::vector<char> buffer(static_cast<size_t>(size) + 16, '#');
  int stored;
  std::size_t unwrittenTail = 0;
  while ((stored = textGets(file, buffer.data(), size)) > 0) {
    if (pieces.empty()) unwrittenTail = testalloc::lastGuardedTailUnwritten();
    pieces.emplace_back(buffer.data(), static_cast<size_t>(stored));
    EXPECT_EQ(buffer[static_cast<size_t>(stored)], '\0');
  }
  EXPECT_EQ(textError(file), 0);
  EXPECT_TRUE(testalloc::lastGuardIntact()) << "a write past the end of the file's buffers";
  if (!pieces.empty()) {
    EXPECT_EQ(testalloc::lastGuardedTailUnwritten(), unwrittenTail) << "a write past the units";
  }
  testalloc::forgetGuard();
  EXPECT_EQ(textClose(file), 0);
  return pieces;
}

using Pieces = std::vector<std::string>;

TEST(TextRead, DropsCrAndEofBytesAndSplitsAtLf) {
  struct Case {
    const char* name;
    std::string data;
    Pieces expected;
  };
  const std::string l511(511, 'a');
  const std::string l600(600, 'b');
  // A CR that ends the first block, its LF the first byte of the next.
  const std::string x65535(65535, 'x');
  Pieces acrossBlocks;
  for (size_t at = 0; at < x65535.size(); at += 511) acrossBlocks.push_back(x65535.substr(at, 511));
  acrossBlocks.back() += "\n";
  const Case cases[] = {
      {"empty file", "", {}},
      {"crlf lines", "one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"stray cr", "o\rne\r\r\n", {"one\n"}},
      {"no final lf", "one\ntwo", {"one\n", "two"}},
      {"eof byte at end", "one\r\n\x1a", {"one\n"}},
      {"eof bytes inside",
       "o\x1an\x1a\x1a"
       "e\n",
       {"one\n"}},
      {"only cr and eof", "\r\x1a\r", {}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"511 characters", l511 + "\n", {l511, "\n"}},
      {"510 characters", l511.substr(1) + "\n", {l511.substr(1) + "\n"}},
      {"600 characters", l600 + "\r\n", {l600.substr(0, 511), l600.substr(511) + "\n"}},
      {"511 characters and cr lf", l511 + "\r\n" + "c\r\n", {l511, "\n", "c\n"}},
      {"cr lf across blocks", x65535 + "\r\nnext\r\n",
       [&] {
         Pieces pieces = acrossBlocks;
         pieces.push_back("next\n");
         return pieces;
       }()},
      {"a whole block of cr", std::string(65536, '\r') + "one\ntwo", {"one\n", "two"}},
      {"a whole block of eof bytes", std::string(65536, '\x1a') + "one\n", {"one\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.data), c.expected);
  }
}

std::string littleEndian(const std::u16string& text) { return "\xff\xfe" + utf16Bytes(text, false); }
std::string bigEndian(const std::u16string& text) { return "\xfe\xff" + utf16Bytes(text, true); }

// The lines of converted text as the reader yields them, for text without
// lines longer than 510 bytes.
Pieces linesOf(const std::string& text) {
  Pieces lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Converted first, then read by the DOS rules; each row in both byte orders.
TEST(TextRead, Utf16WithByteOrderMarkIsReadAsUtf8) {
  struct Case {
    const char* name;
    std::u16string text;
    Pieces expected;
  };
  const std::u16string a300(300, u'\u00e4');
  std::string a300Utf8;
  for (int i = 0; i < 300; i++) a300Utf8 += "\xc3\xa4";
  // The reader takes 16384 units at a time: the first block ends in the pair's high half.
  std::u16string beforeEdge;
  std::string beforeEdgeUtf8;
  for (int i = 0; i < 16383; i++) {
    char16_t unit = i % 100 == 99 ? u'\n' : static_cast<char16_t>(u'a' + i % 26);
    beforeEdge += unit;
    beforeEdgeUtf8 += static_cast<char>(unit);
  }
  // The held high half then waits before a whole block of units.
  std::u16string blockAfterEdge;
  for (int i = 0; i < 16400; i++) blockAfterEdge += i % 80 == 79 ? u'\n' : u'z';
  const Case cases[] = {
      {"only the mark", u"", {}},
      {"crlf lines", u"one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"every sequence length",
       u"Gr\u00fc\u00dfe \u65e5\U0001F600\n",
       {"Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5\xf0\x9f\x98\x80\n"}},
      {"eof units and stray cr", u"o\x1an\re\r\n\x1a", {"one\n"}},
      {"units with CR, LF or 0x1A bytes",
       u"\u0d0a\u1a0d\u0a0d\u0a1a\n",
       {"\xe0\xb4\x8a\xe1\xa8\x8d\xe0\xa8\x8d\xe0\xa8\x9a\n"}},
      {"zero unit", std::u16string(u"ab\0cd\n", 6), {std::string("ab\0cd\n", 6)}},
      {"lone surrogates",
       u"a" + std::u16string(1, 0xD800) + u"b" + std::u16string(1, 0xDC00) + u"\n" + std::u16string(1, 0xD83D),
       {"a\xed\xa0\x80"
        "b\xed\xb0\x80\n",
        "\xed\xa0\xbd"}},
      {"a mark inside and a second one",
       u"\ufeffa\ufeff\n",
       {"\xef\xbb\xbf"
        "a\xef\xbb\xbf\n"}},
      {"pieces of 511 converted bytes", a300 + u"\n", {a300Utf8.substr(0, 511), a300Utf8.substr(511) + "\n"}},
      {"a pair across two blocks", beforeEdge + u"\U0001F600\n", linesOf(beforeEdgeUtf8 + "\xf0\x9f\x98\x80\n")},
      {"a pair across two blocks, a whole block after it", beforeEdge + u"\U0001F600" + blockAfterEdge,
       linesOf(beforeEdgeUtf8 + "\xf0\x9f\x98\x80" + std::string(blockAfterEdge.begin(), blockAfterEdge.end()))},
      {"a high half ending the data at a block's end", beforeEdge + std::u16string(1, 0xD83D),
       linesOf(beforeEdgeUtf8 + "\xed\xa0\xbd")},
      {"two lows at the start of their range", std::u16string(2, 0xDC00) + u"\n", {"\xed\xb0\x80\xed\xb0\x80\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(littleEndian(c.text)), c.expected) << "little-endian";
    EXPECT_EQ(readAll(bigEndian(c.text)), c.expected) << "big-endian";
  }
}

// Only the two UTF-16 marks at the very start count; an odd last byte is no unit.
TEST(TextRead, OtherStartsAreReadAsBytes) {
  struct Case {
    const char* name;
    std::string data;
    Pieces expected;
  };
  const Case cases[] = {
      {"odd last byte, little-endian", littleEndian(u"one\n") + "x", {"one\n"}},
      {"odd last byte, big-endian", bigEndian(u"one\ntwo") + "x", {"one\n", "two"}},
      {"a mark and one byte", "\xff\xfex", {}},
      {"one byte", "a", {"a"}},
      {"one byte 0xFF", "\xff", {"\xff"}},
      {"cr lf alone", "\r\n", {"\n"}},
      {"UTF-16 without a mark", utf16Bytes(u"on\n", false), {std::string("o\0n\0\n", 5), std::string(1, '\0')}},
      {"UTF-8 mark", "\xef\xbb\xbfone\n", {"\xef\xbb\xbfone\n"}},
      {"UTF-16 marks later", "a\xff\xfe\xfe\xff\n", {"a\xff\xfe\xfe\xff\n"}},
      {"marks apart", "\xff\r\xfe\n", {"\xff\xfe\n"}},
      {"big-endian mark apart", "\xfe\r\xff\n", {"\xfe\xff\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(c.data), c.expected);
  }
}

TEST(TextRead, CloseAfterReadingHalfwayReturnsZero) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 20000; i++) lines += "line " + std::to_string(i) + "\r\n";
  writeFile("bytes.lst", lines);
  writeFile("utf16.lst", "\xff\xfe" + utf16Bytes(std::u16string(lines.begin(), lines.end()), false));
  for (const char* name : {"bytes.lst", "utf16.lst"}) {
    SCOPED_TRACE(name);
    TextFile* file = textOpenRead(name);
    ASSERT_NE(file, nullptr);
    char buffer[512];
    for (int i = 0; i < 10000; i++) ASSERT_GT(textGets(file, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "line 9999\n");
    EXPECT_EQ(textError(file), 0);
    EXPECT_EQ(textClose(file), 0);
  }
}

TEST(TextRead, ZeroByteEndsTheStoredStringButNotTheRead) {
  // The zero byte is stored like any other byte; the read still runs to the LF.
  TempDir dir;
  writeFile("in", std::string("ab\0cd\nef\n", 9));
  TextFile* file = textOpenRead("in");
  char buffer[512];
  ASSERT_EQ(textGets(file, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("ab\0cd\n", 6));
  ASSERT_EQ(textGets(file, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "ef\n");
  EXPECT_EQ(textGets(file, buffer, sizeof buffer), 0);
  textClose(file);
}

TEST(TextRead, LinesAcrossBlockBoundaries) {
  // Lines straddling the reader's internal blocks, with CRs everywhere and an
  // 0x1A byte in a few of the blocks only.
  std::string data;
  Pieces expected;
  for (int i = 0; i < 40000; i++) {
    std::string line = std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x');
    data += line + (i % 9000 == 0 ? "\x1a\r\n" : "\r\n");
    expected.push_back(line + "\n");
  }
  EXPECT_EQ(readAll(data), expected);
}

TEST(TextRead, DirectoriesAndMissingFilesDoNotOpen) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory("folder"));
  EXPECT_EQ(textOpenRead("folder"), nullptr);
  EXPECT_EQ(textOpenRead("missing"), nullptr);
  EXPECT_EQ(textOpenWrite("folder"), nullptr);
  EXPECT_EQ(textOpenWrite("missing/out"), nullptr);
}

// File sizes past 31 bits, which 32-bit systems keep apart from their plain
// file calls: a listing over 2 GB must open, and must still be known as the
// output's file, or a run would empty it. Sparse, so only its first line
// takes room.
TEST(LargeFile, OpensAndIsKnownAsItselfPast2Gb) {
  TempDir dir;
  writeFile("big.lst", "one\r\n");
  std::error_code error;
  std::filesystem::resize_file("big.lst", (std::uintmax_t{1} << 31) + 4096, error);
  if (error) GTEST_SKIP() << "no file over 2 GB here: " << error.message();
  EXPECT_EQ(sameFile("big.lst", "./big.lst"), 1);
  TextFile* file = textOpenRead("big.lst");
  ASSERT_NE(file, nullptr);
  char buffer[16];
  EXPECT_EQ(textGets(file, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "one\n");
  EXPECT_EQ(textClose(file), 0);
}

TEST(TextWrite, EveryLfBecomesCrLfAndNothingElseChanges) {
  TempDir dir;
  TextFile* file = textOpenWrite("out");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(textPuts(file, "a\nb\r\x1a\n"), 0);
  std::string big(200000, 'z');
  EXPECT_EQ(textPuts(file, big.c_str()), 0);
  EXPECT_EQ(textPuts(file, "\n"), 0);
  EXPECT_EQ(textClose(file), 0);
  EXPECT_EQ(readFile("out"), "a\r\nb\r\x1a\r\n" + big + "\r\n");

  file = textOpenAppend("out");
  textPuts(file, "c\n");
  EXPECT_EQ(textClose(file), 0);
  EXPECT_EQ(readFile("out"), "a\r\nb\r\x1a\r\n" + big + "\r\nc\r\n");
}

TEST(TextWrite, LineEndsAcrossBufferBoundaries) {
  TempDir dir;
  std::string text;
  std::string expected;
  for (int i = 0; i < 60000; i++) {
    std::string line(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26));
    text += line + "\n";
    expected += line + "\r\n";
  }
  TextFile* file = textOpenWrite("out");
  ASSERT_NE(file, nullptr);
  for (size_t at = 0; at < text.size(); at += 1000) EXPECT_EQ(textPuts(file, text.substr(at, 1000).c_str()), 0);
  EXPECT_EQ(textClose(file), 0);
  EXPECT_EQ(readFile("out"), expected);
}

// A line and its end as textPuts of the line and of "\n" write them: lines
// that fit the rest of the buffer or end at its edge, lines with line ends of
// their own, and lines longer than the buffer.
TEST(TextWrite, PutLineWritesWhatPutsWritesWithALineEnd) {
  TempDir dir;
  std::vector<std::string> lines = {"", "a\nb", "\n",
                                    std::string(writeBuffer + 1000, 'y') + "\n" + std::string(3, 'w')};
  for (int i = 0; i < 40000; i++)
    lines.push_back(std::string(static_cast<size_t>(i % 9), static_cast<char>('a' + i % 26)));
  for (TextFile* (*open)(const char*) : {textOpenWrite, textOpenWriteSystem}) {
    TextFile* byLine = open("line");
    TextFile* byPuts = open("puts");
    ASSERT_NE(byLine, nullptr);
    ASSERT_NE(byPuts, nullptr);
    for (const std::string& line : lines) {
      EXPECT_EQ(textPutLine(byLine, line.c_str()), 0);
      textPuts(byPuts, line.c_str());
      textPuts(byPuts, "\n");
    }
    EXPECT_EQ(textClose(byLine), 0);
    EXPECT_EQ(textClose(byPuts), 0);
    const std::string byLineBytes = readFile("line");
    const std::string byPutsBytes = readFile("puts");
    EXPECT_TRUE(byLineBytes == byPutsBytes)
        << "first difference at byte "
        << std::mismatch(byLineBytes.begin(), byLineBytes.end(), byPutsBytes.begin(), byPutsBytes.end()).first -
               byLineBytes.begin();
  }
}

// A long output is written in ever larger pieces: 5 MiB here, past the first
// two growths of the pending bytes' buffer (the second one frees the block of
// the first); without memory for a larger one the file is written all the
// same.
TEST(TextWrite, LongOutputIsWrittenWholeWithOrWithoutLargerBuffers) {
  TempDir dir;
  std::string expected;
  for (bool withMemory : {true, false}) {
    SCOPED_TRACE(withMemory ? "with memory" : "without memory for larger buffers");
    if (!withMemory) testalloc::refuseMallocFrom(std::size_t{1} << 17);
    TextFile* file = textOpenWrite("out");
    ASSERT_NE(file, nullptr);
    expected.clear();
    for (int i = 0; expected.size() < 5 * writeBuffer; i++) {
      std::string line(static_cast<size_t>(i % 71), static_cast<char>('a' + i % 26));
      EXPECT_EQ(i % 2 == 0 ? textPutLine(file, line.c_str()) : textPuts(file, (line + "\n").c_str()), 0);
      expected += line + "\r\n";
    }
    EXPECT_EQ(textClose(file), 0);
    testalloc::refuseMallocFrom(0);
    EXPECT_TRUE(readFile("out") == expected);
  }
}

#ifndef _WIN32
TEST(TextWrite, FullDeviceIsReported) {
  TextFile* file = textOpenWrite("/dev/full");
  ASSERT_NE(file, nullptr);
  textPuts(file, "a line\n");
  EXPECT_EQ(textClose(file), -1);
}
#endif

// A failed write is reported from then on; a failed last flush by the close,
// also where the C library's fclose does not report it (Wine's).
TEST(TextWrite, FailedWritesAreReported) {
  const std::string device = fullDevicePath();
  if (device.empty()) GTEST_SKIP() << "no full device on this system";
  TextFile* file = textOpenWrite(device.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(textPuts(file, "a line\n"), 0) << "held in the buffer";
  EXPECT_EQ(textClose(file), -1) << "the last flush failed";

  file = textOpenWrite(device.c_str());
  ASSERT_NE(file, nullptr);
  const std::string block(writeBuffer + 1000, 'x');
  EXPECT_EQ(textPuts(file, block.c_str()), -1) << "a full buffer written";
  EXPECT_EQ(textPuts(file, "\n"), -1) << "after a failed write";
  EXPECT_EQ(textPutLine(file, "a line"), -1) << "after a failed write";
  EXPECT_EQ(textError(file), 1);
  EXPECT_EQ(textClose(file), -1);
}

// Without memory for its buffers a file does not open, and its stream is
// closed again: on Windows an open file could not be removed.
TEST(TextOpen, WithoutMemoryForItsBuffersNothingStaysOpen) {
  TempDir dir;
  writeFile("in.lst", "one\r\n");
  const int descriptorsBefore = openDescriptors();
  testalloc::refuseMallocFrom(std::size_t{1} << 16);  // a file's buffers; no stream asks for as much
  TextFile* reading = textOpenRead("in.lst");
  TextFile* writing = textOpenWrite("out.txt");
  TextFile* appending = textOpenAppend("t.log");
  testalloc::refuseMallocFrom(0);
  EXPECT_EQ(reading, nullptr);
  EXPECT_EQ(writing, nullptr);
  EXPECT_EQ(appending, nullptr);
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
  for (const char* name : {"in.lst", "out.txt", "t.log"}) EXPECT_TRUE(std::filesystem::remove(name)) << name;
}

TEST(TextRead, BufferOfOneByteOrNoneStoresNothing) {
  TempDir dir;
  writeFile("in", "one\n");
  TextFile* file = textOpenRead("in");
  ASSERT_NE(file, nullptr);
  char buffer[2] = {'#', '#'};
  EXPECT_EQ(textGets(file, buffer, 0), 0);
  EXPECT_EQ(buffer[0], '#') << "no room even for the zero byte";
  EXPECT_EQ(textGets(file, buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(textGets(file, buffer, 2), 1);
  EXPECT_STREQ(buffer, "o");
  EXPECT_EQ(textClose(file), 0);
}

// Console text too long for the stack buffer, with its heap copy and, when that
// cannot be had, in pieces: nothing lost, doubled or left without its CR.
TEST(Console, LongTextIsWrittenWholeWithOrWithoutMemory) {
  std::string text = "\nCalling of";
  for (int i = 0; i < 40; i++) text += " \xc3\x84rger_\xe6\x97\xa5" + std::to_string(i) + (i % 7 == 0 ? "\n" : "");
  const std::size_t lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::string expected;
  for (char c : text) expected += c == '\n' && !onWindows ? std::string("\r\n") : std::string(1, c);
  for (bool withMemory : {true, false}) {
    testing::internal::CaptureStdout();
    if (!withMemory) testalloc::refuseMallocOfSize(text.size() + lineEnds + 1);  // the copy with CR LF line ends
    consolePuts(text.c_str());
    testalloc::refuseMallocOfSize(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected)
        << (withMemory ? "in one write" : "in pieces") << "; on Windows the capture reads CR LF back as LF";
  }
}

// Each write of consolePuts as it reaches the system. Without memory for its
// copy the text goes out in pieces through a stack buffer, none of which may
// end inside a character: a Windows console would show such a piece as bytes
// of its code page.
TEST(Console, EachPieceEndsAtACharacter) {
  struct Case {
    const char* name;
    std::string text;
    bool withMemory;
    Pieces expected;
  };
  const std::string a(126, 'a');
  const std::string b(200, 'b');
  auto times = [](int count, const std::string& text) {
    std::string result;
    for (int i = 0; i < count; i++) result += text;
    return result;
  };
  const Case cases[] = {
      {"short, without memory", "\xc3\x84rger\n", false, {"\xc3\x84rger\r\n"}},
      {"long, with memory", b + "\n" + b, true, {b + "\r\n" + b}},
      {"filling the stack buffer", std::string(253, 'c') + "\n", false, {std::string(253, 'c') + "\r\n"}},
      {"a byte longer", std::string(254, 'c') + "\n", false, {std::string(127, 'c'), std::string(127, 'c'), "\r\n"}},
      {"ASCII", std::string(300, 'b'), false, {std::string(127, 'b'), std::string(127, 'b'), std::string(46, 'b')}},
      {"only line ends", std::string(300, '\n'), false, {times(127, "\r\n"), times(127, "\r\n"), times(46, "\r\n")}},
      {"two bytes across the cut",
       a + "\xc3\xa4" + b,
       false,
       {a, "\xc3\xa4" + std::string(125, 'b'), std::string(75, 'b')}},
      {"three bytes across the cut",
       a.substr(1) + "\xe6\x97\xa5" + b,
       false,
       {a.substr(1), "\xe6\x97\xa5" + std::string(124, 'b'), std::string(76, 'b')}},
      {"four bytes across the cut",
       a.substr(2) + "\xf0\x9f\x98\x80" + b,
       false,
       {a.substr(2), "\xf0\x9f\x98\x80" + std::string(123, 'b'), std::string(77, 'b')}},
      {"two bytes each",
       times(150, "\xc3\xa4"),
       false,
       {times(63, "\xc3\xa4"), times(63, "\xc3\xa4"), times(24, "\xc3\xa4")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pieces written = stdoutWrites([&c] {
      if (!c.withMemory) testalloc::refuseMallocFrom(1);
      consolePuts(c.text.c_str());
      testalloc::refuseMallocFrom(0);
    });
    EXPECT_EQ(written, c.expected);
  }
}

// The close reports what the C library took but could not write: a failed
// flush, a failed close, and a write to a terminal hung up, which an
// unbuffered glibc stream reports done while it sets the stream's error flag.
TEST(TextWrite, CloseReportsEveryFailureOfTheStream) {
  struct Case {
    const char* name;
    StreamFaults faults;
    int result;
  };
  TempDir dir;
  auto faults = [](bool writeFails, bool closeFails, int buffering) {
    StreamFaults f;
    f.writeFails = writeFails;
    f.closeFails = closeFails;
    f.buffering = buffering;
    return f;
  };
  const Case cases[] = {
      {"all written", faults(false, false, _IOFBF), 0},
      {"all written, unbuffered", faults(false, false, _IONBF), 0},
      {"the flush fails", faults(true, false, _IOFBF), -1},
      {"the write fails, reported done", faults(true, false, _IONBF), -1},
      {"the write fails, line-buffered", faults(true, false, _IOLBF), -1},
      {"the close fails", faults(false, true, _IOFBF), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written;
    std::FILE* stream = faultyStream("w", c.faults, "", &written);
    if (stream == nullptr) GTEST_SKIP() << "no cookie streams in this C library";
    openNextAs(stream);
    TextFile* file = textOpenWrite("out.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(textPuts(file, "a line\n"), 0) << "held in the buffer";
    EXPECT_EQ(textClose(file), c.result);
    if (c.result == 0) {
      EXPECT_EQ(written, "a line\r\n");
    }
  }
}

// The one fread of the program: a read error part-way through a block is an
// error, however much the read got before it; a short read alone is the end.
TEST(StreamRead, AnErrorPartWayThroughABlockIsReported) {
  struct Case {
    const char* name;
    std::size_t dataSize;
    long failsAfter;
    std::size_t got;
    int failed;
  };
  const std::size_t block = 1 << 16;
  const Case cases[] = {
      {"fails at once", block, 0, 0, 1},
      {"fails after 100 bytes", block, 100, 100, 1},
      {"fails a byte before the block's end", block, static_cast<long>(block) - 1, block - 1, 1},
      {"fails just after the block", 2 * block, static_cast<long>(block), block, 0},
      {"ends after 100 bytes", 100, -1, 100, 0},
      {"ends with the block", block, -1, block, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamFaults faults;
    faults.readFailsAfter = c.failsAfter;
    const std::string data(c.dataSize, 'x');
    std::FILE* stream = faultyStream("r", faults, data);
    if (stream == nullptr) GTEST_SKIP() << "no cookie streams in this C library";
    std::vector<unsigned char> buffer(block);
    int failed = 0;
    EXPECT_EQ(readStream(stream, buffer.data(), block, &failed), c.got);
    EXPECT_EQ(failed, c.failed);
    std::fclose(stream);
  }
}

TEST(SameFile, ComparesDeviceAndInode) {
  TempDir dir;
  writeFile("x", "data");
  std::filesystem::create_hard_link("x", "hard");
  writeFile("y", "data");
  EXPECT_EQ(sameFile("x", "./x"), 1);
  EXPECT_EQ(sameFile("hard", "x"), 1);
  EXPECT_EQ(sameFile(".", dir.path().c_str()), 1);
  EXPECT_EQ(sameFile("x", "y"), 0) << "two different existing files";
  EXPECT_EQ(sameFile("x", "missing"), 0);
  if (onWindows) {
    EXPECT_EQ(sameFile("X", "x"), 1);
    EXPECT_EQ(sameFile(".\\x", "x"), 1);
    writeFile("long file name.txt", "data");
    const std::string shortName = shortPathName("long file name.txt");
    if (shortName != "long file name.txt") {
      EXPECT_EQ(sameFile(shortName.c_str(), "long file name.txt"), 1);
    }
  } else {
    std::filesystem::create_symlink("x", "link");
    EXPECT_EQ(sameFile("link", "x"), 1);
  }
}

}  // namespace
