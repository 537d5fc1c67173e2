#include "main/driver.h"

#include <cstring>

#include "list/memory.h"
#include "main/globals.h"
#include "platform/textfile.h"
#include "scan/scan.h"

namespace {

const int readBufferSize = 512;  // so one read yields at most 511 characters
const int lineBlockSize = 513;

void printCallEcho(int argc, char** argv) {
  consolePuts("\nCalling of");
  for (int i = 0; i < argc; i++) {
    consolePuts(" ");
    consolePuts(argv[i]);
  }
  consolePuts("\n");
}

// "<text1><name><text2>" on the console, for the messages that name a file.
void printAboutFile(const char* before, const char* name, const char* after) {
  consolePuts(before);
  consolePuts(name);
  consolePuts(after);
}

// Appends every line of the listing to inputLines; 0 on a read error.
int readListing(TextFile* listing) {
  char buffer[readBufferSize];
  while (textGets(listing, buffer, readBufferSize)) {
    char* lineEnd = std::strchr(buffer, '\n');
    if (lineEnd != nullptr) *lineEnd = '\0';
    char* block = static_cast<char*>(allocBlock(lineBlockSize));
    if (block == nullptr) mallocError();
    std::strcpy(block, buffer);
    inputLines.append(block);
  }
  return !textError(listing);
}

// Writes and releases every output line; 0 when a write or the close failed.
int writeOutput(TextFile* output) {
  int failed = 0;
  outputLines.first();
  while (!outputLines.atEnd()) {
    if (textPuts(output, outputLines.current()) != 0 || textPuts(output, "\n") != 0) failed = 1;
    outputLines.removeAndDelete();
  }
  if (textClose(output) != 0) failed = 1;
  return !failed;
}

void drainInputLines() {
  inputLines.first();
  while (!inputLines.atEnd()) inputLines.removeAndDelete();
}

}  // namespace

int runKestro(int argc, char** argv) {
  printCallEcho(argc, argv);
  if (argc < 3) {
    consolePuts("Usage: kestro <infile> <outfile> <comment>\n");
    return 1;
  }
  if (argc > 3) commentsEnabled = 0;
  const char* listingName = argv[1];
  const char* outputName = argv[2];
  // Two spellings of one file would have the listing emptied by opening the output.
  if (std::strcmp(listingName, outputName) == 0 || sameFile(listingName, outputName)) {
    consolePuts("<infile> == <outfile>, NOT ALLOWED\n");
    return 1;
  }

  TextFile* listing = textOpenRead(listingName);
  if (listing == nullptr) {
    printAboutFile("Cannot open ", listingName, " for reading\n");
    return 1;
  }
  TextFile* output = textOpenWrite(outputName);
  if (output == nullptr) {
    textClose(listing);
    printAboutFile("Cannot open ", outputName, " for writing\n");
    return 1;
  }

  int readOk = readListing(listing);
  textClose(listing);
  if (!readOk) {
    textClose(output);
    drainInputLines();
    printAboutFile("Error reading ", listingName, "\n");
    return 1;
  }

  scanListing();

  int writeOk = writeOutput(output);
  drainInputLines();
  if (!writeOk) {
    printAboutFile("Error writing ", outputName, "\n");
    return 1;
  }
  return 0;
}
