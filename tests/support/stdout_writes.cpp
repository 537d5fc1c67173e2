/*
 * Puts a message channel in place of standard output, runs the callback, restores the old output
 * and then reads the channel empty, one string for each message. All of this happens on one
 * thread, with nobody reading while the callback writes.
 */
#include "support/stdout_writes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <stdexcept>

#ifdef _WIN32
std::vector<std::string> stdoutWrites(const std::function<void()>& write) {
  const std::wstring name = L"\\\\.\\pipe\\kestro-stdout-writes-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                 1 << 16, 1 << 16, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("no message pipe");
  HANDLE writer = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (writer == INVALID_HANDLE_VALUE) {
    CloseHandle(pipe);
    throw std::runtime_error("no writer for the message pipe");
  }
  // Text already buffered belongs to the old output and must leave before the switch.
  std::fflush(stdout);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, writer);
  write();
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  // With its writer closed, the pipe makes ReadFile fail after the last message, which ends the
  // loop below.
  CloseHandle(writer);
  std::vector<std::string> messages;
  std::string buffer(1 << 16, '\0');
  DWORD got = 0;
  while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
    messages.emplace_back(buffer.data(), got);
  CloseHandle(pipe);
  return messages;
}
#else
std::vector<std::string> stdoutWrites(const std::function<void()>& write) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) throw std::runtime_error("no sequenced-packet socket");
  std::fflush(stdout);
  const int output = dup(STDOUT_FILENO);
  dup2(ends[1], STDOUT_FILENO);
  // Standard output is now the sole holder of the sending end, so the dup2 that restores it also
  // closes the channel and recv finally returns 0.
  close(ends[1]);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  write();
  dup2(output, STDOUT_FILENO);
  close(output);
  // Gives the stream its usual buffering again: by line on a terminal, in full elsewhere.
  std::setvbuf(stdout, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  std::vector<std::string> messages;
  std::string buffer(1 << 16, '\0');
  ssize_t got;
  while ((got = recv(ends[0], buffer.data(), buffer.size(), 0)) > 0) messages.emplace_back(buffer.data(), got);
  close(ends[0]);
  return messages;
}
#endif
