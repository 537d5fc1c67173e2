// What the fuzz targets share: the model of what the driver must store of a
// listing's bytes, written the plain way, and files in memory to read from.
#ifndef KESTRO_FUZZ_SUPPORT_H
#define KESTRO_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// A UTF-16 listing converted first; then CR and 0x1A dropped, pieces of at
// most 511 characters ending at a line end, each cut at a zero byte, without
// the LF.
Lines expectedLines(const std::uint8_t* data, std::size_t size);

// The lines of inputLines, in order.
Lines storedLines();

// The text with every byte outside printable ASCII as \xNN, for reports.
std::string visible(const std::string& text);

// Reports a broken invariant and aborts, so that the fuzzer keeps the input.
[[noreturn]] void broken(const char* what, const std::string& line = "");

// A file in memory that the program opens by its path.
struct MemoryFile {
  int fd;
  std::string path;
};

MemoryFile openMemoryFile(const char* name);
void storeBytes(const MemoryFile& file, const std::uint8_t* data, std::size_t size);  // replaces what it held
std::string fileBytes(const MemoryFile& file);

// Reads the file into inputLines the way the driver reads a listing.
void readIntoInputLines(const MemoryFile& file);

#endif
