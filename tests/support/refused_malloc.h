// malloc as the unit tests link it (-Wl,--wrap=malloc): as the C library's,
// except that it can refuse the requests of one size, so that a test sees what
// the code does without the memory it asked for, and can put guard bytes
// behind large blocks, so that a test sees a write past a block's end that
// lands where the C library's own slack would hide it.
#ifndef KESTRO_TESTS_REFUSED_MALLOC_H
#define KESTRO_TESTS_REFUSED_MALLOC_H

#include <cstddef>

namespace testalloc {

void refuseMallocOfSize(std::size_t size);  // 0 refuses none again
void refuseMallocFrom(std::size_t size);    // every request of size bytes or more

void guardMallocFrom(std::size_t size);  // every block of size bytes or more; 0 guards none again
bool lastGuardIntact();                  // the guard behind the last such block still live, or none
void forgetGuard();                      // before that block is released

}  // namespace testalloc

#endif
