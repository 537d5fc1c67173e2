// src/lines, the run's shared state, which the driver fills and the scan walks:
// the two global lists of line strings, the comments switch, and the blocks the
// run holds outside the lists, so that a failed allocation releases them all.
// May use list, trace and platform; knows nothing of the scan or the driver.
#ifndef KESTRO_LINES_RUN_LINES_H
#define KESTRO_LINES_RUN_LINES_H

#include "list/zeigerliste.h"

extern ZeigerListe<char> inputLines;   // the listing, one line string per line
extern ZeigerListe<char> outputLines;  // the directive lines, in the order built
extern int commentsEnabled;            // 0 when a third argument was given

// Blocks the run holds outside both lists: a line on its way into a list, the
// scan's copy of an entry's name and the uses of its entries. A failed allocation
// can end the run while they are held, so they are released along with the lists'
// lines.
void holdBlock(void* block);
void releaseHeldBlock(void* block);  // no longer held, and released with releaseBlock

// Appends a line from allocBlock; the line stays held until its node exists.
void appendLine(ZeigerListe<char>* list, char* line);

// Releases the lines of both lists and every held block; the lists stay usable.
// Also calls releaseNotedBlocks, which the scan sets for the notes it keeps of
// the listing's lines.
void releaseRunBlocks();
extern void (*releaseNotedBlocks)();

// Reports that a line string could not be allocated and ends the run with
// status 1, releasing every block of the run.
[[noreturn]] void mallocError();

// Prints mallocError's message: "\nMalloc Error!" on standard output, unless a
// program that keeps standard output for its data sets one of its own.
extern void (*printMallocError)();

#endif
