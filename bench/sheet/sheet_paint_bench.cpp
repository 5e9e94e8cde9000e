// Painting a full screen (1280 x 800) of a 1,000-row sheet offscreen, and
// scrolling it by a page and painting again, beside a plain loop that
// paints the same number of framed cells with their texts straight
// through QPainter. Prints the milliseconds per frame (aim: 16 or less)
// and the ratio to the plain loop.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>

#include "bench/ratio_reporter.h"
#include "sheet/windows/rp_sheet.h"

namespace {

// One sheet, built once in main, is shared by the two sheet benchmarks, so its scroll position
// carries over from one run to the next and each run first returns to the top. Both paint through
// the view into a reused image, while the plain loop touches neither sheet nor view. After the
// runs main frees the sheet and takes the times back from the reporter by benchmark name.
constexpr int kRows = 1000;
constexpr int kCols = 12;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

class BenchTask : public taskmodel::IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  taskmodel::TReport *ReportByName(std::string_view) const override { return nullptr; }
  std::string CurrentBbq() const override { return "2024----"; }
};

class BenchHost : public sheet::model::ISheetHost {
public:
  sheet::model::TSheetEditState EditState() const override { return {}; }
};

// Members are destroyed in reverse order, so the view goes before the model it was made with, and
// the report before the task it points to.
struct BenchSheet {
  BenchTask task;
  taskmodel::TReport report{&task};
  BenchHost host;
  sheet::model::TSheetModel model{host};
  std::unique_ptr<sheet::TRpSheet> view;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
  BenchSheet() {
    report.Name = "R1";
    report.SetGridSize(kRows, kCols, 22, 96);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell();
        for (auto &border : main->Borders)
          border = {0, 1, 0};
        // Column 0 holds row labels and the other 11 columns numeric data cells, 11,000 in all.
        if (c == 0) {
          main->SetLabelText("第" + std::to_string(r + 1) + "行");
          main->BkColor = 0xC0C0C0;
        } else {
          taskmodel::TDataCell *data = main->DataCell();
          data->DataType = taskmodel::dtNumeric;
          data->Len = 12;
          data->Dec = 2;
        }
      }
    report.AfterLoad();
    for (taskmodel::TDataCell *cell : report.DataCells)
      cell->SetValue("1234.56");
    model.SetReport(&report);
    view = std::make_unique<sheet::TRpSheet>(model);
    view->resize(kWidth, kHeight);
    view->Sync();
  }
  void Paint() {
    QPainter painter(&image);
    view->PaintTo(painter, image.rect());
  }
};

// Made after the application and freed before it.
std::unique_ptr<BenchSheet> benchSheet;

BenchSheet &Sheet() {
  return *benchSheet;
}

void BM_PaintFullScreen(benchmark::State &state) {
  BenchSheet &s = Sheet();
  // An earlier scrolling run may have left the shared sheet further down.
  s.model.Geometry().ScrollTo(0, sheet::model::TScrollBar::Vertical);
  for (auto _ : state)
    s.Paint();
}

void BM_ScrollPageAndPaint(benchmark::State &state) {
  BenchSheet &s = Sheet();
  s.model.Geometry().ScrollTo(0, sheet::model::TScrollBar::Vertical);
  for (auto _ : state) {
    // A result of 0 is taken as the end of the sheet: the view wraps to the top, so later frames
    // do not keep repainting the last page.
    if (s.model.Geometry().HandleScroll(sheet::model::scPageDown,
                                        sheet::model::TScrollBar::Vertical) == 0)
      s.model.Geometry().ScrollTo(0, sheet::model::TScrollBar::Vertical);
    s.Paint();
  }
}

// The floor: the same visible cells framed and filled with their texts.
void BM_PlainLoopPaint(benchmark::State &state) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const QString text = QStringLiteral("1234.56");
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    // Steps of 22 and 96 give 37 rows and 14 columns, 518 cells, the last of each cut off by the
    // image edge.
    for (int y = 0; y < kHeight; y += 22)
      for (int x = 0; x < kWidth; x += 96) {
        painter.fillRect(QRect(x + 1, y + 1, 95, 21), Qt::white);
        painter.setPen(Qt::black);
        // A one-pixel outline reaches x + 96 and y + 22, so neighbouring cells share their border
        // line.
        painter.drawRect(QRect(x, y, 96, 22));
        painter.drawText(QRect(x + 2, y + 2, 92, 18), Qt::AlignCenter, text);
      }
  }
}

} // namespace

BENCHMARK(BM_PaintFullScreen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScrollPageAndPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainLoopPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv) {
  // Qt picks its platform when the application is constructed, so this must come first; no display
  // is then needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to these, so they must outlive it.
  static int qtArgc = 1;
  static char name[] = "sheet_paint_bench";
  static char *qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  benchSheet = std::make_unique<BenchSheet>();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Left to static destruction, the global would outlive app, which is local to main.
  benchSheet.reset();
  const double paint = reporter.Time("BM_PaintFullScreen");
  const double scroll = reporter.Time("BM_ScrollPageAndPaint");
  const double plain = reporter.Time("BM_PlainLoopPaint");
  if (paint > 0 && scroll > 0)
    std::printf("ms per frame: full screen %.2f, page scroll %.2f (aim 16)\n", paint, scroll);
  if (paint > 0 && plain > 0)
    std::printf("sheet painting / plain loop: %.2f\n", paint / plain);
  return 0;
}
