/*
 * Starts the program with fork and exec, its two output streams on pipes, drains both pipes to
 * their end and then collects the exit status. The child sets the environment, switches user if
 * asked and executes; when the switch or the exec fails it leaves through _exit with 126 or 127,
 * so it does not run on into the test's code.
 */
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/run_process.h"

namespace {

#ifdef KESTRO_EMULATOR
// A binary built for another processor: the system starts it only where
// binfmt_misc hands it to an emulator, so the tests start the emulator
// themselves, which names the program "kestro" too.
const char* const emulatorCommand[] = {KESTRO_EMULATOR};
#endif

// Executes the binary as "kestro" (argument 0).
[[noreturn]] void execBinary(const std::string& binary, const std::vector<std::string>& arguments) {
  // The pointers refer to the caller's strings, which outlive the execv call; the closing null
  // ends the list.
  std::vector<char*> argv;
#ifdef KESTRO_EMULATOR
  for (const char* part : emulatorCommand) argv.push_back(const_cast<char*>(part));
  for (const char* part : {"-0", "kestro"}) argv.push_back(const_cast<char*>(part));
  argv.push_back(const_cast<char*>(binary.c_str()));
  const char* program = emulatorCommand[0];
#else
  argv.push_back(const_cast<char*>("kestro"));
  const char* program = binary.c_str();
#endif
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(program, argv.data());
  _exit(127);
}

[[noreturn]] void execChild(const std::string& binary, const std::vector<std::string>& arguments,
                            const ProcessOptions& options) {
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  // The user id goes last, because setgroups and setgid need the privileges that setuid gives up.
  if (options.switchUser && (setgroups(0, nullptr) != 0 || setgid(options.groupId) != 0 || setuid(options.userId) != 0))
    _exit(126);
  execBinary(binary, arguments);
}

// Reads both pipes until both are closed, so that neither child stream can fill up and block.
void collect(int outputFd, int errorFd, ProcessResult* result) {
  pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
  std::string* sinks[2] = {&result->output, &result->errors};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) throw std::runtime_error("poll failed");
    for (int i = 0; i < 2; i++) {
      // A hang-up also sets revents, though not POLLIN alone; the read then returns 0 and the pipe
      // is closed below.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        open--;
      }
    }
  }
}

}  // namespace

ProcessResult runProcess(const std::string& binary, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  int outputPipe[2];
  int errorPipe[2];
  if (pipe(outputPipe) != 0 || pipe(errorPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(outputPipe[1], STDOUT_FILENO);
    dup2(errorPipe[1], STDERR_FILENO);
    for (int fd : {outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]}) close(fd);
    execChild(binary, arguments, options);
  }
  // While the parent held a write end, the pipes would not report their end and collect would wait
  // forever.
  close(outputPipe[1]);
  close(errorPipe[1]);
  ProcessResult result{child, 0, "", ""};
  collect(outputPipe[0], errorPipe[0], &result);
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by signal 6 gives 134.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
