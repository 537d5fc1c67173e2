// The parts of one conversion, run one after the other as kestro runs them:
// reading the listing into memory, the scan, writing the output (which releases
// the output lines), and releasing the listing's lines. For each part it prints
// the wall time and the peak memory while it ran (Linux: the peak resident set
// is reset before each part through /proc/self/clear_refs).
//   kestro_phases <listing> <output>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "lines/run_lines.h"
#include "main/driver.h"
#include "platform/textfile.h"
#include "scan/scan.h"

namespace {

// "VmHWM:" or "VmRSS:" of this process, in kB; -1 where /proc has none.
long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, std::strlen(field), field) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Part {
  const char* name;
  double seconds;
  long peakKilobytes;
};

template <class Work>
Part measure(const char* name, Work work) {
  resetPeak();
  auto start = std::chrono::steady_clock::now();
  bool ok = work();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!ok) {
    std::fprintf(stderr, "%s failed\n", name);
    std::exit(1);
  }
  return Part{name, elapsed.count(), statusKilobytes("VmHWM:")};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestro_phases <listing> <output>\n");
    return 2;
  }
  Part parts[] = {
      measure("read",
              [&] {
                TextFile* listing = textOpenRead(argv[1]);
                return listing != nullptr && readListing(listing) && textClose(listing) == 0;
              }),
      measure("scan",
              [] {
                scanListing();
                return true;
              }),
      measure("write",
              [&] {
                TextFile* output = textOpenWrite(argv[2]);
                return output != nullptr && writeOutput(output) && textClose(output) == 0;
              }),
      measure("release",
              [] {
                releaseRunBlocks();
                return true;
              }),
  };
  double total = 0;
  std::printf("%-10s %13s %14s\n", "part", "wall", "peak memory");
  for (const Part& part : parts) {
    std::printf("%-10s %10.3f ms %11.1f MB\n", part.name, part.seconds * 1e3, part.peakKilobytes / 1024.0);
    total += part.seconds;
  }
  std::printf("%-10s %10.3f ms\n", "all parts", total * 1e3);
  return 0;
}
