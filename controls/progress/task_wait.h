// The "打开任务" window shown while a task and its reports are opened. It
// implements IProgress for the opening code but cannot be stopped, and the
// user cannot close it. Interface references neither keep nor free it.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "controls/progress/window_progress.h"

class QLabel;
class QProgressBar;

namespace controls {

class TfmWait : public QWidget, public TWindowProgress {
  Q_OBJECT
public:
  TfmWait();

  void SetTitle(const std::string &text);

  QLabel *Label2 = nullptr; // title line
  QLabel *Label1 = nullptr; // message line
  QLabel *Label3 = nullptr; // detail line
  QProgressBar *PB1 = nullptr;

  // IProgress; the caption is the window's title, the bar operations act
  // on bar 0 only, and nothing stops it.
  void SetMessage(const std::string &text) override;
  void SetDetail(const std::string &text) override;
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  // Steps the bar, repaints and pumps messages.
  void Step(int bar) override;
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override;
  int32_t GetPosition(int bar) override;

protected:
  void closeEvent(QCloseEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  int32_t step_ = 1;
};

// The program's one task-opening window, made on first use and freed when
// the application quits.
TfmWait *GetWaitForm();

// Moves a bar control by its step; past its maximum it starts again at its
// minimum, as bar controls do.
void StepBarControl(QProgressBar *bar, int32_t step);
// Moves a bar control by n, kept within its range.
void MoveBarControl(QProgressBar *bar, int32_t n);
// Sets a bar control to the value, kept within its range.
void SetBarControlPosition(QProgressBar *bar, int32_t value);

} // namespace controls
