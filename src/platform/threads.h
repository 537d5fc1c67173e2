// Worker threads for work that splits into independent shares. Where the
// system has no threads (or the program is built without them), no worker
// starts and callers do all the work on their own thread.
#ifndef KESTRO_PLATFORM_THREADS_H
#define KESTRO_PLATFORM_THREADS_H

const int maxWorkers = 16;  // started and not yet joined at one time

// Starts work(context) on a thread of its own. Returns the worker's number for
// joinWorker, or -1 when no thread could be started (then work was not called).
// Workers are started and joined by one thread at a time.
int startWorker(void (*work)(void* context), void* context);

// Waits until the worker's work has returned.
void joinWorker(int worker);

// The processors this process may run on, at least 1.
int usableProcessors();

#endif
