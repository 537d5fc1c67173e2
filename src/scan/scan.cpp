#include "scan/scan.h"

#include <algorithm>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/text_search.h"
#include "scan/sections.h"
#include "scan/symbol_index.h"

namespace {

const std::size_t valueLength = 4;
const std::size_t addressLength = 4;
const std::size_t addressColumn = 5;  // the colon of a code line, counted from 0

// The uses of each entry's name, for the running scan, and the number of the
// entry it comes to next. Held by the run, so that a failed allocation
// releases them with everything else.
SymbolUses* entryUses = nullptr;
int nextEntry = 0;

// A zero-terminated working copy of the first length characters of text, held
// until releaseHeldBlock; out of memory ends the run.
char* copyOf(const char* text, std::size_t length) {
  char* copy = static_cast<char*>(allocBlock(length + 1));
  if (copy == nullptr) mallocError();
  holdBlock(copy);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Appends the parts, one after the other, as one directive line built from
// the listing line at origin to outputLines; out of memory ends the run. The
// block has the usual line size, or more for a very long name or comment.
template <std::size_t count>
void appendDirective(int origin, const char* const (&parts)[count]) {
  std::size_t lengths[count];
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; i++) length += lengths[i] = textLength(parts[i]);
  char* line = static_cast<char*>(allocBlock(std::max(length + 1, lineBlockSize)));
  if (line == nullptr) mallocError();
  char* end = line;
  for (std::size_t i = 0; i < count; i++) {
    std::memcpy(end, parts[i], lengths[i]);
    end += lengths[i];
  }
  *end = '\0';
  appendLine(&outputLines, line);
  if (noteDirectiveOrigin != nullptr) noteDirectiveOrigin(origin);
  if (noteDirectiveLine != nullptr) noteDirectiveLine(line);
}

struct SymbolFlags {
  bool isEqu;
  bool isLabel;
};

// The flags an entry would get from searching every line from its own to the
// end of the listing for the first place of its name in each.
void addUses(int entryPosition, SymbolFlags* flags) {
  SymbolUses uses = entryUses[nextEntry++];
  if (uses.lastLabelLine >= entryPosition) flags->isLabel = true;
  if (uses.lastEquLine >= entryPosition) flags->isEqu = true;
}

void handleSymbolEntry(const char* line, const EntryMarks& marks) {
  SymbolFlags flags = {false, false};

  // Names fit a line block but for very long lines: no block to take and give back for most.
  char shortName[lineBlockSize];
  std::size_t nameLength = static_cast<std::size_t>(marks.nameEnd - line);
  char* name = nameLength < sizeof shortName ? shortName : copyOf(line, nameLength);
  if (name == shortName) {
    std::memcpy(name, line, nameLength);
    name[nameLength] = '\0';
  }
  removeWhitespace(name);
  char value[valueLength + 1];
  std::size_t length = strnlen(marks.dollar + 1, valueLength);
  std::memcpy(value, marks.dollar + 1, length);
  value[length] = '\0';

  if (marks.hasMinus) {
    // A negative value: only its low byte is meaningful.
    deleteFirstChar(value);
    deleteFirstChar(value);
  } else {
    flags.isLabel = static_cast<unsigned char>(value[0]) >= 'c';
  }
  int entryPosition = inputLines.getPos();
  addUses(entryPosition, &flags);

  if (flags.isEqu) appendDirective(entryPosition, {"EQU \"", name, "\" 0x", value, " "});
  if (flags.isLabel) appendDirective(entryPosition, {"LABEL   0x", value, " \"", name, "\""});
  if (name != shortName) releaseHeldBlock(name);
}

struct CodeState {
  bool haveAddress;
  char lastAddress[addressLength + 1];
};

void handleCodeLine(const char* line, CodeState* state) {
  const char* comment = findByte(line, ';');
  if (strnlen(line, addressColumn + 1) > addressColumn && line[addressColumn] == ':') {
    std::memcpy(state->lastAddress, line, addressLength);
    state->haveAddress = true;
    if (commentsEnabled && comment != nullptr)
      appendDirective(inputLines.getPos(), {"COMMENT   0x", state->lastAddress, " \"", comment, "\""});
  } else if (state->haveAddress && commentsEnabled && comment != nullptr) {
    appendDirective(inputLines.getPos(), {"COMMENT_LINE   0x", state->lastAddress, " \"", comment, "\""});
  }
}

}  // namespace

void (*noteDirectiveOrigin)(int listingPosition) = nullptr;
void (*noteDirectiveLine)(const char* line) = nullptr;

void removeWhitespace(char* text) {
  char* to = text;
  for (const char* from = text; *from != '\0'; from++)
    if (!isWhitespace(*from)) *to++ = *from;
  *to = '\0';
}

void deleteFirstChar(char* text) {
  if (*text != '\0') std::memmove(text, text + 1, std::strlen(text));
}

bool scanListing() {
  entryUses = findSymbolUses();
  nextEntry = 0;
  Sections sections = {false, false};
  CodeState code = {false, "0000"};
  inputLines.first();
  while (!inputLines.atEnd()) {
    const char* line = inputLines.current();
    EntryMarks marks;
    if (enterLine(&sections, line, &marks)) handleSymbolEntry(line, marks);
    if (sections.inCodeSection) handleCodeLine(line, &code);
    inputLines.next();
  }
  releaseHeldBlock(entryUses);
  entryUses = nullptr;
  return metSectionHeader(&sections);
}
