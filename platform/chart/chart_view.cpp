#include "platform/chart/chart_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPluginLoader>
#include <QPrinter>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace chart {

void TChart::Clear() {
  Title.clear();
  Series.clear();
}

TPrintRect ChartPrintRect(int pageWidth, int pageHeight, int chartWidth, int chartHeight) {
  TPrintRect r;
  if (chartWidth <= 0 || chartHeight <= 0)
    return r;
  const double s = std::min(0.8 * pageWidth / chartWidth, 0.8 * pageHeight / chartHeight);
  r.Top = static_cast<int>(std::lrint(0.1 * pageHeight));
  r.Left = static_cast<int>(std::lrint(pageWidth / 2.0 - chartWidth * s / 2));
  r.Right = static_cast<int>(std::lrint(s * chartWidth + r.Left));
  r.Bottom = static_cast<int>(std::lrint(chartHeight * s + r.Top));
  return r;
}

namespace {

std::string &ModuleFolder() {
  static std::string folder;
  return folder;
}

QFont ModuleFont(const gui::TFontSpec &spec) {
  return gui::MakeFont(spec);
}

QString ModuleText(std::string_view text) {
  return gbk::ToQString(text);
}

struct TLoaded {
  IChartModule *Module = nullptr;
  QString Failure;
};

// Each module file is loaded once; a failure is kept and said again by
// every control, without loading again.
IChartModule *LoadModule(QString &fault) {
  static std::map<std::string, TLoaded> loaded;
  // The program's folder as the system names it, else the one it runs from.
  const std::string folder = ModuleFolder().empty()
                                 ? QCoreApplication::applicationDirPath().toStdString()
                                 : fs::ToNative(ModuleFolder());
  const std::string native = (std::filesystem::path(folder) / ChartModuleFile).string();
  auto [at, fresh] = loaded.try_emplace(native);
  TLoaded &entry = at->second;
  if (fresh) {
    // Shown as the file system spells it, the way the clerk would look for it.
    const QString path = QString::fromUtf8(native.c_str());
    if (!std::filesystem::is_regular_file(native)) {
      entry.Failure =
          gbk::ToQString("没有找到统计图模块") + path + gbk::ToQString("，无法显示统计图。");
    } else {
      // Left loaded for the process's life: its canvases live in the windows.
      auto *loader = new QPluginLoader(path);
      QObject *instance = loader->instance();
      entry.Module = instance ? qobject_cast<IChartModule *>(instance) : nullptr;
      if (entry.Module)
        entry.Module->UseTexts({&ModuleFont, &ModuleText});
      else
        entry.Failure = gbk::ToQString("统计图模块") + path + gbk::ToQString("无法载入：") +
                        loader->errorString();
    }
  }
  fault = entry.Failure;
  return entry.Module;
}

} // namespace

void InstallChartModule(const std::string &folder) {
  ModuleFolder() = folder;
}

TChartView::TChartView(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (IChartModule *module = LoadModule(fault_)) {
    canvas_ = module->MakeCanvas(*this, this);
    layout->addWidget(canvas_->Widget());
  } else {
    faultLabel_ = new QLabel(fault_, this);
    faultLabel_->setAlignment(Qt::AlignCenter);
    faultLabel_->setWordWrap(true);
    layout->addWidget(faultLabel_);
  }
  resize(480, 270);
  Show(chart_);
}

TChartView::~TChartView() = default;

void TChartView::Show(const TChart &chart) {
  if (&chart != &chart_)
    chart_ = chart;
  if (canvas_)
    canvas_->Show(chart_);
}

TChartPart TChartView::PartAt(QPoint at) const {
  return canvas_ ? canvas_->PartAt(at) : TChartPart::None;
}

void TChartView::LegendPress(QPoint at, Qt::KeyboardModifiers modifiers) {
  if (canvas_)
    canvas_->LegendPress(at, modifiers);
}

void TChartView::LegendMove(QPoint at) {
  if (canvas_)
    canvas_->LegendMove(at);
}

void TChartView::LegendRelease() {
  if (canvas_)
    canvas_->LegendRelease();
}

void TChartView::OnPartMenu(TChartPart part, QPoint global) {
  emit PartMenuRequested(part, global);
}

void TChartView::OnLegendFont() {
  emit LegendFontRequested();
}

void TChartView::OnLegendMoved(QPoint topLeft) {
  chart_.LegendDock = TLegendDock::Custom;
  chart_.LegendX = topLeft.x();
  chart_.LegendY = topLeft.y();
  emit LegendMoved(topLeft);
}

void TChartView::OnDoubleClick() {
  emit DoubleClicked();
}

void TChartView::OnMouseRelease() {
  emit MouseReleased();
}

void TChartView::PaintInto(QPainter &painter, const QRectF &target) const {
  if (canvas_) {
    canvas_->PaintInto(painter, target, size());
    return;
  }
  // Without the module the pictures and pages say why, as the control does.
  painter.setPen(Qt::black);
  painter.drawText(target, Qt::AlignCenter | Qt::TextWordWrap, fault_);
}

QImage TChartView::Picture() const {
  QImage image(size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintInto(painter, QRectF(QPointF(0, 0), QSizeF(size())));
  return image;
}

bool TChartView::SaveJpeg(const QString &path) const {
  return Picture().save(path, "JPG", 100);
}

bool TChartView::SaveSvg(const QString &path) const {
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(size());
  svg.setViewBox(QRect(QPoint(0, 0), size()));
  svg.setTitle(gbk::ToQString(chart_.Title));
  QPainter painter;
  if (!painter.begin(&svg))
    return false;
  PaintInto(painter, QRectF(QPointF(0, 0), QSizeF(size())));
  return painter.end();
}

void TChartView::Print(QPrinter &printer) const {
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const TPrintRect r = ChartPrintRect(page.width(), page.height(), width(), height());
  QPainter painter(&printer);
  painter.setRenderHint(QPainter::Antialiasing);
  PaintInto(painter, QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom)));
}

} // namespace chart
