// What the text file layer needs from the operating system; one source file
// per system implements it, together with the system facts of textfile.h.
#ifndef KESTRO_PLATFORM_SYSTEM_H
#define KESTRO_PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdio>

// fopen in binary mode: the text file layer applies the DOS rules itself.
std::FILE* openStream(const char* path, const char* mode);

enum ConsoleStream { standardOutput, standardError };

// Writes count bytes of UTF-8 text (a zero byte follows them), line ends
// already CR LF, to the stream in one piece: on a Windows console as its
// characters, redirected from one in the console's code page, elsewhere as the
// bytes they are.
void writeConsole(ConsoleStream stream, const char* text, std::size_t count);

// fread of up to size bytes; returns the bytes read and sets *failed on a
// read error. Alone in stream_read.cpp, so that a test build of the program
// can link a reader of its own that fails on demand.
std::size_t readStream(std::FILE* stream, unsigned char* buffer, std::size_t size, int* failed);

// The line end of the system's own text files: LF, or CR LF on Windows.
extern const char* const systemLineEnd;

// Standard output as a stream of bytes, written as they are.
std::FILE* standardOutputStream();

#endif
