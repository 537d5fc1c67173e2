#include <windows.h>

#include "platform/threads.h"

namespace {

struct Start {
  void (*work)(void* context);
  void* context;
};

HANDLE workers[maxWorkers];
Start starts[maxWorkers];

DWORD WINAPI runStart(LPVOID start) {
  Start* parts = static_cast<Start*>(start);
  parts->work(parts->context);
  return 0;
}

}  // namespace

int startWorker(void (*work)(void* context), void* context) {
  for (int worker = 0; worker < maxWorkers; worker++) {
    if (workers[worker] != nullptr) continue;
    starts[worker] = Start{work, context};
    workers[worker] = CreateThread(nullptr, 0, runStart, &starts[worker], 0, nullptr);
    return workers[worker] != nullptr ? worker : -1;
  }
  return -1;
}

void joinWorker(int worker) {
  WaitForSingleObject(workers[worker], INFINITE);
  CloseHandle(workers[worker]);
  workers[worker] = nullptr;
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
