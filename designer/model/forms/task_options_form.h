// "任务属性": the task-wide settings of the open task on their pages. The
// rules (loading, the OK checks, storing) are task_options_rules.h; the
// window shows the values, filters the keys of the task tag and the audit
// tag prefix, locks what the database fixes and goes back to the page of
// a refusal.
#pragma once

#include <functional>

#include <QDialog>

#include "designer/model/task_options_rules.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace designer::model::forms {

// "扩展属性": the task's extension values, edited on the information sheet
// by the sheet editor's dialog (given by the caller).
using TTaskExtensionEditor = std::function<void(QWidget *owner)>;

class Ttaskopform : public QDialog {
public:
  Ttaskopform(TRpProject &task, const TTaskOptionCompiles &compiles, QWidget *parent = nullptr,
              TTaskExtensionEditor extensions = {});

  void LoadFromTask();
  // The OK checks; a refusal is shown and its page selected.
  bool Validate();
  // Stores what the checks passed; a failed folder write is shown and
  // false.
  bool SaveToTask();
  // Ctrl+Shift and a click on the task-tag group: the tag may change.
  void UnlockTaskTag();
  void ShowPage(const std::string &page);
  std::string CurrentPage() const;
  // The note page: a document file (not ending in ".txt") or a text file.
  void ImportNote(const std::string &path);
  void WriteNoteByHand();
  // The survey page: the file's text, and the runtime shows it once more.
  void ImportSurvey(const std::string &path);

  QTabWidget *Pages;
  QLineEdit *captionEdit, *nameEdit, *tasktagEdit, *perpectBBQ_EDIT;
  QComboBox *BBQcombo, *dbversionComboBox, *cmbVer;
  QLabel *BestPeriodHint;
  QGroupBox *TaskTagGroup;
  QLineEdit *adjustedit, *adjuststrEdit;
  QSpinBox *reservedecEdit;
  QRadioButton *adjustAsk, *adjustAlways, *adjustNever;
  QSpinBox *defaultdeclen, *defaultdatalen, *spEdtUseridLen;
  QPlainTextEdit *userCode, *Upcode, *baseuserconditionEdit;
  QLineEdit *codenoteedit, *upcodenoteedit;
  QComboBox *IsCodeCheckErrorCheck;
  QCheckBox *AllowUpdateUpidCheckbox;
  QRadioButton *createbysysUse, *createbysysNot;
  QCheckBox *AllowEmptyDataCheckBox, *promtDataChangedCheckBox;
  QLineEdit *NoteLinefeedEdit, *hzUserTitleEdit, *baseUserTitleEdit;
  QStackedWidget *NoteStack;
  QPlainTextEdit *NoteMemo;
  QLabel *NoteIcon;
  QPushButton *NoteImport, *NoteByHand;
  QComboBox *comboAuditNoteRpt;
  QCheckBox *chkNeedAuditNote, *chkIgnoreNoteExp, *chkShowAuditExpInList, *chkShowAuditExpInDetail;
  QLineEdit *edtShtagPre;
  QPlainTextEdit *edtRowVisible, *edtColVisible, *edtCellEditCondition, *edtCellVisibleCondition;
  QPlainTextEdit *SurveyInforMemo;
  QPushButton *SurveyImport, *OkButton, *ExtensionButton;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void accept() override;

private:
  TTaskOptionValues Collect() const;
  void SetNoteDocument(const std::string &path);
  void RefreshHint();

  TRpProject &task_;
  TTaskOptionCompiles compiles_;
  TTaskOptionValues values_;
  bool locked_ = false;
  bool tagUnlocked_ = false;
};

// Runs the dialog on the task; true when closed with OK.
bool ShowTaskOptions(TRpProject &task, const TTaskOptionCompiles &compiles,
                     QWidget *parent = nullptr, TTaskExtensionEditor extensions = {});

} // namespace designer::model::forms
