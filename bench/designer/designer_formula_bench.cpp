// The design program's formulas beside fair peers doing the same work:
// 10,000 formulas compiled with the designer's rules and by the runtime's
// compiler (the ratio designer/runtime), and the cycle search over sixty
// sheets of 400 formulas beside networkx's search over the same edges.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/designer/one_unit_task.h"
#include "bench/ratio_reporter.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/sheet_checks.h"
#include "platform/rtl/number_text.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;

// Five shapes take turns, with cells from A1 to A3 and B1 to B2. For i = 7 the text is
// IF(A2>0,B2,0)+SUM(A1:C3). Only the SUMIF shape contains i itself, so its 2,000 texts all differ
// while the other shapes repeat a few: 2,021 distinct texts among the 10,000.
std::vector<std::string> BenchFormulas() {
  std::vector<std::string> texts;
  for (int i = 0; i < 10000; ++i) {
    const std::string a = "A" + std::to_string(i % 3 + 1), b = "B" + std::to_string(i % 2 + 1);
    switch (i % 5) {
    case 0:
      texts.push_back(a + "+" + b + "*2-RPT->A1");
      break;
    case 1:
      texts.push_back("ROUND(" + a + "/(" + b + "+1),2)");
      break;
    case 2:
      texts.push_back("IF(" + a + ">0," + b + ",0)+SUM(A1:C3)");
      break;
    case 3:
      texts.push_back("SUMIF(MX,B2,A2>" + std::to_string(i) + ")");
      break;
    default:
      texts.push_back("@-1" + a + "+LEN(\"x\"^E1)");
      break;
    }
  }
  return texts;
}

// Both compilers go through this one function and differ only in the DesignerRules flag, so the
// ratio shows the cost of those rules alone. The texts are made before the loop and are not timed.
void CompileAll(benchmark::State &state, bool designerRules) {
  calctest::TFakeTask task;
  // The three reports supply the cells that the texts name: A1 to C3 and the character cell E1 on
  // CUR, A1 on RPT, and A2 and B2 on MX. A new formula shape may need its cells added here.
  calctest::TFakeReport &cur = task.AddReport("CUR", calc::kReportFixed);
  cur.Grid(3, 3, 'N').Cell("E1", 'C');
  task.AddReport("RPT", calc::kReportFixed).Grid(2, 2, 'N');
  task.AddReport("MX", calc::kReportPlanar).Cell("A2", 'N').Cell("B2", 'N');
  calctest::TCollectingSink sink;
  calc::TFormulaCompiler compiler(&sink);
  compiler.DesignerRules = designerRules;
  const std::vector<std::string> texts = BenchFormulas();
  for (auto _ : state)
    for (const std::string &text : texts)
      benchmark::DoNotOptimize(compiler.CompileFormulaText(&cur, "", text));
  // Errors are looked for once after the loop, which leaves the loop free of checks. A single
  // message fails the benchmark, since formulas that were refused would make the timing
  // meaningless.
  if (!sink.Messages.empty())
    state.SkipWithError(sink.Messages.front().second.c_str());
}
void BM_RuntimeCompiler(benchmark::State &state) {
  CompileAll(state, false);
}
void BM_DesignerCompiler(benchmark::State &state) {
  CompileAll(state, true);
}
BENCHMARK(BM_RuntimeCompiler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesignerCompiler)->Unit(benchmark::kMillisecond);

// Pads to two digits, so 7 gives R07 and 12 gives R12. The task, the formulas and the edge file
// all take sheet names from here and so agree.
std::string CycleSheet(int k) {
  return std::string("R") + (k < 10 ? "0" : "") + std::to_string(k);
}

// Sixty sheets of 400 rows: each row reads the one above, every tenth row
// also a row of another sheet; the edge file of the same graph.
struct TCycleTask {
  // Declared before the host so that the directory with the task files and the edge file is
  // removed after the host is gone.
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  calctest::TCollectingSink sink;
  std::string edgeFile;
};

// Writes the same graph twice, as sheet formulas and as edge lines, and both must change together.
// Each sheet has 399 edges to the row above and 40 picked by the formula for m and j, so the sixty
// sheets give 26,340 edges.
void BuildCycleTask(TCycleTask &t) {
  BuiltTask task = benchdesigner::OneUnitTask("Cycles");
  // The first line of the edge file is START followed by the cells that hold a sheet-qualified
  // reference, 2,400 in all; each later line is a reading cell and the cell it reads.
  std::string edges = "START";
  std::string lines;
  for (int k = 1; k <= 60; ++k) {
    BuiltReport sheet{CycleSheet(k), "表", taskmodel::rkFixed, {}, {}};
    for (int i = 0; i < 400; ++i) {
      std::string formula;
      const std::string self = CycleSheet(k) + "->" + BuiltCellName(i);
      if (i > 0) {
        formula = BuiltCellName(i - 1) + "+1";
        lines += self + " " + CycleSheet(k) + "->" + BuiltCellName(i - 1) + "\n";
      }
      if (i % 10 == 5) {
        // For k = 1 and i = 5 this gives m = 13 and j = 18, so row 5 of R01 also reads row 18 of
        // R13. Row indexes count from 0 and sheets from 1.
        const int m = (k * 7 + i) % 60 + 1, j = (k * 13 + i) % 400;
        // The leading plus sign is sound because i is at least 5 here, so the formula already
        // holds the reference to the row above.
        formula += "+" + CycleSheet(m) + "->" + BuiltCellName(j);
        lines += self + " " + CycleSheet(m) + "->" + BuiltCellName(j) + "\n";
        edges += " " + self;
      }
      sheet.rows.push_back({"行", taskmodel::dtNumeric, 14, 2, formula});
    }
    task.reports.push_back(sheet);
  }
  t.edgeFile = (t.dir.path() / "edges.txt").string();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(t.edgeFile, std::ios::binary) << edges << "\n" << lines;
  t.host = std::make_unique<testsupport::CalcTaskHost>(BuildTask(t.dir.path(), task), &t.sink,
                                                       taskmodel::MainDataSetName);
}

TCycleTask &CycleTask() {
  static TCycleTask built;
  if (!built.host)
    BuildCycleTask(built);
  return built;
}

void BM_DesignerCycleSearch(benchmark::State &state) {
  TCycleTask &t = CycleTask();
  designer::formula::TDesignCompiler designer(*t.host->task, nullptr);
  // Every sheet's formula order is worked out on the same compiler object before the loop, so only
  // the search across sheets is timed.
  for (int k = 1; k <= 60; ++k)
    designer::formula::SheetFormulaOrder(designer,
                                         *taskmodel::FileReportOf(*t.host->task, CycleSheet(k)));
  for (auto _ : state)
    benchmark::DoNotOptimize(designer::formula::FindCrossSheetCycles(designer));
}
BENCHMARK(BM_DesignerCycleSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double runtime = reporter.Time("BM_RuntimeCompiler");
  if (runtime > 0)
    std::printf("designer/runtime compile: %.3f\n", reporter.Time("BM_DesignerCompiler") / runtime);
  const double ours = reporter.Time("BM_DesignerCycleSearch");
  // Without a time of our own there is nothing to compare, so the Python peer is not started.
  if (ours > 0) {
    std::string command =
        std::string("python3 ") + DESIGNER_CYCLE_PEER + " " + CycleTask().edgeFile;
    // Holds the peer's time in seconds, and stays 0 if the pipe fails or prints no number, in
    // which case no ratio is shown. With ours at 25 ms and a peer of 0.05 the ratio is 25 / 50 =
    // 0.5.
    double peer = 0;
    if (FILE *pipe = popen(command.c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // fgets keeps the line end, which is stripped so that only the number's text is handed to
        // the parser.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
          text.pop_back();
        if (!rtl::TryStrToFloat(text, peer))
          peer = 0;
      }
      pclose(pipe);
    }
    // Google Benchmark's times here are milliseconds.
    if (peer > 0)
      std::printf("cycle search ours/networkx: %.3f\n", ours / (peer * 1000.0));
  }
  benchmark::Shutdown();
  return 0;
}
