// The Windows side's own helpers, shared with the tests that run there.
#ifndef KESTRO_PLATFORM_SYSTEM_WINDOWS_H
#define KESTRO_PLATFORM_SYSTEM_WINDOWS_H

#include <windows.h>

// The program's strings hold the UTF-16 of the Windows API as UTF-8, extended
// to lone surrogates (WTF-8): a Windows name may hold one, and it must reach
// the same file again rather than the name with U+FFFD in its place. Both
// return a block for free(), or null on memory exhaustion; wideText also on
// bytes that are no such encoding.
wchar_t* wideText(const char* text);
char* byteText(const wchar_t* wide);

// 1 when the two descriptions are of one file: volume serial number and file
// index, and what belongs to the file rather than to a name or a stream, its
// link count and times. The index alone is not enough under Wine, which gives
// every file system without a device (two tmpfs, say) the serial number 0 and
// uses inode numbers as indexes.
int sameFileInformation(const BY_HANDLE_FILE_INFORMATION* info1, const BY_HANDLE_FILE_INFORMATION* info2);

#endif
