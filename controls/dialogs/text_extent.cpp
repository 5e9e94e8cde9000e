#include "controls/dialogs/text_extent.h"

#include <QApplication>
#include <QFont>

#include "platform/gui/font_service.h"

namespace controls {

// The rules live in the font service, which every layout measurement goes
// through; these keep the boxes' form (QSize, default font).

QSize TextExtent(std::string_view text, const QFont *font) {
  const gui::TTextSize size = gui::TextExtent(font ? *font : QApplication::font(), text);
  return QSize(size.Width, size.Height);
}

QSize WrappedTextExtent(std::string_view text, int limit, const QFont *font) {
  const gui::TTextSize size =
      gui::WrappedTextExtent(font ? *font : QApplication::font(), text, limit);
  return QSize(size.Width, size.Height);
}

} // namespace controls
