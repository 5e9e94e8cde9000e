// Applying the formula text editor's text beside a fair peer: 2,000 lines
// (two comments and 1,998 "cell=formula", as many cells as a sheet's table
// allows) written into a sheet's cells (checked lines cleared and
// set in one undo operation), beside the runtime's compiler compiling the
// same 2,000 formulas. Both must give the same codes; the ratio
// applied/compiled is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/formula_text_edit.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

class CollectingSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// A sheet's table holds at most 2,000 cells, the unit list's among them.
constexpr int kFormulas = 1998;

struct TTextTask {
  testsupport::TempDir dir;
  CollectingSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  taskmodel::TReport *sheet = nullptr;
  std::vector<std::string> names, formulas, lines;
};

// BLK of 666 rows of three data columns: each cell's formula reads the
// other two cells of its row and its column's cell of the next row (the
// last row: of the first).
TTextTask &TextTask() {
  static TTextTask t;
  if (t.host)
    return t;
  t.host = std::make_unique<testsupport::CalcTaskHost>(
      samples::builder::BuildTask(t.dir.path(), designertest::ToolsTask(kFormulas / 3)), &t.sink,
      taskmodel::MainDataSetName);
  t.sheet = taskmodel::FileReportOf(*t.host->task, "BLK");
  const char *columns[] = {"B", "C", "D"};
  t.lines = {"//BLK----块", "//每行为一个表元的公式,格式为 表元名=公式表达式"};
  const int rows = kFormulas / 3;
  for (int i = 0; i < kFormulas; ++i) {
    const int row = 2 + i / 3, col = i % 3;
    const int next = row - 2 + 1 < rows ? row + 1 : 2;
    const std::string r = std::to_string(row);
    t.names.push_back(columns[col] + r);
    t.formulas.push_back(std::string(columns[(col + 1) % 3]) + r + "+" + columns[(col + 2) % 3] +
                         r + "*2-ROUND(" + columns[col] + std::to_string(next) + ",2)");
    t.lines.push_back(t.names.back() + "=" + t.formulas.back());
  }
  return t;
}

void BM_ApplyFormulaText(benchmark::State &state) {
  TTextTask &t = TextTask();
  designer::formula::TDesignCompiler compiler(*t.host->task, &t.sink);
  designer::formula::TTextEditExp edit(compiler, *t.sheet, t.names);
  for (auto _ : state)
    benchmark::DoNotOptimize(edit.Apply(t.lines));
  if (!t.sink.Messages.empty())
    state.SkipWithError(t.sink.Messages.front().c_str());
}
BENCHMARK(BM_ApplyFormulaText)->Unit(benchmark::kMillisecond);

void BM_RuntimeCompileFormulas(benchmark::State &state) {
  TTextTask &t = TextTask();
  designer::formula::TDesignCompiler host(*t.host->task, &t.sink);
  calc::TFormulaCompiler compiler(&t.sink);
  calc::TTaskFormulaReport &report = host.Adapter(*t.sheet);
  std::vector<std::string> codes(t.formulas.size());
  for (auto _ : state)
    for (std::size_t i = 0; i < t.formulas.size(); ++i)
      codes[i] = compiler.CompileFormulaText(&report, t.names[i], t.formulas[i]);
  // The same codes as the applied text left in the cells.
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (t.sheet->DataCellByRef(t.names[i])->FormulaHz != codes[i]) {
      state.SkipWithError(("different code for " + t.names[i]).c_str());
      break;
    }
}
BENCHMARK(BM_RuntimeCompileFormulas)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double peer = reporter.Time("BM_RuntimeCompileFormulas");
  if (peer > 0)
    std::printf("formula text applied/runtime compile: %.3f\n",
                reporter.Time("BM_ApplyFormulaText") / peer);
  benchmark::Shutdown();
  return 0;
}
