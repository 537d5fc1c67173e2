/*
 * Walks the listing once with two section flags: the header line opens the symbol section, the
 * "labels used" line closes it and opens the code section. Symbol entries become EQU and LABEL
 * lines after a search through the rest of the listing, and code lines with comments become
 * comment lines tied to the last address seen. The output follows the order of the listing.
 */
#include "support/reference_scan.h"

#include <cstring>

namespace {

const char* const symbolHeader = "Symbol   Value        Decimal";
const char* const labelsUsed = "labels used";

bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading colons are passed over only to find the separating one and stay in the name: "::B : $12"
// gives "::B". With no later colon the whole line is the name.
std::string nameOf(const char* line) {
  const char* start = line;
  while (*start == ':') start++;
  const char* colon = std::strchr(start, ':');
  std::size_t end = colon == nullptr ? std::strlen(line) : static_cast<std::size_t>(colon - line);
  std::string name;
  for (std::size_t i = 0; i < end; i++)
    if (!isWhitespace(line[i])) name += line[i];
  return name;
}

struct Flags {
  bool isEqu;
  bool isLabel;
};

// From the entry's line to the end; only the first place of the name in a line counts.
void searchUses(const std::vector<std::string>& lines, std::size_t entry, const std::string& name, Flags* flags) {
  for (std::size_t i = entry; i < lines.size(); i++) {
    const char* line = lines[i].c_str();
    const char* found = std::strstr(line, name.c_str());
    if (found == nullptr) continue;
    if (found[name.size()] == ':') {
      flags->isLabel = true;
      if (flags->isEqu) return;
    } else if (std::strchr(line, '#') != nullptr) {
      flags->isEqu = true;
      if (flags->isLabel) return;
    }
  }
}

void symbolEntry(const std::vector<std::string>& lines, std::size_t entry, std::vector<std::string>* out) {
  const char* line = lines[entry].c_str();
  std::string name = nameOf(line);
  // Needs a '$' in the line, which referenceScan checks before the call.
  std::string value = std::string(std::strchr(line, '$') + 1).substr(0, 4);
  Flags flags = {false, false};
  // A '-' anywhere marks a negative number, of which the low byte is kept: "fffa" becomes "fa".
  // Otherwise a first character from 'c' up makes a label at once, so "c000" is one and "00ff" is
  // not.
  if (std::strchr(line, '-') != nullptr)
    value.erase(0, 2);
  else
    flags.isLabel = !value.empty() && static_cast<unsigned char>(value[0]) >= 'c';
  searchUses(lines, entry, name, &flags);
  if (flags.isEqu) out->push_back("EQU \"" + name + "\" 0x" + value + " ");
  if (flags.isLabel) out->push_back("LABEL   0x" + value + " \"" + name + "\"");
}

}  // namespace

std::vector<std::string> referenceScan(const std::vector<std::string>& lines, bool commentsEnabled) {
  std::vector<std::string> out;
  bool inSymbolSection = false;
  bool inCodeSection = false;
  bool haveAddress = false;
  std::string lastAddress = "0000";
  for (std::size_t i = 0; i < lines.size(); i++) {
    const char* line = lines[i].c_str();
    if (std::strstr(line, symbolHeader) != nullptr) inSymbolSection = true;
    if (std::strstr(line, labelsUsed) != nullptr) {
      inSymbolSection = false;
      inCodeSection = true;
    }
    if (inSymbolSection && std::strchr(line, ':') != nullptr && std::strstr(line, " <macro>") == nullptr &&
        std::strchr(line, '$') != nullptr)
      symbolEntry(lines, i, &out);
    if (!inCodeSection) continue;
    const char* comment = std::strchr(line, ';');
    bool wantComment = commentsEnabled && comment != nullptr;
    // An address line has its colon at index 5, as in "C000 :".
    if (std::strlen(line) >= 6 && line[5] == ':') {
      haveAddress = true;
      lastAddress = std::string(line, 4);
      if (wantComment) out.push_back("COMMENT   0x" + lastAddress + " \"" + comment + "\"");
    } else if (haveAddress && wantComment) {
      out.push_back("COMMENT_LINE   0x" + lastAddress + " \"" + comment + "\"");
    }
  }
  return out;
}
