// Where the names of the symbol entries are defined and used, found in one pass
// over the listing instead of one search per entry.
//
// A line counts for a name at the first place the name stands in it: directly
// followed by ":" the line defines a label; otherwise a "#" anywhere in the
// line makes it an immediate use. An entry's search runs from its own line to
// the end of the listing, so its flags follow from the last line of each kind.
#ifndef KESTRO_SCAN_SYMBOL_INDEX_H
#define KESTRO_SCAN_SYMBOL_INDEX_H

struct SymbolUses {
  int lastLabelLine;  // list position, -1 when no line defines the name as a label
  int lastEquLine;    // list position, -1 when no line uses it as an immediate
};

// Collects the symbol entries of inputLines into the listing's notes
// (listing_notes.h), with the code marks of the lines the pass reads, and
// returns the uses of their names, one per entry in listing order; null when
// there is no entry. Moves the list's cursor. The array is held by the run
// (holdBlock) until the caller drops it with releaseHeldBlock. Running out of
// memory ends the run through mallocError().
SymbolUses* findSymbolUses();

// The index pass runs in shares, each on a thread of its own, the calling
// thread one of them; they take pieces of the lines from the first entry on as
// they go, so the lines of a share whose thread cannot start go to the others.
// indexShareCount 0 takes one share per usable processor, none below some
// thousands of lines that can hold a use each; tests set a count.
extern int indexShareCount;
// Starts a share's thread: platform startWorker, or a test's stand-in.
extern int (*startIndexWorker)(void (*work)(void* context), void* context);

#endif
