#include "platform/gui/font_service.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_names.h"

namespace gui {

namespace {

// The pixel size of a font; one sized in points is taken at 96 dots per
// inch, whatever the screen, so that stored layouts come out the same
// everywhere.
int PixelsOf(const QFont &font) {
  if (font.pixelSize() > 0)
    return font.pixelSize();
  return PointsToPixels(static_cast<int>(std::lround(font.pointSizeF())));
}

QFont InPixels(const QFont &font) {
  if (font.pixelSize() > 0)
    return font;
  QFont sized = font;
  sized.setPixelSize(PixelsOf(font));
  return sized;
}

class TInstalledFontMetrics final : public TFontMetricsService {
public:
  int TextWidth(const QFont &font, std::string_view gbk) const override {
    return QFontMetrics(InPixels(font)).horizontalAdvance(gbk::ToQString(gbk));
  }
  int LineHeight(const QFont &font) const override { return QFontMetrics(InPixels(font)).height(); }
};

const TInstalledFontMetrics kInstalled;
const TFontMetricsService *gService = &kInstalled;

} // namespace

int PointsToPixels(int points) {
  // MulDiv(points, 96, 72): halves round away from zero.
  const int pixels = static_cast<int>(std::lround(points * 96.0 / 72.0));
  return std::max(pixels, 1);
}

namespace {

// Whether the font database has the family. The database asks the system
// for each question anew (every alias looked up again), and the families
// do not change while the program runs, so each name is asked once.
bool HasFamily(std::string_view name) {
  static std::mutex guard;
  static std::map<std::string, bool, std::less<>> known;
  const std::lock_guard<std::mutex> lock(guard);
  if (const auto found = known.find(name); found != known.end())
    return found->second;
  const bool has =
      QFontDatabase::hasFamily(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  known.emplace(std::string(name), has);
  return has;
}

} // namespace

QFont MakeFont(const TFontSpec &spec) {
  // The font database needs the application; before it exists (headless
  // measuring under fixed metrics) the first stand-ins are named unchecked.
  const bool canAsk = QGuiApplication::instance() != nullptr;
  QStringList families;
  for (const std::string &family : FontFamilies(
           spec.Name, [canAsk](std::string_view name) { return canAsk && HasFamily(name); }))
    families.push_back(QString::fromStdString(family));
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(PointsToPixels(spec.Size));
  font.setBold((spec.Style & kFontBold) != 0);
  font.setItalic((spec.Style & kFontItalic) != 0);
  font.setUnderline((spec.Style & kFontUnderline) != 0);
  font.setStrikeOut((spec.Style & kFontStrikeOut) != 0);
  return font;
}

QFont DefaultGuiFont() {
  return MakeFont(TFontSpec{});
}

int TFixedFontMetrics::TextWidth(const QFont &font, std::string_view gbk) const {
  // A double-byte character is two bytes, so bytes times the half width.
  return static_cast<int>(gbk.size()) * std::max(PixelsOf(font) / 2, 1);
}

int TFixedFontMetrics::LineHeight(const QFont &font) const {
  return PixelsOf(font);
}

const TFontMetricsService &FontMetrics() {
  return *gService;
}

TScopedFixedMetrics::TScopedFixedMetrics() : previous_(gService) {
  gService = &fixed_;
}

TScopedFixedMetrics::~TScopedFixedMetrics() {
  gService = previous_;
}

std::vector<std::string_view> SplitCrLfLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos)
      return lines;
    text.remove_prefix(end + 2);
  }
}

int TextWidth(const QFont &font, std::string_view gbk) {
  return FontMetrics().TextWidth(font, gbk);
}

int LineHeight(const QFont &font) {
  return FontMetrics().LineHeight(font);
}

TTextSize TextExtent(const QFont &font, std::string_view gbk) {
  const std::vector<std::string_view> lines = SplitCrLfLines(gbk);
  std::string_view longest = lines.front();
  for (std::string_view line : lines)
    if (line.size() > longest.size())
      longest = line;
  return {TextWidth(font, longest), LineHeight(font) * static_cast<int>(lines.size())};
}

TTextSize WrappedTextExtent(const QFont &font, std::string_view gbk, int limit) {
  TTextSize size;
  int count = 0;
  for (std::string_view line : SplitCrLfLines(gbk)) {
    const int width = TextWidth(font, line);
    if (limit > 0 && width > limit) {
      count += width / limit + 1;
      size.Width = limit;
    } else {
      ++count;
      size.Width = std::max(size.Width, width);
    }
  }
  size.Height = count * (LineHeight(font) + 2);
  return size;
}

} // namespace gui
