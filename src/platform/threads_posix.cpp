#include <pthread.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "platform/threads.h"

namespace {

struct Start {
  void (*work)(void* context);
  void* context;
};

pthread_t workers[maxWorkers];
bool running[maxWorkers];
Start starts[maxWorkers];

void* runStart(void* start) {
  Start* parts = static_cast<Start*>(start);
  parts->work(parts->context);
  return nullptr;
}

}  // namespace

int startWorker(void (*work)(void* context), void* context) {
  for (int worker = 0; worker < maxWorkers; worker++) {
    if (running[worker]) continue;
    starts[worker] = Start{work, context};
    if (pthread_create(&workers[worker], nullptr, runStart, &starts[worker]) != 0) return -1;
    running[worker] = true;
    return worker;
  }
  return -1;
}

void joinWorker(int worker) {
  pthread_join(workers[worker], nullptr);
  running[worker] = false;
}

// On Linux only the processors the process may run on count (taskset, cgroups).
int usableProcessors() {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
