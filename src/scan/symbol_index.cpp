// An Aho-Corasick automaton over the entry names. The trie is laid out level by
// level from the sorted names, so a node's children are consecutive nodes in
// byte order, and a node holds the byte on its edge: a lookup reads one short
// run of nodes that holds the one it is after. Every array comes from
// allocBlock; the trie has at most one node per name character. Only the uses
// per entry outlive the build.
#include "scan/symbol_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "scan/sections.h"

namespace {

const std::int32_t root = 0;  // also "none" for the output links: the root ends no name
const int alphabetSize = 256;
const std::int32_t firstEntryCapacity = 1024;
const std::int32_t linearSearchLimit = 8;  // children looked through one by one up to this count

struct TrieNode {
  std::int32_t firstChild;
  std::int32_t fail;    // the longest proper suffix of this node's text that is in the trie
  std::int32_t output;  // the first node on the fail chain, this one included, that ends a name
  std::uint16_t childCount;
  unsigned char byte;  // on the edge into this node
};

struct NameUses {
  std::int32_t seenOnLine;  // list position + 1 of the line where the name was last met
  std::int32_t lastLabelLine;
  std::int32_t lastEquLine;
};

struct Trie {
  TrieNode* nodes;
  NameUses* uses;  // the root's are those of the empty name
  std::int32_t nodeCount;
  std::int32_t rootChild[alphabetSize];
  bool hasEmptyName;
};

// What the build needs and drops again once the uses of every entry are known.
struct Scratch {
  const char** entryLines;
  std::int32_t entryCount;
  std::int32_t entryCapacity;
  std::int32_t firstEntryPosition;
  std::size_t nameCharacters;  // all entries' names together, white space left out
  char* nameText;              // the names one after the other, white space left out
  std::int32_t* nameStart;
  std::int32_t* nameLength;
  std::int32_t* sorted;       // entry numbers in the byte order of their names
  std::int32_t* commonStart;  // per sorted place: length of the prefix shared with the name before
  std::int32_t* nodeOf;       // per sorted place: the node reached on the current level
  std::int32_t* longer;       // sorted places whose names reach the current level
  std::int32_t* parentOf;     // per node
  Trie trie;
};

void releaseScratch(Scratch* scratch) {
  releaseBlock(scratch->entryLines);
  releaseBlock(scratch->nameText);
  releaseBlock(scratch->nameStart);
  releaseBlock(scratch->nameLength);
  releaseBlock(scratch->sorted);
  releaseBlock(scratch->commonStart);
  releaseBlock(scratch->nodeOf);
  releaseBlock(scratch->longer);
  releaseBlock(scratch->parentOf);
  releaseBlock(scratch->trie.nodes);
  releaseBlock(scratch->trie.uses);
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

std::size_t nameLength(const char* line) {
  const char* end = nameEnd(line);
  std::size_t length = 0;
  for (const char* p = line; p != end; p++) length += !isWhitespace(*p);
  return length;
}

void addEntryLine(Scratch* scratch, const char* line) {
  if (scratch->entryCount == scratch->entryCapacity) {
    if (scratch->entryCapacity > INT32_MAX / 2) failBuild(scratch);
    std::int32_t capacity = scratch->entryCapacity == 0 ? firstEntryCapacity : scratch->entryCapacity * 2;
    const char** lines = static_cast<const char**>(allocArray(static_cast<std::size_t>(capacity), sizeof(char*)));
    if (lines == nullptr) failBuild(scratch);
    if (scratch->entryCount > 0)
      std::memcpy(lines, scratch->entryLines, static_cast<std::size_t>(scratch->entryCount) * sizeof(char*));
    releaseBlock(scratch->entryLines);
    scratch->entryLines = lines;
    scratch->entryCapacity = capacity;
  }
  scratch->entryLines[scratch->entryCount++] = line;
  scratch->nameCharacters += nameLength(line);
}

// Walks the listing with the same section rules as the scan.
void collectEntryLines(Scratch* scratch) {
  Sections sections = {false, false};
  for (const char* line = inputLines.first(); !inputLines.atEnd(); line = inputLines.next()) {
    enterLine(&sections, line);
    if (!isSymbolEntry(&sections, line)) continue;
    if (scratch->entryCount == 0) scratch->firstEntryPosition = inputLines.getPos();
    addEntryLine(scratch, line);
  }
}

void copyNames(Scratch* scratch) {
  if (scratch->nameCharacters >= static_cast<std::size_t>(INT32_MAX)) failBuild(scratch);
  std::size_t count = static_cast<std::size_t>(scratch->entryCount);
  scratch->nameText = allocArrayOf<char>(scratch->nameCharacters, scratch);
  scratch->nameStart = allocArrayOf<std::int32_t>(count, scratch);
  scratch->nameLength = allocArrayOf<std::int32_t>(count, scratch);
  std::int32_t used = 0;
  for (std::int32_t entry = 0; entry < scratch->entryCount; entry++) {
    const char* line = scratch->entryLines[entry];
    const char* end = nameEnd(line);
    scratch->nameStart[entry] = used;
    for (const char* p = line; p != end; p++)
      if (!isWhitespace(*p)) scratch->nameText[used++] = *p;
    scratch->nameLength[entry] = used - scratch->nameStart[entry];
  }
}

std::int32_t sharedPrefix(const Scratch* scratch, std::int32_t entry1, std::int32_t entry2) {
  const char* name1 = scratch->nameText + scratch->nameStart[entry1];
  const char* name2 = scratch->nameText + scratch->nameStart[entry2];
  std::int32_t limit = std::min(scratch->nameLength[entry1], scratch->nameLength[entry2]);
  std::int32_t shared = 0;
  while (shared < limit && name1[shared] == name2[shared]) shared++;
  return shared;
}

// A name's first bytes as one number, zeros after its end: names never hold a
// zero byte, so comparing these numbers orders the names as comparing their
// bytes does, as long as the numbers differ.
const std::size_t keyLength = sizeof(std::uint64_t);

struct SortKey {
  std::uint64_t start;
  std::int32_t entry;
};

std::uint64_t startOf(const Scratch* scratch, std::int32_t entry) {
  const char* name = scratch->nameText + scratch->nameStart[entry];
  std::size_t length = static_cast<std::size_t>(scratch->nameLength[entry]);
  std::uint64_t start = 0;
  for (std::size_t i = 0; i < keyLength; i++)
    start = start << 8 | (i < length ? static_cast<unsigned char>(name[i]) : 0);
  return start;
}

void sortNames(Scratch* scratch) {
  std::size_t count = static_cast<std::size_t>(scratch->entryCount);
  scratch->sorted = allocArrayOf<std::int32_t>(count, scratch);
  scratch->commonStart = allocArrayOf<std::int32_t>(count, scratch);
  SortKey* keys = allocArrayOf<SortKey>(count, scratch);
  for (std::int32_t entry = 0; entry < scratch->entryCount; entry++)
    keys[entry] = SortKey{startOf(scratch, entry), entry};
  const Scratch* names = scratch;
  std::sort(keys, keys + count, [names](const SortKey& a, const SortKey& b) {
    if (a.start != b.start) return a.start < b.start;
    std::int32_t lengthA = names->nameLength[a.entry];
    std::int32_t lengthB = names->nameLength[b.entry];
    std::size_t shared = static_cast<std::size_t>(std::min(lengthA, lengthB));
    int order = shared <= keyLength
                    ? 0
                    : std::memcmp(names->nameText + names->nameStart[a.entry] + keyLength,
                                  names->nameText + names->nameStart[b.entry] + keyLength, shared - keyLength);
    return order != 0 ? order < 0 : lengthA < lengthB;
  });
  for (std::size_t place = 0; place < count; place++) scratch->sorted[place] = keys[place].entry;
  releaseBlock(keys);
  scratch->commonStart[0] = 0;
  for (std::size_t place = 1; place < count; place++)
    scratch->commonStart[place] = sharedPrefix(scratch, scratch->sorted[place - 1], scratch->sorted[place]);
}

void allocateTrie(Scratch* scratch) {
  Trie* trie = &scratch->trie;
  std::size_t capacity = scratch->nameCharacters + 1;
  trie->nodes = allocArrayOf<TrieNode>(capacity, scratch);
  trie->uses = allocArrayOf<NameUses>(capacity, scratch);
  std::size_t count = static_cast<std::size_t>(scratch->entryCount);
  scratch->nodeOf = allocArrayOf<std::int32_t>(count, scratch);
  scratch->longer = allocArrayOf<std::int32_t>(count, scratch);
  scratch->parentOf = allocArrayOf<std::int32_t>(capacity, scratch);
  trie->nodes[root] = TrieNode{root, root, root, 0, 0};
  trie->uses[root] = NameUses{0, -1, -1};
  scratch->parentOf[root] = root;
  trie->nodeCount = 1;
}

std::int32_t addNode(Scratch* scratch, std::int32_t parent, unsigned char byte) {
  Trie* trie = &scratch->trie;
  std::int32_t node = trie->nodeCount++;
  TrieNode* nodes = trie->nodes;
  if (nodes[parent].childCount == 0) nodes[parent].firstChild = node;
  nodes[parent].childCount++;
  if (parent == root) trie->rootChild[byte] = node;
  nodes[node] = TrieNode{root, root, root, 0, byte};
  trie->uses[node] = NameUses{0, -1, -1};
  scratch->parentOf[node] = parent;
  return node;
}

// Level d holds the distinct prefixes of length d, in sorted order. In the
// sorted list the names sharing a prefix stand together, so a name starts a
// new node on level d exactly when it shares fewer than d characters with the
// name before it. Afterwards nodeOf holds the node of each whole name.
void buildTrie(Scratch* scratch) {
  std::int32_t longerCount = 0;
  for (std::int32_t place = 0; place < scratch->entryCount; place++) {
    scratch->nodeOf[place] = root;
    if (scratch->nameLength[scratch->sorted[place]] == 0)
      scratch->trie.hasEmptyName = true;
    else
      scratch->longer[longerCount++] = place;
  }
  for (std::int32_t level = 1; longerCount > 0; level++) {
    std::int32_t kept = 0;
    std::int32_t node = root;
    for (std::int32_t i = 0; i < longerCount; i++) {
      std::int32_t place = scratch->longer[i];
      std::int32_t entry = scratch->sorted[place];
      if (scratch->commonStart[place] < level) {
        unsigned char byte = static_cast<unsigned char>(scratch->nameText[scratch->nameStart[entry] + level - 1]);
        node = addNode(scratch, scratch->nodeOf[place], byte);
      }
      scratch->nodeOf[place] = node;
      if (scratch->nameLength[entry] == level)
        scratch->trie.nodes[node].output = node;
      else
        scratch->longer[kept++] = place;
    }
    longerCount = kept;
  }
}

std::int32_t childOf(const Trie* trie, std::int32_t node, unsigned char byte) {
  if (node == root) return trie->rootChild[byte];
  const TrieNode& parent = trie->nodes[node];
  const TrieNode* children = trie->nodes + parent.firstChild;
  std::int32_t low = 0;
  std::int32_t high = parent.childCount;
  while (high - low > linearSearchLimit) {
    std::int32_t middle = low + (high - low) / 2;
    if (children[middle].byte <= byte)
      low = middle;
    else
      high = middle;
  }
  for (std::int32_t i = low; i < high && children[i].byte <= byte; i++)
    if (children[i].byte == byte) return parent.firstChild + i;
  return root;
}

// The node reached from node by the byte, falling back along the fail links.
std::int32_t step(const Trie* trie, std::int32_t node, unsigned char byte) {
  for (;;) {
    std::int32_t child = childOf(trie, node, byte);
    if (child != root || node == root) return child;
    node = trie->nodes[node].fail;
  }
}

// Nodes are numbered level by level, so a node's fail target, which is
// shallower, is complete before the node itself.
void linkFailures(Scratch* scratch) {
  Trie* trie = &scratch->trie;
  TrieNode* nodes = trie->nodes;
  for (std::int32_t node = 1; node < trie->nodeCount; node++) {
    std::int32_t parent = scratch->parentOf[node];
    std::int32_t fail = parent == root ? root : step(trie, nodes[parent].fail, nodes[node].byte);
    nodes[node].fail = fail;
    if (nodes[node].output != node) nodes[node].output = nodes[fail].output;
  }
}

// Notes the first place of every name in the line. Once a name was met in the
// line, the names that end inside it were met too, so the walk along the output
// chain stops there.
void indexLine(Trie* trie, const char* line, std::int32_t position) {
  bool hasHash = std::strchr(line, '#') != nullptr;
  // Without a "#" only a name right before a ":" can count.
  const char* end = hasHash ? line + std::strlen(line) : std::strrchr(line, ':');
  if (end == nullptr) return;
  NameUses* uses = trie->uses;
  if (trie->hasEmptyName) {
    if (line[0] == ':')
      uses[root].lastLabelLine = position;
    else if (hasHash)
      uses[root].lastEquLine = position;
  }
  const TrieNode* nodes = trie->nodes;
  std::int32_t stamp = position + 1;
  std::int32_t node = root;
  for (const char* p = line; p != end; p++) {
    // Most bytes of a line begin no name: stay on the root without the full step.
    if (node == root) {
      while (p != end && trie->rootChild[static_cast<unsigned char>(*p)] == root) p++;
      if (p == end) break;
    }
    node = step(trie, node, static_cast<unsigned char>(*p));
    for (std::int32_t found = nodes[node].output; found != root && uses[found].seenOnLine != stamp;
         found = nodes[nodes[found].fail].output) {
      uses[found].seenOnLine = stamp;
      if (p[1] == ':')
        uses[found].lastLabelLine = position;
      else if (hasHash)
        uses[found].lastEquLine = position;
    }
  }
}

// Lines above the first entry never count for any entry.
void indexLines(Scratch* scratch) {
  inputLines.gotoPos(scratch->firstEntryPosition);
  for (const char* line = inputLines.current(); !inputLines.atEnd(); line = inputLines.next())
    indexLine(&scratch->trie, line, inputLines.getPos());
}

// The run holds the result, so that mallocError during the scan releases it.
SymbolUses* usesPerEntry(Scratch* scratch) {
  SymbolUses* result = allocArrayOf<SymbolUses>(static_cast<std::size_t>(scratch->entryCount), scratch);
  holdBlock(result);
  for (std::int32_t place = 0; place < scratch->entryCount; place++) {
    const NameUses& uses = scratch->trie.uses[scratch->nodeOf[place]];
    result[scratch->sorted[place]] = SymbolUses{uses.lastLabelLine, uses.lastEquLine};
  }
  return result;
}

}  // namespace

SymbolUses* findSymbolUses() {
  Scratch scratch = {};
  collectEntryLines(&scratch);
  if (scratch.entryCount == 0) return nullptr;
  copyNames(&scratch);
  sortNames(&scratch);
  allocateTrie(&scratch);
  buildTrie(&scratch);
  linkFailures(&scratch);
  indexLines(&scratch);
  SymbolUses* result = usesPerEntry(&scratch);
  releaseScratch(&scratch);
  return result;
}
