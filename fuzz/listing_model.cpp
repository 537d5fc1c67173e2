/*
 * Computes by plain loops the lines a listing's bytes must give, copies out those in inputLines
 * for comparison, and makes text printable for reports.
 */
#include "listing_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "main/globals.h"

namespace {

const std::size_t readPiece = 511;  // the most one read of the driver yields

}  // namespace

Lines expectedLines(const std::uint8_t* data, std::size_t size) {
  std::string kept(size, '\0');
  std::size_t keptSize = 0;
  // Filtered before splitting, so dropped bytes don't count towards the 511.
  for (std::size_t i = 0; i < size; i++)
    if (data[i] != 0x0D && data[i] != 0x1A) kept[keptSize++] = static_cast<char>(data[i]);
  kept.resize(keptSize);
  Lines lines;
  std::size_t start = 0;
  while (start < keptSize) {
    const char* piece = kept.data() + start;
    std::size_t length = std::min(readPiece, keptSize - start);
    const void* lineEnd = std::memchr(piece, '\n', length);
    // Counts the LF too: 511 letters and an LF give a full piece, then an empty line.
    if (lineEnd != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - piece) + 1;
    // Text after a zero byte is lost, since start still moves by the whole piece.
    lines.emplace_back(piece, strnlen(piece, length - (lineEnd != nullptr)));
    start += length;
  }
  return lines;
}

Lines storedLines() {
  Lines lines;
  for (const char* line = inputLines.first(); !inputLines.atEnd(); line = inputLines.next()) lines.emplace_back(line);
  return lines;
}

std::string visible(const std::string& text) {
  std::string shown;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a literal \x41 stays distinguishable.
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
