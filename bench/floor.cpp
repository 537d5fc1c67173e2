// The least a conversion must do, without the scan: read the listing into line
// blocks with their list nodes, build one line block for each directive line,
// write those lines and release everything, through the same reader, pools,
// huge pages and writer as kestro. The directive lines are taken from a file
// kestro wrote for the same listing, read with one fread before the build, so
// that the floor writes what kestro writes.
//   kestro_floor <listing> <directives kestro wrote> <output>
// Time it against kestro <listing> <output>, runs alternated back to back.
#include <cstdio>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "main/driver.h"
#include "platform/textfile.h"

namespace {

// The whole file, zero-terminated, in one block from allocBlock (as large as a
// scan's arrays, so from the same place); null when it cannot be read.
char* readWhole(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return nullptr;
  long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
  char* text = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0
                   ? static_cast<char*>(allocBlock(static_cast<std::size_t>(size) + 1))
                   : nullptr;
  if (text != nullptr && std::fread(text, 1, static_cast<std::size_t>(size), file) != static_cast<std::size_t>(size)) {
    releaseBlock(text);
    text = nullptr;
  }
  std::fclose(file);
  if (text != nullptr) text[size] = '\0';
  return text;
}

// One 513-byte block for each line of the text, as the scan builds them.
void buildDirectives(const char* text) {
  for (const char* line = text; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
    if (length > 0 && line[length - 1] == '\r') length--;
    char* block = static_cast<char*>(allocBlock(length + 1 > lineBlockSize ? length + 1 : lineBlockSize));
    if (block == nullptr) mallocError();
    std::memcpy(block, line, length);
    block[length] = '\0';
    appendLine(&outputLines, block);
    line = end != nullptr ? end + 1 : line + length;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kestro_floor <listing> <directives kestro wrote> <output>\n");
    return 2;
  }
  char* directives = readWhole(argv[2]);
  TextFile* listing = textOpenRead(argv[1]);
  TextFile* output = textOpenWrite(argv[3]);
  if (directives == nullptr || listing == nullptr || output == nullptr) {
    std::fprintf(stderr, "kestro_floor: cannot open the files\n");
    return 1;
  }
  int ok = readListing(listing) && textClose(listing) == 0;
  buildDirectives(directives);
  releaseBlock(directives);
  ok = writeOutput(output) && textClose(output) == 0 && ok;
  releaseRunBlocks();
  return ok ? 0 : 1;
}
