#pragma once
// Console reporter that also keeps, per benchmark, the fastest time per iteration (ns) and the
// last value of every counter, for the ratios each benchmark program prints at the end. CPU time,
// because the wall clock also counts other processes on a busy machine; wall time for
// benchmarks that time themselves (UseManualTime) or ask for it (UseRealTime: work spread over
// threads, where the CPU time is the benchmark thread's alone). Run with repetitions, the
// median of the repetitions stands instead of the fastest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tessaran::bench {

class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  std::map<std::string, double> counters;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.error_occurred || r.iterations == 0 || (r.run_type != Run::RT_Iteration && !median))
        continue;
      const std::string name = r.run_name.str();  // without the aggregate's suffix
      const bool wall = name.find("manual_time") != std::string::npos ||
                        name.find("real_time") != std::string::npos;
      const double total_s = wall ? r.real_accumulated_time : r.cpu_accumulated_time;
      const double t = total_s / static_cast<double>(r.iterations) * 1e9;
      if (median) {
        ns[name] = t;
        medians_.push_back(name);
      } else if (std::find(medians_.begin(), medians_.end(), name) == medians_.end() &&
                 (!ns.count(name) || t < ns[name])) {
        ns[name] = t;
      }
      for (const auto& [key, counter] : r.counters) counters[key] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::vector<std::string> medians_;  // benchmarks whose median is known
};

// Runs every benchmark selected on the command line through the reporter; false when the
// command line holds arguments the library does not know.
inline bool run_benchmarks(int argc, char** argv, BestTimeReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return true;
}

}  // namespace tessaran::bench
