/*
 * Starts the program with CreateProcessW, its output and error streams on two pipes, reads both
 * side by side and then waits for the exit code. Texts are converted to UTF-16 on the way in, and
 * the arguments are joined into one command line quoted so that the child splits it the same way.
 * Extra environment variables are set in the test's own process around the start, so runs with
 * such variables must not overlap.
 */
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/system_windows.h"
#include "support/run_process.h"

namespace {

// As the program reads its arguments back, lone surrogates included.
std::wstring wide(const std::string& text) {
  wchar_t* converted = wideText(text.c_str());
  if (converted == nullptr) throw std::runtime_error("not WTF-8: " + text);
  std::wstring result = converted;
  std::free(converted);
  return result;
}

// One argument as the C library's command-line parser reads it back: quoted
// when empty or holding blanks or quotes; backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring result = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      backslashes++;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1, the last of which escapes the quote: one
    // becomes three. Before other characters they stay as they are.
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  // Trailing backslashes would escape the closing quote, so they are doubled too.
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

std::wstring commandLine(const std::vector<std::string>& arguments) {
  std::wstring line = L"kestro";
  for (const std::string& argument : arguments) line += L" " + quoted(wide(argument));
  return line;
}

void readAll(HANDLE pipe, std::string* sink) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink->append(buffer, got);
}

// The child inherits the test's environment; these variables are set around
// its start only.
class EnvironmentOverride {
 public:
  explicit EnvironmentOverride(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      Saved old{wide(name), false, L""};
      // The size includes the ending null while the second call's result does not: for "ab" they
      // are 3 and 2. A variable set to an empty text gives 1 and 0 and so still counts as
      // existing.
      DWORD size = GetEnvironmentVariableW(old.name.c_str(), nullptr, 0);  // 0 when unset
      if (size > 0) {
        old.value.resize(size);
        old.existed = GetEnvironmentVariableW(old.name.c_str(), old.value.data(), size) == size - 1;
        old.value.resize(size - 1);
      }
      saved_.push_back(old);
      SetEnvironmentVariableW(old.name.c_str(), wide(value).c_str());
    }
  }
  ~EnvironmentOverride() {
    for (const Saved& variable : saved_)
      SetEnvironmentVariableW(variable.name.c_str(), variable.existed ? variable.value.c_str() : nullptr);
  }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

 private:
  struct Saved {
    std::wstring name;
    bool existed;
    std::wstring value;
  };
  std::vector<Saved> saved_;
};

}  // namespace

ProcessResult runProcess(const std::string& binary, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE outputRead, outputWrite, errorRead, errorWrite;
  if (!CreatePipe(&outputRead, &outputWrite, &inheritable, 0) || !CreatePipe(&errorRead, &errorWrite, &inheritable, 0))
    throw std::runtime_error("CreatePipe failed");
  // Both ends were created inheritable; the read ends are kept from the child.
  SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outputWrite;
  startup.hStdError = errorWrite;
  PROCESS_INFORMATION child = {};
  // CreateProcessW may change the command line in place, so it gets a writable string.
  std::wstring line = commandLine(arguments);
  BOOL started;
  {
    // The block ends the override right after the start, when the child has its own copy of the
    // environment.
    EnvironmentOverride environment(options.environment);
    started = CreateProcessW(wide(binary).c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                             nullptr, &startup, &child);
  }
  // The parent's write ends must be closed, or readAll would not see the pipes end.
  CloseHandle(outputWrite);
  CloseHandle(errorWrite);
  if (!started) {
    CloseHandle(outputRead);
    CloseHandle(errorRead);
    throw std::runtime_error("cannot start " + binary);
  }

  ProcessResult result{static_cast<pid_t>(child.dwProcessId), 0, "", ""};
  // With one reader for each pipe, the child cannot block on a full error pipe while its output is
  // being read. The join has to come before the result is returned.
  std::thread errors(readAll, errorRead, &result.errors);
  readAll(outputRead, &result.output);
  errors.join();
  CloseHandle(outputRead);
  CloseHandle(errorRead);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  result.status = static_cast<int>(status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return result;
}
