// Compiling a formula of many conditional clauses (a check formula that
// sums a variable-length table under thousands of conditions), timed beside
// a plain loop over the same text: the counter "x_plain_loop" is how many
// plain loops one compile takes, and stays level as the clauses grow when
// the compile is linear in the text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "calc/compiler/formula_compiler.h"
#include "platform/gbk/gbk.h"
#include "tests/calc/fake_formula_report.h"

namespace {

std::string ClauseFormula(long clauses) {
  std::string text;
  for (long i = 0; i < clauses; ++i) {
    if (i > 0)
      text += "+";
    text += "COUNTIF(MX,C2=\"x\")";
  }
  return text;
}

// The least any reader of the text does: each character looked at once,
// case folded, quotes counted.
std::size_t PlainLoop(const std::string &text) {
  std::size_t quotes = 0;
  for (char c : text)
    quotes += gbk::AsciiUpper(c) == '"';
  return quotes;
}

void BM_CompileConditionalClauses(benchmark::State &state) {
  calctest::TFakeTask task;
  calctest::TFakeReport &cur = task.AddReport("CUR", calc::kReportFixed);
  task.AddReport("MX", calc::kReportPlanar).Cell("C2", 'C');
  calctest::TCollectingSink sink;
  calc::TFormulaCompiler compiler(&sink);
  const std::string text = ClauseFormula(state.range(0));
  using Clock = std::chrono::steady_clock;
  Clock::duration compiling{}, looping{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(compiler.CompileFormulaText(&cur, "", text));
    Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(PlainLoop(text));
    looping += Clock::now() - t1;
    compiling += t1 - t0;
  }
  if (!sink.Messages.empty())
    state.SkipWithError("the formula did not compile");
  state.counters["x_plain_loop"] =
      double(compiling.count()) / double(std::max<Clock::rep>(1, looping.count()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompileConditionalClauses)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace
