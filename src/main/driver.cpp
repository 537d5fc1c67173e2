#include "main/driver.h"

#include <cstdlib>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/textfile.h"
#include "scan/scan.h"

namespace {

const int readBufferSize = 512;  // so one read yields at most 511 characters

void printCallEcho(int argc, char** argv) {
  consolePuts("\nCalling of");
  for (int i = 0; i < argc; i++) {
    consolePuts(" ");
    consolePuts(argv[i]);
  }
  consolePuts("\n");
}

// "<text1><name><text2>" on the console (or standard error), for the messages
// that name a file.
void printAboutFile(const char* before, const char* name, const char* after, void (*print)(const char*) = consolePuts) {
  print(before);
  print(name);
  print(after);
}

// Started from Explorer the window would close before the usage could be read.
void printUsage(int argc) {
  consolePuts("Usage: kestro <infile> <outfile> <comment>\n");
  if (argc == 1) holdOwnConsoleWindow();
}

void drainInputLines() {
  inputLines.first();
  while (!inputLines.atEnd()) inputLines.removeAndDelete();
}

// The run's open files. A failed allocation ends the process in the middle of
// the run, so the exit hook closes whichever is still open.
TextFile* listingFile = nullptr;
TextFile* outputFile = nullptr;

// Whether the listing held a line end at all: one that holds none, such as a
// CR-only listing whose CRs the reader drops, is a single line, whatever it
// seems to hold.
bool listingHasLineEnd = false;

int closeFile(TextFile** file) {
  int result = textClose(*file);
  *file = nullptr;
  return result;
}

// Registered after the global lists were built, so it runs before their
// destructors, which release nodes only.
void releaseAtExit() {
  if (listingFile != nullptr) closeFile(&listingFile);
  if (outputFile != nullptr) closeFile(&outputFile);
  releaseRunBlocks();
}

void releaseRunAtExit() {
  static bool registered = false;
  if (!registered) registered = std::atexit(releaseAtExit) == 0;
}

}  // namespace

int readListing(TextFile* listing) {
  char buffer[readBufferSize];
  int stored;
  listingHasLineEnd = false;
  while ((stored = textGets(listing, buffer, readBufferSize)) > 0) {
    bool lineEnds = buffer[stored - 1] == '\n';
    if (lineEnds) listingHasLineEnd = true;
    int length = lineEnds ? stored - 1 : stored;
    char* block = static_cast<char*>(allocBlock(lineBlockSize));
    if (block == nullptr) mallocError();
    std::memcpy(block, buffer, static_cast<std::size_t>(length));
    block[length] = '\0';
    appendLine(&inputLines, block);
  }
  return !textError(listing);
}

int writeOutput(TextFile* output) {
  int failed = 0;
  outputLines.first();
  while (!outputLines.atEnd()) {
    if (textPuts(output, outputLines.current()) != 0 || textPuts(output, "\n") != 0) failed = 1;
    outputLines.removeAndDelete();
  }
  return !failed;
}

int runKestro(int argc, char** argv) {
  releaseRunAtExit();
  printCallEcho(argc, argv);
  if (argc < 3) {
    printUsage(argc);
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

  listingFile = textOpenRead(listingName);
  if (listingFile == nullptr) {
    printAboutFile("Cannot open ", listingName, " for reading\n");
    return 1;
  }
  outputFile = textOpenWrite(outputName);
  if (outputFile == nullptr) {
    closeFile(&listingFile);
    printAboutFile("Cannot open ", outputName, " for writing\n");
    return 1;
  }

  int readOk = readListing(listingFile);
  closeFile(&listingFile);
  if (!readOk) {
    closeFile(&outputFile);
    drainInputLines();
    printAboutFile("Error reading ", listingName, "\n");
    return 1;
  }

  bool sectionsMet = scanListing();
  // An empty output of a text that is no listing, or one in an encoding or
  // with line ends that are not read, says nothing by itself.
  bool yieldsNothing = outputLines.isEmpty() && (!sectionsMet || !listingHasLineEnd);

  int writeOk = writeOutput(outputFile);
  if (closeFile(&outputFile) != 0) writeOk = 0;
  drainInputLines();
  if (!writeOk) {
    printAboutFile("Error writing ", outputName, "\n");
    return 1;
  }
  if (yieldsNothing)
    printAboutFile("kestro: warning: ", listingName,
                   " holds no symbol table and no \"labels used\" line; the output is empty. Is it an assembler "
                   "listing? A UTF-16 listing needs its byte order mark.\n",
                   errorPuts);
  return 0;
}
