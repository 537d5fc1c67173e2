// The reader of kestro_faulty_reads: reads as the program's own does, but
// fails once the run has read as many bytes as KESTRO_FAIL_READ_AT says, like
// a disk that cannot read on from there. Without the variable it never fails.
#include <cstdlib>

#include "platform/system.h"

namespace {

std::size_t bytesRead = 0;

}  // namespace

std::size_t readStream(std::FILE* stream, unsigned char* buffer, std::size_t size, int* failed) {
  static const char* const limitText = std::getenv("KESTRO_FAIL_READ_AT");
  std::size_t wanted = size;
  if (limitText != nullptr) {
    std::size_t limit = std::strtoul(limitText, nullptr, 10);
    std::size_t allowed = bytesRead < limit ? limit - bytesRead : 0;
    if (allowed < wanted) wanted = allowed;
  }
  std::size_t got = std::fread(buffer, 1, wanted, stream);
  bytesRead += got;
  if (got < wanted ? std::ferror(stream) != 0 : wanted < size) *failed = 1;
  return got;
}
