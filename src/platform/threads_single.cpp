// For builds without threads (the browser's): no worker ever starts, so every
// share is done by the caller.
#include "platform/threads.h"

int startWorker(void (* /*work*/)(void* context), void* /*context*/) { return -1; }

void joinWorker(int /*worker*/) {}

int usableProcessors() { return 1; }
