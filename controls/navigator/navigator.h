// The record navigator: the strip of small picture buttons that a sheet
// puts over a variable-length table (first page, prior row, next row, last
// page, insert, delete, input, save). The owner says which buttons show;
// they are made at the first arranging, placed side by side from the left,
// each with its tip in the shared tool-tip window, and a click is reported
// by the button's index.
//
// Arranging a navigator that is not shown waits for it to be shown: a
// 50 ms timer looks again until it is, then arranges and stops.
#pragma once

#include <QBasicTimer>
#include <QPainter>

#include <array>
#include <bitset>
#include <functional>
#include <string>

#include "controls/window/window.h"

class QToolButton;

namespace controls {

class TNavigator;

// Button indexes.
enum : int {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
};
using TNavButtonSet = std::bitset<8>;

// The tip of a button index (GBK); empty beyond the last.
std::string NavButtonHint(int index);

// One button of a navigator: a push button showing a picture.
class TNavButton : public TWindow {
public:
  TNavButton(TNavigator *navigator, std::uint8_t index);

  const std::uint8_t Index;
  TNavigator *const Navigator;
  std::function<void(TNavButton *sender)> OnClick;
  // When set, draws the button's face in place of the style.
  std::function<void(TNavButton *sender, QPainter &painter, const QRect &rect, bool down)>
      OnDrawItem;

  void SetImage(const QImage &bitmap);
  QToolButton *Button() const { return button_; }

protected:
  bool WndProc(QEvent *event, const TPrevious &previous) override;

private:
  QToolButton *button_;
};

class TNavigator : public TWindow {
public:
  explicit TNavigator(QWidget *parent);

  int ButtonWidth = 20;
  int ButtonHeight = 18;
  std::function<void(TNavigator *sender, int index)> OnButtonClick;

  // Arranges the buttons when the set differs from the one shown.
  void SetVisibleButtons(TNavButtonSet buttons);
  TNavButtonSet VisibleButtons() const { return visible_; }
  // The button of an index; nullptr until the first arranging.
  TNavButton *Button(int index) const;
  void ButtonClick(TNavButton *button);

protected:
  void timerEvent(QTimerEvent *event) override;

private:
  void Arrange();

  TNavButtonSet visible_;
  // Children of the navigator, made at the first arranging.
  std::array<TNavButton *, 8> buttons_{};
  QBasicTimer arrangeTimer_;
};

} // namespace controls
