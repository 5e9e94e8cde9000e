// The system's push button and list box windows: TWindows wrapping a Qt
// button and a Qt list, and the horizontal extent a list box needs for its
// longest item.
#pragma once

#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string_view>

#include "controls/window/window.h"

class QPainter;
class QPixmap;

namespace controls {

// What an owner-drawn button is to draw: the painter on the button, its
// rectangle and state.
struct TDrawItem {
  QPainter *Painter = nullptr;
  QRect Rect;
  bool Pressed = false;
  bool Focused = false;
  bool Disabled = false;
};

class TRpButton : public TWindow {
  Q_OBJECT
public:
  explicit TRpButton(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

  TNotifyEvent OnClick;
  // When set, draws the button in place of the toolkit.
  std::function<void(TRpButton *sender, const TDrawItem &item)> OnDrawItem;

  QPushButton *Button() const { return button_; }
  void SetBitmap(const QPixmap &bitmap);
  // Fires OnClick; a press of the button calls it.
  virtual void Click();

protected:
  bool WndProc(QEvent *event, const TPrevious &previous) override;

private:
  QPushButton *button_ = nullptr;
};

class TRpListBox : public TWindow {
  Q_OBJECT
public:
  explicit TRpListBox(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

  QListWidget *List() const { return list_; }
  // Appends a GBK text; returns its index.
  int AddString(std::string_view text);
  std::intptr_t GetItemData(int index) const;
  void SetItemData(int index, std::intptr_t data);
  // The selected index, -1 when none.
  int GetItemIndex() const { return list_->currentRow(); }

private:
  QListWidget *list_ = nullptr;
};

// The width a list needs to show its longest item: the sample "abcdef你好"
// (10 bytes) is measured in the list's font, each item is its byte length
// tenths of that (rounded half to even), the widest of them and minWidth,
// plus 100.
int ListBoxExtentWidth(const QListWidget *list, int minWidth);
// Lets the list scroll sideways over ListBoxExtentWidth (list, 0).
void SetListBoxExtent(QListWidget *list);

} // namespace controls
