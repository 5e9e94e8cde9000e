// "其他软件用户代码与Ostrel系统对应关系": the editor of the import mapping
// files over TMappingFiles (mapping_files.h), which holds its rules.
#pragma once

#include <QDialog>

#include "import/mapping_files.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace import {

class TfrmEditUserTAble : public QDialog {
  Q_OBJECT
public:
  TfrmEditUserTAble(taskmodel::TTask &task, QWidget *owner);

  TMappingFiles &Files() { return files_; }
  QTabWidget *Tabs() const { return tabs_; }
  QPlainTextEdit *UnitMapMemo() const { return unitMap_; }
  QPlainTextEdit *ReportTableMemo() const { return reportTable_; }
  QPlainTextEdit *CtaisMemo() const { return ctais_; }
  QLineEdit *TotalEdit() const { return total_; }
  QLineEdit *LocalPositionsEdit() const { return localPositions_; }
  QCheckBox *AllColumnsBox() const { return allColumns_; }
  QLabel *LineLabel() const { return lineLabel_; }

  // "确定": the texts checked and written; the dialog stays open on a
  // fault or a CTAIS line the user did not accept.
  void Confirm();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *MemoPage(QPlainTextEdit *&memo, const char *infoFile);
  void ShowReportTableLine();

  TMappingFiles files_;
  QTabWidget *tabs_ = nullptr;
  QPlainTextEdit *unitMap_ = nullptr;
  QPlainTextEdit *reportTable_ = nullptr;
  QPlainTextEdit *ctais_ = nullptr;
  QLineEdit *total_ = nullptr;
  QLineEdit *localPositions_ = nullptr;
  QCheckBox *allColumns_ = nullptr;
  QLabel *lineLabel_ = nullptr;
};

// "读入其他数据参数设置" for a task that is not an SDMS task.
void EditCtaisMapping(taskmodel::TTask &task, QWidget *owner);

} // namespace import
