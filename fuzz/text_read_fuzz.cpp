// Fuzzes the text reader through the driver's reading path against the model
// of what it must store. The listing's bytes are the input as it is when its
// first byte is a multiple of 4; otherwise the input is read as instructions
// that make many CR, LF, 0x1A and zero bytes, lines near the 511-character
// piece limit and runs that reach past the reader's blocks, so that a small
// input can produce a large file. Bits 4 and 5 of the first byte then make
// that UTF-16 with a byte order mark, little- or big-endian, each byte a unit
// (bytes from 0x80 on spread over both halves, so that surrogates occur), and
// bit 6 adds an odd last byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lines/run_lines.h"
#include "support.h"

namespace {

const std::size_t readerBlock = 1 << 16;                    // what the reader fetches at once
const std::size_t readerUnitBlock = 1 << 14;                // the same in UTF-16 units
const std::size_t largestListing = 2 * readerBlock + 1024;  // two block edges and a little
// Runs are of bytes that make few lines: a run of LFs costs a line each.
const char runBytes[] = {'\r', 0x1A, '\0', 'a', '\r', 0x1A, ' ', ';'};

MemoryFile listingFile;

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

unsigned nextByte(Bytes* in) { return in->at < in->size ? in->data[in->at++] : 0; }

char runByte(Bytes* in) {
  unsigned choice = nextByte(in);
  char byte = choice < 0xC0 ? runBytes[choice % sizeof runBytes] : static_cast<char>(nextByte(in));
  return byte == '\n' ? '\r' : byte;
}

// One instruction: literal bytes, a run of one byte, a line near the piece
// limit, or a run that ends just before or after the next edge of a block,
// perhaps followed by the two bytes that make a pair of surrogates in UTF-16.
void expand(Bytes* in, std::size_t block, std::string* bytes) {
  unsigned op = nextByte(in);
  switch (op % 4) {
    case 0:
      for (unsigned count = op / 4; count > 0; count--) *bytes += static_cast<char>(nextByte(in));
      break;
    case 1: {
      std::size_t count = 1 + (nextByte(in) << 8 | nextByte(in));
      bytes->append(count, runByte(in));
      break;
    }
    case 2: {
      bytes->append(505 + op / 4 % 12, 'x');
      static const char* const ends[] = {"\n", "\r\n", "", "\x1a", "\r", "\n\x1a"};
      *bytes += ends[op / 64 % 6];
      break;
    }
    default: {
      std::size_t edge = (bytes->size() / block + 1) * block;
      std::size_t target = edge + op / 4 % 16 - 8;
      if (target > bytes->size()) bytes->append(target - bytes->size(), runByte(in));
      // Bytes that become a pair of surrogates in UTF-16, here across the edge.
      if (op & 0x40) *bytes += "\xd8\xdc";
      break;
    }
  }
}

// Each byte as a UTF-16 unit after the byte order mark.
std::string utf16Listing(const std::string& bytes, bool bigEndian) {
  std::string listing = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char c : bytes) {
    unsigned byte = static_cast<unsigned char>(c);
    unsigned unit = byte < 0x80 ? byte : byte << 8 | byte;
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    listing += bigEndian ? high : low;
    listing += bigEndian ? low : high;
  }
  return listing;
}

std::string listingBytes(const std::uint8_t* data, std::size_t size) {
  if (data[0] % 4 == 0) return std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  Bytes in = {data + 1, size - 1, 0};
  std::string bytes;
  unsigned encoding = data[0] >> 4 & 3;
  bool utf16 = encoding == 1 || encoding == 2;
  // UTF-16 takes two bytes a unit; its blocks hold a quarter of the bytes'.
  std::size_t largest = utf16 ? largestListing / 2 : largestListing;
  while (in.at < in.size && bytes.size() < largest) expand(&in, utf16 ? readerUnitBlock : readerBlock, &bytes);
  if (utf16) {
    bytes = utf16Listing(bytes, encoding == 2);
    if (data[0] & 0x40) bytes += 'x';
  }
  return bytes;
}

void report(const std::string& bytes, const Lines& expected, const Lines& stored) {
  std::fprintf(stderr, "the lines read differ from the model; listing of %zu bytes\n", bytes.size());
  std::size_t i = 0;
  while (i < expected.size() && i < stored.size() && expected[i] == stored[i]) i++;
  std::fprintf(stderr, "first difference at line %zu of %zu expected, %zu stored\n", i, expected.size(), stored.size());
  if (i < expected.size()) std::fprintf(stderr, "expected: |%s|\n", visible(expected[i]).c_str());
  if (i < stored.size()) std::fprintf(stderr, "stored:   |%s|\n", visible(stored[i]).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  listingFile = openMemoryFile("listing");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes = listingBytes(data, size);
  const std::uint8_t* listing = reinterpret_cast<const std::uint8_t*>(bytes.data());
  storeBytes(listingFile, listing, bytes.size());
  readIntoInputLines(listingFile);
  Lines stored = storedLines();
  inputLines.clearAndDelete();
  Lines expected = expectedLines(listing, bytes.size());
  if (stored != expected) report(bytes, expected, stored);
  return 0;
}
