// The console calls behind system_windows.cpp, with the system's own
// signatures, for a test build of that file (KESTRO_CONSOLE_SEAM) that makes
// them through a recorder: one that plays a console, a file or a pipe in a
// code page of the test's choice and keeps every write with its units or
// bytes. The program itself is built without it and calls the system directly.
#ifndef KESTRO_PLATFORM_CONSOLE_SEAM_H
#define KESTRO_PLATFORM_CONSOLE_SEAM_H

#include <windows.h>

// The system's names, so that the calls read alike in both builds.
// NOLINTBEGIN(readability-identifier-naming)
namespace consoleSeam {
HANDLE GetStdHandle(DWORD which);
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
DWORD GetConsoleProcessList(LPDWORD processes, DWORD count);
UINT GetConsoleOutputCP();
BOOL WriteConsoleW(HANDLE console, const VOID* units, DWORD count, LPDWORD written, LPVOID reserved);
BOOL WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
BOOL ReadConsoleW(HANDLE console, LPVOID units, DWORD count, LPDWORD got, PCONSOLE_READCONSOLE_CONTROL control);
}  // namespace consoleSeam
// NOLINTEND(readability-identifier-naming)

#endif
