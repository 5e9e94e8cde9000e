// The row and column header strip as a window: the ruler above or beside a
// grid-like window with one numbered box per column or row. The rules are
// THeaderStrip's; this window paints the boxes in one of five styles,
// forwards the mouse and draws the resize guide line across the owner's
// grid window.
//
// The guide line is a thin window of its own laid over the grid window the
// owner names (SetGuideWindow), moved while a border is dragged and removed
// at the release; the grid underneath is never painted on.
#pragma once

#include <QImage>
#include <QPointer>

#include "controls/header/header_strip.h"
#include "controls/window/window.h"

namespace controls {

class TRowColHeader : public TWindow, public THeaderStrip, private IHeaderView {
public:
  TRowColHeader(QWidget *parent, bool horizontal);
  ~TRowColHeader() override;

  // Faces of the close button, normal and under the mouse; the pixel at
  // (1, 1) of each is its transparent colour.
  QImage CloseBitmap;
  QImage CloseHotBitmap;
  // Shown over a border and while resizing.
  int SizeCursor;

  // The window across which the guide line is drawn; none draws none.
  void SetGuideWindow(QWidget *grid);
  QWidget *GuideWindow() const { return guideWindow_; }
  // The guide line now shown (nullptr when none).
  QWidget *GuideLine() const;

  // Paints the strip on any painter, as it is shown at the given size.
  void PaintStrip(QPainter &painter, QSize client) const;

protected:
  void Paint(TWinCanvas &canvas) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // IHeaderView
  QSize ClientSize() const override { return size(); }
  void InvalidateAll() override;
  void InvalidateSpan(int from, int to) override;
  void ScrollBy(int delta) override;
  void ShowSizeCursor(bool on) override;
  void SetCapture(bool on) override {} // the toolkit holds the mouse while a button is down
  void MoveGuide(int pos) override;

  void PaintItem(QPainter &painter, int index, const QRect &box) const;
  void PaintItemText(QPainter &painter, int index, const QRect &box) const;

  QPointer<QWidget> guideWindow_;
  QPointer<QWidget> guideLine_;
};

} // namespace controls
