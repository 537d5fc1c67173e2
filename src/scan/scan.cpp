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

// A part of a directive line: the line's parts are known with their lengths.
struct Part {
  const char* text;
  std::size_t length;
};

template <std::size_t size>
constexpr Part literal(const char (&text)[size]) {
  return Part{text, size - 1};
}

// Appends the parts, one after the other, as one directive line built from
// the listing line at origin to outputLines; out of memory ends the run. The
// block has the usual line size, or more for a very long name or comment.
template <std::size_t count>
void appendDirective(int origin, const Part (&parts)[count]) {
  std::size_t length = 0;
  for (const Part& part : parts) length += part.length;
  char* line = static_cast<char*>(allocBlock(std::max(length + 1, lineBlockSize)));
  if (line == nullptr) mallocError();
  char* end = line;
  for (const Part& part : parts) {
    std::memcpy(end, part.text, part.length);
    end += part.length;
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
  Part name = {notes.nameText + note.nameStart, static_cast<std::size_t>(note.nameLength)};
  Part value = {noted.digits, strnlen(noted.digits, valueLength)};
  if (isEqu) appendDirective(entryPosition, {literal("EQU \""), name, literal("\" 0x"), value, literal(" ")});
  if (isLabel) appendDirective(entryPosition, {literal("LABEL   0x"), value, literal(" \""), name, literal("\"")});
}

struct CodeState {
  bool haveAddress;
  const char* lastAddress;  // the last address line, whose first four characters are read where a comment needs them
};

// The marks tell which lines need reading at all: those with a comment. The
// address is read where a comment needs it.
void handleCodeLine(const char* line, CodeMarks marks, CodeState* state) {
  bool isAddressLine = (marks & addressMark) != 0;
  if (isAddressLine) {
    state->lastAddress = line;
    state->haveAddress = true;
  }
  if (!commentsEnabled || (marks & commentMark) == 0 || !state->haveAddress) return;
  Part address = {state->lastAddress, addressLength};
  Part comment = {nullptr, 0};
  comment.text = commentOf(line, marks, &comment.length);
  if (isAddressLine)
    appendDirective(inputLines.getPos(), {literal("COMMENT   0x"), address, literal(" \""), comment, literal("\"")});
  else
    appendDirective(inputLines.getPos(),
                    {literal("COMMENT_LINE   0x"), address, literal(" \""), comment, literal("\"")});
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

// Each byte is written and kept only where it is no white space: no branch
// to guess wrong at the end of each run of blanks.
std::size_t copyWithoutWhitespace(char* to, const char* from, std::size_t length) {
  char* start = to;
  for (const char* end = from + length; from != end; from++) {
    char c = *from;
    *to = c;
    to += isWhitespace(c) ? 0 : 1;
  }
  return static_cast<std::size_t>(to - start);
}

void removeWhitespace(char* text) { text[copyWithoutWhitespace(text, text, std::strlen(text))] = '\0'; }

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
      CodeMarks marks = notes.marks != nullptr ? notes.marks[position] : 0;
      handleCodeLine(line, marks != 0 ? marks : codeMarksOf(line), &code);
    }
  }
  releaseHeldBlock(entryUses);
  entryUses = nullptr;
  bool sectionsMet = notes.sectionsMet;
  releaseListingNotes();
  return sectionsMet;
}
