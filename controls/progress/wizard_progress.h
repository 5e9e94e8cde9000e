// The progress form of the exchange and import wizards: a state line, two
// labels its owners set, two bars and a log. Two sinks drive it: the main
// one (bar 1 goes to the second bar, any other to the first) and one for the
// second bar only. The owning wizard sets Cancelled from its own stop
// button; the sinks raise ECancelException at their next CheckCancel.
// The form owns one reference to each sink; a sink that outlives its form
// does nothing.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "controls/progress/window_progress.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace controls {

class TfrmVclProgress2;

class TVclProgress2 : public TWindowProgress {
public:
  explicit TVclProgress2(TfrmVclProgress2 *form);

  void SetCaption(const std::string &text) override {}
  void SetMessage(const std::string &text) override;
  // Pumps messages, then adds a line to the log.
  void SetDetail(const std::string &text) override;
  // min and max, max raised to min, and the step.
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  void Advance(int32_t n, int bar) override;
  void Step(int bar) override;
  void SetPosition(int32_t value, int bar) override;
  int32_t GetMax(int bar) override;
  int32_t GetPosition(int bar) override;
  bool IsCancelled() const override;
  // Pumps messages, then raises after the owner's stop.
  void CheckCancel() override;

protected:
  // The bar control the operation means and its step; nullptr once the form
  // is gone.
  virtual QProgressBar *BarOf(int bar) const;
  int32_t &StepOf(QProgressBar *bar);

  QPointer<TfrmVclProgress2> form_;
};

// The second bar's sink: every bar operation acts on the second bar.
class TVclProgress3 : public TVclProgress2 {
public:
  using TVclProgress2::TVclProgress2;

  // max is not raised to min here.
  void SetRange(int32_t min, int32_t max, int32_t step, int bar) override;
  // Moves without pumping messages.
  void Advance(int32_t n, int bar) override;

protected:
  QProgressBar *BarOf(int bar) const override;
};

class TfrmVclProgress2 : public QWidget {
  Q_OBJECT
public:
  explicit TfrmVclProgress2(QWidget *parent = nullptr);

  lib::IProgress *MainProgress() { return main_.Get(); }
  lib::IProgress *SecondProgress() { return second_.Get(); }

  QLabel *lblState = nullptr;
  QLabel *Label14 = nullptr;
  QLabel *labelBbq = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  QProgressBar *ProgressBar2 = nullptr;
  QPlainTextEdit *Memo1 = nullptr;
  // Set by the owning wizard's stop button.
  bool Cancelled = false;
  // The steps of ProgressBar1 and ProgressBar2.
  int32_t Steps[2] = {1, 1};

private:
  lib::TIntfRef<lib::IProgress> main_;
  lib::TIntfRef<lib::IProgress> second_;
};

// Shows or hides the second bar.
void ShowSecondBar(TfrmVclProgress2 *form, bool visible);

} // namespace controls
