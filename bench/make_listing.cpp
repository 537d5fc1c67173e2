// Writes a generated listing to a file, for the whole-process comparison:
//   kestro_make_listing <lines> <file> [<seed>]
// About one line in ten is a symbol entry.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/synthetic_listing.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kestro_make_listing <lines> <file> [<seed>]\n");
    return 2;
  }
  int lines = std::atoi(argv[1]);
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::string text = listingText(realisticListing(lines, lines / 10, seed));
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
