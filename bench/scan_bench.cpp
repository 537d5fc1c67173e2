// Time of the conversion on generated listings of 1k to 1M lines, one symbol
// entry in ten lines:
//   Conversion    the whole run (read, scan, write) through runKestro
//   ReadWriteOnly the same listing with its symbol table header spoilt, so that
//                 no entry is found: reading and writing alone
//   ScanOnly      scanListing on lines already in memory
//   TextRead      textGets through the listing file, nothing kept
//   TextWrite     textPuts of the conversion's output lines
// After the table, a summary gives the time per line, the ratio of the whole
// run to reading and writing alone, and the growth from 100k to 1M lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lines/run_lines.h"
#include "list/memory.h"
#include "main/driver.h"
#include "platform/textfile.h"
#include "scan/scan.h"
#include "support/synthetic_listing.h"

namespace {

const char* const header = "Symbol   Value        Decimal";
const char* const spoiltHeader = "Symbol   Value       Decimal";

struct Listing {
  std::vector<std::string> lines;
  std::string file;           // the listing on disk
  std::string noEntriesFile;  // the same with the header spoilt
  std::size_t bytes;
};

std::string workFolder() {
  static std::string folder;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
  }
  return folder;
}

void writeText(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text = listingText(lines);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Made on first use and kept for all benchmarks of that size.
const Listing& listingOf(int lineCount) {
  static std::map<int, Listing> listings;
  auto found = listings.find(lineCount);
  if (found != listings.end()) return found->second;
  Listing& listing = listings[lineCount];
  listing.lines = realisticListing(lineCount, lineCount / 10, 1);
  std::string base = workFolder() + "/" + std::to_string(lineCount);
  listing.file = base + ".lst";
  listing.noEntriesFile = base + "-none.lst";
  writeText(listing.file, listing.lines);
  std::vector<std::string> spoilt = listing.lines;
  for (std::string& line : spoilt)
    if (line == header) line = spoiltHeader;
  writeText(listing.noEntriesFile, spoilt);
  listing.bytes = std::filesystem::file_size(listing.file);
  return listing;
}

void setCounters(benchmark::State& state, int lineCount, std::size_t bytes) {
  state.counters["per_line"] =
      benchmark::Counter(lineCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// runKestro prints its call echo; it goes to /dev/null while the loop runs.
struct QuietStdout {
  int saved;
};

QuietStdout quietStdout() {
  std::fflush(stdout);
  QuietStdout quiet{dup(STDOUT_FILENO)};
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  close(null);
  return quiet;
}

void restoreStdout(QuietStdout quiet) {
  std::fflush(stdout);
  dup2(quiet.saved, STDOUT_FILENO);
  close(quiet.saved);
}

void runOn(benchmark::State& state, const std::string& listingFile, std::size_t bytes) {
  std::string output = workFolder() + "/out.txt";
  std::vector<char*> argv = {const_cast<char*>("kestro"), const_cast<char*>(listingFile.c_str()), output.data()};
  QuietStdout quiet = quietStdout();
  for (auto _ : state)
    if (runKestro(3, argv.data()) != 0) state.SkipWithError("conversion failed");
  restoreStdout(quiet);
  setCounters(state, static_cast<int>(state.range(0)), bytes);
}

void Conversion(benchmark::State& state) {
  const Listing& listing = listingOf(static_cast<int>(state.range(0)));
  runOn(state, listing.file, listing.bytes);
}

void ReadWriteOnly(benchmark::State& state) {
  const Listing& listing = listingOf(static_cast<int>(state.range(0)));
  runOn(state, listing.noEntriesFile, listing.bytes);
}

// The lines as readListing stores them: each in a line block.
void loadLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    char* block = static_cast<char*>(allocBlock(lineBlockSize));
    std::memcpy(block, line.c_str(), line.size() + 1);
    inputLines.append(block);
  }
}

void ScanOnly(benchmark::State& state) {
  const Listing& listing = listingOf(static_cast<int>(state.range(0)));
  loadLines(listing.lines);
  for (auto _ : state) {
    scanListing();
    state.PauseTiming();
    outputLines.clearAndDelete();
    state.ResumeTiming();
  }
  inputLines.clearAndDelete();
  setCounters(state, static_cast<int>(state.range(0)), listing.bytes);
}

void TextRead(benchmark::State& state) {
  const Listing& listing = listingOf(static_cast<int>(state.range(0)));
  char buffer[512];
  for (auto _ : state) {
    TextFile* file = textOpenRead(listing.file.c_str());
    std::size_t got = 0;
    int stored;
    while ((stored = textGets(file, buffer, sizeof buffer)) > 0) got += static_cast<std::size_t>(stored);
    textClose(file);
    benchmark::DoNotOptimize(got);
  }
  setCounters(state, static_cast<int>(state.range(0)), listing.bytes);
}

void TextWrite(benchmark::State& state) {
  const Listing& listing = listingOf(static_cast<int>(state.range(0)));
  loadLines(listing.lines);
  scanListing();
  inputLines.clearAndDelete();
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (outputLines.first(); !outputLines.atEnd(); outputLines.next()) {
    lines.emplace_back(outputLines.current());
    bytes += lines.back().size() + 2;
  }
  outputLines.clearAndDelete();
  std::string output = workFolder() + "/out.txt";
  for (auto _ : state) {
    TextFile* file = textOpenWrite(output.c_str());
    for (const std::string& line : lines) {
      textPuts(file, line.c_str());
      textPuts(file, "\n");
    }
    if (textClose(file) != 0) state.SkipWithError("write failed");
  }
  setCounters(state, static_cast<int>(state.range(0)), bytes);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark->ComputeStatistics(
      "min", [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); });
}

BENCHMARK(Conversion)->Apply(sizes);
BENCHMARK(ReadWriteOnly)->Apply(sizes);
BENCHMARK(ScanOnly)->Apply(sizes);
BENCHMARK(TextRead)->Apply(sizes);
BENCHMARK(TextWrite)->Apply(sizes);

// Keeps the fastest seconds per iteration of every benchmark for the summary:
// with --benchmark_repetitions the least disturbed run counts.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      bool single = run.run_type == Run::RT_Iteration;
      bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (!single && !fastest) continue;
      // Aggregates keep the iterations of one repetition and the statistic of the accumulated time.
      double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto known = seconds.find(run.run_name.str());
      if (known == seconds.end() || perIteration < known->second) seconds[run.run_name.str()] = perIteration;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// "-" where the benchmark did not run.
std::string perLine(double seconds, int lines) {
  if (seconds <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds * 1e9 / lines);
  return text;
}

void printSummary(const std::map<std::string, double>& seconds) {
  auto timeOf = [&](const char* name, int lines) {
    auto found = seconds.find(std::string(name) + "/" + std::to_string(lines) + "/real_time");
    return found == seconds.end() ? 0.0 : found->second;
  };
  std::printf("\n%10s %16s %16s %16s %14s\n", "lines", "conversion", "read+write only", "scan only", "conversion /");
  std::printf("%10s %16s %16s %16s %14s\n", "", "ns per line", "ns per line", "ns per line", "read+write");
  for (int lines = 1000; lines <= 1000000; lines *= 10) {
    double conversion = timeOf("Conversion", lines);
    double readWrite = timeOf("ReadWriteOnly", lines);
    double scan = timeOf("ScanOnly", lines);
    if (conversion <= 0 && readWrite <= 0 && scan <= 0) continue;
    char ratio[32] = "-";
    if (conversion > 0 && readWrite > 0) std::snprintf(ratio, sizeof ratio, "%.2f", conversion / readWrite);
    std::printf("%10d %16s %16s %16s %14s\n", lines, perLine(conversion, lines).c_str(),
                perLine(readWrite, lines).c_str(), perLine(scan, lines).c_str(), ratio);
  }
  const char* const names[] = {"Conversion", "ReadWriteOnly", "ScanOnly"};
  for (const char* name : names) {
    double small = timeOf(name, 100000);
    double large = timeOf(name, 1000000);
    if (small > 0 && large > 0)
      std::printf("%s: time per line from 100k to 1M lines grows by %+.1f%%\n", name,
                  (large / 1000000 / (small / 100000) - 1) * 100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary(reporter.seconds);
  std::error_code ignored;
  std::filesystem::remove_all(workFolder(), ignored);
  return 0;
}
