// Linked into the thread sanitizer's test builds: the name index runs in four
// shares even on the tests' small listings, so that its threads really run
// side by side wherever a test scans. Tests that force a count of their own
// put this one back afterwards.
#include "scan/symbol_index.h"

[[maybe_unused]] const bool indexInShares = (indexShareCount = 4, true);
