// Writes a generated listing to a file, for the whole-process comparison:
//   kestro_make_listing <lines> <file> [<seed> [<shape>]]
// The shapes are those of tests/support/synthetic_listing.h (today, operands,
// comments, short, symbols, code), and utf16: today's as PowerShell writes it.
// Without a shape, today's: about one line in ten a symbol entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/synthetic_listing.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestro_make_listing <lines> <file> [<seed> [<shape>]]\n");
    return 2;
  }
  int lines = std::atoi(argv[1]);
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const char* shapeText = argc > 4 ? argv[4] : "today";
  bool utf16 = std::strcmp(shapeText, "utf16") == 0;
  ListingShape shape = ListingShape::today;
  if (!utf16 && !shapeNamed(shapeText, &shape)) {
    std::fprintf(stderr, "kestro_make_listing: no shape %s\n", shapeText);
    return 2;
  }
  std::vector<std::string> listing = shapedListing(shape, lines, seed);
  std::string text = utf16 ? utf16ListingText(listing) : listingText(listing);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
