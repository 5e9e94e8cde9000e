// The audit pane "审核": the list of failed checks of the current unit, the
// detail of the selected one (formula, prompt, values of both sides) and
// its explanation note. The rules are in TAuditPaneModel; this widget shows
// them and forwards the buttons to the workbook through its hooks.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "sheet/model/audits/audit_pane_model.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace sheet {

class TAuditPane : public QWidget {
public:
  explicit TAuditPane(sheet::model::TAuditPaneModel &model, QWidget *parent = nullptr);

  // Hooks of the workbook: bring the report's sheet forward (cells are
  // marked already), re-run the last audit, print the list lines (else
  // they go to the desktop's print command as text), choose
  // the file to save into (empty: cancelled) and ask whether to append.
  std::function<void(taskmodel::TReport &)> ShowReport;
  std::function<void()> Rerun;
  std::function<void(const std::vector<std::string> &)> PrintLines;
  std::function<std::string()> ChooseSaveFile;
  std::function<bool()> AskAppend;
  // After the pane closed (its marks are gone): repaint the sheet.
  std::function<void()> Closed;

  // The caption after "审核结果：", e.g. the audited report's name.
  void SetResultCaption(const std::string &caption);
  // Refills the list from the model, keeps the selected row when it is
  // still there (else the first) and shows it.
  void RefreshList();
  void Select(int index);
  int Selected() const { return selected_; }
  void SetDetailsShown(bool shown);
  // Stores the note box of the selected entry when it was changed.
  void SaveNote();
  void SaveResults();
  void PrintResults();
  void RerunAudit();
  // Saves the note, clears the marks and the entries.
  void CloseResults();
  // Shows the pane wholly on the owner's screen: at the owner's right edge
  // the first time, where the user left it later, moved inside the
  // screen's free area when it would reach outside.
  void ShowOnScreen(QWidget *owner);

  QListWidget *List() const { return list_; }
  QPlainTextEdit *DetailBox() const { return detail_; }
  QTextEdit *NoteBox() const { return note_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The close box closes the results as the workbook does.
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void ShowSelected();

  sheet::model::TAuditPaneModel &model_;
  QLabel *caption_;
  QToolButton *details_;
  QPushButton *save_, *rerun_, *print_;
  QListWidget *list_;
  QWidget *detailPanel_;
  QPlainTextEdit *detail_;
  QTextEdit *note_;
  int selected_ = -1;
  bool noteModified_ = false;
  bool filling_ = false;
  bool placed_ = false;
};

} // namespace sheet
