// Tool windows that hold the main window's commands: a visible top-level
// window that stays on top (the find window, the change-log viewer),
// other than the about box (the audit pane does not stay on top). Tips, balloon hints and
// frameless pop-ups stay on top too but are no windows of their own.
// The watch tells the main window whenever such a window opens or closes,
// so that the command states never outlive the window that set them.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace runtime {

// Whether the window holds the commands of the main window `owner`.
bool HoldsCommands(const QWidget &window, const QWidget &owner);

// Watches every window of the application while it lives (a child of the
// main window); `changed` runs once after a burst of openings and closings.
class TToolWindowWatch : public QObject {
public:
  TToolWindowWatch(QWidget &owner, std::function<void()> changed);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget &owner_;
  std::function<void()> changed_;
  bool pending_ = false;
};

} // namespace runtime
