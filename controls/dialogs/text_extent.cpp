#include "controls/dialogs/text_extent.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include "common/text/text_helpers.h"
#include "platform/text/qstring_codec.h"

namespace {

QFontMetrics MetricsOf(const QFont *font) {
  return QFontMetrics(font ? *font : QApplication::font());
}

} // namespace

QSize TextExtent(std::string_view text, const QFont *font) {
  const QFontMetrics metrics = MetricsOf(font);
  const TStringArray lines = SplitToArray(text, "\r\n");
  const std::string *longest = nullptr;
  for (const std::string &line : lines)
    if (!longest || line.size() > longest->size())
      longest = &line;
  const int width = longest ? metrics.horizontalAdvance(gbk::ToQString(*longest)) : 0;
  return QSize(width, metrics.height() * static_cast<int>(lines.size()));
}

QSize WrappedTextExtent(std::string_view text, int limit, const QFont *font) {
  const QFontMetrics metrics = MetricsOf(font);
  const int lineHeight = metrics.height() + 2;
  int width = 0;
  int height = 0;
  for (const std::string &line : SplitToArray(text, "\r\n")) {
    const int lineWidth = metrics.horizontalAdvance(gbk::ToQString(line));
    if (limit > 0 && lineWidth > limit) {
      height += lineHeight * (lineWidth / limit + 1);
      width = limit;
    } else {
      height += lineHeight;
      width = std::max(width, lineWidth);
    }
  }
  return QSize(width, height);
}
