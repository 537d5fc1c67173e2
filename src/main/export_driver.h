// The run of kestro-export: the command line, reading the listing as kestro
// reads it, and writing the files of src/export with the system's line ends.
#ifndef KESTRO_MAIN_EXPORT_DRIVER_H
#define KESTRO_MAIN_EXPORT_DRIVER_H

// kestro-export [--vice FILE] [--da65 FILE] [--equates FILE] [--constants]
// [--no-comments] LISTING. Returns the exit status: 0, 1 when a file could
// not be read or written, 2 for a bad command line.
int runKestroExport(int argc, char** argv);

#endif
