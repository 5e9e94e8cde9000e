/*
 * Draws a report's sheet as an SVG picture in memory and then replaces the target file with it,
 * throwing when there is nothing to draw; two small helpers give the picture's path and a notice
 * text.
 */
#include "reports/export/sheet_picture.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include "common/files/file_paths.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/reports/report.h"

namespace reports {

std::string SheetSvgPath(const std::string &chosen) {
  return common::ChangeFileExt(chosen, ".svg");
}

void SaveReportAsSvg(taskmodel::TReport &report, const std::string &path) {
  taskmodel::TReportGeometry &geometry = report.Geometry();
  const taskmodel::TPoint offset = geometry.GridOffsetPixels();
  // The picture starts at the sheet's origin, not the grid's, so the grid offset is added: columns
  // of 300 in all and an offset of 20 give 320.
  const int width = geometry.ColWidthSum() + offset.X;
  const int height = geometry.RowHeightSum() + offset.Y;
  if (width <= 0 || height <= 0)
    throw rtl::Exception("报表没有可输出的内容!");
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&bytes);
  svg.setSize(QSize(width, height));
  svg.setViewBox(QRect(0, 0, width, height));
  svg.setTitle(gbk::ToQString(report.Name));
  QPainter painter;
  if (!painter.begin(&svg))
    throw rtl::Exception("不能生成矢量图:" + fs::ShownPath(path));
  sheet::model::PaintReport(painter, report, {0, 0, width, height}, {});
  // The generator completes the document only when painting ends, so bytes must not be read before
  // this call.
  painter.end();
  fs::ReplaceFile(path, std::string_view(bytes.data().constData(),
                                         static_cast<std::size_t>(bytes.data().size())));
}

std::string SvgInsteadOfEmfText(const std::string &path) {
  return "本系统不能生成Emf/Wmf图元文件,已将报表存为SVG矢量图:\r\n" + fs::ShownPath(path);
}

} // namespace reports
