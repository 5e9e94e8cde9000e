// Filters and analyses evaluate one formula for many units: a tree is
// parsed once and evaluated per unit, timed beside the string-stack
// evaluator running the compiled text for the same units. The counter
// "x_stack" is how many stack evaluations one tree evaluation costs; the
// parse is timed once per formula, outside the loop, as callers pay it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/trees/exp_value_provider.h"
#include "tests/calc/fake_eval_context.h"
#include "tests/calc/fake_formula_report.h"

namespace {

void BM_TreeBesideStack(benchmark::State &state) {
  calctest::TFakeTask task;
  calctest::TFakeReport &cur = task.AddReport("CUR", calc::kReportFixed);
  cur.Grid(20, 1, 'N');
  calctest::TFakeEvalContext ctx;
  for (int r = 1; r <= 20; ++r)
    ctx.Set(cur, "A" + std::to_string(r), std::to_string(r * 7 % 13) + ".25");
  calc::TFormulaCompiler compiler(nullptr);
  std::vector<std::string> codes;
  for (const char *text :
       {"A1+A2*2-A3", "SUM(A1:A20)", "IF(A1>A2,A1-A2,0)", "ROUND(A4/3,2)", "A5>1&A6<10|A7=2"})
    codes.push_back(compiler.CompileFormulaText(&cur, "", text));
  calc::TRpfExpValueProviders providers(ctx);
  calc::TExpValueProvider &provider = providers.GetProvider(cur);
  calc::TExpCalculator calculator;
  std::vector<std::unique_ptr<calc::TNode>> trees;
  for (const std::string &code : codes)
    trees.push_back(calculator.ParseExpression(provider, code));
  calc::TFormulaEvaluator stack(cur, ctx);
  const long units = state.range(0);
  using Clock = std::chrono::steady_clock;
  Clock::duration tree{}, onStack{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (long u = 0; u < units; ++u)
      for (auto &root : trees)
        benchmark::DoNotOptimize(calculator.CalcNode(provider, root.get()));
    Clock::time_point t1 = Clock::now();
    for (long u = 0; u < units; ++u)
      for (const std::string &code : codes)
        benchmark::DoNotOptimize(stack.EvaluateFormula(code));
    onStack += Clock::now() - t1;
    tree += t1 - t0;
  }
  state.counters["x_stack"] =
      double(tree.count()) / double(std::max<Clock::rep>(1, onStack.count()));
  state.SetItemsProcessed(state.iterations() * units * long(codes.size()));
}
BENCHMARK(BM_TreeBesideStack)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
