// A tool button that drops down a borderless, always-on-top window holding
// a tree and reports the tree item the user double-clicks. The owner fills
// the tree and decides what the reported item means.
#pragma once

#include <QPoint>
#include <QRect>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace controls {

// Where the drop-down's top left corner goes: the button's bottom left
// corner (screen coordinates), or, when less than the form's height is left
// below it to the screen's bottom edge, above the button, never above 0.
QPoint DropDownPosition(const QRect &buttonOnScreen, int formHeight, int screenBottom);

// The drop-down: no border but a dark one-pixel edge, 224 by 208, on top
// of every window, one tree filling it.
class TFormTreeView : public QWidget {
public:
  TFormTreeView();
  QTreeWidget *TreeView;

protected:
  void paintEvent(QPaintEvent *event) override;
};

class TToolButton2 : public QToolButton {
public:
  // Sender is the tree, Item its selected item; Accept starts true and,
  // left true, closes the drop-down.
  using TTreeSelectEvent =
      std::function<void(QTreeWidget *sender, QTreeWidgetItem *item, bool &accept)>;

  // The owner is the tool bar.
  explicit TToolButton2(QWidget *toolBar);
  ~TToolButton2() override;

  QTreeWidget *Tree() const { return form_->TreeView; }
  TFormTreeView *Form() const { return form_.get(); }
  bool IsDropped() const { return dropped_; }
  void SetOnTreeSelect(TTreeSelectEvent handler) { onTreeSelect_ = std::move(handler); }
  // Puts the button last on its tool bar.
  void PlaceLast();
  void ShowDropDown(bool show);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void TreeDoubleClicked();
  // Hidden without a pick: the focus goes back to the tool bar's owner.
  void CloseWithoutPick();

  std::unique_ptr<TFormTreeView> form_; // a window of its own, freed with the button
  bool dropped_ = false;
  TTreeSelectEvent onTreeSelect_;
};

} // namespace controls
