// The analysis-report editor ("分析报告"): the task's templates in a
// list, the selected one in the template page and its generated report
// in the report page. A syntax check puts the caret where the fault is.
#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "reports/analyse_templet.h"
#include "reports/templet_files.h"

class QListWidget;
class QTabWidget;
class QTextEdit;

namespace reports {

class TfrmAnlalyseTemple : public QDialog {
  Q_OBJECT
public:
  TfrmAnlalyseTemple(const std::string &taskFolder, ITempletHost &host, QWidget *owner);

  QListWidget *List() const { return list_; }
  QTabWidget *Pages() const { return pages_; }
  QTextEdit *TemplateView() const { return templet_; }
  QTextEdit *ReportView() const { return report_; }
  TTempletFiles &Files() { return files_; }

  void NewTemplet();
  // "导入": a .rtf or .txt file becomes a new entry (renamed with a notice
  // when its name is taken).
  void ImportTemplet(const std::string &path);
  // "导出"/"另存报告": the current view as rich text, or plain text for ".txt".
  void SaveCurrentAs(const std::string &path);
  void DeleteSelected();
  void RenameSelected();
  void SaveTemplet();
  // "语法检查": true when the template passed.
  bool SyntaxCheck();
  // Check and run into the report page; the report is saved.
  bool Generate();
  void Select(int row);
  // The template view, or the report view on the report page.
  QTextEdit *CurrentView() const;
  // Inserts at the template's caret (template page, an entry selected).
  void InsertDirective(const std::string &directive);
  // "查找": selects the next match (case ignored); "没有找到:" when none.
  bool FindNext(const std::string &text, bool fromStart);
  // "替换" of every match; "没有找到" when none. The number replaced.
  int ReplaceAll(const std::string &text, const std::string &replacement);

private:
  std::string Current() const;
  // Shows the failure's text and puts the caret at its position.
  void ShowErrorAtPosition(const std::string &failure);

  TTempletFiles files_;
  ITempletHost &host_;
  QListWidget *list_;
  QTabWidget *pages_;
  QTextEdit *templet_, *report_;
  int shown_ = -1;
};

// The editor on the open task (the command "分析报告").
void ShowAnalysisReportEditor(const std::string &taskFolder, ITempletHost &host, QWidget *owner);

} // namespace reports
