#include <pthread.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif

#include "platform/threads.h"

namespace {

// A worker's thread outlives its work: joinWorker only waits until the work
// has returned, and the next startWorker of the slot hands the same thread new
// work. Starting a thread costs more than indexing a small listing (many times
// more under the sanitizers), and the tests and the fuzz target start them by
// the thousand.
struct Slot {
  pthread_t thread;
  bool hasThread;
  bool taken;    // by startWorker, until joinWorker
  bool hasWork;  // handed to the thread and not yet returned
  pthread_cond_t workHanded;
  void (*work)(void* context);
  void* context;
};

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t workReturned = PTHREAD_COND_INITIALIZER;
Slot slots[maxWorkers];

void* serve(void* slotPointer) {
  Slot* slot = static_cast<Slot*>(slotPointer);
  pthread_mutex_lock(&lock);
  for (;;) {
    while (!slot->hasWork) pthread_cond_wait(&slot->workHanded, &lock);
    pthread_mutex_unlock(&lock);
    slot->work(slot->context);
    pthread_mutex_lock(&lock);
    slot->hasWork = false;
    pthread_cond_broadcast(&workReturned);
  }
}

}  // namespace

int startWorker(void (*work)(void* context), void* context) {
  pthread_mutex_lock(&lock);
  int worker = 0;
  while (worker < maxWorkers && slots[worker].taken) worker++;
  Slot* slot = worker < maxWorkers ? &slots[worker] : nullptr;
  if (slot != nullptr && !slot->hasThread) {
    slot->hasThread = pthread_cond_init(&slot->workHanded, nullptr) == 0;
    if (slot->hasThread && pthread_create(&slot->thread, nullptr, serve, slot) != 0) {
      pthread_cond_destroy(&slot->workHanded);
      slot->hasThread = false;
    }
  }
  if (slot == nullptr || !slot->hasThread) {
    pthread_mutex_unlock(&lock);
    return -1;
  }
  slot->taken = true;
  slot->work = work;
  slot->context = context;
  slot->hasWork = true;
  pthread_cond_signal(&slot->workHanded);
  pthread_mutex_unlock(&lock);
  return worker;
}

void joinWorker(int worker) {
  pthread_mutex_lock(&lock);
  while (slots[worker].hasWork) pthread_cond_wait(&workReturned, &lock);
  slots[worker].taken = false;
  pthread_mutex_unlock(&lock);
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
