// The main of the design program's benches: the benchmarks run offscreen
// inside one widget application, interleaved, and the ratio of the
// measured one to its peer is printed with its line, and below it the same
// in processor time.
#pragma once

#include <QApplication>

#include <cstdio>
#include <functional>
#include <initializer_list>

#include "bench/ratio_reporter.h"

// One printed ratio: `line` is a printf format with one %.2f for the ratio
// of the measured benchmark's time to its peer's.
struct TQtRatioLine {
  const char *Measured;
  const char *Peer;
  const char *Line;
};

// `after` runs after the benchmarks, while the application still exists.
inline int RunQtRatioBenches(int argc, char **argv, std::initializer_list<TQtRatioLine> lines,
                             const std::function<void()> &after = {}) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const TQtRatioLine &line : lines) {
    const double a = reporter.Time(line.Measured);
    const double b = reporter.Time(line.Peer);
    if (a > 0 && b > 0)
      std::printf(line.Line, a / b);
    reporter.PrintCpuRatio(line.Measured, line.Peer);
  }
  benchmark::Shutdown();
  if (after)
    after();
  return 0;
}

inline int RunQtRatioBenches(int argc, char **argv, const char *measured, const char *peer,
                             const char *line, const std::function<void()> &after = {}) {
  return RunQtRatioBenches(argc, argv, {{measured, peer, line}}, after);
}
