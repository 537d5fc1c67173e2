// src/main, the run driver and the top of the program: the command line, the
// console messages, reading the listing into inputLines, the scan's call,
// writing outputLines and the exit status. May use every folder below it:
// scan, lines, list, trace and platform.
#ifndef KESTRO_MAIN_DRIVER_H
#define KESTRO_MAIN_DRIVER_H

// The whole run: kestro <infile> <outfile> [<anything>: no comments].
// Returns the exit status.
int runKestro(int argc, char** argv);

struct TextFile;

// Appends every line of the listing to inputLines, in pieces of at most 511
// characters without the line end; 0 on a read error.
int readListing(TextFile* listing);

// Writes every output line with a line end and releases it; 0 when a write
// failed. Closing the file is the caller's.
int writeOutput(TextFile* output);

#endif
