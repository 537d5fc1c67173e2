#include <windows.h>

#include "platform/threads.h"

namespace {

// A worker's thread outlives its work: joinWorker only waits until the work
// has returned, and the next startWorker of the slot hands the same thread new
// work. A run hands out work in several steps, each to as many threads, and a
// thread's start costs more than many of those steps take. Only the thread
// that starts and joins the workers touches a slot outside its events.
struct Slot {
  HANDLE thread;
  HANDLE workHanded;    // set by startWorker
  HANDLE workReturned;  // set by the thread when the work has returned
  bool taken;           // by startWorker, until joinWorker
  void (*work)(void* context);
  void* context;
};

Slot slots[maxWorkers];

DWORD WINAPI serve(LPVOID slotPointer) {
  Slot* slot = static_cast<Slot*>(slotPointer);
  for (;;) {
    WaitForSingleObject(slot->workHanded, INFINITE);
    slot->work(slot->context);
    SetEvent(slot->workReturned);
  }
}

void closeHandle(HANDLE* handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

bool giveThread(Slot* slot) {
  slot->workHanded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  slot->workReturned = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (slot->workHanded != nullptr && slot->workReturned != nullptr)
    slot->thread = CreateThread(nullptr, 0, serve, slot, 0, nullptr);
  if (slot->thread != nullptr) return true;
  closeHandle(&slot->workHanded);
  closeHandle(&slot->workReturned);
  return false;
}

}  // namespace

int startWorker(void (*work)(void* context), void* context) {
  int worker = 0;
  while (worker < maxWorkers && slots[worker].taken) worker++;
  if (worker == maxWorkers) return -1;
  Slot* slot = &slots[worker];
  if (slot->thread == nullptr && !giveThread(slot)) return -1;
  slot->taken = true;
  slot->work = work;
  slot->context = context;
  SetEvent(slot->workHanded);
  return worker;
}

void joinWorker(int worker) {
  WaitForSingleObject(slots[worker].workReturned, INFINITE);
  slots[worker].taken = false;
}

int usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    int count = 0;
    for (; process != 0; process &= process - 1) count++;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
