// The least a conversion must do, written the plain way: read the listing,
// keep every line in a 513-byte line block with a list node, build a line
// block with its node for every directive line, write those lines with CR LF
// ends and release it all. Nothing else: no scan, no DOS text rules beyond
// dropping the CR before each LF, no checks past the allocations. A listing
// that opens with the UTF-16 LE byte order mark is narrowed unit by unit.
// The directive lines are those of a file kestro wrote for the same listing,
// read whole with one fread first, so that the floor writes what kestro
// writes. Blocks and nodes come from allocBlock and allocNode, the fastest
// allocator at hand (the C library's malloc took longer).
//   kestro_floor <listing> <directives kestro wrote> <output>
// Time it against kestro <listing> <output>, runs alternated back to back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "list/memory.h"

namespace {

const std::size_t chunkSize = 1 << 20;
const std::size_t longestLine = lineBlockSize - 2;

struct Node {
  Node* next;
  Node* previous;
  char* line;
};

struct List {
  Node* first;
  Node* last;
};

void append(List* list, const char* text, std::size_t length) {
  if (length > longestLine) length = longestLine;
  char* block = static_cast<char*>(allocBlock(lineBlockSize));
  Node* node = static_cast<Node*>(allocNode());
  if (block == nullptr || node == nullptr) std::abort();
  std::memcpy(block, text, length);
  block[length] = '\0';
  *node = Node{nullptr, list->last, block};
  if (list->last != nullptr)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
}

void release(List* list) {
  for (Node* node = list->first; node != nullptr;) {
    Node* next = node->next;
    releaseBlock(node->line);
    releaseNode(node);
    node = next;
  }
  *list = List{nullptr, nullptr};
}

// Appends every complete line of text[0, size) and returns where the
// unfinished rest begins.
std::size_t appendLines(List* list, const char* text, std::size_t size) {
  std::size_t start = 0;
  for (;;) {
    const char* end = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
    if (end == nullptr) return start;
    std::size_t length = static_cast<std::size_t>(end - text) - start;
    if (length > 0 && text[start + length - 1] == '\r') length--;
    append(list, text + start, length);
    start = static_cast<std::size_t>(end - text) + 1;
  }
}

// UTF-16 LE units to bytes, those above 0x7f as '?'; returns the bytes.
std::size_t narrow(const char* units, std::size_t size, char* to) {
  std::size_t bytes = size / 2;
  for (std::size_t i = 0; i < bytes; i++) {
    unsigned unit = static_cast<unsigned char>(units[2 * i]) | static_cast<unsigned char>(units[2 * i + 1]) << 8;
    to[i] = unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return bytes;
}

void readLines(std::FILE* file, List* list) {
  char* buffer = static_cast<char*>(std::malloc(chunkSize + lineBlockSize));
  char* units = nullptr;  // a UTF-16 listing's bytes as read
  if (buffer == nullptr) std::abort();
  std::size_t kept = 0;  // an unfinished line at the start of buffer
  for (bool first = true;; first = false) {
    std::size_t got;
    if (units != nullptr) {
      got = narrow(units, std::fread(units, 1, chunkSize, file), buffer + kept);
    } else {
      got = std::fread(buffer + kept, 1, chunkSize, file);
      if (first && got >= 2 && buffer[0] == '\xff' && buffer[1] == '\xfe') {
        // The first chunk narrowed in place, the rest read into units.
        units = static_cast<char*>(std::malloc(chunkSize));
        if (units == nullptr) std::abort();
        got = narrow(buffer + 2, got - 2, buffer);
      }
    }
    std::size_t size = kept + got;
    std::size_t done = appendLines(list, buffer, size);
    kept = size - done;
    if (kept > longestLine) {
      append(list, buffer + done, longestLine);
      done += longestLine;
      kept -= longestLine;
    }
    std::memmove(buffer, buffer + done, kept);
    if (got == 0) break;
  }
  if (kept > 0) append(list, buffer, kept);
  std::free(units);
  std::free(buffer);
}

void writeLines(std::FILE* file, List* list) {
  char* buffer = static_cast<char*>(std::malloc(chunkSize));
  if (buffer == nullptr) std::abort();
  std::size_t used = 0;
  for (Node* node = list->first; node != nullptr; node = node->next) {
    std::size_t length = std::strlen(node->line);
    if (used + length + 2 > chunkSize) {
      std::fwrite(buffer, 1, used, file);
      used = 0;
    }
    std::memcpy(buffer + used, node->line, length);
    buffer[used + length] = '\r';
    buffer[used + length + 1] = '\n';
    used += length + 2;
  }
  std::fwrite(buffer, 1, used, file);
  std::free(buffer);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kestro_floor <listing> <directives kestro wrote> <output>\n");
    return 2;
  }
  std::FILE* directives = std::fopen(argv[2], "rb");
  std::FILE* listing = std::fopen(argv[1], "rb");
  std::FILE* output = std::fopen(argv[3], "wb");
  if (directives == nullptr || listing == nullptr || output == nullptr) {
    std::fprintf(stderr, "kestro_floor: cannot open the files\n");
    return 1;
  }
  List inputs = {nullptr, nullptr};
  List outputs = {nullptr, nullptr};
  std::fseek(directives, 0, SEEK_END);
  long size = std::ftell(directives);
  std::fseek(directives, 0, SEEK_SET);
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (text == nullptr ||
      std::fread(text, 1, static_cast<std::size_t>(size), directives) != static_cast<std::size_t>(size))
    return 1;
  std::fclose(directives);
  readLines(listing, &inputs);
  std::fclose(listing);
  std::size_t rest = appendLines(&outputs, text, static_cast<std::size_t>(size));
  if (rest < static_cast<std::size_t>(size)) append(&outputs, text + rest, static_cast<std::size_t>(size) - rest);
  std::free(text);
  writeLines(output, &outputs);
  release(&outputs);
  int failed = std::fclose(output) != 0;
  release(&inputs);
  return failed;
}
