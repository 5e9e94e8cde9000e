// The period choice ("选择报表期": a check list of codes the user keeps or
// drops) and the add-period dialog ("新增报表期": a proposed code the user
// moves period by period, refused when the task has it already). Both are
// made per call, shown modally through RunDialog and freed.
#pragma once

#include <QDialog>

#include <string>

#include "platform/rtl/string_list.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace taskmodel {
class TTask;
}

namespace units::forms {

inline constexpr const char *SelectBbqsCaption = "选择报表期";
inline constexpr const char *NoBbqCheckedText = "至少选择一个报表期!";
inline constexpr const char *AddBbqCaption = "新增报表期";
inline constexpr const char *AddBbqHint = "要快速翻动请按住上下箭头键不放";
inline constexpr const char *EmptyBbqText = "请输入报表期！";
inline constexpr const char *BbqExistsText = "报表期已存在！";

// The record of the add-period dialog: filled by the caller, read back
// after it.
struct TAddBbqInf {
  const rtl::TStringList *BbqList = nullptr; // the task's periods (only asked)
  std::string StartBbq;
  std::string CurBbq; // starts as StartBbq; the result
  int Kind = 0;
  // The up-down position: 0 at the start; each period later is one lower.
  int Position = 0;
};

inline constexpr int kAddBbqReach = 10000;

// Moves to the position (held within ±kAddBbqReach): the current code
// becomes the start shifted by -position periods (BbqAfter), empty where
// no code is.
void SetAddBbqPosition(TAddBbqInf &inf, int position);
// Why "确定" cannot close with the current code; empty when it may.
std::string AddBbqRefusal(const TAddBbqInf &inf);

class TSelectBbqsForm : public QDialog {
public:
  TSelectBbqsForm(const rtl::TStringList &codes, int kind, QWidget *parent = nullptr);

  void CheckAll(bool checked);
  // The checked codes in list order.
  rtl::TStringList CheckedCodes() const;
  // Refused while nothing is checked.
  void accept() override;

  QListWidget *List() const { return list_; }

private:
  rtl::TStringList codes_;
  QListWidget *list_;
};

class TAddBbqForm : public QDialog {
public:
  TAddBbqForm(TAddBbqInf &inf, QWidget *parent = nullptr);

  // The up arrow: the next period; the down arrow: the previous one.
  void StepUp();
  void StepDown();
  // Refuses an empty code or one the task has, in an error box.
  void accept() override;
  // Cancelling, also from the system menu, clears the current code.
  void reject() override;

  QLineEdit *Edit() const { return edit_; }
  QLabel *KindLabel() const { return kindLabel_; }
  QToolButton *UpButton() const { return up_; }
  QToolButton *DownButton() const { return down_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ShowCurrent();

  TAddBbqInf &inf_;
  QLineEdit *edit_;
  QLabel *kindLabel_;
  QToolButton *up_, *down_;
};

// The periods of the list the user keeps checked (shown as captions of the
// task's kind); true on "确定", the list then holding the checked codes in
// their order. A cancel leaves the list as it was.
bool RunSelectBbqs(const taskmodel::TTask &task, rtl::TStringList &codes,
                   QWidget *owner = nullptr);
// The chosen new period, or an empty text when cancelled.
std::string InputNewBbq(QWidget *owner, const taskmodel::TTask &task, const std::string &startBbq,
                        int kind);

} // namespace units::forms
