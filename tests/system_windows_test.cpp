// What only the Windows build has: the UTF-8/UTF-16 conversion of names and
// console text, names at the edges of UTF-16 through the text files (a name
// with a lone surrogate runs on Windows only: Wine keeps names as UTF-8), the
// file identity Windows gives, chunks free again after returnMemoryChunk
// (VirtualQuery) and a chunk's pages filled ahead of the program
// (QueryWorkingSetEx), one write per consolePuts into a message-mode pipe, and
// the program's own memcpy and memmove (in words, in SSE2 vectors and the
// choice between them) against a copy byte by byte, with every overlap.
#include "platform/system_windows.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory_chunks.h"
#include "platform/textfile.h"
#include "support/temp_dir.h"

namespace {

struct Spelling {
  std::string bytes;
  std::wstring wide;
};

// Both ways, every kind of sequence: one to four bytes, a pair of units and
// lone surrogates, which only the extension to UTF-8 can carry.
TEST(WideText, ConvertsBothWaysWithoutLoss) {
  for (const Spelling& s :
       {Spelling{"", L""}, Spelling{"in.lst", L"in.lst"}, Spelling{"\xc3\xa4", L"\x00e4"},
        Spelling{"\xe6\x97\xa5", L"\x65e5"}, Spelling{"\xf0\x9f\x98\x80", L"\xd83d\xde00"},
        Spelling{"\xf4\x8f\xbf\xbf", L"\xdbff\xdfff"}, Spelling{"a\xed\xa0\x80.lst", L"a\xd800.lst"},
        Spelling{"\xed\xb8\x80\xed\xa0\xbd", L"\xde00\xd83d"}}) {
    SCOPED_TRACE(s.bytes);
    wchar_t* wide = wideText(s.bytes.c_str());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), s.wide);
    std::free(wide);
    char* bytes = byteText(s.wide.c_str());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes), s.bytes);
    std::free(bytes);
  }
}

TEST(WideText, RefusesBytesThatEncodeNoText) {
  // A stray or missing continuation byte, overlong forms, beyond U+10FFFF.
  for (const char* bytes : {"\x80", "a\xc3", "\xe6\x97", "\xe6\x97x", "\xc0\xae", "\xe0\x80\xae", "\xf0\x80\x80\xae",
                            "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xff"}) {
    SCOPED_TRACE(bytes);
    wchar_t* wide = wideText(bytes);
    EXPECT_EQ(wide, nullptr);
    std::free(wide);
  }
}

// What two names of one file share, and what may differ between them.
TEST(SameFileInformation, ComparesWhatBelongsToTheFile) {
  BY_HANDLE_FILE_INFORMATION file = {};
  file.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  file.ftCreationTime = {100, 1};
  file.ftLastAccessTime = {300, 1};
  file.ftLastWriteTime = {200, 1};
  file.dwVolumeSerialNumber = 0;  // Wine's for every file system without a device
  file.nFileSizeLow = 627;
  file.nNumberOfLinks = 1;
  file.nFileIndexLow = 12;
  struct Case {
    const char* what;
    void (*change)(BY_HANDLE_FILE_INFORMATION*);
    int same;
  };
  for (const Case& c : {
           Case{"another volume", [](BY_HANDLE_FILE_INFORMATION* i) { i->dwVolumeSerialNumber = 1; }, 0},
           Case{"another index", [](BY_HANDLE_FILE_INFORMATION* i) { i->nFileIndexHigh = 1; }, 0},
           Case{"another creation time", [](BY_HANDLE_FILE_INFORMATION* i) { i->ftCreationTime.dwLowDateTime++; }, 0},
           Case{"another write time", [](BY_HANDLE_FILE_INFORMATION* i) { i->ftLastWriteTime.dwHighDateTime++; }, 0},
           Case{"another link count", [](BY_HANDLE_FILE_INFORMATION* i) { i->nNumberOfLinks = 2; }, 0},
           Case{"hidden under this name", [](BY_HANDLE_FILE_INFORMATION* i) { i->dwFileAttributes |= 2; }, 1},
           Case{"read meanwhile", [](BY_HANDLE_FILE_INFORMATION* i) { i->ftLastAccessTime.dwLowDateTime++; }, 1},
       }) {
    SCOPED_TRACE(c.what);
    BY_HANDLE_FILE_INFORMATION other = file;
    c.change(&other);
    EXPECT_EQ(sameFileInformation(&file, &other), c.same);
  }
}

// Names at the edges of UTF-8 and UTF-16 through the layer's own files: each
// file is made under exactly those units, and read and recognised again.
TEST(WindowsNames, EdgesOfUtf16ReachTheirFiles) {
  TempDir dir;
  std::wstring cjk80(80, L'\x65e5');
  std::string cjk80Bytes;
  for (int i = 0; i < 80; i++) cjk80Bytes += "\xe6\x97\xa5";
  std::vector<Spelling> spellings = {{"\xc2\x80", L"\x0080"},
                                     {"\xdf\xbf", L"\x07ff"},
                                     {"\xe0\xa0\x80", L"\x0800"},
                                     {"\xef\xbf\xbf", L"\xffff"},
                                     {"\xf0\x90\x80\x80", L"\xd800\xdc00"},
                                     {"\xf4\x8f\xbf\xbf", L"\xdbff\xdfff"},
                                     {cjk80Bytes, cjk80}};
  // Wine keeps names as UTF-8 on the Linux side, where a lone surrogate has no
  // form: it refuses to create such a file, which Windows makes.
  if (!underWine()) spellings.push_back({"a\xed\xa0\x80", L"a\xd800"});
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.bytes);
    const std::string name = s.bytes + ".txt";
    const std::wstring wideName = s.wide + L".txt";
    TextFile* file = textOpenWrite(name.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(textPuts(file, "x\n"), 0);
    EXPECT_EQ(textClose(file), 0);
    EXPECT_NE(GetFileAttributesW(wideName.c_str()), INVALID_FILE_ATTRIBUTES) << "no file of that name";
    file = textOpenRead(name.c_str());
    ASSERT_NE(file, nullptr);
    char line[8];
    EXPECT_EQ(textGets(file, line, sizeof line), 2);
    EXPECT_STREQ(line, "x\n");
    EXPECT_EQ(textClose(file), 0);
    EXPECT_EQ(sameFile(name.c_str(), (".\\" + name).c_str()), 1);
    EXPECT_NE(DeleteFileW(wideName.c_str()), 0);
  }
}

// Every chunk goes back to the system whole: its range is free again.
struct Copy {
  const char* name;
  void (*copy)(void* destination, const void* source, std::size_t size);
};

void memmoveCopy(void* destination, const void* source, std::size_t size) { std::memmove(destination, source, size); }

// Sizes up to a few vectors, a source at every alignment and a destination
// before, on and after it within one buffer (so overlapping either way) or in
// another; the buffers must come out as a byte copy leaves them, nothing
// written outside the destination.
TEST(MemoryCopies, CopyAsBytesDoWithAnyOverlap) {
  std::vector<Copy> copies = {{"words", copyInWords}, {"memmove", memmoveCopy}};
  if (vectorCopiesUsable()) copies.push_back({"vectors", copyInVectors});
  const int span = 36;
  const std::size_t bufferSize = 200;
  std::vector<unsigned char> pattern(bufferSize);
  for (std::size_t i = 0; i < bufferSize; i++) pattern[i] = static_cast<unsigned char>(i * 7 + 1);
  for (const Copy& copy : copies) {
    for (std::size_t size = 0; size <= 80; size++) {
      for (int from = span; from < span + 16; from++) {
        for (int to = from - span; to <= from + span; to++) {
          for (bool apart : {false, true}) {
            std::vector<unsigned char> source = pattern;
            std::vector<unsigned char> other(bufferSize, 0);
            std::vector<unsigned char>& written = apart ? other : source;
            std::vector<unsigned char> expected = written;
            for (std::size_t i = 0; i < size; i++) expected[to + i] = pattern[from + i];
            copy.copy(written.data() + to, source.data() + from, size);
            ASSERT_TRUE(written == expected && source == (apart ? pattern : expected))
                << copy.name << ": " << size << " bytes from " << from << " to " << to
                << (apart ? " in another buffer" : "");
          }
        }
      }
    }
  }
}

TEST(MemoryChunks, ReturnedChunksAreFreeAgain) {
  for (std::size_t size : {std::size_t{64} << 10, std::size_t{2} << 20, std::size_t{32} << 20}) {
    SCOPED_TRACE(size);
    char* chunk = static_cast<char*>(takeMemoryChunk(size));
    ASSERT_NE(chunk, nullptr);
    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_EQ(VirtualQuery(chunk, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_GE(info.RegionSize, size);
    EXPECT_EQ(chunk[0] | chunk[size - 1], 0);
    chunk[size - 1] = 1;
    returnMemoryChunk(chunk, size);
    ASSERT_EQ(VirtualQuery(chunk, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE)) << "the chunk was not released";
    ASSERT_EQ(VirtualQuery(chunk + size - 1, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE)) << "the end of the chunk was not released";
  }
}

// Standard output redirected into a pipe that keeps every write a message of
// its own: each consolePuts is one write, its line ends CR LF.
// Pages the process has in memory, of the size bytes at start.
std::size_t pagesInMemory(char* start, std::size_t size) {
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages(size / 4096);
  for (std::size_t i = 0; i < pages.size(); i++) pages[i].VirtualAddress = start + i * 4096;
  if (!QueryWorkingSetEx(GetCurrentProcess(), pages.data(), static_cast<DWORD>(pages.size() * sizeof pages[0])))
    return 0;
  std::size_t valid = 0;
  for (const PSAPI_WORKING_SET_EX_INFORMATION& page : pages) valid += page.VirtualAttributes.Valid;
  return valid;
}

// A chunk's pages come in without the program touching them, where the
// system lets a process lock a megabyte (Wine does, within Linux's limit): a
// piece the pools prepare is in memory at once, and nothing else on one
// processor; on more, a large chunk's next megabytes follow soon after, but
// not the whole chunk.
TEST(MemoryChunks, PagesComeFilled) {
  const std::size_t megabyte = std::size_t{1} << 20;
  void* probe = VirtualAlloc(nullptr, megabyte, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(probe, nullptr);
  bool lockable = VirtualLock(probe, megabyte) && VirtualUnlock(probe, megabyte);
  VirtualFree(probe, 0, MEM_RELEASE);
  if (!lockable) GTEST_SKIP() << "the system lets this process lock no megabyte";
  DWORD_PTR processors = 0;
  DWORD_PTR system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processors, &system));
  const DWORD_PTR first = processors & ~(processors - 1);
  const std::size_t size = 32 * megabyte;
  const std::size_t piece = megabyte / 4;
  for (bool one : {true, false}) {
    SCOPED_TRACE(one ? "on one processor" : "on all");
    if (!one && processors == first) continue;
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), one ? first : processors));
    char* chunk = static_cast<char*>(takeMemoryChunk(size));
    ASSERT_NE(chunk, nullptr);
    prepareMemory(chunk + piece, piece);
    EXPECT_EQ(pagesInMemory(chunk + piece, piece), piece / 4096);
    std::size_t filled = pagesInMemory(chunk, size);
    if (one) {
      EXPECT_EQ(filled, piece / 4096);
    } else {
      for (int wait = 0; wait < 200 && filled <= piece / 4096; wait++) {
        Sleep(10);
        filled = pagesInMemory(chunk, size);
      }
      Sleep(100);
      filled = pagesInMemory(chunk, size);
      EXPECT_GT(filled, piece / 4096 + 256) << "the next megabyte came not filled";
      EXPECT_LT(filled, size / 4096 / 2) << "half the chunk came filled";
    }
    returnMemoryChunk(chunk, size);
  }
  SetProcessAffinityMask(GetCurrentProcess(), processors);
}

TEST(Console, EachCallIsOneWriteWhenRedirected) {
  const std::wstring pipeName = L"\\\\.\\pipe\\kestro-console-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                 1 << 16, 1 << 16, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string longText;
  std::string longExpected;
  for (int i = 0; i < 100; i++) {
    longText += "\xc3\x84rger " + std::to_string(i) + "\n";
    longExpected += "\xc3\x84rger " + std::to_string(i) + "\r\n";
  }
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writer);
  consolePuts("Cannot open \xc3\x84rger_fehlt.lst for reading\n");
  consolePuts(longText.c_str());
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  CloseHandle(writer);
  std::vector<std::string> messages;
  std::vector<char> buffer(1 << 16);
  DWORD got = 0;
  while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
    messages.emplace_back(buffer.data(), got);
  CloseHandle(pipe);
  EXPECT_EQ(messages, (std::vector<std::string>{"Cannot open \xc3\x84rger_fehlt.lst for reading\r\n", longExpected}));
}

}  // namespace
