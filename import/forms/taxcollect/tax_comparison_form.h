// "征管数据对比": the comparison of a source with the task's data shown in
// two grids (the task's values above, the source's below) by outcome, the
// differing values red, the source's values written back and the failed
// rows exported. The rules live in TManageTaxDataModel; the window shows
// and forwards.
#pragma once

#include <QDialog>

#include "import/taxcollect/tax_comparison.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace import {

inline constexpr const char *ComparedListFileName = "comparezb.txt";
inline constexpr const char *WriteBackListFileName = "rewritezb.txt";
inline constexpr const char *ToleranceKey = "ZGWC";

// One line of a row's details.
struct TDetailItem {
  std::string Title, Source, Task;
  bool Differs = false;
};

class TManageTaxDataModel {
public:
  TManageTaxDataModel(taskmodel::TTask &task, calc::TTaskReportTables &tables);

  // The view's caption and the outcome it shows; views 0 to 3.
  static const char *ViewText(int view);
  static const char *ViewOption(int view);

  // The source and its indicator lists: the compared and write-back
  // references kept in the task that the source's header offers, all of
  // them when none is kept.
  void SetFile(const std::string &file);
  // Builds the comparison with the tolerance (kept as "ZGWC"); false when
  // the file is missing or invalid fields were not ignored.
  bool Open();
  std::vector<int> ViewRows() const { return Comparison.RowsOf(ViewOption(View)); }
  bool CanExport() const;
  bool CanWriteBack() const;
  // The source's values of the write-back list into the task.
  void WriteBackRows(const std::vector<int> &rows);
  // The details of a row: one line per indicator for a row only one side
  // has, else the compared indicators that disagree, else "对比成功".
  std::vector<TDetailItem> DetailsOf(const TComparisonRow &row) const;
  // Keeps a list in the task's resource folder (not for a read-only
  // login, whose choice holds for the window only).
  void KeepList(const char *name, const std::vector<std::string> &list) const;
  // The value is drawn red: a compared indicator whose sides disagree.
  bool Differs(const TComparisonRow &row, const TComparisonField &field) const;

  TTaxComparison Comparison;
  std::string File, ToleranceText;
  int View = 1;
  std::vector<std::string> Compared, WriteBack;
  // The source's header references, ID and NAME left out (text sources).
  std::vector<std::string> Candidates;

private:
  std::vector<std::string> KeptList(const char *name, const std::vector<std::string> &candidates,
                                    bool &found) const;
  taskmodel::TTask &task_;
};

// "指标选择": the candidates with their cells' titles, the chosen ones
// ticked; OK replaces the chosen list by the ticked candidates in order.
class TfrmZBSelect : public QDialog {
  Q_OBJECT
public:
  TfrmZBSelect(const taskmodel::TTask &task, const std::vector<std::string> &candidates,
               const std::vector<std::string> &chosen, const std::string &title, QWidget *owner);
  QListWidget *List() const { return list_; }
  std::vector<std::string> Ticked() const;

private:
  QListWidget *list_ = nullptr;
};

// The indicator dialog; true on OK, with `chosen` replaced.
bool ShowZbSelect(const taskmodel::TTask &task, const std::string &title,
                  const std::vector<std::string> &candidates, std::vector<std::string> &chosen,
                  QWidget *owner);

class TfrmManageTaxData : public QDialog {
  Q_OBJECT
public:
  TfrmManageTaxData(taskmodel::TTask &task, calc::TTaskReportTables &tables, QWidget *owner);
  TManageTaxDataModel &Model() { return model_; }
  QComboBox *ViewBox() const { return views_; }
  QLabel *CountLabel() const { return count_; }
  QTableWidget *TaskGrid() const { return taskGrid_; }
  QTableWidget *SourceGrid() const { return sourceGrid_; }
  QPushButton *WriteBackButton() const { return writeBack_; }
  QPushButton *WriteBackAllButton() const { return writeBackAll_; }
  QPushButton *ExportButton() const { return export_; }
  QPushButton *CompareSetButton() const { return compareSet_; }
  QPushButton *WriteBackSetButton() const { return writeBackSet_; }
  // "对比指标设置" and "回写指标设置".
  void ChooseCompared();
  void ChooseWriteBack();
  // The details of the shown row (a double click on the upper grid).
  void ShowDetails(int gridRow);
  // "重新比对": builds again and shows the view.
  void Compare();
  void ShowView(int view);
  void WriteBackSelected();
  void WriteBackAll();
  void ExportExcel();

private:
  void Fill();
  TManageTaxDataModel model_;
  QComboBox *views_ = nullptr;
  QLabel *count_ = nullptr;
  QLineEdit *tolerance_ = nullptr;
  QTableWidget *taskGrid_ = nullptr, *sourceGrid_ = nullptr;
  QPushButton *writeBack_ = nullptr, *writeBackAll_ = nullptr, *export_ = nullptr;
  QPushButton *compareSet_ = nullptr, *writeBackSet_ = nullptr;
  std::vector<int> shown_;
};

// The indicators of a comparison text chosen before its window opens,
// kept in comparezb.txt; false when cancelled.
bool ChooseCompareZbs(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                      const std::string &title, const std::string &file, QWidget *owner);

// "对比征管数据" on a chosen file, or the comparison text of an answer.
void CompareTaxData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                    const std::string &file, QWidget *owner);

} // namespace import
