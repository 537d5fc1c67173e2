// malloc as the unit tests link it (-Wl,--wrap=malloc): as the C library's,
// except that it can refuse the requests of one size, so that a test sees what
// the code does without the memory it asked for, and can fill large blocks
// with a pattern and put guard bytes of it behind them, so that a test sees a
// write past a block's end that lands where the C library's own slack would
// hide it, or past a struct's last member into its tail padding.
#ifndef KESTRO_TESTS_REFUSED_MALLOC_H
#define KESTRO_TESTS_REFUSED_MALLOC_H

#include <cstddef>

namespace testalloc {

void refuseMallocOfSize(std::size_t size);  // 0 refuses none again
void refuseMallocFrom(std::size_t size);    // every request of size bytes or more

// Of the last block guarded, while it is live (forgetGuard before it is
// released): whether the guard behind it is intact, true when there is none,
// and how many bytes at its end still hold the pattern.
void guardMallocFrom(std::size_t size);  // every block of size bytes or more; 0 guards none again
bool lastGuardIntact();
std::size_t lastGuardedTailUnwritten();
void forgetGuard();

}  // namespace testalloc

#endif
