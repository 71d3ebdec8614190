// Running a program's benchmarks and keeping their medians (see benchmark_runner.h).
#include "benchmark_runner.h"

#include <cstdio>
#include <vector>

namespace bench {

namespace {

// Repetitions give a median that one slow moment of a shared machine does not
// move; random interleaving spreads such moments over every benchmark of the run
// alike, so that a ratio between two of them stays fair.
const char* const kDefaultArguments[] = {
    "--benchmark_repetitions=7",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
};

std::string name_of(const benchmark::BenchmarkReporter::Run& run) {
  std::string name = run.run_name.function_name;
  if (!run.run_name.args.empty()) {
    name += "/" + run.run_name.args;
  }
  return name;
}

}  // namespace

// Passes every report on to the display reporter and keeps the median runs.
class BenchmarkRunner::MedianRecorder final : public benchmark::BenchmarkReporter {
 public:
  explicit MedianRecorder(std::map<std::string, Run, std::less<>>& medians)
      : display_(benchmark::CreateDefaultDisplayReporter()), medians_(medians) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
          !run.error_occurred) {
        medians_.insert_or_assign(name_of(run), run);
      }
    }
    display_->ReportRuns(runs);
  }

  void Finalize() override { display_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::map<std::string, Run, std::less<>>& medians_;
};

bool BenchmarkRunner::initialize(int argc, char** argv) {
  std::vector<char*> arguments{argv[0]};
  for (const char* argument : kDefaultArguments) {
    arguments.push_back(const_cast<char*>(argument));
  }
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  benchmark::Initialize(&count, arguments.data());
  return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}

void BenchmarkRunner::run() {
  MedianRecorder recorder(medians_);
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
}

double BenchmarkRunner::median_cpu_seconds(std::string_view name) const {
  const auto found = medians_.find(name);
  if (found == medians_.end()) {
    return 0;
  }
  const benchmark::BenchmarkReporter::Run& run = found->second;
  return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

double BenchmarkRunner::median_counter(std::string_view name, const std::string& counter) const {
  const auto found = medians_.find(name);
  if (found == medians_.end()) {
    return 0;
  }
  const auto value = found->second.counters.find(counter);
  return value == found->second.counters.end() ? 0 : static_cast<double>(value->second);
}

void print_ratio(const char* label, double numerator, double denominator) {
  if (numerator > 0 && denominator > 0) {
    std::printf("  %-48s %10.3f\n", label, numerator / denominator);
  } else {
    std::printf("  %-48s %10s (a median is missing: filtered out, failed or one repetition)\n",
                label, "-");
  }
}

}  // namespace bench
