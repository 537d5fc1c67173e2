// The name index alone: reads the listing into memory once, then finds the
// uses of its entries (collecting the entries, building the automaton and the
// index pass) the given number of times and prints each round's wall time.
// With a share count the pass runs in that many shares; 0 or none, one per
// usable processor as kestro does.
//   kestro_index_time <listing> <rounds> [<shares>]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lines/run_lines.h"
#include "main/driver.h"
#include "platform/textfile.h"
#include "scan/symbol_index.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: kestro_index_time <listing> <rounds> [<shares>]\n");
    return 2;
  }
  TextFile* listing = textOpenRead(argv[1]);
  if (listing == nullptr || !readListing(listing) || textClose(listing) != 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  long rounds = std::strtol(argv[2], nullptr, 10);
  indexShareCount = argc == 4 ? static_cast<int>(std::strtol(argv[3], nullptr, 10)) : 0;
  for (long round = 0; round < rounds; round++) {
    auto start = std::chrono::steady_clock::now();
    SymbolUses* uses = findSymbolUses();
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    releaseHeldBlock(uses);
    std::printf("%.3f ms\n", elapsed.count());
  }
  releaseRunBlocks();
  return 0;
}
