#include "platform/system_windows.h"

#include <fcntl.h>
#include <io.h>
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
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expandWildcards,
                              StartupInfo* info);

// The code point of the shortest-form sequence at text, surrogates included;
// its length, or 0 when text holds no such sequence.
int decodeSequence(const unsigned char* text, unsigned long* codePoint) {
  const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  unsigned char lead = text[0];
  int length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  if (length == 0) return 0;
  unsigned long value = length == 1 ? lead : lead & (0xFFu >> (length + 1));
  for (int i = 1; i < length; i++) {
    if ((text[i] & 0xC0) != 0x80) return 0;  // also at the terminating zero
    value = value << 6 | (text[i] & 0x3F);
  }
  if (value < smallest[length] || value > 0x10FFFF) return 0;
  *codePoint = value;
  return length;
}

int isHighSurrogate(unsigned long unit) { return unit >= 0xD800 && unit < 0xDC00; }
int isLowSurrogate(unsigned long unit) { return unit >= 0xDC00 && unit < 0xE000; }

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

}  // namespace

wchar_t* wideText(const char* text) {
  // Never more units than bytes: a pair of units takes four bytes.
  wchar_t* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (std::strlen(text) + 1)));
  if (wide == nullptr) return nullptr;
  const unsigned char* next = reinterpret_cast<const unsigned char*>(text);
  size_t units = 0;
  while (*next != 0) {
    unsigned long codePoint = 0;
    int length = decodeSequence(next, &codePoint);
    if (length == 0) {
      std::free(wide);
      return nullptr;
    }
    next += length;
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      wide[units++] = static_cast<wchar_t>(0xD800 + (codePoint >> 10));
      codePoint = 0xDC00 + (codePoint & 0x3FF);
    }
    wide[units++] = static_cast<wchar_t>(codePoint);
  }
  wide[units] = 0;
  return wide;
}

char* byteText(const wchar_t* wide) {
  size_t units = std::wcslen(wide);
  // At most three bytes a unit; a pair of units takes four.
  unsigned char* text = static_cast<unsigned char*>(std::malloc(3 * units + 1));
  if (text == nullptr) return nullptr;
  size_t length = 0;
  for (size_t i = 0; i < units; i++) {
    unsigned long codePoint = static_cast<unsigned long>(wide[i]);
    if (isHighSurrogate(codePoint) && isLowSurrogate(static_cast<unsigned long>(wide[i + 1])))
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<unsigned long>(wide[++i]) - 0xDC00);
    int trailing = codePoint < 0x80 ? 0 : codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    const unsigned char leadMark[] = {0x00, 0xC0, 0xE0, 0xF0};
    text[length++] = static_cast<unsigned char>(leadMark[trailing] | codePoint >> (6 * trailing));
    for (int shift = 6 * (trailing - 1); shift >= 0; shift -= 6)
      text[length++] = static_cast<unsigned char>(0x80 | ((codePoint >> shift) & 0x3F));
  }
  text[length] = 0;
  return reinterpret_cast<char*>(text);
}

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
    arguments[i] = byteText(wide[i]);
    if (arguments[i] == nullptr) return;  // keep the C library's; the few blocks stay until exit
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
