// src/export, the formats of kestro-export: one step from kestro's directive
// lines (EQU, LABEL, COMMENT, COMMENT_LINE) to the lines of a VICE label file,
// a da65 info file and an equates file for the assemblers. Names and values
// that one of the consumers refuses are left out of every file alike and
// reported. May use scan, lines, list, trace and platform; never the driver.
#ifndef KESTRO_EXPORT_EXPORT_H
#define KESTRO_EXPORT_EXPORT_H

#include "list/zeigerliste.h"

// 1 when every non-empty line of the list is one of kestro's directive lines
// and there is at least one: a directive file given in place of a listing.
int isDirectiveFile(ZeigerListe<char>* lines);

// Takes in the names, values and comments of the directive lines, in their
// order, keeping pointers into the lines: the list must stay as it is until
// releaseExport. Comments are taken only with withComments. Out of memory
// ends the run (mallocError).
void collectDirectives(ZeigerListe<char>* directives, int withComments);
// The same for one line, for a caller that meets the lines one by one.
void collectDirective(const char* line, int withComments);

// Decides the da65 file's entries: one name per address, names made for
// comments at addresses without one (with withComments), and sizes the line
// buffer for every format. Call once after collectDirectives and before any
// file is opened: out of memory ends the run here, never while writing.
void planFiles(int withComments);

// One line per reason something was left out: how many and the first names.
// The da65 file's own reason (a second name of an address) only with da65.
void reportLeftOut(void (*print)(const char*), int da65);

// Hands every line of a file, its LF included, to put; stops at the first
// put that returns nonzero and returns that, else 0.
struct LineOutput {
  int (*put)(void* target, const char* line);
  void* target;
};
int writeViceLabels(const LineOutput* output, int withConstants);
int writeDa65Info(const LineOutput* output, int withComments);
int writeEquates(const LineOutput* output);

// Releases everything collectDirectives and planFiles made; safe to call at
// any time, also twice.
void releaseExport();

#endif
