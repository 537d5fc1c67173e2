#include "platform/system_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/system.h"
#include "platform/textfile.h"
#ifdef KESTRO_CONSOLE_SEAM
#include "platform/console_seam.h"
#endif

namespace {

// The console calls; in a test build a recorder (platform/console_seam.h).
#ifdef KESTRO_CONSOLE_SEAM
namespace os = consoleSeam;
#else
namespace os {
using ::GetConsoleMode;
using ::GetConsoleOutputCP;
using ::GetConsoleProcessList;
using ::GetStdHandle;
using ::ReadConsoleW;
using ::WriteConsoleW;
using ::WriteFile;
}  // namespace os
#endif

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
    if (!os::WriteConsoleW(console, wide, part, &written, nullptr) || written == 0) return;
    wide += written;
    units -= written;
  }
}

void writeBytes(HANDLE output, const char* text, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    DWORD part = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    if (!os::WriteFile(output, text, part, &written, nullptr) || written == 0) return;
    text += written;
    count -= written;
  }
}

// The code page of the console the process is attached to, whose programs
// (type, more, find, PowerShell) read redirected output in it; UTF-8 when
// there is none: Wine started without a terminal answers 0 for the code page.
UINT redirectedCodePage() {
  DWORD process = 0;
  if (os::GetConsoleProcessList(&process, 1) == 0) return CP_UTF8;
  UINT codePage = os::GetConsoleOutputCP();
  return codePage == 0 ? CP_UTF8 : codePage;
}

// The text in the code page, with "?" for what it cannot hold (no look-alike
// letter in its place). 0 when that took more memory than there is or the
// code page cannot be written so; nothing is written then.
int writeInCodePage(HANDLE output, const char* text, UINT codePage) {
  wchar_t* wide = wideText(text);
  if (wide == nullptr) return 0;
  int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, "?", nullptr);
  char* converted = size > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
  int done = converted != nullptr &&
             WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, -1, converted, size, "?", nullptr) == size;
  std::free(wide);
  if (done) writeBytes(output, converted, static_cast<std::size_t>(size) - 1);
  std::free(converted);
  return done;
}

// Explorer gives a program it starts a console of its own, which closes as the
// program ends; cmd, PowerShell and a terminal share theirs. Input and output
// must both be that console, or nobody would see the question or could answer it.
int consoleIsOwn() {
  DWORD processes[2] = {0, 0};
  DWORD mode = 0;
  return os::GetConsoleProcessList(processes, 2) == 1 &&
         os::GetConsoleMode(os::GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         os::GetConsoleMode(os::GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// Reads the console's lines until one ends, or the console is gone.
void waitForEnter() {
  HANDLE input = os::GetStdHandle(STD_INPUT_HANDLE);
  wchar_t units[64];
  DWORD got = 0;
  while (os::ReadConsoleW(input, units, sizeof units / sizeof units[0], &got, nullptr) && got > 0)
    if (std::wmemchr(units, L'\r', got) != nullptr || std::wmemchr(units, L'\n', got) != nullptr) return;
}

}  // namespace

const char* const systemLineEnd = "\r\n";

// Binary mode, so that the C library adds no CR of its own.
std::FILE* standardOutputStream() {
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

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
// to the handle, past the C library's text mode and its buffer: in the code
// page of the console the output was redirected from, else as they are. Short
// of memory for a copy, the bytes as they are still tell the most.
void writeConsole(ConsoleStream stream, const char* text, std::size_t count) {
  HANDLE output = os::GetStdHandle(stream == standardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (os::GetConsoleMode(output, &mode)) {
    wchar_t* wide = wideText(text);
    if (wide != nullptr) {
      writeConsoleUnits(output, wide, std::wcslen(wide));
      std::free(wide);
      return;
    }
  } else {
    UINT codePage = redirectedCodePage();
    if (codePage != CP_UTF8 && writeInCodePage(output, text, codePage)) return;
  }
  writeBytes(output, text, count);
}

void holdOwnConsoleWindow() {
  if (!consoleIsOwn()) return;
  consolePuts("Press Enter to close this window.");
  waitForEnter();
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

// A device (Wine shows /dev/full as one) is no disk file, whatever its attributes say.
PathKind pathKind(const char* path) {
  wchar_t* widePath = wideText(path);
  if (widePath == nullptr) return pathMissing;
  HANDLE file = CreateFileW(widePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD attributes = GetFileAttributesW(widePath);
  std::free(widePath);
  if (file == INVALID_HANDLE_VALUE) return attributes == INVALID_FILE_ATTRIBUTES ? pathMissing : pathOtherKind;
  DWORD type = GetFileType(file);
  CloseHandle(file);
  if (type != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return pathOtherKind;
  return pathRegularFile;
}

int removeFile(const char* path) {
  wchar_t* widePath = wideText(path);
  int result = widePath != nullptr && DeleteFileW(widePath) ? 0 : -1;
  std::free(widePath);
  return result;
}
