// Runs a program's Google Benchmark benchmarks with the defaults that make their
// figures worth comparing on a shared, noisy machine (several repetitions, in
// random interleaving, the aggregates alone reported), and keeps the median run of
// each benchmark so that the program can set one benchmark beside another as a
// ratio once all have run. Options given on the command line override the defaults.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace bench {

class BenchmarkRunner final {
 public:
  // Initialises the library with the defaults followed by the command line.
  // Returns false (after a message) if an argument is not one of the library's.
  bool initialize(int argc, char** argv);
  // Runs the benchmarks that --benchmark_filter selects and prints their figures
  // with the reporter that --benchmark_format selects.
  void run();

  // The median CPU time per iteration, in seconds, of the benchmark named
  // `name` (its function name and arguments, such as "BM_Link/14"); 0 when it did
  // not run, failed, or ran without repetitions.
  double median_cpu_seconds(std::string_view name) const;
  // A user counter of the median run of `name`; 0 as above.
  double median_counter(std::string_view name, const std::string& counter) const;

 private:
  class MedianRecorder;
  std::map<std::string, benchmark::BenchmarkReporter::Run, std::less<>> medians_;
};

// Prints one line of a ratio table: `label` and `numerator` / `denominator`, or a
// note that a figure is missing when either is 0.
void print_ratio(const char* label, double numerator, double denominator);

}  // namespace bench
