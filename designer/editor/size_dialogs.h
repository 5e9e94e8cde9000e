// The two size dialogs that show a size in points (the sheet's pixels)
// beside its centimetres: the one-value size dialog of the row height,
// column width and margin commands, and "表样行列", the rows, columns and
// default sizes of a new sheet. Their rules are designer/surface's
// (size_units.h); the windows only show and forward.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QLabel;

namespace designer::editor {

class TInputStringDlg : public QDialog {
public:
  TInputStringDlg(const std::string &caption, const std::string &prompt, const std::string &initial,
                  int maxLength, QWidget *parent = nullptr);

  QLineEdit *PointsBox() const { return points_; }
  QLineEdit *CmBox() const { return cm_; }
  QPushButton *OkButton() const { return ok_; }
  // Steps the up-down control (0 to 1000) by one.
  void StepPoints(int step);
  std::string Result() const;

  void accept() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // The box's check on leaving it: false after the message, the box's text
  // selected and the focus back in it.
  bool CheckPoints();
  bool CheckCm();
  // Sets the other box's text as a conversion, not as typing.
  void SetOther(QLineEdit *box, const std::string &text);
  void Refocus(QLineEdit *box);

  std::string prompt_;
  QLineEdit *points_;
  QLineEdit *cm_;
  QPushButton *ok_;
  int position_ = 0;
  bool shown_ = false;
  bool syncing_ = false;
  bool refocusing_ = false;
  QLineEdit *lastTyped_ = nullptr;
};

// caption, prompt, initial text, maximum length -> the points box's text.
bool InputSizeDialog(const std::string &caption, const std::string &prompt,
                     const std::string &initial, int maxLength, std::string &result);

class TSetNewRPForm : public QDialog {
public:
  TSetNewRPForm(int rows, int cols, int rowHeight, int colWidth, bool variableLength,
                bool infoTable, QWidget *parent = nullptr);

  QLineEdit *Row = nullptr;
  QLineEdit *Col = nullptr;
  QLineEdit *RowH = nullptr;
  QLineEdit *ColW = nullptr;
  QLineEdit *RowHMM = nullptr;
  QLineEdit *ColWMM = nullptr;
  QCheckBox *TotalRow = nullptr;
  QPushButton *OkButton = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void UpdateOk();
  bool BoxAccepted(QLineEdit *box) const;
  void CountChanged(QLineEdit *box);
  void PointsChanged(QLineEdit *points, QLineEdit *cm);
  void CmChanged(QLineEdit *cm, QLineEdit *points);

  bool badCm_ = false;
};

// The rows, columns, row height and column width of a new sheet, read from
// and, when confirmed, written back to the caller's values. `infoTable`:
// the new-task wizard is making the task's information table.
bool ShowSheetSizeDialog(int &rows, int &cols, int &rowHeight, int &colWidth, bool variableLength,
                         bool infoTable = false, bool *totalRow = nullptr);

} // namespace designer::editor
