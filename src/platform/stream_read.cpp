/*
 * Reads through fread and touches *failed only for a read error, so a plain end of file leaves it
 * as it was.
 */
#include "platform/system.h"

std::size_t readStream(std::FILE* stream, unsigned char* buffer, std::size_t size, int* failed) {
  std::size_t got = std::fread(buffer, 1, size, stream);
  if (got < size && std::ferror(stream)) *failed = 1;
  return got;
}
