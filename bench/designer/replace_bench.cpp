// "全部替换" over a sheet of 12,000 text cells (each replacement recorded
// for its one undo step) beside a plain loop replacing the same texts held
// as QStrings. Each round turns "元" into "圆" or back, so both sides do the
// same work every time and end where they began.
#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ratio_reporter.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_search.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/undo_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/undo/undo_framework.h"

namespace {

// Times replacing one character throughout a sheet of 1200 * 10 = 12,000 fixed texts, with undo
// recording, against the same replacement in a vector of QStrings. CellText supplies the starting
// texts for both sides. Within a run each benchmark flips its direction after every round, so a
// round searches for what the previous one wrote.
constexpr int kRows = 1200;
constexpr int kCols = 10;

// Each text holds the searched character exactly once: row 3, column 2 gives "第3行第2列金额(元)". One
// replacement per cell is therefore expected.
std::string CellText(int row, int col) {
  return "第" + std::to_string(row) + "行第" + std::to_string(col) + "列金额(元)";
}

designer::model::TRPForm &BenchSheet() {
  static std::unique_ptr<designer::model::TRPForm> sheet = [] {
    auto made = designer::surface::BuildNewSheet(nullptr, "B1", 0, kRows, kCols, 20, 60);
    // Registered inside the run-once initializer, so it happens a single time and before any
    // replacement is recorded.
    designer::surface::RegisterDesignUndoKinds();
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kCols; ++c)
        made->Grid().Cell(r, c)->MakeFixed(CellText(r, c), false);
    return made;
  }();
  return *sheet;
}

void BM_ReplaceAllOnSheet(benchmark::State &state) {
  designer::model::TRPForm &sheet = BenchSheet();
  bool forth = true;
  for (auto _ : state) {
    // The search object is made, started and closed within the timed round, so its setup counts
    // towards the result.
    designer::surface::TSheetSearch search(sheet);
    search.Start();
    bool finished = false;
    const int replaced =
        search.Replace(forth ? "元" : "圆", forth ? "圆" : "元", false, true, finished);
    search.Close();
    benchmark::DoNotOptimize(replaced);
    forth = !forth;
  }
  // Drops the undo steps gathered by the rounds, outside the timing, so that they do not pile up
  // into the next run.
  taskmodel::GetUndoFactory().Clear();
}
BENCHMARK(BM_ReplaceAllOnSheet)->Unit(benchmark::kMillisecond);

void BM_ReplaceQStrings(benchmark::State &state) {
  // Built afresh on each call and converted from GBK before the loop, so neither the building nor
  // the conversion is timed.
  std::vector<QString> texts;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c)
      texts.push_back(gbk::ToQString(CellText(r, c)));
  const QString yuan = gbk::ToQString("元"), round = gbk::ToQString("圆");
  bool forth = true;
  for (auto _ : state) {
    int replaced = 0;
    // The test comes first so that replaced counts only the texts that really change.
    for (QString &text : texts)
      if (text.contains(forth ? yuan : round)) {
        text.replace(forth ? yuan : round, forth ? round : yuan);
        ++replaced;
      }
    benchmark::DoNotOptimize(replaced);
    forth = !forth;
  }
}
BENCHMARK(BM_ReplaceQStrings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The peer's time is the divisor, so the ratio is printed only when it is above zero.
  const double plain = reporter.Time("BM_ReplaceQStrings");
  if (plain > 0)
    std::printf("replace all over 12,000 text cells/QString loop: %.3f\n",
                reporter.Time("BM_ReplaceAllOnSheet") / plain);
  reporter.PrintCpuRatio("BM_ReplaceAllOnSheet", "BM_ReplaceQStrings");
  benchmark::Shutdown();
  return 0;
}
