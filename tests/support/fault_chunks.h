// The system memory under the pools in the test builds kestro_faulty_chunks and
// memory_tests: a stand-in for the system calls of memory_chunks_*.cpp (built
// with platform/memory_seam.h) that maps real memory and keeps account of every
// range still mapped, and a wrapper of realloc (the builds link with
// --wrap=realloc), which in these programs only the pools call, to grow their
// chunk lists. On demand it refuses the n-th mapping or the n-th growth of a
// chunk list, places every mapping of a huge page or more off the 2 MiB
// boundary, so that the code that trims such mappings has a lead and a tail to
// cut, or places mappings where the test wants them. A call that gives back or
// advises memory that is not mapped, or asks for huge pages off a 2 MiB
// boundary, is a misuse: it is reported on standard error and changes nothing.
//
// kestro_faulty_chunks takes its faults from the environment: KESTRO_FAIL_ALLOC
// (the number of the mapping to refuse, 1 is the first), KESTRO_FAIL_CHUNK_LIST
// (the number of the growth to refuse) and KESTRO_CHUNK_MISALIGNMENT (bytes
// past the boundary, a multiple of the page size). When the process ends it
// writes "<mappings> <ranges still mapped> <growths> <size refused>" to the file
// KESTRO_ALLOC_REPORT names.
#ifndef KESTRO_TESTS_FAULT_CHUNKS_H
#define KESTRO_TESTS_FAULT_CHUNKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace systemMemory {

const std::size_t hugePageSize = std::size_t{2} * 1024 * 1024;

struct Faults {
  unsigned long failingMapping = 0;     // 1 is the first mapping asked for; 0 refuses none
  unsigned long failingListGrowth = 0;  // 1 is the first growth asked for; 0 refuses none
  std::size_t misalignment = 0;         // where mappings of a huge page or more start past a boundary
  std::uintptr_t place = 0;  // where mappings go while it is free (not on Windows); 0 leaves it to the system
};

struct Range {
  std::uintptr_t start;
  std::size_t size;
};

// Sets the faults, in place of the environment's, and counts from zero again.
void setFaults(const Faults& faults);

unsigned long mappings();     // asked for since the counts started, a refused one included
unsigned long listGrowths();  // likewise
std::size_t refusedSize();    // what the refused mapping or growth asked for; 0 while none was
unsigned long misuses();
std::vector<Range> mapped();   // in address order; of a trimmed mapping, what is left
std::vector<Range> advised();  // the ranges advised for huge pages, in call order

}  // namespace systemMemory

#endif
