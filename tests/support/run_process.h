// Runs a program as "kestro" (argument 0) in the current folder, with extra
// environment variables and (not on Windows) as another user, and keeps standard
// output and standard error apart so that sanitizer reports can be told from
// the program's own output. Arguments are UTF-8 on every system.
#ifndef KESTRO_TESTS_RUN_PROCESS_H
#define KESTRO_TESTS_RUN_PROCESS_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ProcessOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // added to the test's own
#ifndef _WIN32
  bool switchUser = false;  // run as userId/groupId
  uid_t userId = 0;
  gid_t groupId = 0;
#endif
};

struct ProcessResult {
  pid_t pid;
  int status;  // exit status, or 128 + signal number
  std::string output;
  std::string errors;
};

ProcessResult runProcess(const std::string& binary, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = ProcessOptions());

#endif
