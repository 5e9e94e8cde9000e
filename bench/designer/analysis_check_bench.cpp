// The designer's check of a statistics sheet's analysis areas beside a fair
// peer: 2,000 area indicators over 200 macros checked by the designer
// (macros and indicator references expanded, each indicator judged as a
// cell reference or compiled), and the same expanded formulas compiled by
// the runtime's compiler alone. Prints the ratio designer/runtime.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/areas/fxq_area.h"
#include "bench/designer/analysis_sheet_host.h"
#include "bench/ratio_reporter.h"
#include "calc/compiler/formula_compiler.h"
#include "designer/formula/analysis_checks.h"
#include "designer/model/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kAreas = 20;
constexpr int kWidth = 100; // indicators per area
constexpr int kMacros = 200;

struct TAreaSheet : designerbench::TAnalysisSheetHost {
  std::vector<std::string> expanded; // what the checks compile, for the peer
};

// "M007": names of one width, so that no name begins another ("$M1" would
// take the front of "$M14").
std::string MacroName(int m) {
  std::string digits = std::to_string(m);
  return "M" + std::string(3 - digits.size(), '0') + digits;
}

void BuildAreaSheet(TAreaSheet &t) {
  designerbench::BuildAnalysisSheetHost(t, "AREAS", kAreas, kWidth + 1);
  for (int r = 0; r < kAreas; ++r)
    for (int c = 1; c <= kWidth; ++c) {
      taskmodel::TDataCell *cell = t.sheet->CellAt(r, c)->MainCell()->DataCell();
      cell->DataType = taskmodel::dtNumeric;
      cell->Len = 16;
      cell->Dec = 2;
    }
  t.sheet->AfterLoad();
  auto &macros = dynamic_cast<taskmodel::TFormatCal &>(*t.sheet->AnalyseObj).Macros;
  for (int m = 0; m < kMacros; ++m)
    macros.push_back(
        {MacroName(m), "FIX->B" + std::to_string(2 + m % 4) + "*" + std::to_string(m + 1), ""});
  for (int a = 0; a < kAreas; ++a) {
    auto area = std::make_unique<taskmodel::TFXQ>(t.sheet.get(), t.host->task.get());
    area->FxqRect = {2, a + 1, kWidth + 1, a + 1};
    area->CalcConditions.Add("");
    for (int i = 0; i < kWidth; ++i) {
      const int n = a * kWidth + i;
      std::string text;
      switch (n % 4) {
      case 0:
        text = "FIX->B" + std::to_string(2 + n % 4);
        break;
      case 1:
        text = "$" + MacroName(n % kMacros) + "+FIX->B3";
        break;
      case 2:
        text = "$z1*2-$" + MacroName((n * 7) % kMacros);
        break;
      default:
        text = "ROUND($" + MacroName((n * 3) % kMacros) + "/(FIX->B4+1),2)";
        break;
      }
      area->AddIndicator(text, taskmodel::cmSum);
    }
    for (const auto &zb : area->Zbs)
      t.expanded.push_back(analysis::SubstituteIndicatorRefs(
          *area, designer::model::ExpandFxqMacros(zb->zbname, &macros)));
    t.sheet->AnalysisAreas.push_back(std::move(area));
  }
}

TAreaSheet &AreaSheet() {
  static TAreaSheet built;
  if (!built.host)
    BuildAreaSheet(built);
  return built;
}

void BM_DesignerAreaCheck(benchmark::State &state) {
  TAreaSheet &t = AreaSheet();
  designer::formula::TDesignCompiler designer(*t.host->task, &t.sink);
  for (auto _ : state)
    if (!designer::formula::ValidateSheetAnalysis(designer, *t.sheet))
      state.SkipWithError(t.sink.Messages.back().c_str());
}
BENCHMARK(BM_DesignerAreaCheck)->Unit(benchmark::kMillisecond);

void BM_RuntimeCompileOfTheSameFormulas(benchmark::State &state) {
  TAreaSheet &t = AreaSheet();
  taskmodel::TReport &source = *taskmodel::FileReportOf(*t.host->task, "UL");
  for (auto _ : state)
    for (const std::string &text : t.expanded)
      if (calc::IsFailedCompile(t.host->calc->CompileQuiet(source, text, text)))
        state.SkipWithError(text.c_str());
}
BENCHMARK(BM_RuntimeCompileOfTheSameFormulas)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double runtime = reporter.Time("BM_RuntimeCompileOfTheSameFormulas");
  if (runtime > 0)
    std::printf("designer area check/runtime compile: %.3f\n",
                reporter.Time("BM_DesignerAreaCheck") / runtime);
  benchmark::Shutdown();
  return 0;
}
