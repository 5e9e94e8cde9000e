/*
 * Prints strings as plain fixed-pitch text. PrintTextLines cuts each string at CR LF, opens the
 * painter on the printer and hands the pieces to PaintTextLines, which stacks them down the page
 * and asks for a new page when the next piece does not fit. If painting cannot begin or a page is
 * refused, PrintFailedText is thrown.
 */
#include "sheet/print/print_text_lines.h"

#include <algorithm>

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"
#include "platform/rtl/exception.h"
#include "sheet/print/printer_list.h"

namespace sheet {

namespace {

// The lines are laid out in 1/96 inch like every other printed page.
constexpr double kTextLinesLogicalDpi = 96.0;

void PaintTextLines(QPrinter &printer, QPainter &painter, const std::vector<QString> &lines) {
  // At 600 dpi the scale is 6.25, so a printable width of 4800 pixels becomes 768 layout units.
  const double scale = printer.resolution() / kTextLinesLogicalDpi;
  painter.scale(scale, scale);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const int width = static_cast<int>(page.width() / scale);
  const int height = static_cast<int>(page.height() / scale);
  // Fixed pitch, as a text file prints: TAB-separated columns stay in line.
  painter.setFont(gui::MakeFont({"Courier New", 10, 0}));
  const int lineHeight = painter.fontMetrics().height();
  int y = 0;
  for (const QString &line : lines) {
    // An empty line is measured as a space so that it still takes up height.
    const QRect bounds = painter.boundingRect(QRect(0, 0, width, height * 4),
                                              Qt::TextWrapAnywhere | Qt::TextExpandTabs,
                                              line.isEmpty() ? " " : line);
    const int h = std::max(bounds.height(), lineHeight);
    // The y > 0 test keeps a piece taller than the page from leaving a blank page before it.
    if (y > 0 && y + h > height) {
      if (!printer.newPage())
        throw rtl::Exception(PrintFailedText);
      y = 0;
    }
    painter.drawText(QRect(0, y, width, h), Qt::TextWrapAnywhere | Qt::TextExpandTabs, line);
    y += h;
  }
}

} // namespace

void PrintTextLines(QPrinter &printer, const std::vector<std::string> &lines,
                    const std::string &title) {
  if (lines.empty())
    return;
  std::vector<QString> split;
  for (const std::string &line : lines)
    for (const QString &part : gbk::ToQString(line).split(QStringLiteral("\r\n")))
      split.push_back(part);
  printer.setDocName(gbk::ToQString(title));
  QPainter painter;
  if (!painter.begin(&printer))
    throw rtl::Exception(PrintFailedText);
  try {
    PaintTextLines(printer, painter, split);
  } catch (...) {
    painter.end();
    throw;
  }
  painter.end();
}

} // namespace sheet
