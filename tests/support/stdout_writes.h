// Standard output redirected, for the length of one call, into a channel that
// keeps every write a message of its own (a sequenced-packet socket, on
// Windows a message-mode pipe), so that a test sees the pieces a text was
// written in, not only their bytes joined.
#ifndef KESTRO_TESTS_STDOUT_WRITES_H
#define KESTRO_TESTS_STDOUT_WRITES_H

#include <functional>
#include <string>
#include <vector>

// The writes to standard output while write runs, each as its bytes; the C
// library's standard output is unbuffered meanwhile. The messages are read
// afterwards, so they must fit the channel: a few kilobytes do.
std::vector<std::string> stdoutWrites(const std::function<void()>& write);

#endif
