// The wait window of batch refreshes: a title and a message line, the
// running clock and step count (refreshed at most once a second), a cycling
// bar and an overall bar that slows down near its end. The stop button asks
// first; the next StepWait then raises ECancelException and forgets the stop.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "controls/progress/progress_bars.h"
#include "controls/progress/wait_rules.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace controls {

class TFormwait2 : public QWidget {
  Q_OBJECT
public:
  explicit TFormwait2(THZWaitRules::Clock clock = {});

  // Shows the window when hidden; an empty caption keeps the one there is.
  void StartWait(const std::string &caption);
  // The title line (title) or the message line.
  void SetText(const std::string &text, bool title);
  void StepWait(bool cycling);
  void ResetBar(bool cycling);
  void SetBarMax(int32_t value, bool cycling);
  // The stop button: asks "您确实希望终止吗？"; on Yes the stop is asked.
  void ConfirmStop();
  bool StopRequested() const { return clock_.StopRequested(); }
  const TBatchWaitBars &Bars() const { return bars_; }

  QLabel *Label1 = nullptr; // title line
  QLabel *Label2 = nullptr; // message line
  QLabel *Label3 = nullptr;
  QLabel *Label4 = nullptr; // elapsed time
  QLabel *Label5 = nullptr;
  QLabel *Label6 = nullptr; // step count
  QPushButton *Button1 = nullptr;
  QProgressBar *ProgressBar1 = nullptr; // cycling
  QProgressBar *ProgressBar2 = nullptr; // overall

private:
  void ShowBars();

  TBatchWaitBars bars_;
  // The clock, the step count and the stop; its bar is not used.
  THZWaitRules clock_;
  int64_t lastDisplay_ = 0;
};

// The program's one batch wait window, made on first use and freed when the
// application quits.
TFormwait2 *GetWait2Form();

} // namespace controls
