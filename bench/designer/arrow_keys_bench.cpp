// 10,000 arrow-key presses and releases on a 200 x 60 sheet's design
// surface beside a QTableView of the same rows, columns and sizes given
// the same keys: a snake from left to right and back, a row down at each
// end, each view showing its current cell, pending paints flushed after
// the keys. Prints the ratio (aim 1.5 or less).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>
#include <vector>

#include "bench/designer/qt_ratio_main.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_grid.h"
#include "designer/surface/sheet_surface.h"

namespace {

constexpr int kRows = 200;
constexpr int kCols = 60;
constexpr int kRowHeight = 22;
constexpr int kColWidth = 72;
constexpr int kKeys = 10000;

// One lap is 59 keys right, one down, 59 left and one down: 120 keys and two rows. 10,000 keys
// make 83 laps and 40 more keys to the right, so a full run goes down 166 rows and stays inside
// the 200.
std::vector<int> SnakeKeys() {
  std::vector<int> keys;
  while (static_cast<int>(keys.size()) < kKeys) {
    for (int i = 1; i < kCols; ++i)
      keys.push_back(Qt::Key_Right);
    keys.push_back(Qt::Key_Down);
    for (int i = 1; i < kCols; ++i)
      keys.push_back(Qt::Key_Left);
    keys.push_back(Qt::Key_Down);
  }
  // Whole laps overshoot the target: 84 laps give 10,080 keys, and the last 80 are cut off here.
  keys.resize(kKeys);
  return keys;
}

// Members are destroyed in reverse order, so the table goes before the model it points to. The key
// list is filled by its initializer before the constructor body runs.
struct Views {
  std::unique_ptr<designer::editor::TRPForm> sheet;
  std::unique_ptr<QStandardItemModel> model;
  std::unique_ptr<QTableView> table;
  std::vector<int> keys = SnakeKeys();
  Views() {
    auto made =
        designer::surface::BuildNewSheet(nullptr, "B1", 0, kRows, kCols, kRowHeight, kColWidth);
    sheet = std::make_unique<designer::editor::TRPForm>(
        std::make_unique<designer::surface::TSheetSurface>(std::move(made), ""));
    sheet->resize(1280, 800);
    sheet->show();
    model = std::make_unique<QStandardItemModel>(kRows, kCols);
    table = std::make_unique<QTableView>();
    table->setModel(model.get());
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(kColWidth);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->resize(1280, 800);
    table->show();
    // Handles the events queued by showing both widgets now, so that the first layout and paint do
    // not fall into a timed loop.
    QApplication::processEvents();
  }
};

// Made on first use, freed before the application.
std::unique_ptr<Views> views;
// The widgets are made here and not as static objects because a QWidget needs a living
// QApplication. Both benchmarks share the one set.
Views &TheViews() {
  if (!views)
    views = std::make_unique<Views>();
  return *views;
}

// sendEvent delivers at once and takes no ownership, so the events can live on the stack. Repaints
// asked for with update() wait in the queue until processEvents at the end, which keeps their cost
// inside the measured time.
void SendKeys(QWidget *target, const std::vector<int> &keys) {
  for (int key : keys) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
  QApplication::processEvents();
}

void BM_DesignSurfaceArrowKeys(benchmark::State &state) {
  Views &v = TheViews();
  for (auto _ : state) {
    // Each pass starts again from the first cell. Without this a second pass would begin near row
    // 167 and run into the bottom edge, where down keys have nowhere to go.
    v.sheet->MoveCurrentCell(designer::surface::TMoveKey::Home, 1, 1);
    SendKeys(v.sheet.get(), v.keys);
  }
  // A full run should end near row 167, so a row under 100 means the keys were not acted on and
  // the timing says nothing.
  if (v.sheet->Sheet().Grid().CurRow() < 100)
    state.SkipWithError("the keys did not move the current cell");
}
BENCHMARK(BM_DesignSurfaceArrowKeys)->Unit(benchmark::kMillisecond);

void BM_TableViewArrowKeys(benchmark::State &state) {
  Views &v = TheViews();
  for (auto _ : state) {
    // The model counts from 0 where the sheet counts from 1, so this is the same starting corner.
    v.table->setCurrentIndex(v.model->index(0, 0));
    SendKeys(v.table.get(), v.keys);
  }
  if (v.table->currentIndex().row() < 100)
    state.SkipWithError("the keys did not move the current cell");
}
BENCHMARK(BM_TableViewArrowKeys)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // The last argument drops the shared widgets, which would otherwise live until static
  // destruction, after main has returned.
  return RunQtRatioBenches(argc, argv, "BM_DesignSurfaceArrowKeys", "BM_TableViewArrowKeys",
                           "10,000 arrow keys on a 200 x 60 design surface / a QTableView: %.2f "
                           "(aim 1.5)\n",
                           [] { views.reset(); });
}
