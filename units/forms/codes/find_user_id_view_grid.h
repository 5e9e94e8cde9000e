// The dialog "用户代码查询": the user types the beginning of a unit code and
// picks the whole code from a drop-down list of the current period's codes
// (unit_code_search.h). Down moves into the list; Enter or a click takes
// the code. OK gives the typed text, which need not be a candidate.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace calc {
class TTaskCalc;
}

namespace units::forms {

class TFindUserIdViewGrid : public QDialog {
public:
  TFindUserIdViewGrid(std::vector<std::string> codes, const std::string &unitCodeCaption,
                      QWidget *parent = nullptr);

  QLabel *Label1;
  QLineEdit *Find_id;
  QListWidget *Lst_Info;
  QPushButton *BitBtn2, *BitBtn1;

  // The trimmed text of the code edit.
  std::string Code() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FindIdChanged();
  void TakeListText();

  std::vector<std::string> codes_;
  bool navigating_ = false;
};

// The chosen code with blanks trimmed, or empty when cancelled.
std::string RunFindUnitCode(QWidget *parent, calc::TTaskCalc &calc);

} // namespace units::forms
