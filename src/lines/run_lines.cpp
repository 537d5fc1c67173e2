#include "lines/run_lines.h"

#include <cstdlib>

#include "list/memory.h"
#include "platform/textfile.h"

// Constructed in this order, destroyed in the reverse one.
ZeigerListe<char> inputLines;
ZeigerListe<char> outputLines;
int commentsEnabled = 1;

namespace {

// Three at most: the uses of the scan's entries, the name of an entry and the
// line it appends.
const int heldCapacity = 3;
void* heldBlocks[heldCapacity];

// The block is no longer the run's to release.
void dropHold(void* block) {
  for (void*& slot : heldBlocks) {
    if (slot == block) {
      slot = nullptr;
      return;
    }
  }
}

}  // namespace

void holdBlock(void* block) {
  for (void*& slot : heldBlocks) {
    if (slot == nullptr) {
      slot = block;
      return;
    }
  }
}

void releaseHeldBlock(void* block) {
  dropHold(block);
  releaseBlock(block);
}

void appendLine(ZeigerListe<char>* list, char* line) {
  holdBlock(line);
  list->append(line);  // ends the run when the node cannot be allocated
  dropHold(line);
}

void (*releaseNotedBlocks)() = nullptr;

void releaseRunBlocks() {
  if (releaseNotedBlocks != nullptr) releaseNotedBlocks();
  outputLines.clearAndDelete();
  inputLines.clearAndDelete();
  for (void*& slot : heldBlocks) {
    releaseBlock(slot);
    slot = nullptr;
  }
}

void (*printMallocError)() = [] { consolePuts("\nMalloc Error!"); };

void mallocError() {
  printMallocError();
  releaseRunBlocks();
  std::exit(1);
}
