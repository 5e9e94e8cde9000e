// Calculating a report of 200 formula cells for 20,000 units whose values
// are in memory, beside a plain loop that computes the same results on
// doubles (the least the work can cost). The evaluator works on the
// stored texts of the cells, as calculation does: it reads each operand's
// text, converts it, and writes each result with eight decimals. The
// counter "x_plain_loop" is how many plain loops one evaluation takes.
//
// Two forms are timed: the compiled text, read again at every evaluation,
// and the token list that batch calculation keeps per cell.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "platform/rtl/number_text.h"

namespace {

constexpr int kInputs = 210;
constexpr int kFormulas = 200;
constexpr int kDistinctUnits = 1000;

// One report: input cells A1..A210 (numbers with two decimals).
class TBenchReport : public calc::IFormulaReport {
public:
  std::string Name() const override { return "R"; }
  int Kind() const override { return calc::kReportFixed; }
  calc::IFormulaTask *Task() const override { return nullptr; }
  calc::TCellInfo LookupCell(std::string_view name) const override {
    int row = Row(name);
    if (row < 1)
      return {};
    return {calc::TCellInfo::MainCell, 'N', row, 1};
  }
  char DataCellLetterAt(int row, int col) const override {
    return col == 1 && row >= 1 && row <= kInputs ? 'N' : 0;
  }
  static int Row(std::string_view name) {
    if (name.size() < 2 || name[0] != 'A')
      return -1;
    int row = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9')
        return -1;
      row = row * 10 + (c - '0');
    }
    return row <= kInputs ? row : -1;
  }
};

// The stored texts of the current unit.
class TBenchContext : public calc::IFormulaEvalContext {
public:
  calc::TCellReading ReadCell(calc::IFormulaReport &, std::string_view name) override {
    return At(TBenchReport::Row(name));
  }
  calc::TCellReading ReadCellAt(calc::IFormulaReport &, int row, int col) override {
    return col == 1 ? At(row) : calc::TCellReading{};
  }
  calc::TCellReading ReadPriorCell(calc::IFormulaReport &, std::string_view, int) override {
    return {};
  }
  calc::TCellReading At(int row) {
    if (row < 1 || row > kInputs)
      return {};
    return {calc::TCellReading::Data, 'N', 2, (*unit)[std::size_t(row - 1)]};
  }
  const std::vector<std::string> *unit = nullptr;
};

std::string Cell(int i) {
  std::string name = "A";
  name += std::to_string(i);
  return name;
}

// Four shapes of formula, as reports have them: arithmetic on cells, a sum
// over a range, a choice, a rounding.
std::string FormulaText(int i) {
  int a = i % (kInputs - 5) + 1;
  switch (i % 4) {
  case 0:
    return Cell(a) + "+" + Cell(a + 1) + "*2-" + Cell(a + 2);
  case 1:
    return "SUM(" + Cell(a) + ":" + Cell(a + 4) + ")";
  case 2:
    return "IF(" + Cell(a) + ">" + Cell(a + 1) + "," + Cell(a) + "-" + Cell(a + 1) + ",0)";
  default:
    return "ROUND(" + Cell(a) + "/3,2)";
  }
}

double PlainFormula(int i, const std::vector<double> &v) {
  int a = i % (kInputs - 5);
  switch (i % 4) {
  case 0:
    return v[a] + v[a + 1] * 2 - v[a + 2];
  case 1:
    return v[a] + v[a + 1] + v[a + 2] + v[a + 3] + v[a + 4];
  case 2:
    return v[a] > v[a + 1] ? v[a] - v[a + 1] : 0;
  default:
    return std::round(v[a] / 3 * 100) / 100;
  }
}

struct TBenchData {
  TBenchData() {
    calc::TFormulaCompiler compiler(nullptr);
    for (int i = 0; i < kFormulas; ++i) {
      codes.push_back(compiler.CompileFormulaText(&report, "", FormulaText(i)));
      lists.push_back(calc::TokenizeCompiledFormula(report, codes.back()));
    }
    for (int u = 0; u < kDistinctUnits; ++u) {
      std::vector<std::string> texts;
      std::vector<double> numbers;
      for (int c = 0; c < kInputs; ++c) {
        double v = double((u * 7919 + c * 104729) % 1000000) / 100;
        texts.push_back(rtl::FloatToStrF(v, rtl::ffFixed, 15, 2));
        numbers.push_back(v);
      }
      unitTexts.push_back(std::move(texts));
      unitNumbers.push_back(std::move(numbers));
    }
  }
  TBenchReport report;
  std::vector<std::string> codes;
  std::vector<calc::TExpList> lists;
  std::vector<std::vector<std::string>> unitTexts;
  std::vector<std::vector<double>> unitNumbers;
};

void RunReportCalculation(benchmark::State &state, bool tokens) {
  static TBenchData data;
  const long units = state.range(0);
  TBenchContext ctx;
  calc::TFormulaEvaluator eval(data.report, ctx);
  using Clock = std::chrono::steady_clock;
  Clock::duration evaluating{}, looping{};
  std::size_t aborted = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (long u = 0; u < units; ++u) {
      ctx.unit = &data.unitTexts[std::size_t(u % kDistinctUnits)];
      for (int f = 0; f < kFormulas; ++f) {
        std::string r = tokens ? eval.EvaluateTokens(data.lists[std::size_t(f)])
                               : eval.EvaluateFormula(data.codes[std::size_t(f)]);
        aborted += r == calc::kAbortValue;
        benchmark::DoNotOptimize(r);
      }
    }
    Clock::time_point t1 = Clock::now();
    double sum = 0;
    for (long u = 0; u < units; ++u) {
      const std::vector<double> &v = data.unitNumbers[std::size_t(u % kDistinctUnits)];
      for (int f = 0; f < kFormulas; ++f)
        sum += PlainFormula(f, v);
    }
    benchmark::DoNotOptimize(sum);
    looping += Clock::now() - t1;
    evaluating += t1 - t0;
  }
  if (aborted)
    state.SkipWithError("a formula aborted");
  const double cells = double(state.iterations()) * double(units) * kFormulas;
  state.counters["cells_per_s"] =
      benchmark::Counter(cells / std::chrono::duration<double>(evaluating).count());
  state.counters["x_plain_loop"] =
      double(evaluating.count()) / double(std::max<Clock::rep>(1, looping.count()));
}

void BM_ReportCellsFromText(benchmark::State &state) {
  RunReportCalculation(state, false);
}
void BM_ReportCellsFromTokens(benchmark::State &state) {
  RunReportCalculation(state, true);
}
BENCHMARK(BM_ReportCellsFromText)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ReportCellsFromTokens)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
