#include "scan/scan.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/text_search.h"
#include "scan/listing_notes.h"
#include "scan/sections.h"
#include "scan/symbol_index.h"

namespace {

const std::size_t valueLength = 4;
const std::size_t addressLength = 4;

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

// The uses of each entry's name, for the running scan. Held by the run, so that
// a failed allocation releases them with everything else.
SymbolUses* entryUses = nullptr;

// An entry's flags are those that searching every line from its own to the
// end of the listing for the first place of its name in each would give.
void handleSymbolEntry(std::int32_t entry) {
  const ListingNotes& notes = listingNotes;
  const EntryNote& note = notes.entries[entry];
  std::int32_t entryPosition = note.line;
  const EntryValue& noted = note.value;
  bool isLabel = noted.isLabel || entryUses[entry].lastLabelLine >= entryPosition;
  bool isEqu = entryUses[entry].lastEquLine >= entryPosition;
  if (!isLabel && !isEqu) return;

  // Names fit a line block but for very long lines: no block to take and give back for most.
  char shortName[lineBlockSize];
  const char* nameText = notes.nameText + note.nameStart;
  std::size_t nameLength = static_cast<std::size_t>(note.nameLength);
  char* name = nameLength < sizeof shortName ? shortName : copyOf(nameText, nameLength);
  if (name == shortName) {
    std::memcpy(name, nameText, nameLength);
    name[nameLength] = '\0';
  }
  char value[valueLength + 1];
  std::memcpy(value, noted.digits, valueLength);
  value[valueLength] = '\0';

  if (isEqu) appendDirective(entryPosition, {"EQU \"", name, "\" 0x", value, " "});
  if (isLabel) appendDirective(entryPosition, {"LABEL   0x", value, " \"", name, "\""});
  if (name != shortName) releaseHeldBlock(name);
}

struct CodeState {
  bool haveAddress;
  const char* lastAddress;  // the last address line, whose first four characters are read where a comment needs them
};

// The marks tell which lines need reading at all: those with a comment. The
// address is read where a comment needs it.
void handleCodeLine(const char* line, unsigned char marks, CodeState* state) {
  bool isAddressLine = (marks & addressMark) != 0;
  if (isAddressLine) {
    state->lastAddress = line;
    state->haveAddress = true;
  }
  if (!commentsEnabled || (marks & commentMark) == 0 || !state->haveAddress) return;
  char address[addressLength + 1];
  std::memcpy(address, state->lastAddress, addressLength);
  address[addressLength] = '\0';
  const char* comment = findByte(line, ';');
  if (isAddressLine)
    appendDirective(inputLines.getPos(), {"COMMENT   0x", address, " \"", comment, "\""});
  else
    appendDirective(inputLines.getPos(), {"COMMENT_LINE   0x", address, " \"", comment, "\""});
}

// The directives of the entries from the given one on that stand above the
// line at position end; returns the entry that follows them.
std::int32_t handleEntriesBefore(std::int32_t entry, std::int32_t end) {
  const ListingNotes& notes = listingNotes;
  for (; entry < notes.entryCount && notes.entries[entry].line < end; entry++) handleSymbolEntry(entry);
  return entry;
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

// Of the listing's lines only those of the code section are walked: the
// entries' directives come from the notes, and so do the marks of most code
// lines.
bool scanListing() {
  entryUses = findSymbolUses();
  const ListingNotes& notes = listingNotes;
  std::int32_t entry = handleEntriesBefore(0, notes.codeStart);
  CodeState code = {false, nullptr};
  if (notes.codeStart != INT32_MAX && inputLines.gotoPos(notes.codeStart) >= 0) {
    for (const char* line = inputLines.current(); !inputLines.atEnd(); line = inputLines.next()) {
      std::int32_t position = inputLines.getPos();
      entry = handleEntriesBefore(entry, position + 1);
      unsigned char marks = notes.marks != nullptr ? notes.marks[position] : 0;
      handleCodeLine(line, marks != 0 ? marks : codeMarksOf(line), &code);
    }
  }
  releaseHeldBlock(entryUses);
  entryUses = nullptr;
  bool sectionsMet = notes.sectionsMet;
  releaseListingNotes();
  return sectionsMet;
}
