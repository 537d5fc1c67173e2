#include "export/export.h"

#include <cstdio>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "scan/sections.h"

namespace {

const int addressCount = 0x10000;
const int shownNames = 3;        // the first few names a report line gives
const int prefetchDistance = 8;  // comments ahead of the one being written

// A name with its value as the directives give it; value points at its
// digits without the blanks around them.
struct Symbol {
  const char* name;
  int nameLength;
  const char* value;
  int valueLength;
  int address;  // the value as a number
  bool isLabel;
};

struct Comment {
  const char* text;  // without the leading ";" and one blank
  int length;
  int address;
};

// A symbol in the name table, with its name's hash, so that a search looks
// at the symbols, spread over the listing's lines, only when the hash matches.
struct NameSlot {
  unsigned hash;
  int index;  // -1 where free
};

// The reasons a name or comment is left out of the files.
enum Reason { noIdentifier, reservedWord, repeatedName, noHexValue, noHexAddress, secondName, reasonCount };

struct LeftOut {
  int count;
  const char* names[shownNames];
  int lengths[shownNames];
  const char* last;  // the last name counted, so that an EQU and LABEL pair counts once
  int lastLength;
};

// What was left out, for one and for several.
const char* const reasonTexts[reasonCount][2] = {
    {"name that is no identifier", "names that are no identifiers"},
    {"name that assemblers take for an instruction or a register",
     "names that assemblers take for an instruction or a register"},
    {"name that repeats an earlier name, case ignored, with another spelling or value",
     "names that repeat an earlier name, case ignored, with another spelling or value"},
    {"name whose value is no 1 to 4 hex digits", "names whose value is no 1 to 4 hex digits"},
    {"comment whose address is no 4 hex digits", "comments whose address is no 4 hex digits"},
    {"name at an address that has a name already (da65 allows one)",
     "names at an address that has a name already (da65 allows one)"},
};

// Everything the export holds: growable arrays from allocBlock, released by
// releaseExport, so that a failed allocation releases them along with the run.
struct ExportState {
  Symbol* symbols;
  int symbolCount;
  int symbolCapacity;
  NameSlot* nameTable;  // the symbols by name without case
  int nameTableSize;
  Comment* comments;
  int commentCount;
  int commentCapacity;
  // Per address: its comments' count, then where they start in byAddress,
  // and how long they are together, escaped and joined.
  int* commentStart;
  std::size_t* commentBytes;
  Comment* byAddress;  // the comments ordered by address, in listing order within one
  int* addressName;    // per address: the symbol that names it in the da65 file, or -1
  char* line;          // the line being built, large enough for the longest
  std::size_t lineSize;
  LeftOut leftOut[reasonCount];
};

ExportState state;

void* allocOrEnd(std::size_t size) {
  void* block = allocBlock(size);
  if (block == nullptr) mallocError();
  return block;
}

// Grows an array of items to hold one more; the old one is released.
template <typename Item>
void makeRoom(Item** items, int count, int* capacity) {
  if (count < *capacity) return;
  int grown = *capacity == 0 ? 256 : *capacity * 2;
  Item* larger = static_cast<Item*>(allocOrEnd(sizeof(Item) * static_cast<std::size_t>(grown)));
  if (count > 0) std::memcpy(larger, *items, sizeof(Item) * static_cast<std::size_t>(count));
  releaseBlock(*items);
  *items = larger;
  *capacity = grown;
}

int* newIndexArray(int count) {
  int* array = static_cast<int*>(allocOrEnd(sizeof(int) * static_cast<std::size_t>(count)));
  for (int i = 0; i < count; i++) array[i] = -1;
  return array;
}

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerCase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number of 1 to maxDigits hex digits, or -1.
int hexNumber(const char* digits, int length, int maxDigits) {
  if (length < 1 || length > maxDigits) return -1;
  int number = 0;
  for (int i = 0; i < length; i++) {
    int digit = hexDigit(digits[i]);
    if (digit < 0) return -1;
    number = number * 16 + digit;
  }
  return number;
}

bool sameWithoutCase(const char* a, const char* b, int length) {
  for (int i = 0; i < length; i++)
    if (lowerCase(a[i]) != lowerCase(b[i])) return false;
  return true;
}

bool isIdentifier(const char* name, int length) {
  if (length == 0) return false;
  for (int i = 0; i < length; i++) {
    char c = lowerCase(name[i]);
    bool letter = (c >= 'a' && c <= 'z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The 6502's mnemonics, those the 65C02 added, and its registers: names that
// one assembler or another refuses for a symbol in any case.
bool isReservedWord(const char* name, int length) {
  static const char* const mnemonics =
      "adc and asl bcc bcs beq bit bmi bne bpl brk bvc bvs clc cld cli clv cmp cpx cpy dec dex dey eor inc inx iny "
      "jmp jsr lda ldx ldy lsr nop ora pha php pla plp rol ror rti rts sbc sec sed sei sta stx sty tax tay tsx txa "
      "txs tya bra phx phy plx ply stz trb tsb wai stp";
  if (length == 1) {
    char c = lowerCase(name[0]);
    return c == 'a' || c == 'x' || c == 'y';
  }
  if (length != 3) return false;
  for (const char* word = mnemonics; *word != '\0'; word += word[3] == '\0' ? 3 : 4)
    if (sameWithoutCase(word, name, 3)) return true;
  return false;
}

unsigned nameHash(const char* name, int length) {
  unsigned hash = 2166136261U;
  for (int i = 0; i < length; i++) hash = (hash ^ static_cast<unsigned char>(lowerCase(name[i]))) * 16777619U;
  return hash;
}

// The slot of the name in the table: the symbol's, or the free one where it would go.
unsigned nameSlot(const char* name, int length, unsigned hash) {
  unsigned mask = static_cast<unsigned>(state.nameTableSize - 1);
  unsigned slot = hash & mask;
  while (true) {
    const NameSlot& entry = state.nameTable[slot];
    if (entry.index < 0) return slot;
    if (entry.hash == hash) {
      const Symbol& symbol = state.symbols[entry.index];
      if (symbol.nameLength == length && sameWithoutCase(symbol.name, name, length)) return slot;
    }
    slot = (slot + 1) & mask;
  }
}

// The symbol of that name without case, or -1.
int findName(const char* name, int length) {
  if (state.nameTableSize == 0) return -1;
  return state.nameTable[nameSlot(name, length, nameHash(name, length))].index;
}

// Keeps the table at most half full.
void growNameTable() {
  if (2 * (state.symbolCount + 1) <= state.nameTableSize) return;
  int size = state.nameTableSize == 0 ? 1024 : state.nameTableSize * 2;
  NameSlot* larger = static_cast<NameSlot*>(allocOrEnd(sizeof(NameSlot) * static_cast<std::size_t>(size)));
  for (int i = 0; i < size; i++) larger[i] = {0, -1};
  unsigned mask = static_cast<unsigned>(size - 1);
  for (int i = 0; i < state.nameTableSize; i++) {
    const NameSlot& entry = state.nameTable[i];
    if (entry.index < 0) continue;
    unsigned slot = entry.hash & mask;
    while (larger[slot].index >= 0) slot = (slot + 1) & mask;
    larger[slot] = entry;
  }
  releaseBlock(state.nameTable);
  state.nameTable = larger;
  state.nameTableSize = size;
}

void leaveOut(Reason reason, const char* name, int length) {
  LeftOut& out = state.leftOut[reason];
  if (reason != noHexAddress && out.last != nullptr && out.lastLength == length &&
      std::memcmp(out.last, name, static_cast<std::size_t>(length)) == 0)
    return;
  out.last = name;
  out.lastLength = length;
  if (out.count < shownNames) {
    out.names[out.count] = name;
    out.lengths[out.count] = length;
  }
  out.count++;
}

void takeSymbol(const char* name, int nameLength, const char* value, int valueLength, bool isLabel) {
  while (valueLength > 0 && isWhitespace(value[0])) {
    value++;
    valueLength--;
  }
  while (valueLength > 0 && isWhitespace(value[valueLength - 1])) valueLength--;
  if (!isIdentifier(name, nameLength)) return leaveOut(noIdentifier, name, nameLength);
  if (isReservedWord(name, nameLength)) return leaveOut(reservedWord, name, nameLength);
  int address = hexNumber(value, valueLength, 4);
  if (address < 0) return leaveOut(noHexValue, name, nameLength);

  growNameTable();
  unsigned hash = nameHash(name, nameLength);
  unsigned slot = nameSlot(name, nameLength, hash);
  int known = state.nameTable[slot].index;
  if (known >= 0) {
    Symbol& symbol = state.symbols[known];
    // The same name and digits again (the LABEL after the EQU of one entry,
    // or an entry repeated): only whether it is a label can change.
    if (std::memcmp(symbol.name, name, static_cast<std::size_t>(nameLength)) == 0 &&
        symbol.valueLength == valueLength && symbol.address == address) {
      symbol.isLabel = symbol.isLabel || isLabel;
      return;
    }
    return leaveOut(repeatedName, name, nameLength);
  }
  makeRoom(&state.symbols, state.symbolCount, &state.symbolCapacity);
  state.symbols[state.symbolCount] = {name, nameLength, value, valueLength, address, isLabel};
  state.nameTable[slot] = {hash, state.symbolCount};
  state.symbolCount++;
}

const char* const commentJoint = "; ";

void takeComment(const char* address, const char* text, int length) {
  int number = hexNumber(address, 4, 4);
  if (number < 0) return leaveOut(noHexAddress, address, 4);
  if (length > 0 && text[0] == ';') {
    text++;
    length--;
    if (length > 0 && text[0] == ' ') {
      text++;
      length--;
    }
  }
  if (length == 0) return;  // a bare ";" says nothing
  if (state.commentStart == nullptr) {
    state.commentStart = newIndexArray(addressCount + 1);
    for (int i = 0; i <= addressCount; i++) state.commentStart[i] = 0;
    state.commentBytes = static_cast<std::size_t*>(allocOrEnd(sizeof(std::size_t) * addressCount));
    for (int i = 0; i < addressCount; i++) state.commentBytes[i] = 0;
  }
  makeRoom(&state.comments, state.commentCount, &state.commentCapacity);
  state.comments[state.commentCount++] = {text, length, number};
  state.commentStart[number + 1]++;
  state.commentBytes[number] += 2 * static_cast<std::size_t>(length) + std::strlen(commentJoint);
}

bool startsWith(const char* line, const char* prefix, std::size_t* length) {
  *length = std::strlen(prefix);
  return std::strncmp(line, prefix, *length) == 0;
}

enum DirectiveKind { notDirective, equDirective, labelDirective, commentDirective };

// The parts of one directive line, pointing into it.
struct Directive {
  DirectiveKind kind;
  const char* name;  // or the comment's text
  int nameLength;
  const char* value;  // or the comment's address, 4 characters
  int valueLength;
};

// EQU "NAME" 0xVALUE , LABEL   0xVALUE "NAME", COMMENT   0xADDR "TEXT",
// COMMENT_LINE   0xADDR "TEXT". Names hold no blank; a value and an address
// are any characters.
Directive parseDirective(const char* line) {
  Directive parts = {notDirective, nullptr, 0, nullptr, 0};
  std::size_t length = std::strlen(line);
  std::size_t prefix = 0;
  if (startsWith(line, "EQU \"", &prefix)) {
    const char* nameEnd = std::strstr(line + prefix, "\" 0x");
    if (nameEnd == nullptr) return parts;
    parts = {equDirective, line + prefix, static_cast<int>(nameEnd - line - prefix), nameEnd + 4,
             static_cast<int>(line + length - nameEnd - 4)};
  } else if (startsWith(line, "LABEL   0x", &prefix)) {
    if (length < prefix + 3 || line[length - 1] != '"') return parts;
    const char* nameStart = nullptr;
    for (const char* at = line + length - 2; at > line + prefix; at--) {
      if (at[-1] == ' ' && at[0] == '"') {
        nameStart = at + 1;
        break;
      }
    }
    if (nameStart == nullptr) return parts;
    parts = {labelDirective, nameStart, static_cast<int>(line + length - 1 - nameStart), line + prefix,
             static_cast<int>(nameStart - 2 - line - prefix)};
  } else if (startsWith(line, "COMMENT   0x", &prefix) || startsWith(line, "COMMENT_LINE   0x", &prefix)) {
    if (length < prefix + 7 || std::strncmp(line + prefix + 4, " \"", 2) != 0 || line[length - 1] != '"') return parts;
    parts = {commentDirective, line + prefix + 6, static_cast<int>(length - prefix - 7), line + prefix, 4};
  }
  return parts;
}

void releaseArray(void* array) { releaseBlock(array); }

// Appends text to the line being built, at *end.
void put(char** end, const char* text, std::size_t length) {
  std::memcpy(*end, text, length);
  *end += length;
}

void put(char** end, const char* text) { put(end, text, std::strlen(text)); }

int putLine(const LineOutput* output, char* end) {
  *end++ = '\n';
  *end = '\0';
  return output->put(output->target, state.line);
}

// Four hex digits of the number, in the digits given.
void putHex(char** end, int number, const char* digits) {
  for (int shift = 12; shift >= 0; shift -= 4) *(*end)++ = digits[(number >> shift) & 0xF];
}

// The first place of c in the length characters at text, or text + length.
const char* findOrEnd(const char* text, std::size_t length, char c) {
  const void* found = std::memchr(text, c, length);
  return found == nullptr ? text + length : static_cast<const char*>(found);
}

// With "\" and "\"" escaped, as da65 reads its strings. Most comments have
// neither: the runs between them are copied whole.
void putEscaped(char** end, const char* text, int length) {
  const char* stop = text + length;
  const char* quote = findOrEnd(text, static_cast<std::size_t>(length), '"');
  const char* backslash = findOrEnd(text, static_cast<std::size_t>(length), '\\');
  while (text < stop) {
    const char* special = quote < backslash ? quote : backslash;
    put(end, text, static_cast<std::size_t>(special - text));
    if (special == stop) return;
    *(*end)++ = '\\';
    *(*end)++ = *special;
    text = special + 1;
    std::size_t rest = static_cast<std::size_t>(stop - text);
    if (special == quote) quote = findOrEnd(text, rest, '"');
    if (special == backslash) backslash = findOrEnd(text, rest, '\\');
  }
}

// da65's own name for an address, LC009, or one with _1, _2 ... after it when
// that is taken; written at to, returns its length.
int madeName(int address, char* to) {
  int length = std::snprintf(to, 16, "L%04X", static_cast<unsigned>(address));
  for (int suffix = 1; findName(to, length) >= 0; suffix++)
    length = std::snprintf(to, 24, "L%04X_%d", static_cast<unsigned>(address), suffix);
  return length;
}

// The comments in address order: a counting sort, stable, so that the
// writer reads them one after the other rather than all over the listing.
void sortCommentsByAddress() {
  for (int address = 0; address < addressCount; address++)
    state.commentStart[address + 1] += state.commentStart[address];
  state.byAddress = static_cast<Comment*>(allocOrEnd(sizeof(Comment) * static_cast<std::size_t>(state.commentCount)));
  int* next = newIndexArray(addressCount);
  std::memcpy(next, state.commentStart, sizeof(int) * addressCount);
  for (int i = 0; i < state.commentCount; i++) state.byAddress[next[state.comments[i].address]++] = state.comments[i];
  releaseBlock(next);
}

int commentsAt(int address) { return state.commentStart[address + 1] - state.commentStart[address]; }

// The length characters at text, however many: through a copy in pieces.
void printPart(void (*print)(const char*), const char* text, int length) {
  const int pieceLength = 127;
  char piece[pieceLength + 1];
  for (int from = 0; from < length; from += pieceLength) {
    int part = length - from < pieceLength ? length - from : pieceLength;
    std::memcpy(piece, text + from, static_cast<std::size_t>(part));
    piece[part] = '\0';
    print(piece);
  }
}

}  // namespace

int isDirectiveFile(ZeigerListe<char>* lines) {
  int directives = 0;
  lines->first();
  while (!lines->atEnd()) {
    const char* line = lines->current();
    if (*line != '\0') {
      if (parseDirective(line).kind == notDirective) return 0;
      directives++;
    }
    lines->next();
  }
  return directives > 0;
}

void collectDirective(const char* line, int withComments) {
  Directive parts = parseDirective(line);
  if (parts.kind == equDirective || parts.kind == labelDirective) {
    takeSymbol(parts.name, parts.nameLength, parts.value, parts.valueLength, parts.kind == labelDirective);
  } else if (parts.kind == commentDirective && withComments) {
    takeComment(parts.value, parts.name, parts.nameLength);
  }
}

void collectDirectives(ZeigerListe<char>* directives, int withComments) {
  directives->first();
  while (!directives->atEnd()) {
    collectDirective(directives->current(), withComments);
    directives->next();
  }
}

void planFiles(int withComments) {
  state.addressName = newIndexArray(addressCount);
  std::size_t longest = 64;
  for (int i = 0; i < state.symbolCount; i++) {
    const Symbol& symbol = state.symbols[i];
    if (static_cast<std::size_t>(symbol.nameLength) + 64 > longest) longest = symbol.nameLength + 64;
    if (!symbol.isLabel) continue;
    if (state.addressName[symbol.address] < 0) {
      state.addressName[symbol.address] = i;
    } else {
      leaveOut(secondName, symbol.name, symbol.nameLength);
    }
  }
  if (withComments && state.commentStart != nullptr) {
    sortCommentsByAddress();
    for (int address = 0; address < addressCount; address++) {
      if (commentsAt(address) == 0) continue;
      std::size_t nameLength = 0;
      if (state.addressName[address] >= 0) nameLength = state.symbols[state.addressName[address]].nameLength;
      std::size_t size = state.commentBytes[address] + nameLength + 96;
      if (size > longest) longest = size;
    }
  }
  state.line = static_cast<char*>(allocOrEnd(longest));
  state.lineSize = longest;
}

void reportLeftOut(void (*print)(const char*), int da65) {
  for (int reason = 0; reason < reasonCount; reason++) {
    const LeftOut& out = state.leftOut[reason];
    if (out.count == 0 || (reason == secondName && !da65)) continue;
    char number[64];
    std::snprintf(number, sizeof number, "kestro-export: left out %d ", out.count);
    print(number);
    print(reasonTexts[reason][out.count == 1 ? 0 : 1]);
    for (int i = 0; i < out.count && i < shownNames; i++) {
      print(i == 0 ? ": " : ", ");
      printPart(print, out.names[i], out.lengths[i]);
    }
    print(out.count > shownNames ? ", ...\n" : "\n");
  }
}

int writeViceLabels(const LineOutput* output, int withConstants) {
  for (int i = 0; i < state.symbolCount; i++) {
    const Symbol& symbol = state.symbols[i];
    if (!symbol.isLabel && !withConstants) continue;
    char* end = state.line;
    put(&end, "al C:");
    putHex(&end, symbol.address, "0123456789abcdef");
    put(&end, " .");
    put(&end, symbol.name, static_cast<std::size_t>(symbol.nameLength));
    int failed = putLine(output, end);
    if (failed != 0) return failed;
  }
  return 0;
}

int writeDa65Info(const LineOutput* output, int withComments) {
  bool comments = withComments && state.byAddress != nullptr;
  for (int address = 0; address < addressCount; address++) {
    int named = state.addressName[address];
    bool commented = comments && commentsAt(address) > 0;
    if (named < 0 && !commented) continue;
    char* end = state.line;
    char name[32];
    put(&end, "LABEL { NAME \"");
    if (named >= 0) {
      put(&end, state.symbols[named].name, static_cast<std::size_t>(state.symbols[named].nameLength));
    } else {
      put(&end, name, static_cast<std::size_t>(madeName(address, name)));
    }
    put(&end, "\"; ADDR $");
    putHex(&end, address, "0123456789ABCDEF");
    put(&end, ";");
    if (commented) {
      put(&end, " COMMENT \"");
      for (int i = state.commentStart[address]; i < state.commentStart[address + 1]; i++) {
        if (i != state.commentStart[address]) put(&end, commentJoint);
        // The texts lie all over the listing's lines: ask for the next ones early.
        if (i + prefetchDistance < state.commentCount) __builtin_prefetch(state.byAddress[i + prefetchDistance].text);
        putEscaped(&end, state.byAddress[i].text, state.byAddress[i].length);
      }
      put(&end, "\";");
    }
    put(&end, " };");
    int failed = putLine(output, end);
    if (failed != 0) return failed;
  }
  return 0;
}

int writeEquates(const LineOutput* output) {
  for (int i = 0; i < state.symbolCount; i++) {
    const Symbol& symbol = state.symbols[i];
    char* end = state.line;
    put(&end, symbol.name, static_cast<std::size_t>(symbol.nameLength));
    put(&end, " = $");
    put(&end, symbol.value, static_cast<std::size_t>(symbol.valueLength));
    int failed = putLine(output, end);
    if (failed != 0) return failed;
  }
  return 0;
}

void releaseExport() {
  releaseArray(state.symbols);
  releaseArray(state.nameTable);
  releaseArray(state.comments);
  releaseArray(state.commentStart);
  releaseArray(state.commentBytes);
  releaseArray(state.byAddress);
  releaseArray(state.addressName);
  releaseArray(state.line);
  state = ExportState();
}
