// UTF-16, the text of the Windows API and of some listings, and the UTF-8 of
// the program's strings. Plain conversion without any system call, the same
// code on every system.
//
// The program's strings hold UTF-16 as UTF-8 extended to lone surrogates
// (WTF-8): a Windows name may hold one, and it must reach the same file again
// rather than the name with U+FFFD in its place.
#ifndef KESTRO_PLATFORM_UTF16_H
#define KESTRO_PLATFORM_UTF16_H

#include <cstddef>

// The Windows API's own unit type there, so that its strings need no copy.
#ifdef _WIN32
using Utf16Unit = wchar_t;
#else
using Utf16Unit = char16_t;
#endif

// The most bytes one unit can take in UTF-8: a pair of units takes four.
const std::size_t utf8BytesPerUnit = 3;

// 1 for the first unit of a pair, which must not end a piece of text that the
// next piece continues.
int isHighSurrogate(unsigned long unit);

// Converts count units to UTF-8 at text, which has room for
// utf8BytesPerUnit * count bytes; returns the bytes stored. A surrogate not
// paired within the count is stored as its three-byte form.
std::size_t utf8FromUtf16(const Utf16Unit* units, std::size_t count, char* text);

// Both return a zero-terminated block for free(), or null on memory
// exhaustion; wideText also on bytes that are no such encoding, among them a
// pair of surrogates in three-byte forms, which has a four-byte form only.
Utf16Unit* wideText(const char* text);
char* byteText(const Utf16Unit* wide);

#endif
