// What the text file layer needs from the operating system; one source file
// per system implements it, together with the system facts of textfile.h.
#ifndef KESTRO_PLATFORM_SYSTEM_H
#define KESTRO_PLATFORM_SYSTEM_H

#include <cstdio>

// fopen in binary mode: the text file layer applies the DOS rules itself.
std::FILE* openStream(const char* path, const char* mode);

// Standard output in binary mode, for the same reason.
std::FILE* consoleStream();

#endif
