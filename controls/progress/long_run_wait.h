// The wait window of long runs (totals, batch calculations, imports,
// packaging) and the progress object that drives it.
//
// While a wait runs the program's other windows are disabled, so that no
// command (nor the one that started the run) starts again while the run pumps
// messages. The stop button asks first; a confirmed stop hides the window at
// once and makes the run's next Step, SetCount or CheckCancel raise
// ECancelException. The other windows stay disabled until the run has
// unwound to its EndWait: a stop never lets a command in while the run still
// cleans up. THZWaitScope pairs BeginWait with EndWait on every way out.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "controls/progress/wait_rules.h"
#include "controls/progress/window_lock.h"
#include "controls/progress/window_progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace controls {

// The window: elapsed time, record count, message line, bar and stop button.
// It only shows what its object tells it; closing it by hand is refused.
class THZWaitForm : public QWidget {
  Q_OBJECT
public:
  THZWaitForm();

  QLabel *Label1 = nullptr; // "已经花费时间："
  QLabel *Label2 = nullptr; // elapsed time
  QLabel *Label3 = nullptr; // "处理记录条数："
  QLabel *Label4 = nullptr; // counter
  QLabel *Label5 = nullptr; // message line
  QPushButton *BitBtn2 = nullptr;
  QProgressBar *ProgressBar1 = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
};

class THZWaitObj : public TWindowProgress {
public:
  // References held by runs count but never free it; its owner does.
  explicit THZWaitObj(THZWaitRules::Clock clock = {});
  ~THZWaitObj() override;

  void BeginWait(const std::string &caption);
  void EndWait();
  void ResetDisplay();
  void SetMax(int32_t value);
  // One record: counts it and, when the display is due, shows it, pumps
  // messages and raises ECancelException after a confirmed stop.
  void Step();
  // Counter and bar set to the value; then as Step when the display is due.
  void SetCount(int32_t value);
  void SetPosition(int32_t value);
  bool IsHidden() const;
  void ShowStopButton(bool visible);
  THZWaitForm *GetForm();
  // The stop button: asks "您确实希望终止吗？"; on Yes the window hides and
  // the stop is asked.
  void ConfirmStop();
  bool Running() const { return lock_.Held(); }
  const THZWaitRules &Rules() const { return rules_; }
  // Run after every EndWait, so that the main window recomputes which of its
  // commands are enabled.
  std::function<void()> OnWaitEnded;

  // IProgress; the caption is the form's title.
  void SetMessage(const std::string &text) override;
  void SetDetail(const std::string &text) override { SetMessage(text); }
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  // Sets the count to n (not adds n).
  void Advance(int32_t n, int bar) override { SetCount(n); }
  void Step(int bar) override { Step(); }
  void SetPosition(int32_t value, int bar) override { SetPosition(value); }
  int32_t GetMax(int bar) override { return rules_.Max(); }
  int32_t GetPosition(int bar) override { return rules_.Position(); }
  bool IsCancelled() const override { return rules_.StopRequested(); }
  void CheckCancel() override;
  QWidget *GetHandle() override { return GetForm(); }

private:
  void ShowBar();
  void ShowCounts();
  void RaiseWhenStopped();

  THZWaitRules rules_;
  QPointer<THZWaitForm> form_;
  TWindowLock lock_;
};

// The program's one wait object, made on first use.
THZWaitObj &HZWaitObj();

// BeginWait now, EndWait on every way out of the scope.
class THZWaitScope {
public:
  THZWaitScope(THZWaitObj &wait, const std::string &caption) : wait_(wait) {
    wait_.BeginWait(caption);
  }
  ~THZWaitScope() { wait_.EndWait(); }
  THZWaitScope(const THZWaitScope &) = delete;
  THZWaitScope &operator=(const THZWaitScope &) = delete;

private:
  THZWaitObj &wait_;
};

} // namespace controls
