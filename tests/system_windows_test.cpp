#include "platform/system_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
