// A console reporter that keeps each benchmark's real time per iteration,
// so that a benchmark's main can print its ratios to the peers after the
// runs. With repetitions it keeps the fastest run, which a machine busy with
// other work disturbs least; a run that stopped with an error counts for
// nothing (its time is not a fast run).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred) {
        auto [it, added] = times.emplace(r.run_name.function_name, r.GetAdjustedRealTime());
        if (!added && r.GetAdjustedRealTime() < it->second)
          it->second = r.GetAdjustedRealTime();
        auto [ct, cpuAdded] = cpuTimes.emplace(r.run_name.function_name, r.GetAdjustedCPUTime());
        if (!cpuAdded && r.GetAdjustedCPUTime() < ct->second)
          ct->second = r.GetAdjustedCPUTime();
        auto [at, new_] = withArgs.emplace(r.run_name.function_name + "/" + r.run_name.args,
                                           r.GetAdjustedRealTime());
        if (!new_ && r.GetAdjustedRealTime() < at->second)
          at->second = r.GetAdjustedRealTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // 0 when the benchmark did not run.
  double Time(const std::string &name) const {
    auto it = times.find(name);
    return it == times.end() ? 0.0 : it->second;
  }
  // The CPU time: of every thread of the process where the benchmark
  // measures the process's (MeasureProcessCPUTime), so that work handed to
  // a second thread counts as one thread's.
  double CpuTime(const std::string &name) const {
    auto it = cpuTimes.find(name);
    return it == cpuTimes.end() ? 0.0 : it->second;
  }
  // The same for one argument list, as "BM_Name/50000".
  double TimeWith(const std::string &name, const std::string &args) const {
    auto it = withArgs.find(name + "/" + args);
    return it == withArgs.end() ? 0.0 : it->second;
  }
  // "<what>: <a / b> (aim <aim>)" when both ran.
  void PrintRatio(const char *what, const char *a, const char *b, double aim) const {
    const double x = Time(a), y = Time(b);
    if (x > 0 && y > 0)
      std::printf("%s: %.2f (aim %.1f)\n", what, x / y, aim);
  }
  // "the same in processor time: <a / b>" when both ran.
  void PrintCpuRatio(const char *a, const char *b) const {
    const double x = CpuTime(a), y = CpuTime(b);
    if (x > 0 && y > 0)
      std::printf("the same in processor time: %.3f\n", x / y);
  }
  std::map<std::string, double> times, cpuTimes, withArgs;
};

// Initializes the library with the benchmarks' runs interleaved at random,
// so that a busy machine slows a benchmark and its peer alike.
inline void InitializeInterleaved(int argc, char **argv) {
  static std::vector<char *> args;
  static std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.assign(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}
