// The choice of periods for batch totals ("选择报表期"): a check list of
// the task's periods, all ticked at first, with "全选" and "全不选".
// "开始" with nothing ticked is refused and the dialog stays open.
#pragma once

#include <QDialog>
#include <QListWidget>

#include <string>
#include <vector>

class QPushButton;

namespace taskmodel {
class TTask;
}

namespace totals {

inline constexpr const char *ChooseSumPeriodsCaption = "选择报表期";
inline constexpr const char *NoSumPeriodText = "至少选择一个报表期";

// A check list of period codes, each shown by its caption for the period
// kind, in bold.
class TBBQCheckListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TBBQCheckListBox(int bbqKind, QWidget *parent = nullptr);

  void AddBbq(const std::string &code);
  void ClearBbqs() { clear(); }
  // The ticked codes, in item order.
  std::vector<std::string> CheckedBbqs() const;
  void CheckAll() { SetAllChecked(true); }
  void UncheckAll() { SetAllChecked(false); }

private:
  void SetAllChecked(bool on);
  int kind_;
};

class TfrmSelecthzbbq : public QDialog {
  Q_OBJECT
public:
  TfrmSelecthzbbq(const taskmodel::TTask &task, QWidget *parent = nullptr);

  TBBQCheckListBox *List = nullptr;
  QPushButton *BtnStart = nullptr; // "开始"
  QPushButton *BtnCancel = nullptr;
  QPushButton *BtnAll = nullptr;  // "全选"
  QPushButton *BtnNone = nullptr; // "全不选"

  void accept() override;
};

// The dialog; true on "开始" with the ticked periods in list order.
bool ChooseSumPeriods(const taskmodel::TTask &task, std::vector<std::string> &periods,
                      QWidget *parent = nullptr);

} // namespace totals
