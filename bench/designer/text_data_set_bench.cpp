// Walking a text data set of 100,000 rows by 10 columns, every value read
// by index, beside a plain loop splitting the same text at the same
// separators and copying every value.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "bench/ratio_reporter.h"
#include "designer/common/text_data_set.h"

namespace {

// Both benchmarks walk the same text, built once with a tab between values and a line break after
// each row, the last one included. They add up the lengths of the values read and hand the sum to
// DoNotOptimize, which keeps the reads from being optimised away. The reporter prints the ratio
// when the library finalises it, after the runs.
constexpr int kRows = 100000;
constexpr int kColumns = 10;

const std::string &Text() {
  static const std::string text = [] {
    std::string t;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        if (c > 0)
          t += '\t';
        // Past column 0 the value is r * 7 + c, so row 3, column 2 holds 23; these values have one
        // to six digits.
        t += c == 0 ? "\xB5\xA5\xCE\xBB" + std::to_string(r) : std::to_string(r * 7 + c);
      }
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

void BM_DataSet(benchmark::State &state) {
  for (auto _ : state) {
    // The source's reply, which the plan hands over to the data set.
    state.PauseTiming();
    // The data set takes its string by move, so each iteration needs a fresh copy, made while the
    // timer is paused.
    std::string reply = Text();
    state.ResumeTiming();
    designer::common::TTxtDataset data(std::move(reply), "\t", "\r\n");
    std::size_t bytes = 0;
    for (data.First(); !data.Eof(); data.Next())
      for (int c = 0; c < kColumns; ++c)
        bytes += data.Value(c).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DataSet)->Name("Walk/DataSet")->Unit(benchmark::kMillisecond)->Repetitions(7);

void BM_PlainLoop(benchmark::State &state) {
  for (auto _ : state) {
    const std::string_view text = Text();
    std::size_t bytes = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string_view::npos)
        end = text.size();
      const std::string row(text.substr(start, end - start));
      std::size_t from = 0;
      for (;;) {
        const std::size_t tab = row.find('\t', from);
        // Without a further tab, npos is passed as the length and takes the rest of the row. For
        // "ab\tc" the first turn copies "ab", the second starts at 3 and copies "c".
        const std::string value = row.substr(from, tab == std::string::npos ? tab : tab - from);
        bytes += value.size();
        if (tab == std::string::npos)
          break;
        from = tab + 1;
      }
      // This steps over the two bytes of the line break. Had none been found, start would pass the
      // end of the text and finish the loop.
      start = end + 2;
    }
    benchmark::DoNotOptimize(bytes);
  }
}
// The given name replaces the function's own, so the reporter has to look the run up as
// Walk/PlainLoop.
BENCHMARK(BM_PlainLoop)->Name("Walk/PlainLoop")->Unit(benchmark::kMillisecond)->Repetitions(7);

class RatioReporter : public TRatioReporter {
public:
  void Finalize() override {
    TRatioReporter::Finalize();
    const double peer = Time("Walk/PlainLoop");
    if (peer > 0)
      std::printf("text data set / plain loop = %.2f\n", Time("Walk/DataSet") / peer);
    PrintCpuRatio("Walk/DataSet", "Walk/PlainLoop");
  }
};

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
