// Runs the built kestro binary as "kestro" (argument 0) in the current folder.
#ifndef KESTRO_TESTS_RUN_BINARY_H
#define KESTRO_TESTS_RUN_BINARY_H

#include <string>
#include <vector>

struct RunResult {
  int status;          // exit status, or 128 + signal number
  std::string output;  // everything written to standard output
};

RunResult runBinary(const std::string& binary, const std::vector<std::string>& arguments);

// The call echo the program prints first: "\r\nCalling of kestro a b\r\n".
std::string callEcho(const std::vector<std::string>& arguments);

#endif
