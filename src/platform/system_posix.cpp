#include <sys/stat.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/textfile.h"

const char* const systemLineEnd = "\n";

std::FILE* standardOutputStream() { return stdout; }

std::FILE* openStream(const char* path, const char* mode) { return std::fopen(path, mode); }

void writeConsole(ConsoleStream stream, const char* text, std::size_t count) {
  std::fwrite(text, 1, count, stream == standardError ? stderr : stdout);
}

// A terminal window does not close with the program.
void holdOwnConsoleWindow() {}

// The C library already passes the arguments as the command line has them.
void commandLineArguments(int* /*argc*/, char*** /*argv*/) {}

int processId() { return static_cast<int>(getpid()); }

int sameFile(const char* path1, const char* path2) {
  struct stat info1;
  struct stat info2;
  if (stat(path1, &info1) != 0 || stat(path2, &info2) != 0) return 0;
  return info1.st_dev == info2.st_dev && info1.st_ino == info2.st_ino;
}

PathKind pathKind(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return pathMissing;
  return S_ISREG(info.st_mode) ? pathRegularFile : pathOtherKind;
}

int removeFile(const char* path) { return unlink(path); }
