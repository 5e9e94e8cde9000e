// The balloon hint that explains a cell's value or check result beside it:
// one per process, made on first use, hidden and shown again between
// hints. It hides itself after its delay unless kept, or when its close
// mark is clicked. Texts are GBK.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <string>
#include <string_view>

#include "controls/hints/balloon_layout.h"
#include "controls/window/window.h"

namespace controls {

class TCustomHintWindow : public TWindow {
public:
  TCustomHintWindow();

  // Shows the text for a screen point; an empty text shows nothing, and the
  // same text within 1 pixel of the last point changes nothing.
  void ShowHint(int x, int y, std::string_view text);
  void Hide();

  bool Shown() const { return shown_; }
  int Tail() const { return place_.Tail; }
  const QRect &CloseMark() const { return closeRect_; }
  // Tail to try first (3 at creation).
  void SetPreferredTail(int tail) { preferredTail_ = tail; }
  // Draw the rounded frame and the tail (true at creation).
  void SetBalloon(bool balloon) { balloon_ = balloon; }
  // When set the hint does not hide itself.
  void SetKeep(bool keep) { keep_ = keep; }
  void SetAutoHideDelay(int milliseconds) { autoHideDelay_ = milliseconds; }
  const QTimer &AutoHideTimer() const { return timer_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void StartTimer();
  QPolygon TailPolygon() const;
  void SetMouseOverClose(bool over);

  QPoint point_;
  std::string text_;
  bool shown_ = false;
  QColor backColor_;
  QColor textColor_;
  QFont font_;
  int preferredTail_ = kTailBottomLeft;
  TBalloonPlace place_;
  QRect closeRect_;
  bool mouseOverClose_ = false;
  bool balloon_ = true;
  bool keep_ = false;
  int autoHideDelay_ = 10000;
  QTimer timer_;
};

// The geometry of the screen that holds a point, the primary one when none
// does.
QRect ScreenAround(QPoint point);

// The shared balloon, made on first use.
TCustomHintWindow &GetBalloonHint();
// Hides the balloon when it has been made.
void HideBalloonHint();

} // namespace controls
