// The listing scan: one pass over inputLines that appends the EQU, LABEL,
// COMMENT and COMMENT_LINE directive lines to outputLines.
#ifndef KESTRO_SCAN_SCAN_H
#define KESTRO_SCAN_SCAN_H

void scanListing();

#endif
