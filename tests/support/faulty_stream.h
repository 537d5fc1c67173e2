// Streams that fail on demand, for the text layer's own calls to the C
// library: glibc's cookie streams, handed to the code under test either
// directly or by the next fopen, which the unit tests link wrapped
// (-Wl,--wrap=fopen and fopen64). Where the C library has no cookie streams
// (Windows) faultyStream gives null and the tests that need one skip.
#ifndef KESTRO_TESTS_FAULTY_STREAM_H
#define KESTRO_TESTS_FAULTY_STREAM_H

#include <cstdio>
#include <string>

struct StreamFaults {
  long readFailsAfter = -1;  // bytes read before every further read fails; -1: never
  bool writeFails = false;   // every write to the system fails, as on a terminal hung up
  bool closeFails = false;
  int buffering = _IOFBF;  // of the C library's buffer: _IOFBF, _IOLBF or _IONBF
};

// Reads data, or with mode "w" appends what reaches the system to *written;
// null where there are no such streams.
std::FILE* faultyStream(const char* mode, const StreamFaults& faults, const std::string& data = "",
                        std::string* written = nullptr);

// The next fopen, whatever its path, returns stream instead.
void openNextAs(std::FILE* stream);

#endif
