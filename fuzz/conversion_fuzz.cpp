// Fuzzes the whole in-memory conversion: the bytes are read as a listing the
// way the driver reads a file, scanned with comments on and then off, and
// written out. Whatever the bytes, the lines read must be the listing's
// pieces, every output line must be one of the four directives in its format,
// comments off must drop exactly the comment directives, and both lists must
// be empty afterwards (leaks are the sanitizer's to find).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lines/run_lines.h"
#include "main/driver.h"
#include "platform/textfile.h"
#include "scan/scan.h"
#include "support.h"

namespace {

MemoryFile listingFile;
MemoryFile outputFile;

void check(bool holds, const char* what, const std::string& line = "") {
  if (!holds) broken(what, line);
}

// The written file must be whole lines, each ended by CR LF and free of
// other CR and LF bytes.
Lines writtenLines(const std::string& bytes) {
  Lines lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    check(end != std::string::npos, "output ends inside a line", bytes.substr(start));
    std::string line = bytes.substr(start, end - start);
    check(line.find_first_of("\r\n") == std::string::npos, "stray CR or LF in an output line", line);
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A symbol name: no white space, and a colon only among the leading ones.
void checkName(const std::string& name, const std::string& line) {
  std::size_t colons = name.find_first_not_of(':');
  for (std::size_t i = 0; i < name.size(); i++) {
    check(!isWhitespace(name[i]), "white space in a name", line);
    check(name[i] != ':' || i < colons, "colon inside a name", line);
  }
}

void checkValue(const std::string& value, const std::string& line) {
  check(value.size() <= 4, "value longer than four characters", line);
}

// EQU "<name>" 0x<value>
void checkEqu(const std::string& line) {
  const std::string prefix = "EQU \"";
  check(endsWith(line, " "), "EQU without its trailing blank", line);
  std::size_t separator = line.find("\" 0x", prefix.size());
  check(separator != std::string::npos, "EQU without value", line);
  checkName(line.substr(prefix.size(), separator - prefix.size()), line);
  checkValue(line.substr(separator + 4, line.size() - 1 - (separator + 4)), line);
}

// LABEL   0x<value> "<name>"; the name holds no blank, so the last ' "' starts it.
void checkLabel(const std::string& line) {
  const std::string prefix = "LABEL   0x";
  check(endsWith(line, "\"") && line.size() >= prefix.size() + 3, "LABEL without closing quote", line);
  std::size_t separator = line.rfind(" \"", line.size() - 2);
  check(separator != std::string::npos && separator >= prefix.size(), "LABEL without name", line);
  checkValue(line.substr(prefix.size(), separator - prefix.size()), line);
  checkName(line.substr(separator + 2, line.size() - 1 - (separator + 2)), line);
}

// <keyword>   0x<four address characters> ";<comment>"
void checkComment(const std::string& line, const std::string& prefix) {
  std::size_t quote = prefix.size() + 4;
  check(line.size() >= quote + 4, "comment directive too short", line);
  check(line.compare(quote, 3, " \";") == 0, "comment does not start at a semicolon", line);
  check(endsWith(line, "\""), "comment without closing quote", line);
}

bool isComment(const std::string& line) { return startsWith(line, "COMMENT"); }

void checkDirective(const std::string& line) {
  if (startsWith(line, "EQU \""))
    checkEqu(line);
  else if (startsWith(line, "LABEL   0x"))
    checkLabel(line);
  else if (startsWith(line, "COMMENT   0x"))
    checkComment(line, "COMMENT   0x");
  else if (startsWith(line, "COMMENT_LINE   0x"))
    checkComment(line, "COMMENT_LINE   0x");
  else
    broken("not a directive", line);
}

Lines convert(const std::uint8_t* data, std::size_t size, int comments) {
  storeBytes(listingFile, data, size);
  readIntoInputLines(listingFile);
  check(storedLines() == expectedLines(data, size), "lines read differ from the listing's pieces");

  commentsEnabled = comments;
  scanListing();
  TextFile* output = textOpenWrite(outputFile.path.c_str());
  check(output != nullptr, "output does not open");
  check(writeOutput(output) == 1, "write error");
  check(textClose(output) == 0, "output does not close");
  check(outputLines.isEmpty(), "output lines left after writing");
  inputLines.clearAndDelete();
  check(inputLines.isEmpty(), "input lines left after releasing");

  Lines written = writtenLines(fileBytes(outputFile));
  for (const std::string& line : written) checkDirective(line);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  listingFile = openMemoryFile("listing");
  outputFile = openMemoryFile("output");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Lines withComments = convert(data, size, 1);
  Lines withoutComments = convert(data, size, 0);
  Lines kept;
  for (const std::string& line : withComments)
    if (!isComment(line)) kept.push_back(line);
  check(withoutComments == kept, "comments off changed more than the comment directives");
  return 0;
}
