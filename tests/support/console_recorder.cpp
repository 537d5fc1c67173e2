/*
 * Plays the console calls from a scene and records them in fixed arrays. A test calls start, runs
 * the code it watches and then reads calls, units and bytes. In between, each call checks its
 * handle against the scene, and reads and writes are logged through record. All of it is shared
 * global state without locking, so one scene plays at a time.
 */
#include "support/console_recorder.h"

#include <cstring>
#include <cwchar>

#include "platform/console_seam.h"

namespace consoleRecorder {
namespace {

// Handles of no real object, one per standard stream.
HANDLE const inputHandle = reinterpret_cast<HANDLE>(0x1010);
HANDLE const outputHandle = reinterpret_cast<HANDLE>(0x1020);
HANDLE const errorHandle = reinterpret_cast<HANDLE>(0x1030);

Scene played;
std::size_t nextRead = 0;

// Fixed room, so that recording takes no memory.
const std::size_t maxCalls = 4096;
// Room for 131072 wide units and, counted separately, as many bytes.
const std::size_t maxUnits = std::size_t{1} << 17;
Call recordedCalls[maxCalls];
std::size_t callCount = 0;
wchar_t recordedUnits[maxUnits];
std::size_t unitCount = 0;
char recordedBytes[maxUnits];
std::size_t byteCount = 0;

// A handle that is neither input nor error counts as output, so a write to an unknown handle is
// logged there.
Stream streamOf(HANDLE handle) {
  return handle == inputHandle ? Stream::input : handle == errorHandle ? Stream::error : Stream::output;
}

bool isConsole(HANDLE handle) {
  if (handle == inputHandle) return played.inputIsConsole;
  if (handle == outputHandle) return played.outputIsConsole;
  if (handle == errorHandle) return played.errorIsConsole;
  return false;
}

// 0 when the room is full: the test then sees a failed write.
bool record(Function function, HANDLE handle, DWORD length) {
  if (callCount == maxCalls) return false;
  recordedCalls[callCount++] = Call{function, streamOf(handle), length};
  return true;
}

}  // namespace

// Copying the scene may take memory for its lines, so this belongs before the part of a test that
// refuses allocations.
void start(const Scene& scene) {
  played = scene;
  nextRead = 0;
  // The old contents stay in the arrays; the accessors read only up to these counts.
  callCount = unitCount = byteCount = 0;
}

// The three accessors build copies, which may take memory, so they belong after the watched code.
std::vector<Call> calls() { return std::vector<Call>(recordedCalls, recordedCalls + callCount); }
std::wstring units() { return std::wstring(recordedUnits, unitCount); }
std::string bytes() { return std::string(recordedBytes, byteCount); }

}  // namespace consoleRecorder

using namespace consoleRecorder;

HANDLE consoleSeam::GetStdHandle(DWORD which) {
  return which == STD_INPUT_HANDLE ? inputHandle : which == STD_ERROR_HANDLE ? errorHandle : outputHandle;
}

BOOL consoleSeam::GetConsoleMode(HANDLE console, LPDWORD mode) {
  if (!isConsole(console) || played.processes == 0) return FALSE;
  *mode = ENABLE_PROCESSED_OUTPUT;
  return TRUE;
}

DWORD consoleSeam::GetConsoleProcessList(LPDWORD processes, DWORD count) {
  // Fills at most count entries but returns the full number: with room for one and two processes
  // it stores 100 and returns 2.
  for (DWORD i = 0; i < count && i < played.processes; i++) processes[i] = 100 + i;
  return played.processes;
}

UINT consoleSeam::GetConsoleOutputCP() { return played.processes == 0 ? 0 : played.codePage; }

BOOL consoleSeam::WriteConsoleW(HANDLE console, const VOID* units, DWORD count, LPDWORD written, LPVOID /*reserved*/) {
  *written = 0;
  // record stands last, so a write refused by an earlier check leaves no entry.
  if (!isConsole(console) || played.processes == 0 || unitCount + count > maxUnits ||
      !record(Function::writeConsoleW, console, count))
    return FALSE;
  std::wmemcpy(recordedUnits + unitCount, static_cast<const wchar_t*>(units), count);
  unitCount += count;
  *written = count;
  return TRUE;
}

BOOL consoleSeam::WriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED /*overlapped*/) {
  *written = 0;
  // The handle is not checked against the scene: bytes are accepted for a console as well as for a
  // file.
  if (byteCount + count > maxUnits || !record(Function::writeFile, file, count)) return FALSE;
  std::memcpy(recordedBytes + byteCount, bytes, count);
  byteCount += count;
  *written = count;
  return TRUE;
}

BOOL consoleSeam::ReadConsoleW(HANDLE console, LPVOID units, DWORD count, LPDWORD got,
                               PCONSOLE_READCONSOLE_CONTROL /*control*/) {
  *got = 0;
  // Logged before the checks, so a failed read leaves an entry too, with the length asked for.
  record(Function::readConsoleW, console, count);
  if (!isConsole(console) || played.processes == 0 || nextRead == played.reads.size()) return FALSE;
  // Each successful call uses up one line. A line longer than count is cut, and the next call goes
  // on with the following line.
  const std::wstring& line = played.reads[nextRead++];
  *got = static_cast<DWORD>(line.size() < count ? line.size() : count);
  std::wmemcpy(static_cast<wchar_t*>(units), line.data(), *got);
  return TRUE;
}
