// A stand-in for the Windows console calls of system_windows.cpp, built with
// platform/console_seam.h (KESTRO_CONSOLE_SEAM): standard output and error
// play a console or a file or pipe, the process is attached to a console of
// some processes in some code page or to none, and every WriteConsoleW,
// WriteFile and ReadConsoleW is kept with its stream and length, the units and
// bytes written in order. It takes no memory while it records, so that a test
// can refuse every malloc around the code it watches.
#ifndef KESTRO_TESTS_CONSOLE_RECORDER_H
#define KESTRO_TESTS_CONSOLE_RECORDER_H

#include <windows.h>

#include <string>
#include <vector>

namespace consoleRecorder {

struct Scene {
  bool outputIsConsole = true;
  bool errorIsConsole = true;
  bool inputIsConsole = true;
  DWORD processes = 2;              // on the console, as GetConsoleProcessList counts them; 0: no console
  UINT codePage = 437;              // GetConsoleOutputCP's answer
  std::vector<std::wstring> reads;  // what ReadConsoleW hands out, one a call; then it fails
};

enum class Function { writeConsoleW, writeFile, readConsoleW };
enum class Stream { input, output, error };

struct Call {
  Function function;
  Stream stream;
  DWORD length;  // units or bytes asked for
};

// Forgets what was recorded and plays the scene from now on.
void start(const Scene& scene);

std::vector<Call> calls();
std::wstring units();  // all that WriteConsoleW wrote
std::string bytes();   // all that WriteFile wrote

}  // namespace consoleRecorder

#endif
