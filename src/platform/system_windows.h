// The Windows side's own helpers, shared with the tests that run there.
#ifndef KESTRO_PLATFORM_SYSTEM_WINDOWS_H
#define KESTRO_PLATFORM_SYSTEM_WINDOWS_H

#include <windows.h>

#include <cstddef>

#include "platform/utf16.h"  // wideText and byteText, for the names of the Windows API

// 1 when the two descriptions are of one file: volume serial number and file
// index, and what belongs to the file rather than to a name or a stream, its
// link count and times. The index alone is not enough under Wine, which gives
// every file system without a device (two tmpfs, say) the serial number 0 and
// uses inode numbers as indexes.
int sameFileInformation(const BY_HANDLE_FILE_INFORMATION* info1, const BY_HANDLE_FILE_INFORMATION* info2);

// What memcpy and memmove are in the Windows program (memory_copy_windows.cpp):
// either copies size bytes from source to destination, which may overlap.
// copyInVectors only where vectorCopiesUsable(), the processor having SSE2.
void copyInWords(void* destination, const void* source, std::size_t size);
void copyInVectors(void* destination, const void* source, std::size_t size);
bool vectorCopiesUsable();

#endif
