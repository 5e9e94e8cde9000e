// "新建": the kind and size of a new sheet. The kinds are offered by the
// task's database state; sizes are typed in pixels or centimetres and
// come back in pixels.
#pragma once

#include <QDialog>

#include "designer/model/sheet_management.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace designer::model::forms {

inline constexpr const char *BadSheetSizeText =
    "行数和列数必须为1到255之间的整数，行高和列宽必须为数字!";

struct TNewSheetChoice {
  int Kind = 0;
  int Rows = 24;
  int Cols = 10;
  int RowHeight = 22;
  int ColWidth = 72;
};

class TNewItemForm : public QDialog {
public:
  TNewItemForm(bool mayChangeDb, QWidget *parent = nullptr);

  QListWidget *Kinds() const { return kinds_; }
  QLineEdit *RowsEdit() const { return rows_; }
  QLineEdit *ColsEdit() const { return cols_; }
  QLineEdit *RowHeightEdit() const { return rowHeight_; }
  QComboBox *RowHeightUnit() const { return rowHeightUnit_; }
  QLineEdit *ColWidthEdit() const { return colWidth_; }
  QComboBox *ColWidthUnit() const { return colWidthUnit_; }
  // The confirmed entry's kind and the sizes; values whose text is not a
  // number keep what the choice held.
  TNewSheetChoice Choice(TNewSheetChoice start = {}) const;
  // A size that is not a number, or rows and columns outside 1 to 255,
  // are refused with the edit focused.
  void accept() override;

private:
  void KindChanged(int row);

  std::vector<TNewSheetKind> offered_;
  QListWidget *kinds_;
  QLineEdit *rows_, *cols_, *rowHeight_, *colWidth_;
  QComboBox *rowHeightUnit_, *colWidthUnit_;
};

// False when cancelled.
bool ChooseNewSheetKind(bool mayChangeDb, TNewSheetChoice &choice, QWidget *parent = nullptr);

} // namespace designer::model::forms
