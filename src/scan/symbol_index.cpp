// An Aho-Corasick automaton over the entry names. The bytes that occur in
// names are numbered in byte order (their class, from 1); a node holds one bit
// per class for the children it has, and its children lie one after the other
// in byte order, so the child for a byte is found without a search: the number
// of bits below the byte's class counts the children before it. Bytes past the
// last class share it and are looked up one by one among the last children.
// The runs of children are laid out in the depth-first order of their parents:
// the nodes of a name below its last branch follow each other, so following a
// name through a line reads memory in order. A node takes 16 bytes; its fail
// link and what the rare bytes need lie in arrays of their own. Every array
// comes from allocBlock, sized for the nodes the sorted names need.
// Only the uses per entry outlive the build, with the listing's notes that
// the collecting walk and the pass made for the scan's walk.
#include "scan/symbol_index.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "platform/bit_count.h"
#include "platform/text_search.h"
#include "platform/threads.h"
#include "scan/listing_notes.h"
#include "scan/sections.h"

namespace {

const std::int32_t root = 0;  // also "none" for a child: the root is nobody's child
const std::int32_t firstSkippedCapacity = 1024;
const std::int32_t noName = -1;
const int alphabetSize = 256;
const int sharedClass = 63;  // the class of the 63rd byte that occurs in names and of every later one

struct TrieNode {
  std::uint64_t childClasses;  // bit c: a child on a byte of class c
  std::int32_t firstChild;
  std::int32_t nameOf;  // the longest name that ends here or on the fail chain, or noName
};

const std::int32_t linesPerShare = 16384;  // fewer lines to read than this are not worth a thread of their own
const std::int32_t mostLinesPerPiece = 4096;
const std::int32_t linesAhead = 2;      // asked for before the share reads them, as the list's walk does
const std::int32_t piecesPerShare = 8;  // at least, so that a share held up by the system holds up little

struct NameUses {
  std::int32_t lastLabelLine;
  std::int32_t lastEquLine;
};

struct Trie {
  TrieNode* nodes;
  std::int32_t* fail;         // per node: the longest proper suffix of its text that is in the trie
  unsigned char* byteAt;      // per node: the byte on the edge into it
  std::uint16_t* childCount;  // per node
  std::int32_t* nextName;     // per name: the next that ends on its fail chain, noName after the last
  std::int32_t nodeCount;
  std::int32_t nameCount;
  std::int32_t rootChild[alphabetSize];
  bool startsName[alphabetSize];        // the root has a child on the byte
  unsigned char classOf[alphabetSize];  // 0 for a byte in no name: it leads from every node back to the root
  bool hasEmptyName;
};

// The lines from the first entry on, in pieces that the shares take one after
// the other as they go, so that a share whose thread is held up or never
// started leaves its pieces to the others.
struct Pieces {
  const char* const* lines;  // lineCount of them; null where one share walks inputLines
  std::int32_t lineCount;
  std::int32_t firstPosition;
  std::int32_t linesPerPiece;
  std::atomic<std::int32_t> next;
};

// A line from where the symbol section starts, looked at ahead of the
// collecting walk.
struct LookedLine {
  EntryValue value;  // of a line with the shape of an entry
  bool entryShaped;
  bool mayHoldUse;
  bool holdsSymbolHeader;
  bool holdsLabelsUsed;
  std::int32_t nameEnd;     // from the line's start
  std::int32_t nameLength;  // its white space left out
};

// A piece of the lines looked at ahead: what the look found in its lines,
// then how the walk in listing order entered them. A piece without a section
// marker stays in the section it starts in, so the walk enters it whole: it
// counts the piece's entries and the lines it notes for the index pass, and
// those are written with the entries' names afterwards, on several threads.
struct LookedPiece {
  std::int32_t entryShaped;  // lines of an entry's shape
  std::int32_t firstShaped;  // the first of them, from the piece's first line; -1 without any
  std::int32_t longestName;
  std::int64_t nameCharacters;  // of their names
  bool holdsMarker;
  bool enteredWhole;
  bool inSymbolSection;     // where it was entered whole
  std::int32_t firstEntry;  // its entries, up to entryEnd
  std::int32_t entryEnd;
  std::size_t firstNameCharacter;
  std::int32_t skipsFrom;  // the first line, from the piece's first, that tells whether the index pass can skip it
  std::int32_t firstSkip;  // where in the skipped lines that one's place is
};

struct Scratch;
struct NamePiece;

// The lines looked at ahead, in pieces that the shares take one after the
// other as the index pass's. Pieces after one where the symbol section may
// end are left alone, unless the walk goes to the end. The pieces entered are
// then written in the same way.
struct Looks {
  Scratch* scratch;
  const char* const* lines;
  LookedLine* looked;
  LookedPiece* pieces;
  std::int32_t firstPosition;  // of lines[0]
  std::int32_t lineCount;
  std::int32_t linesPerPiece;
  bool toTheEnd;
  std::atomic<std::int32_t> next;
  std::atomic<std::int32_t> lastPiece;
  std::int32_t piecesEntered;
  std::atomic<std::int32_t> nextWritten;
};

// What one thread indexes with uses of its own; the uses of all shares are
// merged afterwards.
struct Share {
  const Trie* trie;
  Pieces* pieces;
  NameUses* uses;            // per distinct name
  std::int32_t* seenOnLine;  // per distinct name: list position + 1 of the line where it was last met
  NameUses emptyNameUses;
  std::int32_t uncollectedFrom;
  bool metSymbolHeader;  // on a line from uncollectedFrom on
  const bool* skipped;   // per line from the first entry on, below skippedEnd
  std::int32_t skippedEnd;
  std::int32_t codeStart;
  CodeMarks* marks;  // per line of the listing: the code marks of those the share reads
  bool countByInstruction;
};

// A name's first bytes as one number, zeros after its end: names never hold a
// zero byte, so comparing these numbers orders the names as comparing their
// bytes does, as long as the numbers differ.
const std::size_t keyLength = sizeof(std::uint64_t);

struct SortKey {
  std::uint64_t start;
  std::int32_t entry;
  std::int32_t length;
};

// What the build needs and drops again once the uses of every entry are known.
// The entries and their names are those of the listing's notes.
struct Scratch {
  std::int32_t entryCount;
  std::int32_t firstEntryPosition;
  std::int32_t uncollectedFrom;  // lines from here on were not looked at for entries
  // Per line from the first entry on, as far as the collecting walk read them:
  // whether the line can hold no use of any name, so that the index pass need
  // not read it again.
  bool* skipped;
  std::int32_t skippedCount;
  std::int32_t skippedCapacity;
  LookedLine* looked;  // while the walk looks at lines ahead
  LookedPiece* lookedPieces;
  std::int32_t longestName;
  const char* nameText;
  const EntryNote* entries;
  SortKey* keys;              // per sorted place, until the names are in the trie
  std::int32_t* sorted;       // entry numbers in the byte order of their names
  std::int32_t* commonStart;  // per sorted place: length of the prefix shared with the name before
  std::int32_t* nameOf;       // per sorted place: the distinct name, noName for the empty one
  // The trie as the names are added, its nodes numbered depth first.
  NamePiece* namePieces;  // the names added in pieces (addNames)
  std::int32_t* path;     // their paths and the nodes before them that they give children
  std::int32_t* parentOf;
  unsigned char* byteOf;  // the byte on the edge into the node
  std::int32_t* childCount;
  std::int32_t* nameAt;     // the name that ends at the node, or noName
  std::int32_t* placeOf;    // the node's number in the trie's layout
  std::int32_t* nextPlace;  // per node: the layout number of its next child, then the breadth-first order
  Trie trie;
  // From linesFrom to the listing's end, where the collecting walk looked
  // ahead or the index runs in more than one share.
  char** lines;
  std::int32_t linesFrom;
  Share shares[maxWorkers];
  int shareCount;
  NameUses* shareUses;  // the uses of every share, one after the other, then their seenOnLine
};

void releaseBuildArrays(Scratch* scratch) {
  void** arrays[] = {reinterpret_cast<void**>(&scratch->namePieces), reinterpret_cast<void**>(&scratch->path),
                     reinterpret_cast<void**>(&scratch->parentOf),   reinterpret_cast<void**>(&scratch->byteOf),
                     reinterpret_cast<void**>(&scratch->childCount), reinterpret_cast<void**>(&scratch->nameAt),
                     reinterpret_cast<void**>(&scratch->placeOf),    reinterpret_cast<void**>(&scratch->nextPlace)};
  for (void** array : arrays) {
    releaseBlock(*array);
    *array = nullptr;
  }
}

void releaseScratch(Scratch* scratch) {
  releaseBuildArrays(scratch);
  releaseBlock(scratch->skipped);
  releaseBlock(scratch->looked);
  releaseBlock(scratch->lookedPieces);
  releaseBlock(scratch->keys);
  releaseBlock(scratch->sorted);
  releaseBlock(scratch->commonStart);
  releaseBlock(scratch->nameOf);
  releaseBlock(scratch->trie.nodes);
  releaseBlock(scratch->trie.fail);
  releaseBlock(scratch->trie.byteAt);
  releaseBlock(scratch->trie.childCount);
  releaseBlock(scratch->trie.nextName);
  releaseBlock(scratch->lines);
  releaseBlock(scratch->shareUses);
  *scratch = Scratch{};
}

[[noreturn]] void failBuild(Scratch* scratch) {
  releaseScratch(scratch);
  mallocError();
}

void* allocArray(std::size_t count, std::size_t size) {
  if (count == 0) count = 1;
  if (count > SIZE_MAX / size) return nullptr;
  return allocBlock(count * size);
}

template <class T>
T* allocArrayOf(std::size_t count, Scratch* scratch) {
  T* array = static_cast<T*>(allocArray(count, sizeof(T)));
  if (array == nullptr) failBuild(scratch);
  return array;
}

void makeRoomForSkipped(Scratch* scratch, std::int32_t more) {
  if (more <= scratch->skippedCapacity - scratch->skippedCount) return;
  if (scratch->skippedCapacity > INT32_MAX / 2 || more > INT32_MAX / 2) failBuild(scratch);
  std::int32_t capacity = std::max({scratch->skippedCount + more, 2 * scratch->skippedCapacity, firstSkippedCapacity});
  bool* skipped = static_cast<bool*>(allocArray(static_cast<std::size_t>(capacity), sizeof(bool)));
  if (skipped == nullptr) failBuild(scratch);
  if (scratch->skippedCount > 0)
    std::memcpy(skipped, scratch->skipped, static_cast<std::size_t>(scratch->skippedCount));
  releaseBlock(scratch->skipped);
  scratch->skipped = skipped;
  scratch->skippedCapacity = capacity;
}

void addSkipped(Scratch* scratch, bool skip) {
  makeRoomForSkipped(scratch, 1);
  scratch->skipped[scratch->skippedCount++] = skip;
}

// Notes where the code section starts and whether the index pass can skip
// the line; false where the walk stops before it: where the symbol section
// that held entries ends, unless asked to go to the end.
bool passLine(Scratch* scratch, const Sections& sections, std::int32_t position, bool skip, bool isEntry,
              bool toTheEnd) {
  ListingNotes* notes = &listingNotes;
  if (sections.inCodeSection && notes->codeStart == INT32_MAX) notes->codeStart = position;
  if (!sections.inSymbolSection && notes->entryCount > 0 && !toTheEnd) {
    scratch->uncollectedFrom = position + 1;
    return false;
  }
  // The marks of a line the symbol section held before it.
  if (notes->entryCount > 0 || isEntry) addSkipped(scratch, skip);
  if (isEntry && notes->entryCount == 0) scratch->firstEntryPosition = position;
  return true;
}

// One step of the collecting walk; false where it stops.
bool collectLine(Scratch* scratch, Sections* sections, const char* line, std::int32_t position, bool toTheEnd) {
  EntryMarks marks;
  bool wasInSymbolSection = sections->inSymbolSection;
  bool isEntry = enterLine(sections, line, &marks);
  if (!passLine(scratch, *sections, position, wasInSymbolSection && !marks.mayHoldUse, isEntry, toTheEnd)) return false;
  if (isEntry && !noteEntry(line, marks, position)) failBuild(scratch);
  return true;
}

// A piece of the things the shares take one after the other: its number,
// and its things from first up to end.
struct Piece {
  std::int32_t number;
  std::int32_t first;
  std::int32_t end;
};

// The next of the pieces of count things, perPiece each, that no share took;
// false when none is left.
bool takePiece(std::atomic<std::int32_t>* next, std::int32_t count, std::int32_t perPiece, Piece* piece) {
  std::int32_t number = next->fetch_add(1);
  std::int64_t first = std::int64_t{number} * perPiece;
  if (first >= count) return false;
  *piece = Piece{number, static_cast<std::int32_t>(first),
                 static_cast<std::int32_t>(std::min<std::int64_t>(count, first + perPiece))};
  return true;
}

int sharesFor(std::int32_t lineCount) {
  int wanted = indexShareCount > 0             ? indexShareCount
               : lineCount / linesPerShare < 2 ? 1
                                               : std::min(usableProcessors(), lineCount / linesPerShare);
  return std::max(1, std::min(wanted, maxWorkers));
}

std::int32_t piecesOf(std::int32_t count, std::int32_t perPiece) {
  return count / perPiece + (count % perPiece != 0 ? 1 : 0);
}

// The calling thread works as one of the shares, and no more shares start
// than there are pieces. The shares take the pieces as they go, so a share
// whose thread could not start leaves its pieces to the others.
void runInShares(int shareCount, std::int32_t count, std::int32_t perPiece, void (*work)(void* context),
                 void* context) {
  int shares = std::min(shareCount, std::max(1, piecesOf(count, perPiece)));
  int workers[maxWorkers];
  for (int i = 1; i < shares; i++) workers[i] = startIndexWorker(work, context);
  work(context);
  for (int i = 1; i < shares; i++)
    if (workers[i] >= 0) joinWorker(workers[i]);
}

void lookAtLineAhead(const char* line, LookedLine* looked) {
  LineLook look;
  lookAtLine(line, &look);
  *looked = LookedLine{{{0, 0, 0, 0}, false},
                       look.entryShaped,
                       look.marks.mayHoldUse,
                       look.holdsSymbolHeader,
                       look.holdsLabelsUsed,
                       0,
                       0};
  if (!look.entryShaped) return;
  looked->value = entryValueOf(look.marks);
  looked->nameEnd = static_cast<std::int32_t>(look.marks.nameEnd - line);
  looked->nameLength = entryNameLength(line, look.marks.nameEnd);
}

void lowerTo(std::atomic<std::int32_t>* value, std::int32_t lower) {
  std::int32_t was = value->load();
  while (lower < was && !value->compare_exchange_weak(was, lower)) {
  }
}

// False once no piece is left to look at.
bool lookAtNextPiece(Looks* looks) {
  Piece piece;
  if (!takePiece(&looks->next, looks->lineCount, looks->linesPerPiece, &piece) ||
      piece.number > looks->lastPiece.load())
    return false;
  LookedPiece found = {0, -1, 0, 0, false, false, false, 0, 0, 0, 0, 0};
  bool sectionMayEnd = false;
  for (std::int32_t i = piece.first; i < piece.end; i++) {
    if (i + linesAhead < piece.end) prefetchLineBlock(looks->lines[i + linesAhead]);
    LookedLine* looked = &looks->looked[i];
    lookAtLineAhead(looks->lines[i], looked);
    sectionMayEnd = sectionMayEnd || looked->holdsLabelsUsed;
    found.holdsMarker = found.holdsMarker || looked->holdsLabelsUsed || looked->holdsSymbolHeader;
    if (!looked->entryShaped) continue;
    if (found.entryShaped++ == 0) found.firstShaped = i - piece.first;
    found.nameCharacters += looked->nameLength;
    found.longestName = std::max(found.longestName, looked->nameLength);
  }
  looks->pieces[piece.number] = found;
  if (sectionMayEnd && !looks->toTheEnd) lowerTo(&looks->lastPiece, piece.number);
  return true;
}

void lookAtPieces(void* context) {
  while (lookAtNextPiece(static_cast<Looks*>(context))) {
  }
}

// The entries of a piece entered line by line have their notes: only their
// names are left to write.
void writeNamesOfPiece(const Looks* looks, const LookedPiece& piece) {
  const EntryNote* entries = listingNotes.entries;
  for (std::int32_t entry = piece.firstEntry; entry < piece.entryEnd; entry++) {
    std::int32_t i = entries[entry].line - looks->firstPosition;
    writeEntryName(entry, looks->lines[i], looks->lines[i] + looks->looked[i].nameEnd);
  }
}

void writeWholePiece(Scratch* scratch, const Looks* looks, const LookedPiece& piece, std::int32_t first,
                     std::int32_t end) {
  std::int32_t entry = piece.firstEntry;
  std::size_t nameStart = piece.firstNameCharacter;
  for (std::int32_t i = first + piece.skipsFrom; i < end; i++)
    scratch->skipped[piece.firstSkip + i - first - piece.skipsFrom] =
        piece.inSymbolSection && !looks->looked[i].mayHoldUse;
  if (!piece.inSymbolSection) return;
  for (std::int32_t i = first; i < end; i++) {
    if (i + linesAhead < end && looks->looked[i + linesAhead].entryShaped)
      prefetchLineBlock(looks->lines[i + linesAhead]);
    const LookedLine& line = looks->looked[i];
    std::int32_t position = looks->firstPosition + i;
    if (!line.entryShaped) continue;
    writeEntryNote(entry, EntryNote{position, static_cast<std::int32_t>(nameStart), line.nameLength, line.value});
    writeEntryName(entry, looks->lines[i], looks->lines[i] + line.nameEnd);
    entry++;
    nameStart += static_cast<std::size_t>(line.nameLength);
  }
}

void writePieces(void* context) {
  Looks* looks = static_cast<Looks*>(context);
  Scratch* scratch = looks->scratch;
  for (Piece piece; takePiece(&looks->nextWritten, looks->piecesEntered, 1, &piece);) {
    const LookedPiece& entered = looks->pieces[piece.number];
    std::int32_t first = piece.number * looks->linesPerPiece;
    std::int32_t end = std::min(looks->lineCount, first + looks->linesPerPiece);
    if (entered.enteredWhole)
      writeWholePiece(scratch, looks, entered, first, end);
    else
      writeNamesOfPiece(looks, entered);
  }
}

std::int32_t linesPerPieceOf(std::int32_t count, int shareCount) {
  return std::max(1, std::min(mostLinesPerPiece, count / (shareCount * piecesPerShare)));
}

// Looking at a line, writing a name, keying one or placing a node takes less
// than the index pass takes for a line: small pieces of those are not worth a
// thread's start.
const std::int32_t fewestPerLightPiece = 256;

std::int32_t lightPieceSize(std::int32_t count, int shareCount) {
  return std::max(fewestPerLightPiece, linesPerPieceOf(count, shareCount));
}

// Enters lines looked at, in listing order, noting the entries ahead of
// their names; the number entered, all of them unless the walk stops.
std::int32_t enterLookedAtLines(Scratch* scratch, Sections* sections, const Looks& looks, std::int32_t first,
                                std::int32_t count, bool toTheEnd) {
  for (std::int32_t i = 0; i < count; i++) {
    const LookedLine& line = looks.looked[first + i];
    bool wasInSymbolSection = sections->inSymbolSection;
    bool isEntry = enterLookedAtLine(sections, line.entryShaped, line.holdsSymbolHeader, line.holdsLabelsUsed);
    std::int32_t position = looks.firstPosition + first + i;
    if (!passLine(scratch, *sections, position, wasInSymbolSection && !line.mayHoldUse, isEntry, toTheEnd)) return i;
    if (isEntry && !noteEntryAhead(line.value, line.nameLength, position)) failBuild(scratch);
  }
  return count;
}

// What entering the piece's lines one by one would note, without writing it;
// false where the walk stops at its first line. In the symbol section each
// line of an entry's shape is an entry, and each line from the first entry on
// tells whether the index pass can skip it; outside it no line is an entry.
bool enterWholePiece(Scratch* scratch, const Sections& sections, LookedPiece* piece, std::int32_t firstPosition,
                     std::int32_t count, bool toTheEnd) {
  ListingNotes* notes = &listingNotes;
  piece->inSymbolSection = sections.inSymbolSection;
  piece->firstNameCharacter = notes->nameCharacters;
  if (!sections.inSymbolSection && notes->entryCount > 0 && !toTheEnd) return false;
  std::int32_t noted = notes->entryCount > 0                                ? count
                       : sections.inSymbolSection && piece->entryShaped > 0 ? count - piece->firstShaped
                                                                            : 0;
  if (notes->entryCount == 0 && noted > 0) scratch->firstEntryPosition = firstPosition + piece->firstShaped;
  makeRoomForSkipped(scratch, noted);
  piece->skipsFrom = count - noted;
  piece->firstSkip = scratch->skippedCount;
  scratch->skippedCount += noted;
  if (!sections.inSymbolSection) return true;
  if (!noteEntriesAhead(piece->entryShaped, static_cast<std::size_t>(piece->nameCharacters), piece->longestName))
    failBuild(scratch);
  return true;
}

// Enters the pieces looked at, in listing order: whole where they hold no
// section marker, else line by line. The number of lines entered, all of them
// unless the walk stops.
std::int32_t enterLookedAtPieces(Scratch* scratch, Sections* sections, Looks* looks, std::int32_t lookedCount,
                                 bool toTheEnd) {
  looks->piecesEntered = 0;
  for (std::int32_t first = 0; first < lookedCount; first += looks->linesPerPiece) {
    LookedPiece* piece = &looks->pieces[looks->piecesEntered++];
    std::int32_t count = std::min(looks->linesPerPiece, lookedCount - first);
    piece->firstEntry = listingNotes.entryCount;
    piece->enteredWhole = !piece->holdsMarker &&
                          enterWholePiece(scratch, *sections, piece, looks->firstPosition + first, count, toTheEnd);
    std::int32_t entered =
        piece->enteredWhole ? count : enterLookedAtLines(scratch, sections, *looks, first, count, toTheEnd);
    piece->entryEnd = listingNotes.entryCount;
    if (entered < count) return first + entered;
  }
  return lookedCount;
}

// The lines from firstPosition to the end, from the list's cursor on, looked
// at on several threads up to where the symbol section may end; entered in
// order on this one, and their notes and names written on several again.
// Where the walk did not stop by then, it goes on with the rest line by line.
void collectLookingAhead(Scratch* scratch, Sections* sections, std::int32_t firstPosition, std::int32_t lineCount,
                         int shareCount, bool toTheEnd) {
  std::size_t count = static_cast<std::size_t>(lineCount);
  scratch->lines = allocArrayOf<char*>(count, scratch);
  scratch->linesFrom = firstPosition;
  scratch->looked = allocArrayOf<LookedLine>(count, scratch);
  inputLines.copyElements(scratch->lines, lineCount);
  inputLines.gotoEnd();  // where the walk over the list would leave it
  Looks looks;
  looks.scratch = scratch;
  looks.lines = scratch->lines;
  looks.looked = scratch->looked;
  looks.firstPosition = firstPosition;
  looks.lineCount = lineCount;
  looks.linesPerPiece = lightPieceSize(lineCount, shareCount);
  std::int32_t pieceCount = piecesOf(lineCount, looks.linesPerPiece);
  scratch->lookedPieces = allocArrayOf<LookedPiece>(static_cast<std::size_t>(pieceCount), scratch);
  looks.pieces = scratch->lookedPieces;
  looks.toTheEnd = toTheEnd;
  looks.next.store(0);
  looks.lastPiece.store(INT32_MAX);
  // A short symbol section ends in the first piece, and no thread need start.
  lookAtNextPiece(&looks);
  if (looks.lastPiece.load() != 0) runInShares(shareCount, lineCount, looks.linesPerPiece, lookAtPieces, &looks);
  std::int32_t lastPiece = looks.lastPiece.load();
  std::int32_t lookedCount = lastPiece == INT32_MAX
                                 ? lineCount
                                 : static_cast<std::int32_t>(std::min<std::int64_t>(
                                       lineCount, (std::int64_t{lastPiece} + 1) * looks.linesPerPiece));
  // As many entries as lines of their shape, so that the notes grow once.
  std::int64_t entryShaped = 0;
  std::int64_t nameCharacters = 0;
  for (std::int32_t piece = 0; std::int64_t{piece} * looks.linesPerPiece < lookedCount; piece++) {
    entryShaped += looks.pieces[piece].entryShaped;
    nameCharacters += looks.pieces[piece].nameCharacters;
  }
  if (!reserveEntries(static_cast<std::int32_t>(entryShaped), static_cast<std::size_t>(nameCharacters)))
    failBuild(scratch);
  std::int32_t entered = enterLookedAtPieces(scratch, sections, &looks, lookedCount, toTheEnd);
  looks.nextWritten.store(0);
  runInShares(shareCount, looks.piecesEntered, 1, writePieces, &looks);
  for (std::int32_t i = entered; entered == lookedCount && i < lineCount; i++)
    if (!collectLine(scratch, sections, scratch->lines[i], firstPosition + i, toTheEnd)) break;
  releaseBlock(scratch->looked);
  scratch->looked = nullptr;
  releaseBlock(scratch->lookedPieces);
  scratch->lookedPieces = nullptr;
}

// Walks the listing with the same section rules as the scan, noting its
// entries, where the code section starts, and whether the listing has
// sections at all. Unless asked to go to the end, it stops where the symbol
// section that held entries ends: entries further down need another header,
// and the index pass, which reads those lines anyway, looks out for one.
// From the start of a long symbol section on, lines are looked at ahead on
// several threads.
void collectEntryLines(Scratch* scratch, bool toTheEnd) {
  Sections sections = {false, false};
  scratch->uncollectedFrom = INT32_MAX;
  inputLines.gotoEnd();
  std::int32_t listingLines = inputLines.getPos();
  bool sharesAsked = false;
  for (const char* line = inputLines.first(); !inputLines.atEnd(); line = inputLines.next()) {
    std::int32_t position = inputLines.getPos();
    if (!collectLine(scratch, &sections, line, position, toTheEnd)) break;
    if (!sections.inSymbolSection || sharesAsked) continue;
    sharesAsked = true;
    int shareCount = sharesFor(listingLines - position - 1);
    if (shareCount == 1) continue;
    inputLines.next();
    collectLookingAhead(scratch, &sections, position + 1, listingLines - position - 1, shareCount, toTheEnd);
    break;
  }
  // Stopped short, it stopped at the end of a symbol section.
  listingNotes.sectionsMet = scratch->uncollectedFrom != INT32_MAX || metSectionHeader(&sections);
}

// For bits other than zero.
int countLeadingZeros(std::uint64_t bits) { return __builtin_clzll(bits); }

// The length of the prefix two names share, from their keys where they
// differ in the first bytes: most names are no longer than a key.
std::int32_t sharedPrefix(const Scratch* scratch, const SortKey& key1, const SortKey& key2) {
  std::int32_t limit = std::min(key1.length, key2.length);
  std::uint64_t differing = key1.start ^ key2.start;
  if (differing != 0) return std::min(limit, static_cast<std::int32_t>(countLeadingZeros(differing) / 8));
  const char* name1 = scratch->nameText + scratch->entries[key1.entry].nameStart;
  const char* name2 = scratch->nameText + scratch->entries[key2.entry].nameStart;
  std::int32_t shared = std::min(limit, static_cast<std::int32_t>(keyLength));
  while (shared < limit && name1[shared] == name2[shared]) shared++;
  return shared;
}

// The name's byte at depth, from its key where it lies there.
unsigned char nameByte(const Scratch* scratch, const SortKey& key, std::int32_t depth) {
  if (depth < static_cast<std::int32_t>(keyLength))
    return static_cast<unsigned char>(key.start >> (8 * (keyLength - 1 - static_cast<std::size_t>(depth))));
  return static_cast<unsigned char>(scratch->nameText[scratch->entries[key.entry].nameStart + depth]);
}

std::uint64_t startOf(const Scratch* scratch, std::int32_t entry) {
  const char* name = scratch->nameText + scratch->entries[entry].nameStart;
  std::size_t length = static_cast<std::size_t>(scratch->entries[entry].nameLength);
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < keyLength; i++)
    start = start << 8 | (i < length ? static_cast<unsigned char>(name[i]) : 0);
  return start;
}

// Orders two names as comparing their bytes does, a prefix first.
bool namesInOrder(const Scratch* names, const SortKey& a, const SortKey& b) {
  if (a.start != b.start) return a.start < b.start;
  std::size_t shared = static_cast<std::size_t>(std::min(a.length, b.length));
  int order = shared <= keyLength
                  ? 0
                  : std::memcmp(names->nameText + names->entries[a.entry].nameStart + keyLength,
                                names->nameText + names->entries[b.entry].nameStart + keyLength, shared - keyLength);
  return order != 0 ? order < 0 : a.length < b.length;
}

const int firstByteShift = 8 * (keyLength - 1);
const std::size_t keysWorthRuns = 65536;  // fewer keys fit the cache as they are

// The keys are first put in runs by their first byte, in place, then each run
// is sorted on its own: most runs fit the cache, where one sort of many keys
// would take them from memory again and again.
void sortKeys(const Scratch* names, SortKey* keys, std::size_t count) {
  auto inOrder = [names](const SortKey& a, const SortKey& b) { return namesInOrder(names, a, b); };
  if (count < keysWorthRuns) {
    std::sort(keys, keys + count, inOrder);
    return;
  }
  std::size_t runEnd[alphabetSize] = {};
  for (std::size_t i = 0; i < count; i++) runEnd[keys[i].start >> firstByteShift]++;
  std::size_t next[alphabetSize];
  std::size_t sum = 0;
  for (int byte = 0; byte < alphabetSize; byte++) {
    next[byte] = sum;
    sum += runEnd[byte];
    runEnd[byte] = sum;
  }
  for (int byte = 0; byte < alphabetSize; byte++) {
    while (next[byte] < runEnd[byte]) {
      std::size_t itsRun = keys[next[byte]].start >> firstByteShift;
      if (itsRun == static_cast<std::size_t>(byte))
        next[byte]++;
      else
        std::swap(keys[next[byte]], keys[next[itsRun]++]);
    }
  }
  std::size_t runStart = 0;
  for (int byte = 0; byte < alphabetSize; byte++) {
    std::sort(keys + runStart, keys + runEnd[byte], inOrder);
    runStart = runEnd[byte];
  }
}

SortKey keyOf(const Scratch* scratch, std::int32_t entry) {
  return SortKey{startOf(scratch, entry), entry, scratch->entries[entry].nameLength};
}

// The keys in listing order, in pieces, and while the names stand in byte
// order their places and shared prefixes too: symbol tables mostly come
// sorted, and for those that is all.
struct KeyPieces {
  Scratch* scratch;
  std::int32_t perPiece;
  std::atomic<std::int32_t> next;
  std::atomic<bool> outOfOrder;
};

void makeKeysOfPieces(void* context) {
  KeyPieces* pieces = static_cast<KeyPieces*>(context);
  Scratch* scratch = pieces->scratch;
  for (Piece piece; takePiece(&pieces->next, scratch->entryCount, pieces->perPiece, &piece);) {
    std::int32_t entry = piece.first;
    std::int32_t end = piece.end;
    bool inOrder = !pieces->outOfOrder.load();
    for (SortKey before = entry == 0 ? SortKey{} : keyOf(scratch, entry - 1); inOrder && entry < end; entry++) {
      SortKey key = keyOf(scratch, entry);
      scratch->keys[entry] = key;
      scratch->sorted[entry] = entry;
      scratch->commonStart[entry] = entry == 0 ? 0 : sharedPrefix(scratch, before, key);
      inOrder = entry == 0 || !namesInOrder(scratch, key, before);
      before = key;
    }
    if (!inOrder) pieces->outOfOrder.store(true);
    for (; entry < end; entry++) scratch->keys[entry] = keyOf(scratch, entry);
  }
}

void sortNames(Scratch* scratch) {
  std::int32_t entries = scratch->entryCount;
  std::size_t count = static_cast<std::size_t>(entries);
  scratch->sorted = allocArrayOf<std::int32_t>(count, scratch);
  scratch->commonStart = allocArrayOf<std::int32_t>(count, scratch);
  SortKey* keys = allocArrayOf<SortKey>(count, scratch);
  scratch->keys = keys;
  int shareCount = sharesFor(entries);
  KeyPieces pieces;
  pieces.scratch = scratch;
  pieces.perPiece = lightPieceSize(entries, shareCount);
  pieces.next.store(0);
  pieces.outOfOrder.store(false);
  runInShares(shareCount, entries, pieces.perPiece, makeKeysOfPieces, &pieces);
  if (!pieces.outOfOrder.load()) return;
  sortKeys(scratch, keys, count);
  for (std::size_t place = 0; place < count; place++) scratch->sorted[place] = keys[place].entry;
  scratch->commonStart[0] = 0;
  for (std::size_t place = 1; place < count; place++)
    scratch->commonStart[place] = sharedPrefix(scratch, keys[place - 1], keys[place]);
}

// In the byte order of the names, each adds a node for every character past
// the prefix it shares with the name before (see addNames).
std::size_t trieNodeCount(const Scratch* scratch) {
  std::size_t count = 1;
  for (std::int32_t place = 0; place < scratch->entryCount; place++)
    count += static_cast<std::size_t>(scratch->keys[place].length - scratch->commonStart[place]);
  return count;
}

void allocateTrie(Scratch* scratch) {
  Trie* trie = &scratch->trie;
  std::size_t capacity = trieNodeCount(scratch);
  std::size_t count = static_cast<std::size_t>(scratch->entryCount);
  trie->nextName = allocArrayOf<std::int32_t>(count, scratch);
  scratch->nameOf = allocArrayOf<std::int32_t>(count, scratch);
  scratch->parentOf = allocArrayOf<std::int32_t>(capacity, scratch);
  scratch->byteOf = allocArrayOf<unsigned char>(capacity, scratch);
  scratch->childCount = allocArrayOf<std::int32_t>(capacity, scratch);
  scratch->nameAt = allocArrayOf<std::int32_t>(capacity, scratch);
  for (std::int32_t& child : trie->rootChild) child = root;
}

// In the byte order of the names, those sharing a prefix stand together and a
// name follows every prefix of it, so adding each name's characters past the
// prefix it shares with the name before numbers the nodes depth first, the
// children of each node in byte order. A name that adds no node is the one
// before it again.
//
// So the names can be added in pieces of places, each piece on a thread, once
// each piece knows the number of its first node and first name, and the path
// of the name before its first: a first pass counts what each piece adds and
// which nodes on its last name's path are its own, and the pieces' paths
// follow from those one after the other. A piece counts the children only of
// its own nodes; those it gives to nodes made before it are counted after all.
struct NamePiece {
  std::int32_t firstNode;  // the count of nodes the piece adds, until the number of its first is known
  std::int32_t firstName;  // likewise
  // Per depth, up to the longest name: the node of the path before the
  // piece's first name, after the first pass the piece's own node on its last
  // name's path (counted from its first node) or -1.
  std::int32_t* path;
  // The nodes made before the piece that it gives children, and how many
  // each: the piece's places reach such a node only at a depth below every
  // place before them in the piece, so each depth adds at most one.
  std::int32_t* outerParents;
  std::int32_t* outerChildren;
  std::int32_t outerCount;
  std::uint64_t bytesUsed[alphabetSize / 64];
  bool hasEmptyName;
  std::int32_t nodeEnd;  // the numbers after its last node and name
  std::int32_t nameEnd;
};

struct NamePieces {
  Scratch* scratch;
  NamePiece* pieces;
  std::int32_t perPiece;
  std::atomic<std::int32_t> next;
};

void countNamesOfPieces(void* context) {
  NamePieces* pieces = static_cast<NamePieces*>(context);
  const Scratch* scratch = pieces->scratch;
  for (Piece piece; takePiece(&pieces->next, scratch->entryCount, pieces->perPiece, &piece);) {
    NamePiece* counted = &pieces->pieces[piece.number];
    std::fill(counted->path, counted->path + scratch->longestName + 1, -1);
    std::int32_t nodes = 0;
    std::int32_t names = 0;
    for (std::int32_t place = piece.first; place < piece.end; place++) {
      std::int32_t length = scratch->keys[place].length;
      std::int32_t shared = scratch->commonStart[place];
      for (std::int32_t depth = shared; depth < length; depth++) counted->path[depth + 1] = nodes++;
      names += shared < length ? 1 : 0;
    }
    counted->firstNode = nodes;
    counted->firstName = names;
  }
}

// Each piece's first node, first name and path from the counts, in order.
void numberNamePieces(Scratch* scratch, NamePiece* pieces, std::int32_t pieceCount, std::int32_t* path) {
  std::int32_t depths = scratch->longestName + 1;
  std::int32_t nodeCount = 1;
  std::int32_t nameCount = 0;
  std::fill(path, path + depths, root);
  for (std::int32_t i = 0; i < pieceCount; i++) {
    NamePiece* piece = &pieces[i];
    std::int32_t nodes = piece->firstNode;
    std::int32_t names = piece->firstName;
    piece->firstNode = nodeCount;
    piece->firstName = nameCount;
    for (std::int32_t depth = 0; depth < depths; depth++) {
      std::int32_t own = piece->path[depth];
      piece->path[depth] = path[depth];
      if (own >= 0) path[depth] = nodeCount + own;
    }
    nodeCount += nodes;
    nameCount += names;
  }
}

void giveOuterChild(NamePiece* piece, std::int32_t parent) {
  if (piece->outerCount > 0 && piece->outerParents[piece->outerCount - 1] == parent) {
    piece->outerChildren[piece->outerCount - 1]++;
    return;
  }
  piece->outerParents[piece->outerCount] = parent;
  piece->outerChildren[piece->outerCount++] = 1;
}

void addNamesOfPiece(Scratch* scratch, NamePiece* piece, std::int32_t first, std::int32_t end) {
  std::int32_t* path = piece->path;
  std::int32_t node = piece->firstNode;
  std::int32_t name = piece->firstName;
  for (std::int32_t place = first; place < end; place++) {
    const SortKey& key = scratch->keys[place];
    std::int32_t length = key.length;
    if (length == 0) {
      piece->hasEmptyName = true;
      scratch->nameOf[place] = noName;
      continue;
    }
    std::int32_t shared = scratch->commonStart[place];
    for (std::int32_t depth = shared; depth < length; depth++, node++) {
      std::int32_t parent = path[depth];
      if (parent >= piece->firstNode)
        scratch->childCount[parent]++;
      else
        giveOuterChild(piece, parent);
      unsigned char byte = nameByte(scratch, key, depth);
      scratch->childCount[node] = 0;
      scratch->nameAt[node] = noName;
      scratch->parentOf[node] = parent;
      scratch->byteOf[node] = byte;
      piece->bytesUsed[byte / 64] |= std::uint64_t{1} << (byte % 64);
      path[depth + 1] = node;
    }
    if (shared < length) scratch->nameAt[path[length]] = name++;
    scratch->nameOf[place] = name - 1;
  }
  piece->nodeEnd = node;
  piece->nameEnd = name;
}

void addNamesOfPieces(void* context) {
  NamePieces* pieces = static_cast<NamePieces*>(context);
  for (Piece piece; takePiece(&pieces->next, pieces->scratch->entryCount, pieces->perPiece, &piece);)
    addNamesOfPiece(pieces->scratch, &pieces->pieces[piece.number], piece.first, piece.end);
}

// What the pieces found for nodes and bytes beyond their own.
void joinNamePieces(Scratch* scratch, const NamePiece* pieces, std::int32_t pieceCount) {
  Trie* trie = &scratch->trie;
  for (std::int32_t i = 0; i < pieceCount; i++) {
    const NamePiece& piece = pieces[i];
    for (std::int32_t outer = 0; outer < piece.outerCount; outer++)
      scratch->childCount[piece.outerParents[outer]] += piece.outerChildren[outer];
    for (int byte = 0; byte < alphabetSize; byte++)
      if ((piece.bytesUsed[byte / 64] >> (byte % 64) & 1) != 0) trie->classOf[byte] = 1;
    trie->hasEmptyName = trie->hasEmptyName || piece.hasEmptyName;
  }
}

void addNames(Scratch* scratch) {
  Trie* trie = &scratch->trie;
  scratch->childCount[root] = 0;
  scratch->nameAt[root] = noName;
  std::int32_t places = scratch->entryCount;
  int shareCount = sharesFor(places);
  NamePieces pieces;
  pieces.scratch = scratch;
  pieces.perPiece = shareCount == 1 ? places : lightPieceSize(places, shareCount);
  std::int32_t pieceCount = piecesOf(places, pieces.perPiece);
  std::size_t depths = static_cast<std::size_t>(scratch->longestName) + 1;
  scratch->namePieces = allocArrayOf<NamePiece>(static_cast<std::size_t>(pieceCount), scratch);
  // Three arrays per piece, and one more for the path as the pieces are numbered.
  scratch->path = allocArrayOf<std::int32_t>((3 * static_cast<std::size_t>(pieceCount) + 1) * depths, scratch);
  for (std::int32_t i = 0; i < pieceCount; i++) {
    NamePiece* piece = &scratch->namePieces[i];
    *piece = NamePiece{};
    piece->path = scratch->path + 3 * depths * static_cast<std::size_t>(i);
    piece->outerParents = piece->path + depths;
    piece->outerChildren = piece->path + 2 * depths;
  }
  pieces.pieces = scratch->namePieces;
  if (pieceCount == 1) {
    scratch->namePieces[0].firstNode = 1;
    scratch->namePieces[0].path[root] = root;
  } else {
    pieces.next.store(0);
    runInShares(shareCount, places, pieces.perPiece, countNamesOfPieces, &pieces);
    numberNamePieces(scratch, scratch->namePieces, pieceCount,
                     scratch->path + 3 * depths * static_cast<std::size_t>(pieceCount));
  }
  pieces.next.store(0);
  runInShares(shareCount, places, pieces.perPiece, addNamesOfPieces, &pieces);
  joinNamePieces(scratch, scratch->namePieces, pieceCount);
  trie->nodeCount = scratch->namePieces[pieceCount - 1].nodeEnd;
  trie->nameCount = scratch->namePieces[pieceCount - 1].nameEnd;
}

void numberClasses(Trie* trie) {
  int next = 1;
  for (unsigned char& byteClass : trie->classOf)
    if (byteClass != 0) byteClass = static_cast<unsigned char>(std::min(next++, sharedClass));
}

std::uint64_t classBit(const Trie* trie, unsigned char byte) { return std::uint64_t{1} << trie->classOf[byte]; }

// The nodes copied to their places, in pieces.
struct NodePieces {
  Scratch* scratch;
  std::int32_t perPiece;
  std::atomic<std::int32_t> next;
};

void placeNodesOfPieces(void* context) {
  NodePieces* pieces = static_cast<NodePieces*>(context);
  Scratch* scratch = pieces->scratch;
  Trie* trie = &scratch->trie;
  for (Piece piece; takePiece(&pieces->next, trie->nodeCount, pieces->perPiece, &piece);) {
    for (std::int32_t node = piece.first; node < piece.end; node++) {
      std::int32_t place = scratch->placeOf[node];
      std::int32_t children = scratch->childCount[node];
      trie->nodes[place] = TrieNode{0, scratch->nextPlace[node] - children, scratch->nameAt[node]};
      trie->childCount[place] = static_cast<std::uint16_t>(children);
      trie->byteAt[place] = scratch->byteOf[node];
    }
  }
}

// Places the children of every node, in the depth-first order of the nodes,
// at the next free places of the layout: the only child of a node on a
// name's single path comes right after the node's own run.
void layOutNodes(Scratch* scratch) {
  Trie* trie = &scratch->trie;
  numberClasses(trie);
  std::size_t count = static_cast<std::size_t>(trie->nodeCount);
  trie->nodes = allocArrayOf<TrieNode>(count, scratch);
  trie->fail = allocArrayOf<std::int32_t>(count, scratch);
  trie->byteAt = allocArrayOf<unsigned char>(count, scratch);
  trie->childCount = allocArrayOf<std::uint16_t>(count, scratch);
  scratch->placeOf = allocArrayOf<std::int32_t>(count, scratch);
  scratch->nextPlace = allocArrayOf<std::int32_t>(count, scratch);
  std::int32_t free = 1;
  for (std::int32_t node = 0; node < trie->nodeCount; node++) {
    scratch->nextPlace[node] = free;
    free += scratch->childCount[node];
  }
  scratch->placeOf[root] = root;
  for (std::int32_t node = 1; node < trie->nodeCount; node++)
    scratch->placeOf[node] = scratch->nextPlace[scratch->parentOf[node]]++;
  int shareCount = sharesFor(trie->nodeCount);
  NodePieces pieces;
  pieces.scratch = scratch;
  pieces.perPiece = lightPieceSize(trie->nodeCount, shareCount);
  pieces.next.store(0);
  runInShares(shareCount, trie->nodeCount, pieces.perPiece, placeNodesOfPieces, &pieces);
  for (std::int32_t node = 1; node < trie->nodeCount; node++) {
    std::int32_t parent = scratch->parentOf[node];
    unsigned char byte = scratch->byteOf[node];
    trie->nodes[scratch->placeOf[parent]].childClasses |= classBit(trie, byte);
    if (parent == root) {
      trie->rootChild[byte] = scratch->placeOf[node];
      trie->startsName[byte] = true;
    }
  }
}

// The walks through the automaton count the children before a child's bit
// with the processor's instruction where it has one.
template <bool byInstruction>
[[gnu::always_inline]] inline int countChildBits(std::uint64_t bits) {
  if constexpr (byInstruction)
    return countBitsByInstruction(bits);
  else
    return countBitsPlainly(bits);
}

// For a byte of some name.
template <bool byInstruction>
[[gnu::always_inline]] inline std::int32_t childOf(const Trie* trie, std::int32_t node, unsigned char byte) {
  if (node == root) return trie->rootChild[byte];
  const TrieNode& parent = trie->nodes[node];
  std::uint64_t bit = classBit(trie, byte);
  if ((parent.childClasses & bit) == 0) return root;
  std::int32_t child = parent.firstChild + countChildBits<byInstruction>(parent.childClasses & (bit - 1));
  if (trie->classOf[byte] != sharedClass) return child;
  // The bytes of the shared class come last, in byte order.
  for (std::int32_t end = parent.firstChild + trie->childCount[node]; child < end; child++)
    if (trie->byteAt[child] == byte) return child;
  return root;
}

// The node reached from node by the byte, falling back along the fail links.
template <bool byInstruction>
[[gnu::always_inline]] inline std::int32_t step(const Trie* trie, std::int32_t node, unsigned char byte) {
  if (trie->classOf[byte] == 0) return root;
  for (;;) {
    std::int32_t child = childOf<byInstruction>(trie, node, byte);
    if (child != root || node == root) return child;
    node = trie->fail[node];
  }
}

void setFail(Trie* trie, std::int32_t node, std::int32_t fail) {
  TrieNode* nodes = trie->nodes;
  trie->fail[node] = fail;
  if (nodes[node].nameOf != noName)
    trie->nextName[nodes[node].nameOf] = nodes[fail].nameOf;
  else
    nodes[node].nameOf = nodes[fail].nameOf;
}

const std::int32_t nodesAhead = 8;  // in the order of their depth

// The nodes of one depth whose children get their fail links, in pieces; the
// children make the next depth's nodes, in the order the pieces reserve room
// for them. A node's fail target is shallower, so the links of one depth need
// only those made before it.
struct Level {
  Trie* trie;
  std::int32_t* order;  // the nodes of the depth from first to end, then the next depth's
  std::int32_t first;
  std::int32_t end;
  std::int32_t perPiece;
  std::atomic<std::int32_t> next;
  std::atomic<std::int32_t> nextEnd;
};

// The order reads the nodes at random, so each is asked for a few nodes
// ahead, and then what its children's step reads: its fail target and its
// children, and the fail target's children.
void askAhead(const Trie* trie, const std::int32_t* order, std::int32_t at, std::int32_t end) {
  if (at + nodesAhead < end) {
    std::int32_t ahead = order[at + nodesAhead];
    __builtin_prefetch(&trie->nodes[ahead]);
    __builtin_prefetch(&trie->fail[ahead]);
  }
  if (at + nodesAhead / 2 < end) {
    std::int32_t near = order[at + nodesAhead / 2];
    __builtin_prefetch(&trie->nodes[trie->fail[near]]);
    __builtin_prefetch(&trie->nodes[trie->nodes[near].firstChild]);
  }
  if (at + nodesAhead / 4 < end) {
    std::int32_t nearer = order[at + nodesAhead / 4];
    __builtin_prefetch(&trie->nodes[trie->nodes[trie->fail[nearer]].firstChild]);
  }
}

void linkLevelPieces(void* context) {
  Level* level = static_cast<Level*>(context);
  Trie* trie = level->trie;
  std::int32_t* order = level->order;
  for (Piece piece; takePiece(&level->next, level->end - level->first, level->perPiece, &piece);) {
    std::int32_t first = level->first + piece.first;
    std::int32_t end = level->first + piece.end;
    // A piece that is the whole depth need not count the children first.
    bool alone = end - first == level->end - level->first;
    std::int32_t children = 0;
    for (std::int32_t at = first; at < end && !alone; at++) children += trie->childCount[order[at]];
    std::int32_t into = level->nextEnd.fetch_add(children);
    for (std::int32_t at = first; at < end; at++) {
      askAhead(trie, order, at, end);
      std::int32_t node = order[at];
      std::int32_t firstChild = trie->nodes[node].firstChild;
      for (std::int32_t child = firstChild; child < firstChild + trie->childCount[node]; child++) {
        setFail(trie, child, node == root ? root : step<false>(trie, trie->fail[node], trie->byteAt[child]));
        order[into++] = child;
      }
    }
    if (alone) level->nextEnd.store(into);
  }
}

// Depth by depth; a depth of many nodes on the shares' threads.
void linkFailures(Scratch* scratch) {
  Trie* trie = &scratch->trie;
  Level level;
  level.trie = trie;
  level.order = scratch->nextPlace;
  level.order[0] = root;
  trie->fail[root] = root;
  for (std::int32_t first = 0, end = 1; first < end;) {
    level.first = first;
    level.end = end;
    int shareCount = sharesFor(end - first);
    level.perPiece = shareCount == 1 ? end - first : lightPieceSize(end - first, shareCount);
    level.next.store(0);
    level.nextEnd.store(end);
    runInShares(shareCount, end - first, level.perPiece, linkLevelPieces, &level);
    first = end;
    end = level.nextEnd.load();
  }
}

// Notes the first place in line of every name up to end. Once a name was met
// in the line, the names that end inside it were met too, so the walk along
// the names that end on the fail chain stops there. One version for lines with
// a "#" and one for those without, so that the loop does not ask each time.
template <bool hasHash, bool byInstruction>
[[gnu::always_inline]] inline void walkNames(const Trie* trie, Share* share, const char* line, const char* end,
                                             std::int32_t position) {
  NameUses* uses = share->uses;
  std::int32_t* seenOnLine = share->seenOnLine;
  std::int32_t stamp = position + 1;
  std::int32_t node = root;
  for (const char* p = line; p != end; p++) {
    // Most bytes of a line begin no name: stay on the root without the full step.
    if (node == root) {
      while (p != end && !trie->startsName[static_cast<unsigned char>(*p)]) p++;
      if (p == end) break;
    }
    node = step<byInstruction>(trie, node, static_cast<unsigned char>(*p));
    for (std::int32_t name = trie->nodes[node].nameOf; name != noName && seenOnLine[name] != stamp;
         name = trie->nextName[name]) {
      seenOnLine[name] = stamp;
      if (p[1] == ':')
        uses[name].lastLabelLine = position;
      else if (hasHash)
        uses[name].lastEquLine = position;
    }
  }
}

template <bool hasHash>
KESTRO_BIT_COUNT_CODE void noteNamesCountingByInstruction(const Trie* trie, Share* share, const char* line,
                                                          const char* end, std::int32_t position) {
  walkNames<hasHash, true>(trie, share, line, end, position);
}

template <bool hasHash>
void noteNames(const Trie* trie, Share* share, const char* line, const char* end, std::int32_t position) {
  if (share->countByInstruction)
    noteNamesCountingByInstruction<hasHash>(trie, share, line, end, position);
  else
    walkNames<hasHash, false>(trie, share, line, end, position);
}

// Whether a byte that can end a name stands right before one of the line's
// colons, from the first to the last.
bool nameByteBeforeColon(const Trie* trie, const char* line, const char* firstColon, const char* lastColon) {
  for (const char* colon = firstColon;; colon = findByte(colon + 1, ':')) {
    if (colon != line && trie->classOf[static_cast<unsigned char>(colon[-1])] != 0) return true;
    if (colon == lastColon) return false;
  }
}

void indexLine(const Trie* trie, Share* share, const char* line, const ByteSurvey& survey, std::int32_t position) {
  bool hasHash = survey.first[surveyedHash] != nullptr;
  // Without a "#" only a name right before a ":" can count.
  const char* end = hasHash ? line + survey.length : survey.last;
  if (end == nullptr) return;
  if (trie->hasEmptyName) {
    if (line[0] == ':')
      share->emptyNameUses.lastLabelLine = position;
    else if (hasHash)
      share->emptyNameUses.lastEquLine = position;
  }
  if (hasHash)
    noteNames<true>(trie, share, line, end, position);
  else if (nameByteBeforeColon(trie, line, survey.first[surveyedColon], end))  // most have one only after the address
    noteNames<false>(trie, share, line, end, position);
}

bool skippedLine(const Share* share, std::int32_t fromFirstEntry) {
  return fromFirstEntry < share->skippedEnd && share->skipped[fromFirstEntry];
}

// The share notes what the scan's walk needs of the code lines it reads.
void indexShareLine(Share* share, const char* line, std::int32_t position) {
  ByteSurvey survey;
  surveyText(line, surveyedLineBytes, &survey);
  if (position >= share->uncollectedFrom && !share->metSymbolHeader && holdsSymbolHeader(line, survey))
    share->metSymbolHeader = true;
  if (position >= share->codeStart) share->marks[position] = codeMarksOf(line, survey);
  indexLine(share->trie, share, line, survey, position);
}

// No name met yet. Each share's thread fills in its own, in parallel.
void startShareUses(Share* share) {
  std::int32_t names = share->trie->nameCount;
  for (std::int32_t name = 0; name < names; name++) share->uses[name] = NameUses{-1, -1};
  for (std::int32_t name = 0; name < names; name++) share->seenOnLine[name] = 0;
}

// A share takes its pieces in increasing order, so it meets its lines in
// listing order, as noting the last line of each kind needs.
void indexShare(void* context) {
  Share* share = static_cast<Share*>(context);
  Pieces* pieces = share->pieces;
  startShareUses(share);
  if (pieces->lines == nullptr) {
    inputLines.gotoPos(pieces->firstPosition);
    for (const char* line = inputLines.current(); !inputLines.atEnd(); line = inputLines.next()) {
      std::int32_t position = inputLines.getPos();
      if (!skippedLine(share, position - pieces->firstPosition)) indexShareLine(share, line, position);
    }
    return;
  }
  // A line skipped is not read, nor asked for: in a long symbol table most are.
  for (Piece piece; takePiece(&pieces->next, pieces->lineCount, pieces->linesPerPiece, &piece);) {
    for (std::int32_t i = piece.first; i < piece.end; i++) {
      if (i + linesAhead < piece.end && !skippedLine(share, i + linesAhead))
        prefetchLineBlock(pieces->lines[i + linesAhead]);
      if (!skippedLine(share, i)) indexShareLine(share, pieces->lines[i], pieces->firstPosition + i);
    }
  }
}

// Counted are the lines that can hold a use: on a listing of nearly all
// entries few are, and every share pays for uses of all the names. Lines the
// collecting walk did not read count in full.
std::int32_t linesToRead(const Scratch* scratch, std::int32_t lineCount) {
  std::int32_t count = lineCount - scratch->skippedCount;
  for (std::int32_t line = 0; line < scratch->skippedCount; line++) count += scratch->skipped[line] ? 0 : 1;
  return count;
}

// Every share gets uses of its own; with more than one, the lines are taken
// from the list into an array, so that each piece can start at its own.
void prepareShares(Scratch* scratch, std::int32_t lineCount, Pieces* pieces) {
  std::size_t names = static_cast<std::size_t>(scratch->trie.nameCount);
  // One block for all, so that it is large enough to come in huge pages.
  std::size_t shareCount = static_cast<std::size_t>(scratch->shareCount);
  // The stamps apart from the uses: the pass checks a stamp at nearly every
  // byte and writes the uses only at a name's first place in a line.
  scratch->shareUses =
      static_cast<NameUses*>(allocArray(names, shareCount * (sizeof(NameUses) + sizeof(std::int32_t))));
  if (scratch->shareUses == nullptr) failBuild(scratch);
  for (int i = 0; i < scratch->shareCount; i++) {
    Share* share = &scratch->shares[i];
    share->trie = &scratch->trie;
    share->pieces = pieces;
    share->uses = scratch->shareUses + names * static_cast<std::size_t>(i);
    share->seenOnLine =
        reinterpret_cast<std::int32_t*>(scratch->shareUses + names * shareCount) + names * static_cast<std::size_t>(i);
    share->emptyNameUses = NameUses{-1, -1};
    share->uncollectedFrom = scratch->uncollectedFrom;
    share->skipped = scratch->skipped;
    share->skippedEnd = scratch->skippedCount;
    share->codeStart = listingNotes.codeStart;
    share->marks = listingNotes.marks;
    share->countByInstruction = bitCountInstructionAvailable();
  }
  pieces->lines = nullptr;
  pieces->lineCount = lineCount;
  pieces->firstPosition = scratch->firstEntryPosition;
  pieces->linesPerPiece = linesPerPieceOf(lineCount, scratch->shareCount);
  pieces->next.store(0);
  if (scratch->shareCount == 1 && scratch->lines == nullptr) return;
  if (scratch->lines == nullptr) {
    scratch->lines = allocArrayOf<char*>(static_cast<std::size_t>(lineCount), scratch);
    scratch->linesFrom = scratch->firstEntryPosition;
    inputLines.gotoPos(scratch->firstEntryPosition);
    inputLines.copyElements(scratch->lines, lineCount);
    inputLines.gotoEnd();  // where a single share's walk leaves the cursor
  }
  pieces->lines = scratch->lines + (scratch->firstEntryPosition - scratch->linesFrom);
}

// The last line of each kind over all shares: the merge does not depend on
// which share ran first or where.
void mergeUses(NameUses* into, const NameUses& from) {
  into->lastLabelLine = std::max(into->lastLabelLine, from.lastLabelLine);
  into->lastEquLine = std::max(into->lastEquLine, from.lastEquLine);
}

// Lines above the first entry never count for any entry. The calling thread
// indexes as one of the shares; shares whose thread could not start keep their
// uses empty.
void indexLines(Scratch* scratch, std::int32_t lineCount) {
  Pieces pieces;
  prepareShares(scratch, lineCount, &pieces);
  const int shareCount = scratch->shareCount;  // the workers started are joined, however a share's work went
  int workers[maxWorkers];
  for (int i = 1; i < shareCount; i++) workers[i] = startIndexWorker(indexShare, &scratch->shares[i]);
  indexShare(&scratch->shares[0]);
  for (int i = 1; i < shareCount; i++) {
    if (workers[i] >= 0)
      joinWorker(workers[i]);
    else
      startShareUses(&scratch->shares[i]);  // merged as a share that met nothing
  }
  for (Share& share : scratch->shares) share.pieces = nullptr;  // the pieces end here
  Share* merged = &scratch->shares[0];
  for (int i = 1; i < shareCount; i++) {
    const Share& share = scratch->shares[i];
    merged->metSymbolHeader = merged->metSymbolHeader || share.metSymbolHeader;
    for (std::int32_t name = 0; name < scratch->trie.nameCount; name++)
      mergeUses(&merged->uses[name], share.uses[name]);
    mergeUses(&merged->emptyNameUses, share.emptyNameUses);
  }
}

// The run holds the result, so that mallocError during the scan releases it.
SymbolUses* usesPerEntry(Scratch* scratch) {
  SymbolUses* result = allocArrayOf<SymbolUses>(static_cast<std::size_t>(scratch->entryCount), scratch);
  holdBlock(result);
  const Share& merged = scratch->shares[0];
  for (std::int32_t place = 0; place < scratch->entryCount; place++) {
    std::int32_t name = scratch->nameOf[place];
    const NameUses& uses = name == noName ? merged.emptyNameUses : merged.uses[name];
    result[scratch->sorted[place]] = SymbolUses{uses.lastLabelLine, uses.lastEquLine};
  }
  return result;
}

// The uses of the entries found; null without entries or where the collecting
// stopped short and the index pass met another symbol table header. Lines
// above the first entry never count for any entry.
SymbolUses* collectAndIndex(Scratch* scratch, bool toTheEnd) {
  releaseListingNotes();
  collectEntryLines(scratch, toTheEnd);
  const ListingNotes& notes = listingNotes;
  if (notes.entryCount == 0) return nullptr;
  scratch->entryCount = notes.entryCount;
  scratch->longestName = notes.longestName;
  scratch->nameText = notes.nameText;
  scratch->entries = notes.entries;
  inputLines.gotoEnd();
  std::int32_t listingLines = inputLines.getPos();
  if (!makeLineMarks(listingLines)) failBuild(scratch);
  std::int32_t lineCount = listingLines - scratch->firstEntryPosition;
  // The lines the walk looked at ahead serve the index pass where they hold
  // the first entry's.
  scratch->shareCount = sharesFor(linesToRead(scratch, lineCount));
  if (scratch->firstEntryPosition < scratch->linesFrom) {
    releaseBlock(scratch->lines);
    scratch->lines = nullptr;
  }
  sortNames(scratch);
  allocateTrie(scratch);
  addNames(scratch);
  releaseBlock(scratch->keys);
  scratch->keys = nullptr;
  layOutNodes(scratch);
  linkFailures(scratch);
  releaseBuildArrays(scratch);
  indexLines(scratch, lineCount);
  return scratch->shares[0].metSymbolHeader ? nullptr : usesPerEntry(scratch);
}

}  // namespace

int indexShareCount = 0;
int (*startIndexWorker)(void (*work)(void* context), void* context) = startWorker;

// Listings with entries under a second symbol table header, rare, take a
// second round that collects the entries of the whole listing.
SymbolUses* findSymbolUses() {
  Scratch scratch = {};
  SymbolUses* result = collectAndIndex(&scratch, false);
  bool complete = result != nullptr || listingNotes.entryCount == 0;
  releaseScratch(&scratch);
  if (complete) return result;
  result = collectAndIndex(&scratch, true);
  releaseScratch(&scratch);
  return result;
}
