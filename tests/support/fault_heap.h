// The heap behind the fault build of the program, kestro_faulty: plain malloc
// and free, except that the request numbered by KESTRO_FAIL_ALLOC (1 is the
// first) gets null. When the process ends it writes "<requests> <live>" to the
// file KESTRO_ALLOC_REPORT names, so a test learns how many requests a run makes
// and whether everything came back.
#ifndef KESTRO_TESTS_FAULT_HEAP_H
#define KESTRO_TESTS_FAULT_HEAP_H

#include <cstddef>

void* faultyMalloc(std::size_t size);
void faultyFree(void* memory);  // null is ignored

#endif
