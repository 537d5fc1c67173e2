#include "platform/textfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const unsigned char carriageReturn = 0x0D;
const unsigned char endOfFileMark = 0x1A;
const int bufferSize = 1 << 16;

}  // namespace

struct TextFile {
  std::FILE* stream;
  int writing;
  int failed;
  int atEndOfData;
  int start;  // reading: next unread byte
  int end;    // reading: bytes held; writing: bytes pending
  unsigned char buffer[bufferSize];
};

static TextFile* wrapStream(std::FILE* stream, int writing) {
  if (stream == nullptr) return nullptr;
  TextFile* file = static_cast<TextFile*>(std::malloc(sizeof(TextFile)));
  if (file == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  file->stream = stream;
  file->writing = writing;
  file->failed = 0;
  file->atEndOfData = 0;
  file->start = 0;
  file->end = 0;
  return file;
}

TextFile* textOpenRead(const char* path) {
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return nullptr;
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    return nullptr;
  }
  return wrapStream(stream, 0);
}

TextFile* textOpenWrite(const char* path) { return wrapStream(std::fopen(path, "wb"), 1); }

TextFile* textOpenAppend(const char* path) { return wrapStream(std::fopen(path, "ab"), 1); }

// Fetches the next block and squeezes out the bytes that text mode drops.
static int refill(TextFile* file) {
  file->start = 0;
  file->end = 0;
  while (file->end == 0 && !file->atEndOfData) {
    size_t got = std::fread(file->buffer, 1, bufferSize, file->stream);
    if (got < static_cast<size_t>(bufferSize)) {
      if (std::ferror(file->stream)) file->failed = 1;
      file->atEndOfData = 1;
    }
    int kept = 0;
    for (size_t i = 0; i < got; i++) {
      unsigned char byte = file->buffer[i];
      if (byte != carriageReturn && byte != endOfFileMark) file->buffer[kept++] = byte;
    }
    file->end = kept;
  }
  return file->end > 0;
}

int textGets(TextFile* file, char* buffer, int size) {
  int stored = 0;
  while (stored < size - 1) {
    if (file->start == file->end && !refill(file)) break;
    int wanted = size - 1 - stored;
    int available = file->end - file->start;
    int count = available < wanted ? available : wanted;
    const unsigned char* from = file->buffer + file->start;
    const void* lineEnd = std::memchr(from, '\n', count);
    if (lineEnd != nullptr) count = static_cast<int>(static_cast<const unsigned char*>(lineEnd) - from) + 1;
    std::memcpy(buffer + stored, from, count);
    stored += count;
    file->start += count;
    if (lineEnd != nullptr) break;
  }
  if (size > 0) buffer[stored] = '\0';
  return stored > 0;
}

static void flushPending(TextFile* file) {
  if (file->end > 0 && std::fwrite(file->buffer, 1, file->end, file->stream) != static_cast<size_t>(file->end))
    file->failed = 1;
  file->end = 0;
}

static void putByte(TextFile* file, unsigned char byte) {
  if (file->end == bufferSize) flushPending(file);
  file->buffer[file->end++] = byte;
}

int textPuts(TextFile* file, const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; p++) {
    if (*p == '\n') putByte(file, carriageReturn);
    putByte(file, *p);
  }
  return file->failed ? -1 : 0;
}

int textError(const TextFile* file) { return file->failed; }

int textClose(TextFile* file) {
  if (file->writing) flushPending(file);
  if (std::fclose(file->stream) != 0) file->failed = 1;
  int result = file->failed ? -1 : 0;
  std::free(file);
  return result;
}

void consolePuts(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (*p == '\n') std::putchar('\r');
    std::putchar(*p);
  }
}

int processId() { return static_cast<int>(getpid()); }

int sameFile(const char* path1, const char* path2) {
  struct stat info1;
  struct stat info2;
  if (stat(path1, &info1) != 0 || stat(path2, &info2) != 0) return 0;
  return info1.st_dev == info2.st_dev && info1.st_ino == info2.st_ino;
}
