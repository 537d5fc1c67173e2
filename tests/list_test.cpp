// The list template (Liste, ZeigerListe) and switchItems: appending, walking,
// inserting and removing at the cursor, clearing, what each operation releases
// and what it leaves to the caller, the calls that go through the virtual
// table, and the trace lines of the clamped positions, also when t.log cannot
// be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "list/memory.h"
#include "list/zeigerliste.h"
#include "support/temp_dir.h"
#include "support/test_alloc.h"

namespace {

// Takes the copy from allocBlock, with one byte more for the terminator, so that releaseBlock and
// the deleting list operations can release it and testalloc::liveBlocks counts it.
char* makeElement(const char* text) {
  char* element = static_cast<char*>(allocBlock(std::strlen(text) + 1));
  std::strcpy(element, text);
  return element;
}

// Reaches into the chain to check the invariants every operation must keep,
// and counts the calls that must go through the virtual table.
class CheckedList : public ZeigerListe<char> {
 public:
  // Walks the chain through the fields themselves, so it neither moves the cursor nor adds to
  // calls. A failed ASSERT leaves only this method; the calling test goes on.
  void expectConsistent() const {
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->prev, nullptr);
    int steps = 0;
    // Stays -1 when the cursor is on no node of the chain, which then fails the comparison with
    // pos at the end.
    int cursorPosition = -1;
    const ListNode<char>* last = nullptr;
    for (const ListNode<char>* node = head; node != endNode; node = node->next) {
      ASSERT_NE(node, nullptr) << "chain does not reach the end node";
      if (node == cursor) cursorPosition = steps;
      EXPECT_NE(node->data, nullptr);
      // The link back from the end node is left to the check after the loop, which compares it
      // with last; in an empty list last is still null, so endNode->prev must be null too.
      if (node->next != endNode) {
        EXPECT_EQ(node->next->prev, node);
      }
      last = node;
      ++steps;
      // Also stops the walk when the chain runs in a circle: with endPos 3, the fourth node
      // visited fails here.
      ASSERT_LE(steps, endPos) << "chain longer than endPos";
    }
    // The loop stops before the end node, so a cursor there is placed by hand: its position equals
    // the number of elements.
    if (cursor == endNode) cursorPosition = steps;
    EXPECT_EQ(steps, endPos);
    EXPECT_EQ(endNode->prev, last);
    EXPECT_EQ(endNode->next, nullptr);
    EXPECT_EQ(endNode->data, nullptr);
    EXPECT_EQ(cursorPosition, pos);
  }

  // Copies the texts, so the result stays valid after the elements are released, and leaves the
  // cursor and calls as they are.
  std::vector<std::string> contents() const {
    std::vector<std::string> texts;
    for (const ListNode<char>* node = head; node != endNode; node = node->next) texts.emplace_back(node->data);
    return texts;
  }

  std::vector<std::string> calls;
  // The qualified call reaches the base version without coming back to this override. As an
  // argument of record it runs first, so anything it calls virtually would be listed before its
  // own name; insert and remove push their name first instead.
  int isEmpty() override { return record("isEmpty", ZeigerListe::isEmpty()); }
  int atFirst() override { return record("atFirst", ZeigerListe::atFirst()); }
  int atEnd() override { return record("atEnd", ZeigerListe::atEnd()); }
  int gotoEnd() override { return record("gotoEnd", ZeigerListe::gotoEnd()); }
  int gotoPos(int n) override { return record("gotoPos", ZeigerListe::gotoPos(n)); }
  char* insert(char* element) override {
    calls.push_back("insert");
    return ZeigerListe::insert(element);
  }
  char* remove() override {
    calls.push_back("remove");
    return ZeigerListe::remove();
  }

 private:
  int record(const char* name, int result) {
    calls.push_back(name);
    return result;
  }
};

class ListTest : public ::testing::Test {
 protected:
  // The list member is already constructed here, so whatever an empty list holds belongs to the
  // baseline.
  void SetUp() override { baseline = testalloc::liveBlocks(); }
  void TearDown() override {
    // Elements still in the list are released here. One that a test took out or kept through clear
    // must be released by the test itself, or the count stays above the baseline.
    list.clearAndDelete();
    EXPECT_EQ(testalloc::liveBlocks(), baseline) << "elements or nodes leaked";
  }
  // Appends to whatever the list already holds, so loops must empty it first. The cursor ends on
  // the last element, and calls is cleared so that a test sees only its own.
  void fill(std::initializer_list<const char*> texts) {
    for (const char* text : texts) list.append(makeElement(text));
    list.calls.clear();
  }

  std::size_t baseline = 0;
  CheckedList list;
};

using Texts = std::vector<std::string>;

TEST_F(ListTest, NewListIsEmptyWithCursorOnEndNode) {
  EXPECT_EQ(list.isEmpty(), 1);
  EXPECT_EQ(list.atEnd(), 1);
  EXPECT_EQ(list.atFirst(), 1);
  EXPECT_EQ(list.getPos(), 0);
  EXPECT_EQ(list.current(), nullptr);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.prev(), nullptr);
  EXPECT_EQ(list.remove(), nullptr);
  list.removeAndDelete();
  list.expectConsistent();
}

TEST_F(ListTest, AppendWalkAndStepPastTheEnd) {
  char* a = makeElement("a");
  EXPECT_EQ(list.append(a), a);
  EXPECT_EQ(list.current(), a);
  EXPECT_EQ(list.getPos(), 0);
  EXPECT_EQ(list.atFirst(), 1);
  list.expectConsistent();
  list.append(makeElement("b"));
  list.append(makeElement("c"));
  EXPECT_EQ(list.getPos(), 2);
  list.expectConsistent();

  EXPECT_STREQ(list.first(), "a");
  EXPECT_STREQ(list.next(), "b");
  EXPECT_STREQ(list.next(), "c");
  // From the last element next still moves, onto the end node at position 3; only the second call
  // stays put. That is why prev then gives "c" and not "b".
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.getPos(), 3);
  EXPECT_EQ(list.atEnd(), 1);
  EXPECT_EQ(list.next(), nullptr);
  EXPECT_EQ(list.getPos(), 3);
  EXPECT_STREQ(list.prev(), "c");
  EXPECT_EQ(list.getPos(), 2);
  list.first();
  // Null here does not mean the cursor left the element: it stays on "a" at position 0.
  EXPECT_EQ(list.prev(), nullptr);
  EXPECT_EQ(list.getPos(), 0);
  list.expectConsistent();
}

TEST_F(ListTest, CopyElementsTakesThoseFromTheCursorOnAndLeavesTheCursor) {
  fill({"a", "b", "c", "d"});
  char* copied[4] = {};
  list.gotoPos(1);
  EXPECT_EQ(list.copyElements(copied, 2), 2);
  EXPECT_STREQ(copied[0], "b");
  EXPECT_STREQ(copied[1], "c");
  EXPECT_EQ(copied[2], nullptr);
  EXPECT_EQ(list.copyElements(copied, 4), 3);  // stops at the end node
  EXPECT_STREQ(copied[2], "d");
  EXPECT_EQ(list.getPos(), 1);
  EXPECT_STREQ(list.current(), "b");
  list.gotoEnd();
  EXPECT_EQ(list.copyElements(copied, 4), 0);
  list.expectConsistent();
}

TEST_F(ListTest, GotoPosAcceptsZeroToEndPosOnly) {
  fill({"a", "b", "c"});
  // The refused cases -1 and 4 come first and must find the cursor still here, on "b". The cases
  // share one list, so their order matters.
  list.gotoPos(1);
  struct Case {
    int n;
    int result;
    int posAfter;
    const char* currentAfter;
  };
  for (Case c : {Case{-1, -1, 1, "b"}, Case{4, -1, 1, "b"}, Case{0, 0, 0, "a"}, Case{2, 2, 2, "c"},
                 Case{3, 3, 3, nullptr}, Case{1, 1, 1, "b"}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(list.gotoPos(c.n), c.result);
    EXPECT_EQ(list.getPos(), c.posAfter);
    if (c.currentAfter == nullptr)
      EXPECT_EQ(list.current(), nullptr);
    else
      EXPECT_STREQ(list.current(), c.currentAfter);
    list.expectConsistent();
  }
  // Returns 0 on success, not the new position as gotoPos does.
  EXPECT_EQ(list.gotoEnd(), 0);
  EXPECT_EQ(list.getPos(), 3);
}

// The new element goes in front of the one under the cursor and becomes current. At position 2 of
// two elements the cursor is on the end node, so the insertion works like an append.
TEST_F(ListTest, InsertTakesTheCursorPosition) {
  struct Case {
    int at;
    Texts expected;
  };
  for (const Case& c : {Case{0, {"x", "a", "b"}}, Case{1, {"a", "x", "b"}}, Case{2, {"a", "b", "x"}}}) {
    SCOPED_TRACE(c.at);
    list.clearAndDelete();
    fill({"a", "b"});
    list.gotoPos(c.at);
    char* x = makeElement("x");
    EXPECT_EQ(list.insert(x), x);
    EXPECT_EQ(list.current(), x);
    EXPECT_EQ(list.getPos(), c.at);
    EXPECT_EQ(list.contents(), c.expected);
    list.expectConsistent();
  }
}

// The cursor moves on to the successor, which takes over the number: removing "b" at 1 leaves "c"
// at 1. After the last element it stands on the end node.
TEST_F(ListTest, RemoveHandsBackTheElementAndKeepsThePosition) {
  struct Case {
    int at;
    const char* removed;
    Texts rest;
    const char* currentAfter;
  };
  for (const Case& c :
       {Case{0, "a", {"b", "c"}, "b"}, Case{1, "b", {"a", "c"}, "c"}, Case{2, "c", {"a", "b"}, nullptr}}) {
    SCOPED_TRACE(c.at);
    list.clearAndDelete();
    fill({"a", "b", "c"});
    list.gotoPos(c.at);
    char* element = list.remove();
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element, c.removed);
    EXPECT_TRUE(testalloc::isLive(element)) << "remove must not release the element";
    releaseBlock(element);
    EXPECT_EQ(list.getPos(), c.at);
    if (c.currentAfter == nullptr)
      EXPECT_EQ(list.atEnd(), 1);
    else
      EXPECT_STREQ(list.current(), c.currentAfter);
    EXPECT_EQ(list.contents(), c.rest);
    list.expectConsistent();
  }
}

TEST_F(ListTest, RemovingAtTheEndNodeChangesNothing) {
  fill({"a", "b"});
  list.gotoEnd();
  EXPECT_EQ(list.remove(), nullptr);
  list.removeAndDelete();
  EXPECT_EQ(list.contents(), (Texts{"a", "b"}));
  EXPECT_EQ(list.getPos(), 2);
  EXPECT_EQ(testalloc::liveBlocks(), baseline + 2 + 2) << "two elements, two nodes";
  list.expectConsistent();
}

TEST_F(ListTest, DrainWithRemoveAndDeleteReleasesEverything) {
  fill({"a", "b", "c"});
  list.first();
  while (!list.atEnd()) {
    list.removeAndDelete();
    // Each removal pulls the next element to position 0, so the loop needs no step forward and
    // ends when the end node is all that is left.
    EXPECT_EQ(list.getPos(), 0);
    list.expectConsistent();
  }
  EXPECT_EQ(list.isEmpty(), 1);
  EXPECT_EQ(testalloc::liveBlocks(), baseline);
}

TEST_F(ListTest, ClearReleasesNodesButNotElements) {
  char* a = makeElement("a");
  char* b = makeElement("b");
  list.append(a);
  list.append(b);
  list.clear();
  EXPECT_EQ(list.isEmpty(), 1);
  EXPECT_EQ(list.getPos(), 0);
  list.expectConsistent();
  EXPECT_TRUE(testalloc::isLive(a));
  EXPECT_TRUE(testalloc::isLive(b));
  // The two elements remain, their nodes are gone. The test kept both pointers because the list no
  // longer knows them.
  EXPECT_EQ(testalloc::liveBlocks(), baseline + 2);
  releaseBlock(a);
  releaseBlock(b);

  fill({"c"});
  list.clearAndDelete();
  EXPECT_EQ(testalloc::liveBlocks(), baseline);
  list.append(makeElement("d"));  // still usable after clearing
  list.expectConsistent();
}

TEST_F(ListTest, DestructorReleasesNodesOnly) {
  char* a = makeElement("a");
  {
    ZeigerListe<char> local;
    local.append(a);
  }
  EXPECT_TRUE(testalloc::isLive(a));
  EXPECT_EQ(testalloc::liveBlocks(), baseline + 1);
  releaseBlock(a);
}

// Fixes the exact order and number of the inner virtual calls, so reordering them in the list
// template, or adding one, fails here even if the results stay right.
TEST_F(ListTest, OperationsCallEachOtherThroughTheVirtualTable) {
  list.append(makeElement("a"));
  EXPECT_EQ(list.calls, (Texts{"gotoEnd", "insert", "isEmpty", "isEmpty"}));
  list.calls.clear();
  list.first();
  EXPECT_EQ(list.calls, (Texts{"isEmpty"}));
  list.append(makeElement("b"));
  list.gotoPos(1);
  // The gotoPos just above was recorded as well and must not mix with the calls of remove.
  list.calls.clear();
  releaseBlock(list.remove());
  EXPECT_EQ(list.calls, (Texts{"remove", "isEmpty", "atFirst", "atEnd"}));
}

class SwitchItemsTest : public ListTest {
 protected:
  TempDir dir;  // t.log lands here
};

TEST_F(SwitchItemsTest, ExchangesElementsAndClampsWithTraceLines) {
  struct Case {
    int pos1;
    int pos2;
    Texts expected;
    std::vector<std::string> messages;
  };
  // Equal positions leave no trace line even when out of range, as with 7 and 7. Otherwise a
  // negative position becomes 0 and one past the end becomes 3, the end node, which has no element
  // to exchange: 0 and 9 leave the order alone, while -1 and 1 act as 0 and 1 and give b, a, c.
  const Case cases[] = {
      {1, 2, {"a", "c", "b"}, {}},
      {2, 2, {"a", "b", "c"}, {}},
      {7, 7, {"a", "b", "c"}, {}},
      {-1, 1, {"b", "a", "c"}, {"pos1( -1 ) < 0; setting pos1 = 0!"}},
      {2, -5, {"c", "b", "a"}, {"pos2( -5 ) < 0; setting pos2 = 0!"}},
      {0, 9, {"a", "b", "c"}, {"pos2( 9 ) > endPos( 3 ), setting pos2 = endPos!"}},
      {9, 1, {"a", "b", "c"}, {"pos1( 9 ) > endPos( 3 ); setting pos1 = endPos!"}},
      {0, 3, {"a", "b", "c"}, {}},
      {-2,
       8,
       {"a", "b", "c"},
       {"pos1( -2 ) < 0; setting pos1 = 0!", "pos2( 8 ) > endPos( 3 ), setting pos2 = endPos!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pos1) + "," + std::to_string(c.pos2));
    list.clearAndDelete();
    fill({"a", "b", "c"});
    list.gotoPos(1);
    // Each case must read only its own lines. The file may not exist yet, so the result is
    // ignored; a case without messages expects an empty text.
    std::remove("t.log");
    list.switchItems(c.pos1, c.pos2);
    EXPECT_EQ(list.contents(), c.expected);
    // The cursor returns to its position, not to its element: after exchanging 0 and 1 it stands
    // on "a".
    EXPECT_EQ(list.getPos(), 1);
    list.expectConsistent();
    std::string expectedLog;
    for (const std::string& message : c.messages)
      expectedLog += std::to_string(getpid()) + " ZeigerListe<T>::switch\t\t" + message + "\r\n";
    EXPECT_EQ(readFile("t.log"), expectedLog);
  }
}

TEST_F(SwitchItemsTest, ClampsAlikeWhenTheLogCannotBeWritten) {
  // A directory of that name keeps the log file from being opened for writing.
  ASSERT_TRUE(std::filesystem::create_directory("t.log"));
  fill({"a", "b", "c"});
  list.gotoPos(1);
  // Clamped to 0 and 3, this exchanges nothing, so the order checked below comes from the second
  // call alone, clamped to 0 and 1.
  list.switchItems(-1, 9);
  list.switchItems(-1, 1);
  EXPECT_EQ(list.contents(), (Texts{"b", "a", "c"}));
  EXPECT_EQ(list.getPos(), 1);
  list.expectConsistent();
}

TEST_F(SwitchItemsTest, UsesGotoPosThroughTheVirtualTable) {
  fill({"a", "b", "c"});
  list.gotoPos(2);
  list.calls.clear();
  list.switchItems(0, 1);
  // Three moves for two positions, both in range, with the cursor back at 2 afterwards.
  EXPECT_EQ(list.calls, (Texts{"gotoPos", "gotoPos", "gotoPos"}));
  EXPECT_EQ(list.getPos(), 2);
}

}  // namespace
