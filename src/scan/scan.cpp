#include "scan/scan.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "list/memory.h"
#include "main/globals.h"
#include "scan/sections.h"
#include "scan/symbol_index.h"

namespace {

const std::size_t valueLength = 4;
const std::size_t addressLength = 4;
const std::size_t addressColumn = 5;  // the colon of a code line, counted from 0

// The index of the running scan; a failed allocation can end the run while it
// exists, so releaseScanIndex is part of every way out.
SymbolIndex* symbolIndex = nullptr;

// A zero-terminated working copy of at most limit characters of text, held
// until releaseCopy; out of memory ends the run.
char* copyOf(const char* text, std::size_t limit) {
  std::size_t length = strnlen(text, limit);
  char* copy = static_cast<char*>(allocBlock(length + 1));
  if (copy == nullptr) mallocError();
  holdBlock(copy);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void releaseCopy(char* copy) {
  dropHold(copy);
  releaseBlock(copy);
}

// Builds a directive line and appends it to outputLines; out of memory ends
// the run. The block has the usual line size, or more for a very long name or
// comment.
void appendDirective(const char* format, ...) __attribute__((format(printf, 1, 2)));
void appendDirective(const char* format, ...) {
  va_list values;
  va_start(values, format);
  va_list copy;
  va_copy(copy, values);
  std::size_t length = static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, copy));
  va_end(copy);
  std::size_t size = length + 1 > lineBlockSize ? length + 1 : lineBlockSize;
  char* line = static_cast<char*>(allocBlock(size));
  if (line == nullptr) mallocError();
  std::vsnprintf(line, size, format, values);
  va_end(values);
  appendLine(&outputLines, line);
}

void cutName(char* name) {
  name[nameEnd(name) - name] = '\0';
  removeWhitespace(name);
}

struct SymbolFlags {
  bool isEqu;
  bool isLabel;
};

// The flags an entry would get from searching every line from its own to the
// end of the listing for the first place of its name in each.
void addUses(const char* name, int entryPosition, SymbolFlags* flags) {
  SymbolUses uses = symbolUses(symbolIndex, name);
  if (uses.lastLabelLine >= entryPosition) flags->isLabel = true;
  if (uses.lastEquLine >= entryPosition) flags->isEqu = true;
}

void handleSymbolEntry(const char* line) {
  const char* dollar = std::strchr(line, '$');
  SymbolFlags flags = {false, false};

  char* name = copyOf(line, std::strlen(line));
  cutName(name);
  char* value = copyOf(dollar + 1, valueLength);

  if (std::strchr(line, '-') != nullptr) {
    // A negative value: only its low byte is meaningful.
    deleteFirstChar(value);
    deleteFirstChar(value);
  } else {
    flags.isLabel = static_cast<unsigned char>(value[0]) >= 'c';
  }
  addUses(name, inputLines.getPos(), &flags);

  if (flags.isEqu) appendDirective("EQU \"%s\" 0x%s ", name, value);
  if (flags.isLabel) appendDirective("LABEL   0x%s \"%s\"", value, name);
  releaseCopy(name);
  releaseCopy(value);
}

struct CodeState {
  bool haveAddress;
  char lastAddress[addressLength + 1];
};

// Appends "<keyword>   0x<address> \"<comment>\"" for the comment that starts
// at the first ";" of the line.
void appendComment(const char* keyword, const char* address, const char* line) {
  char* comment = copyOf(std::strchr(line, ';'), std::strlen(line));
  appendDirective("%s   0x%s \"%s\"", keyword, address, comment);
  releaseCopy(comment);
}

void handleCodeLine(const char* line, CodeState* state) {
  bool hasComment = std::strchr(line, ';') != nullptr;
  if (strnlen(line, addressColumn + 1) > addressColumn && line[addressColumn] == ':') {
    char* address = copyOf(line, addressLength);
    state->haveAddress = true;
    if (commentsEnabled && hasComment) appendComment("COMMENT", address, line);
    std::memcpy(state->lastAddress, address, addressLength + 1);
    releaseCopy(address);
  } else if (state->haveAddress && commentsEnabled && hasComment) {
    appendComment("COMMENT_LINE", state->lastAddress, line);
  }
}

}  // namespace

void removeWhitespace(char* text) {
  char* to = text;
  for (const char* from = text; *from != '\0'; from++)
    if (!isWhitespace(*from)) *to++ = *from;
  *to = '\0';
}

void deleteFirstChar(char* text) {
  if (*text != '\0') std::memmove(text, text + 1, std::strlen(text));
}

void scanListing() {
  symbolIndex = buildSymbolIndex();
  Sections sections = {false, false};
  CodeState code = {false, "0000"};
  inputLines.first();
  while (!inputLines.atEnd()) {
    const char* line = inputLines.current();
    enterLine(&sections, line);
    if (isSymbolEntry(&sections, line)) handleSymbolEntry(line);
    if (sections.inCodeSection) handleCodeLine(line, &code);
    inputLines.next();
  }
  releaseScanIndex();
}

void releaseScanIndex() {
  releaseSymbolIndex(symbolIndex);
  symbolIndex = nullptr;
}
