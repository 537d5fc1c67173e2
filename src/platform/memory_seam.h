// The system calls behind memory_chunks_*.cpp, with the system's own
// signatures, for a test build of that file (KESTRO_MEMORY_SEAM) that makes
// them through a stand-in for the system: one that refuses a mapping or places
// it off the huge-page boundary, and keeps account of what was given back. The
// program itself is built without it and calls the system directly.
#ifndef KESTRO_PLATFORM_MEMORY_SEAM_H
#define KESTRO_PLATFORM_MEMORY_SEAM_H

#include <cstddef>

#ifdef _WIN32
#include <windows.h>

// The system's names, so that the calls read alike in both builds.
namespace memorySeam {
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType,  // NOLINT(readability-identifier-naming)
                    DWORD protection);
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);  // NOLINT(readability-identifier-naming)
}  // namespace memorySeam
#elif defined(__EMSCRIPTEN__)
// WebAssembly: chunks come from the C library's heap.
namespace memorySeam {
void* malloc(std::size_t size);
void free(void* memory);
}  // namespace memorySeam
#else
#include <sys/types.h>

namespace memorySeam {
void* mmap(void* address, std::size_t size, int protection, int flags, int file, off_t offset);
int munmap(void* address, std::size_t size);
int madvise(void* address, std::size_t size, int advice);
}  // namespace memorySeam
#endif

#endif
