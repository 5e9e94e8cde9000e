// tpickupedit: a one-line edit with a button at its right end, for
// expression, filter, path and name fields whose value the owner composes
// in a dialog. A button click, Enter or Ctrl+Enter raises OnBtnclick; a
// paste takes only the clipboard text's first line.
#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

class QPixmap;

namespace controls {

// The button's face, in this order.
enum class TPickStyle { psPick, psClose, psExp, PsFile };

class tpickupedit : public QLineEdit {
public:
  explicit tpickupedit(QWidget *parent = nullptr);

  bool Pressed() const { return pressed_; }
  bool Tracking() const { return tracking_; }
  // The width of a vertical scroll bar.
  int ButtonWidth() const;
  QRect ButtonRect() const;
  int MinimumHeight() const;

  TPickStyle PickStyle() const { return pickStyle_; }
  void SetPickStyle(TPickStyle style);
  // When set (not owned) it is the face.
  const QPixmap *Glyph = nullptr;
  std::function<void(QWidget *send)> OnBtnclick;

  // GBK.
  std::string Text() const;
  void SetText(const std::string &text);
  // Inserts the clipboard text's first line.
  void PasteFirstLine();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  void PaintFace(QPainter &painter, const QRect &face) const;
  bool PressButton(QMouseEvent *event);

  bool pressed_ = false;
  bool tracking_ = false;
  TPickStyle pickStyle_ = TPickStyle::psPick;
};

} // namespace controls
