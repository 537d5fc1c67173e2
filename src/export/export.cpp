#include "export/export.h"

#include <cstdio>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"

namespace {

const int addressCount = 0x10000;
const int shownNames = 3;  // the first few names a report line gives

// A name with its value as the directives give it, copies of both; value
// is its digits without the blanks around them.
struct Symbol {
  const char* name;
  int nameLength;
  unsigned hash;  // of the name without case, so that the table is rebuilt without reading the names
  const char* value;
  int valueLength;
  int address;  // the value as a number
  bool isLabel;
};

struct Comment {
  const char* text;  // without the leading ";" and one blank
  int length;
  int next;  // the next comment of the same address, or -1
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
  int* nameTable;  // indexes of symbols by name without case, -1 where free
  int nameTableSize;
  Comment* comments;
  int commentCount;
  int commentCapacity;
  // The names, values and comment texts, copied one after the other in
  // listing order into pieces that never move: the files take them in their
  // own orders, and read from the directive lines, spread over all the run's
  // memory, nearly every one was a cache miss.
  char** textPieces;
  int textPieceCount;
  int textPieceCapacity;
  std::size_t textPieceUsed;  // of the last piece
  std::size_t textPieceSize;
  int* firstComment;  // per address, or -1
  int* lastComment;
  int* addressName;  // per address: the symbol that names it in the da65 file, or -1
  char* line;        // the line being built, large enough for the longest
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

bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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
int nameSlot(const char* name, int length, unsigned hash) {
  unsigned mask = static_cast<unsigned>(state.nameTableSize - 1);
  unsigned slot = hash & mask;
  while (true) {
    int index = state.nameTable[slot];
    if (index < 0) return static_cast<int>(slot);
    const Symbol& symbol = state.symbols[index];
    if (symbol.hash == hash && symbol.nameLength == length && sameWithoutCase(symbol.name, name, length))
      return static_cast<int>(slot);
    slot = (slot + 1) & mask;
  }
}

// The symbol of that name without case, or -1.
int findName(const char* name, int length) {
  if (state.nameTableSize == 0) return -1;
  return state.nameTable[nameSlot(name, length, nameHash(name, length))];
}

// Keeps the table at most half full.
void growNameTable() {
  if (2 * (state.symbolCount + 1) <= state.nameTableSize) return;
  int size = state.nameTableSize == 0 ? 1024 : state.nameTableSize * 2;
  releaseBlock(state.nameTable);
  state.nameTable = newIndexArray(size);
  state.nameTableSize = size;
  // The names in the table differ from one another: each goes to the first free slot.
  unsigned mask = static_cast<unsigned>(size - 1);
  for (int i = 0; i < state.symbolCount; i++) {
    unsigned slot = state.symbols[i].hash & mask;
    while (state.nameTable[slot] >= 0) slot = (slot + 1) & mask;
    state.nameTable[slot] = i;
  }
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

// 4 MiB: a chunk of huge pages of its own for each piece.
const std::size_t textPieceBytes = std::size_t{4} << 20;

// A copy of the text in the last piece, or in a new one where it has no room.
const char* copyText(const char* text, int length) {
  std::size_t size = static_cast<std::size_t>(length);
  if (state.textPieceCount == 0 || state.textPieceSize - state.textPieceUsed < size) {
    std::size_t pieceSize = size > textPieceBytes ? size : textPieceBytes;
    makeRoom(&state.textPieces, state.textPieceCount, &state.textPieceCapacity);
    state.textPieces[state.textPieceCount++] = static_cast<char*>(allocOrEnd(pieceSize));
    state.textPieceUsed = 0;
    state.textPieceSize = pieceSize;
  }
  char* copy = state.textPieces[state.textPieceCount - 1] + state.textPieceUsed;
  std::memcpy(copy, text, size);
  state.textPieceUsed += size;
  return copy;
}

void takeSymbol(const char* name, int nameLength, const char* value, int valueLength, bool isLabel) {
  while (valueLength > 0 && isWhite(value[0])) {
    value++;
    valueLength--;
  }
  while (valueLength > 0 && isWhite(value[valueLength - 1])) valueLength--;
  if (!isIdentifier(name, nameLength)) return leaveOut(noIdentifier, name, nameLength);
  if (isReservedWord(name, nameLength)) return leaveOut(reservedWord, name, nameLength);
  int address = hexNumber(value, valueLength, 4);
  if (address < 0) return leaveOut(noHexValue, name, nameLength);

  unsigned hash = nameHash(name, nameLength);
  int known = state.nameTableSize == 0 ? -1 : state.nameTable[nameSlot(name, nameLength, hash)];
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
  growNameTable();
  makeRoom(&state.symbols, state.symbolCount, &state.symbolCapacity);
  const char* nameCopy = copyText(name, nameLength);
  const char* valueCopy = copyText(value, valueLength);
  state.symbols[state.symbolCount] = {nameCopy, nameLength, hash, valueCopy, valueLength, address, isLabel};
  state.nameTable[nameSlot(name, nameLength, hash)] = state.symbolCount;
  state.symbolCount++;
}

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
  if (state.firstComment == nullptr) {
    state.firstComment = newIndexArray(addressCount);
    state.lastComment = newIndexArray(addressCount);
  }
  makeRoom(&state.comments, state.commentCount, &state.commentCapacity);
  state.comments[state.commentCount] = {copyText(text, length), length, -1};
  if (state.lastComment[number] >= 0) {
    state.comments[state.lastComment[number]].next = state.commentCount;
  } else {
    state.firstComment[number] = state.commentCount;
  }
  state.lastComment[number] = state.commentCount;
  state.commentCount++;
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
  // Most lines are comments: the first character spares them the other comparisons.
  if (line[0] != 'C' && line[0] != 'E' && line[0] != 'L') return parts;
  std::size_t length = std::strlen(line);
  std::size_t prefix = 0;
  if (line[0] == 'C') {
    if (startsWith(line, "COMMENT   0x", &prefix) || startsWith(line, "COMMENT_LINE   0x", &prefix)) {
      if (length < prefix + 7 || std::strncmp(line + prefix + 4, " \"", 2) != 0 || line[length - 1] != '"')
        return parts;
      parts = {commentDirective, line + prefix + 6, static_cast<int>(length - prefix - 7), line + prefix, 4};
    }
  } else if (startsWith(line, "EQU \"", &prefix)) {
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

// Four hex digits of value, from digits (lower or upper case): by hand, as
// snprintf for every line of a file took a measurable share of its writing.
void putHex4(char** end, int value, const char* digits) {
  char* to = *end;
  for (int shift = 12; shift >= 0; shift -= 4) *to++ = digits[(value >> shift) & 0xf];
  *end = to;
}

const char* const lowerHex = "0123456789abcdef";
const char* const upperHex = "0123456789ABCDEF";

int putLine(const LineOutput* output, char* end) {
  *end++ = '\n';
  *end = '\0';
  return output->put(output->target, state.line);
}

// With "\" and "\"" escaped, as da65 reads its strings.
void putEscaped(char** end, const char* text, int length) {
  for (int i = 0; i < length; i++) {
    if (text[i] == '"' || text[i] == '\\') *(*end)++ = '\\';
    *(*end)++ = text[i];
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

const char* const commentJoint = "; ";

// The line's length at most, for the comments of an address joined and escaped.
std::size_t joinedCommentSize(int address) {
  std::size_t size = 0;
  for (int i = state.firstComment[address]; i >= 0; i = state.comments[i].next)
    size += 2 * static_cast<std::size_t>(state.comments[i].length) + std::strlen(commentJoint);
  return size;
}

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

void collectDirectives(ZeigerListe<char>* directives, int withComments) {
  directives->first();
  while (!directives->atEnd()) {
    Directive parts = parseDirective(directives->current());
    if (parts.kind == equDirective || parts.kind == labelDirective) {
      takeSymbol(parts.name, parts.nameLength, parts.value, parts.valueLength, parts.kind == labelDirective);
    } else if (parts.kind == commentDirective && withComments) {
      takeComment(parts.value, parts.name, parts.nameLength);
    }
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
  if (withComments && state.firstComment != nullptr) {
    for (int address = 0; address < addressCount; address++) {
      if (state.firstComment[address] < 0) continue;
      std::size_t nameLength = 0;
      if (state.addressName[address] >= 0) nameLength = state.symbols[state.addressName[address]].nameLength;
      std::size_t size = joinedCommentSize(address) + nameLength + 96;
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
    putHex4(&end, symbol.address, lowerHex);
    put(&end, " .");
    put(&end, symbol.name, static_cast<std::size_t>(symbol.nameLength));
    int failed = putLine(output, end);
    if (failed != 0) return failed;
  }
  return 0;
}

int writeDa65Info(const LineOutput* output, int withComments) {
  bool comments = withComments && state.firstComment != nullptr;
  for (int address = 0; address < addressCount; address++) {
    int named = state.addressName[address];
    bool commented = comments && state.firstComment[address] >= 0;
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
    putHex4(&end, address, upperHex);
    put(&end, ";");
    if (commented) {
      put(&end, " COMMENT \"");
      for (int i = state.firstComment[address]; i >= 0; i = state.comments[i].next) {
        if (i != state.firstComment[address]) put(&end, commentJoint);
        putEscaped(&end, state.comments[i].text, state.comments[i].length);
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
  for (int i = 0; i < state.textPieceCount; i++) releaseArray(state.textPieces[i]);
  releaseArray(state.textPieces);
  releaseArray(state.symbols);
  releaseArray(state.nameTable);
  releaseArray(state.comments);
  releaseArray(state.firstComment);
  releaseArray(state.lastComment);
  releaseArray(state.addressName);
  releaseArray(state.line);
  state = ExportState();
}
