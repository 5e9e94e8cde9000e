// Pictures of windows for people to look at: a test paints a window
// offscreen and leaves it as "<build folder>/pictures/<name>.png".
#pragma once

#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>

namespace testsupport {

// Paints the widget as it stands and saves it; true when the file was
// written. The widget is laid out first so a window never shown still has
// its size.
inline bool SavePicture(QWidget &widget, const std::string &name) {
  widget.ensurePolished();
  if (QLayout *layout = widget.layout())
    layout->activate();
  if (widget.size().isEmpty())
    widget.adjustSize();
  const QString folder = QString::fromUtf8(SYS_BINARY_DIR) + QStringLiteral("/pictures");
  QDir().mkpath(folder);
  const QPixmap pixmap = widget.grab();
  return !pixmap.isNull() && pixmap.save(folder + QLatin1Char('/') +
                                         QString::fromUtf8(name.c_str()) + QStringLiteral(".png"));
}

} // namespace testsupport
