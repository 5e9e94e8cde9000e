// The window of cell-value adjustment ("表元数据调整"): the adjustment text
// (a number or a formula) with a note on its forms. "确定" stays open while
// the text is refused (cell_adjust.h).
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QPlainTextEdit;

namespace totals {

class TfrmAdjustCellValue : public QDialog {
  Q_OBJECT
public:
  TfrmAdjustCellValue(const std::string &text, QWidget *parent = nullptr);
  std::string Text() const;
  void accept() override;

  QComboBox *fadjustExp = nullptr;
  QPlainTextEdit *Note = nullptr;
};

} // namespace totals
