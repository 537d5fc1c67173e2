// A doubly linked list of element pointers with a built-in cursor. The chain
// always ends in an end node that holds no element, so the cursor can stand
// "behind" the last element and insert there.
//
// Ownership: the list creates and releases its nodes (allocNode, releaseNode).
// Elements stay the caller's, except that clearAndDelete and removeAndDelete
// release the elements they drop with releaseBlock, so such elements must come
// from allocBlock.
#ifndef KESTRO_LIST_ZEIGERLISTE_H
#define KESTRO_LIST_ZEIGERLISTE_H

#include <cstdint>
#include <cstdlib>
#include <new>

#include "list/liste.h"
#include "list/memory.h"
#include "trace/trace.h"

template <class T>
struct ListNode {
  ListNode* next;
  ListNode* prev;
  T* data;
};

template <class T>
class ZeigerListe : public Liste<T> {
 public:
  ZeigerListe() {
    endNode = newNode("ZeigerListe::ZeigerListe");
    endNode->next = nullptr;
    endNode->prev = nullptr;
    endNode->data = nullptr;
    cursor = endNode;
    head = endNode;
    pos = 0;
    endPos = 0;
  }

  ZeigerListe(const ZeigerListe&) = delete;
  ZeigerListe& operator=(const ZeigerListe&) = delete;

  T* first() override {
    if (isEmpty()) return nullptr;
    cursor = head;
    pos = 0;
    return cursor->data;
  }

  T* next() override {
    if (cursor == endNode) return nullptr;
    cursor = cursor->next;
    pos++;
    prefetchAhead();
    return cursor->data;
  }

  int atEnd() override { return cursor == endNode; }

  T* current() override { return cursor->data; }

  int gotoPos(int n) override {
    if (n < 0 || n > endPos) return -1;
    ListNode<T>* node = head;
    for (int i = 0; i < n; i++) node = node->next;
    cursor = node;
    pos = n;
    return n;
  }

  int getPos() override { return pos; }

  int atFirst() override { return cursor == head; }

  int gotoEnd() override {
    cursor = endNode;
    pos = endPos;
    return 0;
  }

  T* prev() override {
    if (cursor == head) return nullptr;
    cursor = cursor->prev;
    pos--;
    return cursor->data;
  }

  int isEmpty() override { return head == endNode; }

  // The new element takes the cursor's place and position; the old cursor
  // node moves one position on.
  T* insert(T* element) override {
    ListNode<T>* node = newNode("ZeigerListe::insert");
    node->next = cursor;
    node->prev = cursor->prev;
    node->data = element;
    if (!isEmpty() && cursor->prev != nullptr) cursor->prev->next = node;
    cursor->prev = node;
    if (isEmpty() || cursor == head) head = node;
    cursor = node;
    endPos++;
    return element;
  }

  T* append(T* element) override {
    gotoEnd();
    return insert(element);
  }

  // Hands the element at the cursor back to the caller; the cursor moves to the
  // following node, which takes over the position. On the end node there is no
  // element: nothing changes and the result is null.
  T* remove() override {
    if (isEmpty()) return nullptr;
    ListNode<T>* node = cursor;
    if (atFirst()) {
      node->next->prev = nullptr;
      head = node->next;
      cursor = head;
    } else if (atEnd()) {
      return nullptr;
    } else {
      node->prev->next = node->next;
      node->next->prev = node->prev;
      cursor = node->next;
    }
    prefetchAhead();
    T* element = node->data;
    releaseNode(node);
    endPos--;
    return element;
  }

  void clear() override { releaseChain(false); }

  void clearAndDelete() override { releaseChain(true); }

  virtual ~ZeigerListe() {
    ListNode<T>* node = head;
    while (node != nullptr) {
      ListNode<T>* following = node->next;
      releaseNode(node);
      node = following;
    }
  }

  // As remove, releasing the element first.
  virtual void removeAndDelete() {
    if (isEmpty() || atEnd()) return;
    releaseBlock(cursor->data);
    cursor->data = nullptr;
    remove();
  }

  // Copies the elements from the cursor on, count at most, into an array and
  // returns how many there were; the cursor stays. It reads no element, so it
  // does not ask for the next ones early, as next() does.
  int copyElements(T** into, int count) {
    int copied = 0;
    for (ListNode<T>* node = cursor; node != endNode && copied < count; node = node->next) into[copied++] = node->data;
    return copied;
  }

  // Exchanges the elements at two positions; out-of-range positions are
  // clamped to 0 or endPos with a trace line each. The end node holds no
  // element, so a position that is (or becomes) endPos exchanges nothing.
  virtual void switchItems(int pos1, int pos2) {
    int remembered = pos;
    if (pos1 == pos2) return;
    pos1 = clamped(pos1, "pos1( %d ) < 0; setting pos1 = 0!", "pos1( %d ) > endPos( %d ); setting pos1 = endPos!");
    pos2 = clamped(pos2, "pos2( %d ) < 0; setting pos2 = 0!", "pos2( %d ) > endPos( %d ), setting pos2 = endPos!");
    if (pos1 == endPos || pos2 == endPos) return;
    gotoPos(pos1);
    ListNode<T>* nodeA = cursor;
    gotoPos(pos2);
    T* element = nodeA->data;
    nodeA->data = cursor->data;
    cursor->data = element;
    gotoPos(remembered);
  }

 protected:
  static constexpr const char* switchTraceWhere = "ZeigerListe<T>::switch";
  static constexpr int prefetchDistance = 2;  // elements; more gains nothing measurable

  // Running out of memory ends the process after a trace line naming the caller.
  static ListNode<T>* newNode(const char* where) {
    static_assert(sizeof(ListNode<T>) == listNodeSize, "nodes come from the node pool");
    void* memory = allocNode();
    if (memory == nullptr) {
      traceLog(where, "", "mem allocation error");
      std::exit(1);
    }
    return new (memory) ListNode<T>{nullptr, nullptr, nullptr};
  }

  // The elements lie scattered in memory: a walk that reads each one in turn
  // would wait for every one of them unless the next ones are asked for early.
  void prefetchAhead() const {
    const ListNode<T>* ahead = cursor;
    for (int i = 0; i < prefetchDistance && ahead->next != nullptr; i++) ahead = ahead->next;
    prefetchLineBlock(ahead->data);
  }

  // position, or 0 / endPos with a trace line when it lies outside.
  int clamped(int position, const char* belowMessage, const char* aboveMessage) {
    if (position < 0) {
      traceLog(switchTraceWhere, "", belowMessage, position);
      return 0;
    }
    if (position > endPos) {
      traceLog(switchTraceWhere, "", aboveMessage, position, endPos);
      return endPos;
    }
    return position;
  }

  // Elements that are all the line blocks there are go back at once: releasing
  // them one by one would read each of them from memory again.
  bool releaseElementsAtOnce() {
    if (endPos == 0 || liveLineBlocks() != static_cast<std::size_t>(endPos)) return false;
    for (const ListNode<T>* node = head; node != endNode; node = node->next)
      if (!isLineBlock(node->data)) return false;
    return releaseEveryLineBlock() != 0;
  }

  void releaseChain(bool deleteElements) {
    bool elementsReleased = deleteElements && releaseElementsAtOnce();
    ListNode<T>* node = head;
    while (node != endNode) {
      ListNode<T>* following = node->next;
      if (deleteElements && !elementsReleased) releaseBlock(node->data);
      releaseNode(node);
      node = following;
    }
    endNode->prev = nullptr;
    head = endNode;
    cursor = endNode;
    pos = 0;
    endPos = 0;
  }

  ListNode<T>* cursor;
  ListNode<T>* head;
  ListNode<T>* endNode;
  std::int32_t pos;
  std::int32_t endPos;
};

#endif
