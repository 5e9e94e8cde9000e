// Hatching a 1,000 x 1,000 rectangle with the design program's pattern 15
// beside filling it white and then with Qt's own diagonal cross brush.
// Prints the ratio (aim 2 or less).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "bench/designer/qt_ratio_main.h"
#include "designer/surface/fill_pattern.h"

namespace {

constexpr int kSide = 1000;

QImage &Canvas() {
  static QImage image(kSide + 2, kSide + 2, QImage::Format_RGB32);
  return image;
}

void BM_DesignerHatch(benchmark::State &state) {
  for (auto _ : state) {
    QPainter painter(&Canvas());
    designer::surface::FillPattern(painter, {1, 1, kSide + 1, kSide + 1}, 15, Qt::white, Qt::black);
  }
}
BENCHMARK(BM_DesignerHatch)->Unit(benchmark::kMillisecond);

void BM_QtPatternBrush(benchmark::State &state) {
  for (auto _ : state) {
    QPainter painter(&Canvas());
    const QRect area(1, 1, kSide, kSide);
    painter.fillRect(area, Qt::white);
    painter.fillRect(area, QBrush(Qt::black, Qt::DiagCrossPattern));
  }
}
BENCHMARK(BM_QtPatternBrush)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  return RunQtRatioBenches(argc, argv, "BM_DesignerHatch", "BM_QtPatternBrush",
                           "hatching 1000 x 1000 / Qt's pattern brush: %.2f (aim 2)\n");
}
