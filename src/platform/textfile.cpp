#include "platform/textfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/system.h"
#include "platform/text_search.h"
#include "platform/utf16.h"

namespace {

const unsigned char carriageReturn = 0x0D;
const unsigned char endOfFileMark = 0x1A;
const int bufferSize = 1 << 16;
// Each write to a file costs the system more than the copy of its bytes, so
// a file written at length is written in larger pieces: the pending bytes
// start in the file's own buffer and move to one of twice its size once 32
// times its size have been written, up to 1 MiB. A short output takes no more
// memory than before, a long one at most a thirty-second of what it wrote.
const int largestWriteBuffer = 1 << 20;
const std::size_t writtenPerGrowth = 32;
// A block of UTF-16 units takes at most three quarters of the buffer as UTF-8.
const int unitBlockSize = bufferSize / 4;
static_assert(utf8BytesPerUnit * unitBlockSize <= bufferSize, "a converted block fits the buffer");

enum Encoding { bytes8, utf16LittleEndian, utf16BigEndian };

}  // namespace

struct TextFile {
  std::FILE* stream;
  int writing;
  int keepOpen;         // writing: standard output, flushed but not closed
  const char* lineEnd;  // writing: what each LF becomes
  std::size_t lineEndLength;
  int failed;
  int atEndOfData;
  Encoding encoding;       // reading: of the file; the buffer holds UTF-8 either way
  int start;               // reading: next unread byte
  int end;                 // reading: bytes held; writing: bytes pending
  unsigned char* pending;  // writing: where they are, buffer or a larger block
  int pendingCapacity;
  std::size_t written;  // writing: bytes handed to the stream
  int carried;          // reading: bytes, or units, read already for the next block
  int nextCr;           // reading: place of the next CR from start on, end when none, -1 when not sought
  int nextEndMark;      // reading: the same for the next 0x1A
  unsigned char buffer[bufferSize];
  Utf16Unit units[unitBlockSize];
};

static TextFile* wrapStream(std::FILE* stream, int writing) {
  if (stream == nullptr) return nullptr;
  TextFile* file = static_cast<TextFile*>(std::malloc(sizeof(TextFile)));
  if (file == nullptr) {
    std::fclose(stream);
    return nullptr;
  }
  file->pending = file->buffer;
  file->pendingCapacity = bufferSize;
  file->written = 0;
  file->stream = stream;
  file->writing = writing;
  file->keepOpen = 0;
  file->lineEnd = "\r\n";
  file->lineEndLength = 2;
  file->failed = 0;
  file->atEndOfData = 0;
  file->encoding = bytes8;
  file->start = 0;
  file->end = 0;
  file->carried = 0;
  file->nextCr = -1;
  file->nextEndMark = -1;
  return file;
}

// A listing that starts with a UTF-16 byte order mark is UTF-16 text, as
// Windows PowerShell 5.1 writes it. Any other start is kept for the first
// block of bytes: no other mark or encoding is guessed at.
static void readByteOrderMark(TextFile* file) {
  int got = static_cast<int>(readStream(file->stream, file->buffer, 2, &file->failed));
  if (got == 2 && file->buffer[0] == 0xFF && file->buffer[1] == 0xFE) {
    file->encoding = utf16LittleEndian;
  } else if (got == 2 && file->buffer[0] == 0xFE && file->buffer[1] == 0xFF) {
    file->encoding = utf16BigEndian;
  } else {
    file->carried = got;
  }
  if (got < 2 || file->failed) file->atEndOfData = 1;
}

TextFile* textOpenRead(const char* path) {
  std::FILE* stream = openStream(path, "rb");
  if (stream == nullptr) return nullptr;
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(stream);
    return nullptr;
  }
  TextFile* file = wrapStream(stream, 0);
  if (file != nullptr) readByteOrderMark(file);
  return file;
}

TextFile* textOpenWrite(const char* path) { return wrapStream(openStream(path, "wb"), 1); }

TextFile* textOpenAppend(const char* path) { return wrapStream(openStream(path, "ab"), 1); }

static TextFile* withSystemLineEnds(TextFile* file) {
  if (file != nullptr) {
    file->lineEnd = systemLineEnd;
    file->lineEndLength = std::strlen(systemLineEnd);
  }
  return file;
}

TextFile* textOpenWriteSystem(const char* path) { return withSystemLineEnds(textOpenWrite(path)); }

TextFile* textOpenStandardOutput() {
  TextFile* file = withSystemLineEnds(wrapStream(standardOutputStream(), 1));
  if (file != nullptr) file->keepOpen = 1;
  return file;
}

// Reads up to size bytes at to; a short read is the end of the data.
static size_t readBlock(TextFile* file, unsigned char* to, size_t size) {
  size_t got = readStream(file->stream, to, size, &file->failed);
  if (got < size || file->failed) file->atEndOfData = 1;
  return got;
}

// The next block of a UTF-16 file as UTF-8 in the buffer; returns its bytes.
// A high surrogate at the end of the block waits for the next one, where its
// partner may be; an odd byte at the end of the data is no unit and dropped.
static size_t readUtf16Block(TextFile* file) {
  size_t held = static_cast<size_t>(file->carried);
  unsigned char* raw = reinterpret_cast<unsigned char*>(file->units + held);
  size_t count = held + readBlock(file, raw, sizeof(Utf16Unit) * (unitBlockSize - held)) / sizeof(Utf16Unit);
  for (size_t i = held; i < count; i++) {
    const unsigned char* pair = raw + 2 * (i - held);
    unsigned first = pair[0];
    unsigned second = pair[1];
    file->units[i] =
        static_cast<Utf16Unit>(file->encoding == utf16BigEndian ? first << 8 | second : second << 8 | first);
  }
  file->carried = 0;
  if (!file->atEndOfData && count > 0 && isHighSurrogate(file->units[count - 1])) {
    count--;
    file->carried = 1;
  }
  size_t length = utf8FromUtf16(file->units, count, reinterpret_cast<char*>(file->buffer));
  if (file->carried) file->units[0] = file->units[count];
  return length;
}

// Fetches the next block of bytes as read (of UTF-16, converted).
static int refill(TextFile* file) {
  file->start = 0;
  file->end = 0;
  file->nextCr = -1;
  file->nextEndMark = -1;
  while (file->end == 0 && (file->carried > 0 || !file->atEndOfData)) {
    size_t got = 0;
    if (file->encoding == bytes8) {
      got = static_cast<size_t>(file->carried);
      file->carried = 0;
      if (!file->atEndOfData) got += readBlock(file, file->buffer + got, bufferSize - got);
    } else {
      got = readUtf16Block(file);
    }
    file->end = static_cast<int>(got);
  }
  return file->end > 0;
}

// The place of the next byte of its kind from start on, sought once per byte
// found; end when the block holds no more of them.
static int nextPlaceOf(TextFile* file, int* place, unsigned char byte) {
  if (*place < file->start) {
    const unsigned char* from = file->buffer + file->start;
    const void* found = findInMemory(from, static_cast<char>(byte), static_cast<std::size_t>(file->end - file->start));
    *place = found == nullptr ? file->end : static_cast<int>(static_cast<const unsigned char*>(found) - file->buffer);
  }
  return *place;
}

// Copies the runs between the bytes that text mode drops, CR and 0x1A. A CR
// before an LF, the end of nearly every line of a DOS file, ends the line at
// once.
int textGets(TextFile* file, char* buffer, int size) {
  int stored = 0;
  while (stored < size - 1) {
    if (file->start == file->end && !refill(file)) break;
    int crPlace = nextPlaceOf(file, &file->nextCr, carriageReturn);
    int dropped = std::min(crPlace, nextPlaceOf(file, &file->nextEndMark, endOfFileMark));
    if (dropped == file->start) {
      file->start++;
      if (dropped == crPlace && file->start < file->end && file->buffer[file->start] == '\n') {
        buffer[stored++] = '\n';
        file->start++;
        break;
      }
      continue;
    }
    int wanted = size - 1 - stored;
    int available = dropped - file->start;
    int count = available < wanted ? available : wanted;
    const unsigned char* from = file->buffer + file->start;
    const void* lineEnd = findInMemory(from, '\n', static_cast<std::size_t>(count));
    if (lineEnd != nullptr) count = static_cast<int>(static_cast<const unsigned char*>(lineEnd) - from) + 1;
    std::memcpy(buffer + stored, from, count);
    stored += count;
    file->start += count;
    if (lineEnd != nullptr) break;
  }
  if (size > 0) buffer[stored] = '\0';
  return stored;
}

// Without memory for the larger block the pending bytes stay where they are.
static void growPending(TextFile* file) {
  std::size_t capacity = static_cast<std::size_t>(file->pendingCapacity);
  if (capacity >= largestWriteBuffer || file->written < writtenPerGrowth * capacity) return;
  unsigned char* larger = static_cast<unsigned char*>(std::malloc(2 * capacity));
  if (larger == nullptr) return;
  if (file->pending != file->buffer) std::free(file->pending);
  file->pending = larger;
  file->pendingCapacity = static_cast<int>(2 * capacity);
}

static void flushPending(TextFile* file) {
  if (file->end > 0 && std::fwrite(file->pending, 1, file->end, file->stream) != static_cast<size_t>(file->end))
    file->failed = 1;
  file->written += static_cast<std::size_t>(file->end);
  file->end = 0;
  growPending(file);
}

static void putBytes(TextFile* file, const char* bytes, size_t count) {
  while (count > 0) {
    if (file->end == file->pendingCapacity) flushPending(file);
    size_t room = static_cast<size_t>(file->pendingCapacity - file->end);
    size_t part = count < room ? count : room;
    std::memcpy(file->pending + file->end, bytes, part);
    file->end += static_cast<int>(part);
    bytes += part;
    count -= part;
  }
}

// Copies text up to end in runs between line ends.
static void putText(TextFile* file, const char* text, const char* const end) {
  while (text != end) {
    const void* lineEnd = findInMemory(text, '\n', static_cast<std::size_t>(end - text));
    const char* runEnd = lineEnd == nullptr ? end : static_cast<const char*>(lineEnd);
    putBytes(file, text, static_cast<std::size_t>(runEnd - text));
    text = runEnd;
    if (text != end) {
      putBytes(file, file->lineEnd, file->lineEndLength);
      text++;
    }
  }
}

int textPuts(TextFile* file, const char* text) {
  putText(file, text, text + textLength(text));
  return file->failed ? -1 : 0;
}

// A line without a line end of its own that fits the buffer, the usual case,
// is copied with its line end in one go; the line end's bytes are stored one
// by one (a one-byte line end stores its terminating zero after it, which the
// next write overwrites).
int textPutLine(TextFile* file, const char* text) {
  std::size_t length = textLength(text);
  std::size_t room = static_cast<std::size_t>(file->pendingCapacity - file->end);
  if (length + 2 <= room && findInMemory(text, '\n', length) == nullptr) {
    unsigned char* to = file->pending + file->end;
    std::memcpy(to, text, length);
    to[length] = static_cast<unsigned char>(file->lineEnd[0]);
    to[length + 1] = static_cast<unsigned char>(file->lineEnd[1]);
    file->end += static_cast<int>(length + file->lineEndLength);
  } else {
    putText(file, text, text + length);
    putBytes(file, file->lineEnd, file->lineEndLength);
  }
  return file->failed ? -1 : 0;
}

int textError(const TextFile* file) { return file->failed; }

int textClose(TextFile* file) {
  if (file->writing) {
    flushPending(file);
    // Some C libraries report a failed last write from fflush but not from fclose.
    if (std::fflush(file->stream) != 0 || std::ferror(file->stream)) file->failed = 1;
  }
  if (!file->keepOpen && std::fclose(file->stream) != 0) file->failed = 1;
  int result = file->failed ? -1 : 0;
  if (file->pending != file->buffer) std::free(file->pending);
  std::free(file);
  return result;
}

// Stores text with every LF as CR LF (with crLf, else unchanged) at to, and a
// zero byte after it; returns the bytes stored before the zero.
static size_t expandLineEnds(const char* text, size_t length, char* to, bool crLf = true) {
  size_t stored = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] == '\n' && crLf) to[stored++] = '\r';
    to[stored++] = text[i];
  }
  to[stored] = '\0';
  return stored;
}

// The whole text in one write, so that a console, or a program that reads the
// output through a pipe, gets no character in parts.
static void putsTo(ConsoleStream stream, const char* text, bool crLf = true) {
  char small[256];
  size_t length = std::strlen(text);
  size_t lineEnds = 0;
  for (size_t i = 0; i < length; i++) lineEnds += text[i] == '\n';
  size_t size = length + lineEnds + 1;
  char* expanded = size <= sizeof small ? small : static_cast<char*>(std::malloc(size));
  if (expanded != nullptr) {
    writeConsole(stream, expanded, expandLineEnds(text, length, expanded, crLf));
    if (expanded != small) std::free(expanded);
    return;
  }
  // Out of memory: in pieces, none of which cuts a character.
  size_t from = 0;
  while (from < length) {
    size_t to = from + (sizeof small - 1) / 2;
    if (to >= length) {
      to = length;
    } else {
      while (to > from + 1 && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80) to--;
    }
    writeConsole(stream, small, expandLineEnds(text + from, to - from, small, crLf));
    from = to;
  }
}

void consolePuts(const char* text) { putsTo(standardOutput, text); }

void errorPuts(const char* text) { putsTo(standardError, text); }

void messagePuts(const char* text) { putsTo(standardError, text, systemLineEnd[0] == '\r'); }

void outputPuts(const char* text) { putsTo(standardOutput, text, systemLineEnd[0] == '\r'); }
