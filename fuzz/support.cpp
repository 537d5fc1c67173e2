/*
 * Models in plain code what the driver should store for a listing, and hands that listing to the
 * real reader through an in-memory file. A fuzz target stores its bytes, has them read into
 * inputLines, copies the lines out and compares them with the model's. inputLines is shared, so
 * the target empties it after each input. Failures along this path end in an abort.
 */
#include "support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lines/run_lines.h"
#include "main/driver.h"
#include "platform/textfile.h"

namespace {

const std::size_t readPiece = 511;  // the most one read of the driver yields

void appendUtf8(unsigned long codePoint, std::string* text) {
  if (codePoint < 0x80) {
    *text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *text += static_cast<char>(0xC0 | codePoint >> 6);
    *text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *text += static_cast<char>(0xE0 | codePoint >> 12);
    *text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *text += static_cast<char>(0xF0 | codePoint >> 18);
    *text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    *text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    *text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The listing's text: after a UTF-16 byte order mark the units as UTF-8, a
// surrogate that is not half of a pair in its three-byte form, an odd last
// byte left out; any other listing as it is.
std::string listingText(const std::uint8_t* data, std::size_t size) {
  bool littleEndian = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
  bool bigEndian = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  if (!littleEndian && !bigEndian) return std::string(reinterpret_cast<const char*>(data), size);
  // The division drops an odd last byte: 7 bytes less the mark leave 5, so 2 units.
  const std::size_t units = (size - 2) / 2;
  auto unit = [&](std::size_t i) -> unsigned long {
    const std::uint8_t* pair = data + 2 + 2 * i;
    return littleEndian ? pair[0] | pair[1] << 8 : pair[0] << 8 | pair[1];
  };
  std::string text;
  text.reserve(3 * units);
  for (std::size_t i = 0; i < units; i++) {
    unsigned long codePoint = unit(i);
    bool pair =
        codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000;
    // Taking the low half with ++i keeps the loop from converting it again. D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (pair) codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (unit(++i) - 0xDC00);
    appendUtf8(codePoint, &text);
  }
  return text;
}

}  // namespace

Lines expectedLines(const std::uint8_t* data, std::size_t size) {
  std::string kept = listingText(data, size);
  std::size_t keptSize = 0;
  // Filtering comes before splitting, so dropped bytes don't count towards the 511. Writing in
  // place works because keptSize never passes the character being read.
  for (char c : kept)
    if (c != 0x0D && c != 0x1A) kept[keptSize++] = c;
  kept.resize(keptSize);
  Lines lines;
  std::size_t start = 0;
  while (start < keptSize) {
    const char* piece = kept.data() + start;
    std::size_t length = std::min(readPiece, keptSize - start);
    const void* lineEnd = std::memchr(piece, '\n', length);
    if (lineEnd != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - piece) + 1;
    // The zero byte shortens only the stored text, while start still moves by the full length:
    // "ab", a zero, "cd" and LF store "ab" and skip all 6 bytes. After exactly 511 characters the
    // LF falls into the next piece and stores an empty line.
    lines.emplace_back(piece, strnlen(piece, length - (lineEnd != nullptr)));
    start += length;
  }
  return lines;
}

Lines storedLines() {
  Lines lines;
  // Each line is copied into a string, so the result outlives the clearing of inputLines.
  for (const char* line = inputLines.first(); !inputLines.atEnd(); line = inputLines.next()) lines.emplace_back(line);
  return lines;
}

std::string visible(const std::string& text) {
  std::string shown;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5c, so a literal "\x0a" in a line can't be mistaken for
    // an escaped LF.
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  return shown;
}

void broken(const char* what, const std::string& line) {
  std::fprintf(stderr, "broken: %s\n", what);
  if (!line.empty()) std::fprintf(stderr, "line: |%s|\n", visible(line).c_str());
  std::abort();
}

MemoryFile openMemoryFile(const char* name) {
  int fd = memfd_create(name, 0);
  if (fd < 0) broken("memfd_create", name);
  // The path leads to the file through the descriptor, so fd has to stay open as long as the path
  // is used.
  return MemoryFile{fd, "/proc/self/fd/" + std::to_string(fd)};
}

void storeBytes(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
  // Without the truncation a shorter listing would keep the tail of a longer one before it. A
  // partial write counts as a failure.
  if (ftruncate(file.fd, 0) != 0 || pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size))
    broken("file not stored", file.path);
}

std::string fileBytes(const MemoryFile& file) {
  std::string bytes;
  char buffer[4096];
  off_t offset = 0;
  ssize_t got;
  // pread leaves the descriptor's position alone, so offset is advanced by hand.
  while ((got = pread(file.fd, buffer, sizeof buffer, offset)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return bytes;
}

void readIntoInputLines(const MemoryFile& file) {
  TextFile* listing = textOpenRead(file.path.c_str());
  if (listing == nullptr) broken("listing does not open");
  if (readListing(listing) != 1) broken("read error");
  if (textClose(listing) != 0) broken("listing does not close");
}
