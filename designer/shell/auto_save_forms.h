// The auto-save windows: the setting dialog TfmAutoSave ("自动存盘设置",
// the eight intervals in two columns) and the countdown Tautosavewaitform
// ("自动保存", eight seconds, then the task is saved unless the clerk gives
// up).
#pragma once

#include <QDialog>
#include <QTimer>

#include <array>

class QLabel;
class QRadioButton;

namespace designer::shell {

class TfmAutoSave : public QDialog {
public:
  // An index outside the list starts at 0.
  TfmAutoSave(int index, QWidget *parent = nullptr);
  int Index() const;
  void SetIndex(int index);

private:
  std::array<QRadioButton *, 8> items_{};
};

inline constexpr int AutoSaveCountdownSeconds = 8;

class Tautosavewaitform : public QDialog {
public:
  explicit Tautosavewaitform(QWidget *parent = nullptr);
  int SecondsLeft() const { return secondsLeft_; }
  // One second passed: at 0 the window closes with the answer "save".
  void Tick();
  // "立即保存" and "放弃".
  void SaveNow() { accept(); }
  void GiveUp() { reject(); }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void ShowCount();
  int secondsLeft_ = AutoSaveCountdownSeconds;
  QLabel *label_ = nullptr;
  QTimer timer_;
};

// Runs the countdown; true to save now, false when the clerk gave up.
bool AskAutoSave(QWidget *owner);

} // namespace designer::shell
