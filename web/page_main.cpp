// The program of the page: the command line's own run on the files of the
// page's worker and, when it succeeded, what the page shows beside the output:
// the listing as the run read it and the listing line each directive line came
// from. The run's files and messages are the command line's, byte for byte.
#include <emscripten/emscripten.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/driver.h"
#include "main/export_driver.h"
#include "platform/textfile.h"
#include "scan/scan.h"

namespace {

// Written after a successful run, in a folder of their own so that no listing
// name can meet them.
const char* const listingViewPath = "/page/listing.txt";  // the listing as read, pieces joined
const char* const originsPath = "/page/origins.bin";      // per output line its listing line, 32 bits
const char* const runTimePath = "/page/run-ms.txt";       // how long the run took, for the benchmark

const int readBufferSize = 512;  // as the driver reads: the same pieces
const std::size_t viewBufferSize = std::size_t{1} << 20;

// A growing array of ints from malloc: when memory runs out it stops growing
// and says so, and the page shows no origins rather than wrong ones.
struct IntArray {
  int* items = nullptr;
  int count = 0;
  int capacity = 0;
  bool lost = false;
};

void append(IntArray* array, int value) {
  if (array->lost) return;
  if (array->count == array->capacity) {
    int capacity = array->capacity == 0 ? 1024 : array->capacity * 2;
    void* grown = std::realloc(array->items, sizeof(int) * static_cast<std::size_t>(capacity));
    if (grown == nullptr) {
      array->lost = true;
      return;
    }
    array->items = static_cast<int*>(grown);
    array->capacity = capacity;
  }
  array->items[array->count++] = value;
}

void release(IntArray* array) {
  std::free(array->items);
  *array = IntArray{};
}

IntArray originPositions;  // list positions of inputLines, in output order

void noteOrigin(int listingPosition) { append(&originPositions, listingPosition); }

// Reads the listing once more with the driver's reader and buffer size, so
// that its pieces are the entries of inputLines: writes them joined, as the
// page shows the listing, and numbers the file line each piece belongs to.
bool writeListingView(const char* listingName, IntArray* lineOfPiece) {
  TextFile* listing = textOpenRead(listingName);
  if (listing == nullptr) return false;
  std::FILE* view = std::fopen(listingViewPath, "wb");
  if (view == nullptr) {
    textClose(listing);
    return false;
  }
  // With the C library's buffer of 1 KiB nearly every piece would be a call
  // into the file system's JavaScript; with this one a few dozen are.
  char* viewBuffer = static_cast<char*>(std::malloc(viewBufferSize));
  if (viewBuffer != nullptr) std::setvbuf(view, viewBuffer, _IOFBF, viewBufferSize);
  char buffer[readBufferSize];
  int stored;
  int line = 1;
  while ((stored = textGets(listing, buffer, readBufferSize)) > 0) {
    std::fwrite(buffer, 1, static_cast<std::size_t>(stored), view);
    append(lineOfPiece, line);
    if (buffer[stored - 1] == '\n') line++;
  }
  bool ok = !textError(listing) && !lineOfPiece->lost;
  textClose(listing);
  ok = std::fclose(view) == 0 && ok;
  std::free(viewBuffer);
  return ok;
}

// Per output line the 1-based listing line it came from, 0 where unknown.
void writeOrigins(const IntArray& lineOfPiece) {
  std::FILE* origins = std::fopen(originsPath, "wb");
  if (origins == nullptr) return;
  for (int i = 0; i < originPositions.count; i++) {
    int position = originPositions.items[i];
    int line = position >= 0 && position < lineOfPiece.count ? lineOfPiece.items[position] : 0;
    std::fwrite(&line, sizeof line, 1, origins);
  }
  std::fclose(origins);
}

void writeRunTime(std::chrono::steady_clock::duration taken) {
  std::FILE* file = std::fopen(runTimePath, "wb");
  if (file == nullptr) return;
  std::fprintf(file, "%.1f", std::chrono::duration<double, std::milli>(taken).count());
  std::fclose(file);
}

}  // namespace

// Tells the worker that the run is over, its files and messages complete, so
// that the page shows them while the listing view is still being written.
EM_JS(void, announceRunEnd, (int status), {
  if (Module["onRunEnd"]) Module["onRunEnd"](status);
});

// Called as kestro-export (the worker's program name), the export program's
// own run: its files and messages, without the listing view.
int runExport(int argc, char** argv) {
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int status = runKestroExport(argc, argv);
  writeRunTime(std::chrono::steady_clock::now() - started);
  std::fflush(stdout);
  announceRunEnd(status);
  return status;
}

int main(int argc, char** argv) {
  commandLineArguments(&argc, &argv);
  if (argc > 0 && std::strcmp(argv[0], "kestro-export") == 0) return runExport(argc, argv);
  noteDirectiveOrigin = noteOrigin;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int status = runKestro(argc, argv);
  writeRunTime(std::chrono::steady_clock::now() - started);
  noteDirectiveOrigin = nullptr;
  std::fflush(stdout);
  announceRunEnd(status);
  if (status == 0 && !originPositions.lost) {
    IntArray lineOfPiece;
    if (writeListingView(argv[1], &lineOfPiece)) writeOrigins(lineOfPiece);
    release(&lineOfPiece);
  }
  release(&originPositions);
  return status;
}
