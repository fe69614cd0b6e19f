// Benchmarks measured side by side in one run, and the ratios between them printed at the
// end: each benchmark runs as usual, the console shows it, and this reporter keeps the
// median time of each so that the pairs can be compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qybench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}  // no colour codes: the output is often kept in a file

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark; without, its one run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
        seconds_[run.run_name.function_name] = run.GetAdjustedRealTime() * Factor(run.time_unit);
    }
  }

  // "name: measured / nominal = r" for each benchmark that ran, against its nominal time.
  void PrintAgainstNominal(const std::vector<std::pair<std::string, double>>& nominalMs, const char* title) const {
    std::printf("\n%s\n", title);
    for (const auto& [name, nominal] : nominalMs) {
      const auto it = seconds_.find(name);
      if (it == seconds_.end()) continue;
      std::printf("  %-28s %10.3f ms  /  nominal %8.1f ms  =  %.3f\n", name.c_str(), it->second * 1e3, nominal,
                  it->second * 1e3 / nominal);
    }
  }

  // "name: A / B = r" for each pair whose both sides ran.
  void PrintRatios(const std::vector<std::pair<std::string, std::string>>& pairs, const char* title) const {
    std::printf("\n%s\n", title);
    for (const auto& [a, b] : pairs) {
      const auto ia = seconds_.find(a), ib = seconds_.find(b);
      if (ia == seconds_.end() || ib == seconds_.end()) continue;
      std::printf("  %-28s %10.3f ms  /  %-22s %10.3f ms  =  %.2f\n", a.c_str(), ia->second * 1e3, b.c_str(),
                  ib->second * 1e3, ia->second / ib->second);
    }
  }

 private:
  static double Factor(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-9;
      case benchmark::kMicrosecond: return 1e-6;
      case benchmark::kMillisecond: return 1e-3;
      default: return 1.0;
    }
  }

  std::map<std::string, double> seconds_;
};

}  // namespace qybench
