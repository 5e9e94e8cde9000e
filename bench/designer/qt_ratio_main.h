// The main of the design program's benches: the benchmarks run offscreen
// inside one widget application, interleaved, and the ratio of the
// measured one to its peer is printed with its line.
#pragma once

#include <QApplication>

#include <cstdio>
#include <functional>

#include "bench/ratio_reporter.h"

// `line` is a printf format with one %.2f for the ratio; `after` runs
// after the benchmarks, while the application still exists.
inline int RunQtRatioBenches(int argc, char **argv, const char *measured, const char *peer,
                             const char *line, const std::function<void()> &after = {}) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double a = reporter.Time(measured);
  const double b = reporter.Time(peer);
  if (a > 0 && b > 0)
    std::printf(line, a / b);
  benchmark::Shutdown();
  if (after)
    after();
  return 0;
}
