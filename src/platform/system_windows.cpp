#include "platform/system_windows.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/system.h"
#include "platform/textfile.h"

namespace {

// What the C library hands to main, but in UTF-16. Exported by its DLL.
struct StartupInfo {
  int newMode;
};
// The C library's own name, hence the reserved identifier.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                              StartupInfo* info);

// What identifies a file whatever name reaches it: another case, a short
// name, a hard link. Access 0 asks for no rights on the file's data; backup
// semantics lets folders open as well.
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

// Older consoles refuse a single write of 64 KiB or more.
const DWORD consoleWriteUnits = 16384;

// Writes the units in parts that split no surrogate pair.
void writeConsoleUnits(HANDLE console, const wchar_t* wide, std::size_t units) {
  while (units > 0) {
    DWORD part = units > consoleWriteUnits ? consoleWriteUnits : static_cast<DWORD>(units);
    if (part < units && isHighSurrogate(wide[part - 1])) part--;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide, part, &written, nullptr) || written == 0) return;
    wide += written;
    units -= written;
  }
}

void writeBytes(HANDLE output, const char* text, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    DWORD part = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!WriteFile(output, text, part, &written, nullptr) || written == 0) return;
    text += written;
    count -= written;
  }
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

// A console shows UTF-16 as it is, whatever its code page, but bytes in the
// code page. Anything else (a file, a pipe) gets the bytes, written straight
// to the handle, past the C library's text mode and its buffer.
void writeConsole(const char* text, std::size_t count) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode)) {
    wchar_t* wide = wideText(text);
    if (wide != nullptr) {
      writeConsoleUnits(output, wide, std::wcslen(wide));
      std::free(wide);
      return;
    }
  }
  writeBytes(output, text, count);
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
    arguments[i] = byteText(wide[i]);
    if (arguments[i] == nullptr) {  // out of memory: keep the C library's arguments
      for (int j = 0; j < i; j++) std::free(arguments[j]);
      std::free(arguments);
      return;
    }
  }
  *argc = count;
  *argv = arguments;
}

int processId() { return static_cast<int>(GetCurrentProcessId()); }

int sameFileInformation(const BY_HANDLE_FILE_INFORMATION* info1, const BY_HANDLE_FILE_INFORMATION* info2) {
  return info1->dwVolumeSerialNumber == info2->dwVolumeSerialNumber && info1->nFileIndexHigh == info2->nFileIndexHigh &&
         info1->nFileIndexLow == info2->nFileIndexLow && info1->nNumberOfLinks == info2->nNumberOfLinks &&
         CompareFileTime(&info1->ftCreationTime, &info2->ftCreationTime) == 0 &&
         CompareFileTime(&info1->ftLastWriteTime, &info2->ftLastWriteTime) == 0;
}

int sameFile(const char* path1, const char* path2) {
  BY_HANDLE_FILE_INFORMATION info1;
  BY_HANDLE_FILE_INFORMATION info2;
  if (!fileIdentity(path1, &info1) || !fileIdentity(path2, &info2)) return 0;
  return sameFileInformation(&info1, &info2);
}
