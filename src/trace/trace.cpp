#include "trace/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/textfile.h"

namespace {

const char* const traceFileName = "t.log";

// Expands format into text; large messages get a heap buffer that the caller
// releases when it differs from the stack buffer.
char* expand(char* stackBuffer, int stackSize, const char* format, va_list values) {
  va_list copy;
  va_copy(copy, values);
  int length = std::vsnprintf(stackBuffer, stackSize, format, copy);
  va_end(copy);
  if (length < stackSize) return stackBuffer;
  char* heapBuffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (heapBuffer == nullptr) return stackBuffer;  // keep the cut message
  std::vsnprintf(heapBuffer, static_cast<size_t>(length) + 1, format, values);
  return heapBuffer;
}

void writeMessage(TextFile* file, const char* format, va_list values) {
  char stackBuffer[1024];
  char* message = expand(stackBuffer, sizeof stackBuffer, format, values);
  textPuts(file, message);
  textPuts(file, "\n");
  if (message != stackBuffer) std::free(message);
}

// Writes one line through the entry point's own handle, which is null again
// afterwards. number is null for the plain entry point.
int writeTraceLine(TextFile** handle, const char* where, const char* detail, const int* number, const char* format,
                   va_list values) {
  if (format == nullptr) return 1;
  if (*handle == nullptr) *handle = textOpenAppend(traceFileName);
  if (*handle == nullptr) return 1;
  char columns[64];
  std::snprintf(columns, sizeof columns, "%d ", processId());
  textPuts(*handle, columns);
  textPuts(*handle, where);
  textPuts(*handle, "\t");
  textPuts(*handle, detail);
  textPuts(*handle, "\t");
  if (number != nullptr) {
    std::snprintf(columns, sizeof columns, "%d\t", *number);
    textPuts(*handle, columns);
  }
  writeMessage(*handle, format, values);
  textClose(*handle);
  *handle = nullptr;
  return 0;
}

}  // namespace

int traceLog(const char* where, const char* detail, const char* format, ...) {
  static TextFile* file = nullptr;
  va_list values;
  va_start(values, format);
  int result = writeTraceLine(&file, where, detail, nullptr, format, values);
  va_end(values);
  return result;
}

int traceLogNumbered(const char* where, const char* detail, int number, const char* format, ...) {
  static TextFile* file = nullptr;
  va_list values;
  va_start(values, format);
  int result = writeTraceLine(&file, where, detail, &number, format, values);
  va_end(values);
  return result;
}
