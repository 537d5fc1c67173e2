// src/platform, the platform layer: everything that differs between systems
// or belongs to the operating system. Uses nothing of the program's own.
//
// Text files and console output with DOS line conventions, plus the few other
// operating-system facts the program needs. Nothing outside this folder knows
// about CR, LF pairs or the 0x1A end-of-file byte.
#ifndef KESTRO_PLATFORM_TEXTFILE_H
#define KESTRO_PLATFORM_TEXTFILE_H

struct TextFile;

// Reading: every CR and every 0x1A byte of the file is dropped wherever it stands.
// Null when the file cannot be opened or is a directory.
TextFile* textOpenRead(const char* path);

// Writing: every LF is written as CR LF, nothing else is changed or added.
TextFile* textOpenWrite(const char* path);   // created when missing, emptied when present
TextFile* textOpenAppend(const char* path);  // created when missing, content kept

// Writing with the system's own line ends instead (LF, or CR LF on Windows),
// for files that the system's other programs read.
TextFile* textOpenWriteSystem(const char* path);  // created when missing, emptied when present
TextFile* textOpenStandardOutput();               // closing it flushes, standard output stays open

// Reads like fgets: stores bytes up to and including the next LF, but at most
// size - 1 of them, and terminates them with a zero byte. Returns the number of
// bytes stored, the LF included; 0 at the end of the data or on a read error.
int textGets(TextFile* file, char* buffer, int size);

// Returns 0, or -1 once a write has failed.
int textPuts(TextFile* file, const char* text);
// The text and a line end, as textPuts of the text and then of "\n".
int textPutLine(TextFile* file, const char* text);

// 1 once a read or write on the file has failed.
int textError(const TextFile* file);

// Flushes and closes; returns 0, or -1 when any write or the close failed.
int textClose(TextFile* file);

// Console output (standard output) under the same writing rule.
void consolePuts(const char* text);
// The same on standard error, for warnings.
void errorPuts(const char* text);

// Standard error and standard output with the system's own line ends, for a
// tool's messages and its help.
void messagePuts(const char* text);
void outputPuts(const char* text);

// When the console is the program's own and closes with it (on Windows one
// made for the program alone, as Explorer makes one for a double-click, with
// standard input and output on it), asks for Enter and waits for it, so that
// what was written there can be read. Elsewhere it does nothing.
void holdOwnConsoleWindow();

// The program's arguments as the command line passed them; on Windows in
// UTF-8, which every file name of this layer is then taken to be.
void commandLineArguments(int* argc, char*** argv);

int processId();

// 1 when both paths name one existing file, whatever names they reach it by.
int sameFile(const char* path1, const char* path2);

enum PathKind { pathMissing, pathRegularFile, pathOtherKind };
// What the path names now: nothing, a regular file, or a folder or a device.
PathKind pathKind(const char* path);

// Deletes the file; 0 when done.
int removeFile(const char* path);

#endif
