#pragma once
// Console reporter that also keeps, per benchmark, the fastest time per iteration (ns) and the
// last value of every counter, for the ratios each benchmark program prints at the end. CPU time,
// because the wall clock also counts other processes on a busy machine; wall time only for
// benchmarks that time themselves (UseManualTime).
#include <benchmark/benchmark.h>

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
      if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const std::string name = r.benchmark_name();
      const bool manual = name.find("manual_time") != std::string::npos;
      const double total_s = manual ? r.real_accumulated_time : r.cpu_accumulated_time;
      const double t = total_s / static_cast<double>(r.iterations) * 1e9;
      if (!ns.count(name) || t < ns[name]) ns[name] = t;
      for (const auto& [key, counter] : r.counters) counters[key] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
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
