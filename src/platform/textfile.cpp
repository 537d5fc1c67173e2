#include "platform/textfile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/system.h"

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
  std::FILE* stream = openStream(path, "rb");
  if (stream == nullptr) return nullptr;
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    return nullptr;
  }
  return wrapStream(stream, 0);
}

TextFile* textOpenWrite(const char* path) { return wrapStream(openStream(path, "wb"), 1); }

TextFile* textOpenAppend(const char* path) { return wrapStream(openStream(path, "ab"), 1); }

// Squeezes out every CR and 0x1A byte; returns the bytes kept. Blocks without
// 0x1A, the usual case, move whole runs between CRs.
static size_t dropTextModeBytes(unsigned char* data, size_t count) {
  size_t kept = 0;
  if (std::memchr(data, endOfFileMark, count) != nullptr) {
    for (size_t i = 0; i < count; i++)
      if (data[i] != carriageReturn && data[i] != endOfFileMark) data[kept++] = data[i];
    return kept;
  }
  size_t from = 0;
  while (from < count) {
    const void* found = std::memchr(data + from, carriageReturn, count - from);
    size_t runEnd = found == nullptr ? count : static_cast<size_t>(static_cast<const unsigned char*>(found) - data);
    if (kept != from) std::memmove(data + kept, data + from, runEnd - from);
    kept += runEnd - from;
    from = runEnd + 1;
  }
  return kept;
}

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
    file->end = static_cast<int>(dropTextModeBytes(file->buffer, got));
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
  return stored;
}

static void flushPending(TextFile* file) {
  if (file->end > 0 && std::fwrite(file->buffer, 1, file->end, file->stream) != static_cast<size_t>(file->end))
    file->failed = 1;
  file->end = 0;
}

static void putBytes(TextFile* file, const char* bytes, size_t count) {
  while (count > 0) {
    if (file->end == bufferSize) flushPending(file);
    size_t room = static_cast<size_t>(bufferSize - file->end);
    size_t part = count < room ? count : room;
    std::memcpy(file->buffer + file->end, bytes, part);
    file->end += static_cast<int>(part);
    bytes += part;
    count -= part;
  }
}

// Copies the text in runs between line ends.
int textPuts(TextFile* file, const char* text) {
  const char* const end = text + std::strlen(text);
  while (text != end) {
    const void* lineEnd = std::memchr(text, '\n', static_cast<std::size_t>(end - text));
    const char* runEnd = lineEnd == nullptr ? end : static_cast<const char*>(lineEnd);
    putBytes(file, text, static_cast<std::size_t>(runEnd - text));
    text = runEnd;
    if (text != end) {
      putBytes(file, "\r\n", 2);
      text++;
    }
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
  std::FILE* console = consoleStream();
  for (const char* p = text; *p != 0; p++) {
    if (*p == '\n') std::putc('\r', console);
    std::putc(*p, console);
  }
}
