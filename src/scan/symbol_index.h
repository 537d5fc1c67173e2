// Where the names of the symbol entries are defined and used, found in one pass
// over the listing instead of one search per entry.
//
// A line counts for a name at the first place the name stands in it: directly
// followed by ":" the line defines a label; otherwise a "#" anywhere in the
// line makes it an immediate use. An entry's search runs from its own line to
// the end of the listing, so its flags follow from the last line of each kind.
#ifndef KESTRO_SCAN_SYMBOL_INDEX_H
#define KESTRO_SCAN_SYMBOL_INDEX_H

struct SymbolIndex;

struct SymbolUses {
  int lastLabelLine;  // list position, -1 when no line defines the name as a label
  int lastEquLine;    // list position, -1 when no line uses it as an immediate
};

// Indexes the names of all symbol entries in inputLines; null when there is no
// entry. Moves the list's cursor. The index's blocks are held by the run
// (holdBlock) until releaseSymbolIndex. Running out of memory ends the run
// through mallocError().
SymbolIndex* buildSymbolIndex();

// The uses of a name that some entry of the listing has.
SymbolUses symbolUses(const SymbolIndex* index, const char* name);

void releaseSymbolIndex(SymbolIndex* index);  // a null index is ignored

#endif
