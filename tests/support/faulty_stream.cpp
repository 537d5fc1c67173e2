/*
 * Builds streams whose reads, writes and close are answered by callbacks on a heap-held Cookie, so
 * a fault strikes below the C library's own buffer. Separately, one pending stream waits in
 * nextOpen until a wrapped fopen or fopen64 hands it out, after which opens reach the real
 * functions again.
 */
#include "support/faulty_stream.h"

#ifdef __GLIBC__
#include <sys/types.h>

#include <algorithm>

namespace {

struct Cookie {
  StreamFaults faults;
  std::string data;
  std::size_t position;
  std::string* written;
};

ssize_t readCookie(void* cookie, char* buffer, std::size_t size) {
  Cookie* c = static_cast<Cookie*>(cookie);
  std::size_t end = c->data.size();
  if (c->faults.readFailsAfter >= 0) {
    std::size_t failsAt = static_cast<std::size_t>(c->faults.readFailsAfter);
    // Data before the limit still arrives: with readFailsAfter 3, five bytes of data and a request
    // for 10, the first call gives 3 and the next one fails.
    if (c->position >= failsAt) return -1;
    end = std::min(end, failsAt);
  }
  std::size_t count = std::min(size, end - std::min(end, c->position));
  c->data.copy(buffer, count, c->position);
  c->position += count;
  return static_cast<ssize_t>(count);
}

ssize_t writeCookie(void* cookie, const char* buffer, std::size_t size) {
  Cookie* c = static_cast<Cookie*>(cookie);
  if (c->faults.writeFails) return -1;
  if (c->written != nullptr) c->written->append(buffer, size);
  return static_cast<ssize_t>(size);
}

int closeCookie(void* cookie) {
  Cookie* c = static_cast<Cookie*>(cookie);
  bool fails = c->faults.closeFails;
  // The stream owns the cookie, so it is freed here even when the close reports failure.
  delete c;
  return fails ? -1 : 0;
}

}  // namespace

std::FILE* faultyStream(const char* mode, const StreamFaults& faults, const std::string& data, std::string* written) {
  Cookie* cookie = new Cookie{faults, data, 0, written};
  std::FILE* stream = fopencookie(cookie, mode, {readCookie, writeCookie, nullptr, closeCookie});
  if (stream == nullptr) {
    // Without a stream no close callback will run, so the cookie must be freed here.
    delete cookie;
    return nullptr;
  }
  // Buffering has to be set before the first read or write on the stream.
  setvbuf(stream, nullptr, faults.buffering, BUFSIZ);
  return stream;
}
#else
std::FILE* faultyStream(const char*, const StreamFaults&, const std::string&, std::string*) { return nullptr; }
#endif

namespace {

std::FILE* nextOpen = nullptr;

}  // namespace

void openNextAs(std::FILE* stream) { nextOpen = stream; }

#ifndef _WIN32
namespace {

std::FILE* takeNextOpen() {
  std::FILE* stream = nextOpen;
  nextOpen = nullptr;
  return stream;
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __real_fopen64(const char* path, const char* mode);

extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  return nextOpen != nullptr ? takeNextOpen() : __real_fopen(path, mode);
}

extern "C" std::FILE* __wrap_fopen64(const char* path, const char* mode) {
  return nextOpen != nullptr ? takeNextOpen() : __real_fopen64(path, mode);
}
// NOLINTEND(bugprone-reserved-identifier)
#endif
