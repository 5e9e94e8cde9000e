// TSltSheetForm, "请选择一个Sheet": the worksheets of a workbook, one of
// which becomes a sheet of its own. "确定" is enabled while a worksheet is
// selected; a double click on one presses it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace designer::shell::excel {

inline constexpr const char *WorksheetChoiceCaption = "请选择一个Sheet";

class TSltSheetForm : public QDialog {
public:
  explicit TSltSheetForm(const std::vector<std::string> &names, QWidget *parent = nullptr);

  QListWidget *List() const { return list_; }
  QPushButton *OkButton() const { return ok_; }
  // The selected worksheet's index in the names given, -1 when none.
  int Chosen() const;

private:
  QListWidget *list_ = nullptr;
  QPushButton *ok_ = nullptr;
};

// The index of the worksheet the clerk chose, -1 when cancelled.
int ChooseWorksheet(const std::vector<std::string> &names, QWidget *parent = nullptr);

} // namespace designer::shell::excel
