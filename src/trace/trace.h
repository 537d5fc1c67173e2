// src/trace, the trace log. May use platform only.
//
// Diagnostic lines appended to "t.log" in the current directory. The file is
// opened and closed on every call, so a line is complete on disk even when the
// process ends right after it.
#ifndef KESTRO_TRACE_TRACE_H
#define KESTRO_TRACE_TRACE_H

// "<pid> <where>\t<detail>\t<message>" and a line end. Returns 0 once the file
// was opened, 1 when nothing was written (null format, file not writable).
int traceLog(const char* where, const char* detail, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The same with "<number>\t" ahead of the message.
int traceLogNumbered(const char* where, const char* detail, int number, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#endif
