/*
 * Narrows runProcess to what tests of plain runs compare: status and standard output, without the
 * process id and standard error.
 */
#include "support/run_binary.h"

#include "support/run_process.h"

RunResult runBinary(const std::string& binary, const std::vector<std::string>& arguments) {
  ProcessResult run = runProcess(binary, arguments);
  return RunResult{run.status, run.output};
}

std::string callEcho(const std::vector<std::string>& arguments) {
  std::string echo = "\r\nCalling of kestro";
  for (const std::string& argument : arguments) echo += " " + argument;
  return echo + "\r\n";
}
