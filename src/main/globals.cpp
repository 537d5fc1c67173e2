#include "main/globals.h"

#include <cstdlib>

#include "platform/textfile.h"

// Constructed in this order, destroyed in the reverse one.
ZeigerListe<char> inputLines;
ZeigerListe<char> outputLines;
int commentsEnabled = 1;

void mallocError() {
  consolePuts("\nMalloc Error!");
  outputLines.clearAndDelete();
  inputLines.clearAndDelete();
  std::exit(1);
}
