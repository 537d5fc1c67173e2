#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "platform/system.h"
#include "platform/textfile.h"

namespace {

// What the C library hands to main, but in UTF-16. Exported by its DLL.
struct StartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                              StartupInfo* info);

// The program's strings are UTF-8, so that every name the command line can
// pass reaches the file system unchanged. Null on invalid UTF-8; the caller
// releases the result.
wchar_t* wideText(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length == 0) return nullptr;
  wchar_t* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
  if (wide != nullptr) MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, length);
  return wide;
}

char* utf8Text(const wchar_t* wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length == 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
  if (text != nullptr) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, length, nullptr, nullptr);
  return text;
}

// Volume serial number and file index identify a file whatever name reaches
// it: another case, a short name, a hard link. Access 0 asks for no rights
// on the file's data; backup semantics lets folders open as well.
int fileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  wchar_t* widePath = wideText(path);
  if (widePath == nullptr) return 0;
  HANDLE file = CreateFileW(widePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  std::free(widePath);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int known = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

std::FILE* openStream(const char* path, const char* mode) {
  wchar_t* widePath = wideText(path);
  wchar_t* wideMode = wideText(mode);
  std::FILE* stream = widePath != nullptr && wideMode != nullptr ? _wfopen(widePath, wideMode) : nullptr;
  std::free(widePath);
  std::free(wideMode);
  return stream;
}

// In text mode the C library would turn the CR LF that consolePuts writes
// into CR CR LF.
std::FILE* consoleStream() {
  static bool binary = false;
  if (!binary) binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
  return stdout;
}

// The C library's own argv is in the ANSI code page, where a name it cannot
// represent turns into '?' or, worse, into a similar name of another file.
void commandLineArguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo info = {0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == nullptr) return;
  char** arguments = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (arguments == nullptr) return;
  for (int i = 0; i < count; i++) {
    arguments[i] = utf8Text(wide[i]);
    if (arguments[i] == nullptr) return;  // keep the C library's; the few blocks stay until exit
  }
  *argc = count;
  *argv = arguments;
}

int processId() { return static_cast<int>(GetCurrentProcessId()); }

int sameFile(const char* path1, const char* path2) {
  BY_HANDLE_FILE_INFORMATION info1;
  BY_HANDLE_FILE_INFORMATION info2;
  if (!fileIdentity(path1, &info1) || !fileIdentity(path2, &info2)) return 0;
  return info1.dwVolumeSerialNumber == info2.dwVolumeSerialNumber && info1.nFileIndexHigh == info2.nFileIndexHigh &&
         info1.nFileIndexLow == info2.nFileIndexLow;
}
