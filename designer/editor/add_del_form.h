// TAddDelForm: "增删行列", the start and count of rows or columns to insert
// or delete. Rows are typed as numbers, columns as numbers or as one or two
// letters ("aa" is column 27); anything else leaves OK disabled.
#pragma once

#include <QDialog>

#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace designer::model {
class TRPdatagrid;
}

namespace designer::editor {

enum TAddDelKind { adAddRows = 1, adDeleteRows = 2, adAddCols = 3, adDeleteCols = 4 };

// The start typed for rows (a number) or columns (a number or letters); 0
// when it does not convert.
int ParseLineStart(const std::string &text, bool columns);

class TAddDelForm : public QDialog {
public:
  TAddDelForm(int kind, int start, int count, QWidget *parent = nullptr);

  QLineEdit *StartEdit() const { return start_; }
  QLineEdit *CountEdit() const { return count_; }
  QPushButton *OkButton() const { return ok_; }
  QRadioButton *BeforeButton() const { return before_; }
  // 0 when the boxes hold no valid start or count.
  int Start() const;
  int Count() const;
  bool Before() const;

private:
  void Check();

  bool columns_;
  QLineEdit *start_ = nullptr;
  QLineEdit *count_ = nullptr;
  QPushButton *ok_ = nullptr;
  QRadioButton *before_ = nullptr;
};

// Runs the dialog and the grid's operation. count: 0 when cancelled, -1
// when the operation was refused or the numbers did not convert, else the
// lines changed; start and before as used.
void ShowAddDelDialog(int kind, int &start, int &count, model::TRPdatagrid &grid, bool &before,
                      QWidget *parent = nullptr);

} // namespace designer::editor
