// State shared by the run driver and the listing scan.
#ifndef KESTRO_MAIN_GLOBALS_H
#define KESTRO_MAIN_GLOBALS_H

#include "list/zeigerliste.h"

extern ZeigerListe<char> inputLines;   // the listing, one line string per line
extern ZeigerListe<char> outputLines;  // the directive lines, in the order built
extern int commentsEnabled;            // 0 when a third argument was given

// Reports that a line string could not be allocated and ends the run with
// status 1, releasing the lines both lists still hold.
[[noreturn]] void mallocError();

#endif
