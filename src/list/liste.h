// src/list, the list container: Liste (this interface), ZeigerListe, and the
// pools behind the program's allocate/release pairs (memory.h). May use trace
// and platform only.
//
// The list interface: a cursor over a sequence of element pointers, with
// positions 0 .. n-1 for the elements and n for the end of the list.
#ifndef KESTRO_LIST_LISTE_H
#define KESTRO_LIST_LISTE_H

template <class T>
class Liste {
 public:
  virtual T* first() = 0;
  virtual T* next() = 0;
  virtual int atEnd() = 0;
  virtual T* current() = 0;
  virtual int gotoPos(int n) = 0;
  virtual int getPos() = 0;
  virtual int atFirst() = 0;
  virtual int gotoEnd() = 0;
  virtual T* prev() = 0;
  virtual int isEmpty() = 0;
  virtual T* insert(T* element) = 0;
  virtual T* append(T* element) = 0;
  virtual T* remove() = 0;
  virtual void clear() = 0;
  virtual void clearAndDelete() = 0;
};

#endif
