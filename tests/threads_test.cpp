// The platform's worker threads, whose faults the index's results never show:
// its shares are merged the same whichever thread ran them, and a share whose
// thread does not start is indexed by the calling thread. So these count the
// resource itself: every worker started gets a slot no live worker holds,
// joining frees the slot for the next run in the same process, and the
// processors counted are those the process may run on.
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace {

std::atomic<int> finished{0};
std::atomic<bool> released{false};

void count(void* /*context*/) { finished++; }

// Holds its slot until the test lets it go.
void waitForRelease(void* context) {
  while (!released.load()) std::this_thread::yield();
  static_cast<std::atomic<int>*>(context)->fetch_add(1);
}

// Several runs' worth of starts, each joined before the next, in one process.
TEST(Threads, JoinFreesTheSlotForTheNextWorker) {
  finished = 0;
  for (int run = 0; run < 3 * maxWorkers; run++) {
    int worker = startWorker(count, nullptr);
    ASSERT_GE(worker, 0) << "start " << run + 1;
    joinWorker(worker);
  }
  EXPECT_EQ(finished.load(), 3 * maxWorkers);
}

// Every live worker its own slot: the numbers differ, one more than the most
// is refused (and its work not done), each work runs once however many wait.
TEST(Threads, LiveWorkersHoldSlotsOfTheirOwn) {
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round == 0 ? "first round" : "after every slot was freed");
    released = false;
    std::atomic<int> done{0};
    std::vector<int> workers;
    for (int i = 0; i < maxWorkers; i++) workers.push_back(startWorker(waitForRelease, &done));
    EXPECT_EQ(startWorker(waitForRelease, &done), -1) << "a slot handed out twice";
    std::vector<int> distinct;
    for (std::size_t i = 0; i < workers.size(); i++) {
      EXPECT_GE(workers[i], 0) << "worker " << i;
      bool seen = false;
      for (int other : distinct) seen = seen || other == workers[i];
      EXPECT_FALSE(seen) << "worker " << i << " got the slot of a live one: " << workers[i];
      if (workers[i] >= 0 && !seen) distinct.push_back(workers[i]);
    }
    released = true;
    for (int worker : distinct) joinWorker(worker);
    EXPECT_EQ(done.load(), maxWorkers);
  }
}

// Restricts the calling process (on Linux: thread, which is what
// usableProcessors asks about) to the first `wanted` processors it may use
// now; false where it may use fewer.
#ifdef _WIN32
using Mask = DWORD_PTR;
Mask currentMask() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
  return process;
}
bool setMask(Mask mask) { return SetProcessAffinityMask(GetCurrentProcess(), mask) != 0; }
bool restrictTo(Mask all, int wanted) {
  Mask mask = 0;
  for (Mask rest = all; rest != 0 && wanted > 0; rest &= rest - 1, wanted--) mask |= rest & (~rest + 1);
  return wanted == 0 && setMask(mask);
}
#else
using Mask = cpu_set_t;
Mask currentMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  sched_getaffinity(0, sizeof mask, &mask);
  return mask;
}
bool setMask(const Mask& mask) { return sched_setaffinity(0, sizeof mask, &mask) == 0; }
bool restrictTo(const Mask& all, int wanted) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (int cpu = 0; cpu < CPU_SETSIZE && wanted > 0; cpu++)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &mask);
      wanted--;
    }
  return wanted == 0 && setMask(mask);
}
#endif

// As taskset or a container's limit leaves the process fewer processors than
// the machine has.
TEST(Threads, UsableProcessorsAreThoseTheProcessMayRunOn) {
  const Mask all = currentMask();
  int tried = 0;
  for (int wanted : {1, 2}) {
    if (!restrictTo(all, wanted)) continue;
    tried++;
    EXPECT_EQ(usableProcessors(), wanted);
  }
  ASSERT_TRUE(setMask(all));
  if (tried == 0) GTEST_SKIP() << "the affinity mask cannot be set here";
}

}  // namespace
