// malloc as the unit tests link it (-Wl,--wrap=malloc): as the C library's,
// except that it can refuse the requests of one size, so that a test sees what
// the code does without the memory it asked for.
#ifndef KESTRO_TESTS_REFUSED_MALLOC_H
#define KESTRO_TESTS_REFUSED_MALLOC_H

#include <cstddef>

namespace testalloc {

void refuseMallocOfSize(std::size_t size);  // 0 refuses none again
void refuseMallocFrom(std::size_t size);    // every request of size bytes or more

}  // namespace testalloc

#endif
