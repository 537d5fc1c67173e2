#ifndef KESTRO_MAIN_DRIVER_H
#define KESTRO_MAIN_DRIVER_H

// The whole run: kestro <infile> <outfile> [<anything>: no comments].
// Returns the exit status.
int runKestro(int argc, char** argv);

#endif
