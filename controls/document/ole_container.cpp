/*
 * Paints a document cell and turns double clicks and focus changes into actions on its document.
 * The window's own painting and painting into a foreign painter both go through PaintTo, which
 * chooses between the placeholder and the icon with its name. Changes of the document or of the
 * focus only request an update, and the painting later reads the state as it then is.
 */
#include "controls/document/ole_container.h"

#include <QPainter>
#include <QStyle>

#include "controls/bitmaps/bitmaps.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/document/document_opener.h"
#include "controls/document/wrapped_text.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/gui/font_service.h"

namespace controls {

const char *const kEmptyDocumentText = "双击上传文档";

namespace {

// The painter's current font is the starting point of the layout, so callers set it first; the
// text is drawn in the font the layout gives back.
void DrawWrappedText(QPainter &painter, const QRect &rect, std::string_view text,
                     const QColor &color) {
  const TWrappedText layout = LayoutWrappedText(painter.font(), rect.size(), text);
  painter.save();
  painter.setFont(layout.Font);
  painter.setPen(color);
  // drawText takes the baseline, not the top of the line. With a top of 10 and an ascent of 12, a
  // single line is drawn at 22, while the first of several lines is drawn at 23 because of the
  // extra pixel.
  const int ascent = QFontMetrics(layout.Font).ascent();
  int top = rect.top() + (layout.Lines.size() > 1 ? 1 : 0);
  for (const std::string &line : layout.Lines) {
    painter.drawText(rect.left(), top + ascent, gbk::ToQString(line));
    top += layout.LineHeight;
  }
  painter.restore();
}

} // namespace

TOleContainer::TOleContainer(QWidget *parent) : TWindow(parent) {
  resize(300, 300);
  setFocusPolicy(Qt::StrongFocus);
  setFont(gui::DefaultGuiFont());
  document_.OnObjectChange = [this] { update(); };
}

bool TOleContainer::InsertObjectDialog() {
  std::string fileName;
  // Cancelling returns before the document is touched, so its present content stays.
  if (!AskOpenFileName(this, "", "所有文件|*.*", fileName, "插入文档"))
    return false;
  document_.InsertFromFile(fileName);
  return true;
}

bool TOleContainer::OpenDocument() {
  return OpenDocumentCopy(document_, this);
}

void TOleContainer::SetFocused(bool focused) {
  if (focused_ != focused) {
    focused_ = focused;
    update();
  }
}

void TOleContainer::PaintTo(QPainter &painter, const QRect &rect) const {
  painter.save();
  painter.setFont(font());
  // Leaves before the white fill and the focus frame: an empty cell keeps the background already
  // there and shows no frame.
  if (document_.IsEmpty()) {
    DrawWrappedText(painter, rect, kEmptyDocumentText, QColor(0x80, 0x80, 0x80));
    painter.restore();
    return;
  }
  // Keeps a long name from running into neighbouring cells when a sheet's painter is used; restore
  // lifts the clip again.
  painter.setClipRect(rect);
  painter.fillRect(rect, Qt::white);
  // No program draws the document's content here: every document shows as
  // its icon and name.
  const QRect drawn = controls::document::stored::DocumentDrawRect(
      rect, QSize(kLargeIconSize, kLargeIconSize), true, document_.SizeMode);
  PaintIconic(painter, rect);
  if (focused_) {
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel pen draws one pixel beyond the width and height given, so a 32-pixel frame needs
    // a rectangle of 31.
    painter.drawRect(drawn.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

void TOleContainer::PaintIconic(QPainter &painter, const QRect &rect) const {
  // The desktop's icon for files of the document's type, by name only; the
  // style's plain file icon when the desktop has none.
  QIcon icon = GetFileIcon("文档" + document_.Extension(), true, true);
  if (icon.isNull())
    icon = style()->standardIcon(QStyle::SP_FileIcon);
  icon.paint(&painter, QRect(rect.topLeft(), QSize(kLargeIconSize, kLargeIconSize)));
  // The height loses what the top gains, so the name's area still ends at the cell's lower edge.
  const QRect below(rect.left(), rect.top() + kLargeIconSize + 2, rect.width(),
                    rect.height() - kLargeIconSize - 2);
  DrawWrappedText(painter, below, document_.Caption(), Qt::black);
}

void TOleContainer::Paint(TWinCanvas &canvas) {
  PaintTo(canvas.Painter(), rect());
}

// When opening raises, for example for a program, the base class's handler is not reached.
void TOleContainer::DblClick() {
  if (document_.IsEmpty())
    InsertObjectDialog();
  else
    OpenDocument();
  TWindow::DblClick();
}

void TOleContainer::focusInEvent(QFocusEvent *event) {
  TWindow::focusInEvent(event);
  SetFocused(true);
}

void TOleContainer::focusOutEvent(QFocusEvent *event) {
  TWindow::focusOutEvent(event);
  SetFocused(false);
}

} // namespace controls
