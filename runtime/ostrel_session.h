// TOstrelSession: the runtime's open task with everything that calculates,
// checks and shows it: the task (opened whole, from a folder or a task
// file), its report tables, the calculation, the workbook model and its
// window, the audits and their panes, automatic saving and the guard that
// posts before the window closes.
//
// Life cycle: Open makes the parts in the order each needs the one before
// and installs the hooks that hold the open task; Close takes the hooks
// back and frees the parts in the reverse order. The hooks of the whole
// program are installed once, by the first session (InstallProgramHooks).
// The window that Open is given shows the workbook; the session closes
// before that window goes.
//
// The main window (a later part of the program) will own one session and
// build its commands on it; until then the program's frame only shows the
// workbook.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "calc/formula_compiler.h"
#include "platform/xbase/code4.h"
#include "share/api/report_file_loader.h"
#include "sheet/book_seams.h"

namespace shareapi {
class TTask;
}

namespace calc {
class TTaskReportTables;
class TTaskCalc;
} // namespace calc

namespace sheet {
class TAuditBook;
class TAuditBookView;
class TBookModel;
class TTaskTaxOfficeSets;
class TTaskBook;
} // namespace sheet

namespace runtime {

inline constexpr const char *OstrelCaption = "提示";
inline constexpr const char *CloseUnsavedQuestion = "数据没有全部保存,是否仍然关闭?";
inline constexpr const char *AuditRowCaption = "审核当前行";

// The hooks of the whole program, installed once however often it is
// called: the formula side, the calculating reports and the stand-ins of
// the parts not in this version (runtime/missing_parts.h).
void InstallProgramHooks();

// A box titled "提示" with OK, owned by the active window.
void ShowOstrelMessage(const std::string &text);

class TOstrelSession {
public:
  TOstrelSession();
  ~TOstrelSession();
  TOstrelSession(const TOstrelSession &) = delete;
  TOstrelSession &operator=(const TOstrelSession &) = delete;

  // Opens the task folder or task file a command line names, at the
  // latest period's first unit of the unit list, and shows its workbook
  // as a child of `parent`. Raises with the message when the task cannot
  // be opened; nothing stays open then. A session already open closes
  // first.
  void Open(std::string_view commandLineArg, QWidget *parent);
  // Frees what Open made; the hub forgets the workbook.
  void Close();
  bool IsOpen() const { return book_ != nullptr; }

  // The registration editor ("任务注册信息") on the open task; true when it
  // was confirmed and stored. Errors the engine only recorded are shown
  // afterwards.
  bool EditRegistration(QWidget *parent);

  // The close guard: posts what was typed; when that fails, asks
  // CloseUnsavedQuestion. True when the window may close.
  bool MayClose();
  // Posting at automatic saving (the timer's call); a refusal is shown.
  void AutoSave();
  // The timer of automatic saving: running at the task option's minutes
  // while a task with automatic saving is open.
  const QTimer &AutoSaveTimer() const { return autoSave_; }

  shareapi::TTask &Task() const { return *task_; }
  calc::TTaskCalc &Calc() const { return *calc_; }
  sheet::TBookModel &Book() const { return *book_; }
  sheet::TTaskBook &Window() const { return *window_; }
  sheet::TAuditBook &Audits() const { return *audits_; }
  sheet::TAuditBookView &AuditView() const { return *auditView_; }
  // The context menu last shown for the workbook (nullptr before one).
  QMenu *PopupMenu() const { return popup_; }

private:
  // The formula compiler's messages, in the session's boxes.
  class TFormulaMessages : public calc::IFormulaErrorSink {
  public:
    void ShowFormulaMessage(const std::string &caption, const std::string &text) override;
  };
  // Initialisation plans of variable-length tables belong to the queries
  // and analyses: a table that has some says so once per opening.
  class TMissingInitPlans : public sheet::IInitPlanSource {
  public:
    bool HasPlans(shareapi::TReport &report) override;
    std::vector<sheet::TInitPlan> Plans(shareapi::TReport &report, int occasion) override;
    void Forget() { told_.clear(); }

  private:
    std::set<std::string> told_;
  };

  void ChooseStartUnit();
  // The hooks that hold the open task, each installed here once and taken
  // back by RemoveTaskHooks.
  void InstallTaskHooks();
  void RemoveTaskHooks();
  // Until the main window exists, the workbook's right-click menu holds
  // the commands the workbook has: the current row's audit on a
  // variable-length sheet, the notes export on the tab strip. Nothing
  // shows when no item applies.
  void ShowPopupMenu(void *window);
  void AuditCurrentRow();

  shareapi::TReportFileLoader loader_;
  xbase::Code4 engine_;
  TFormulaMessages messages_;
  calc::TFormulaCompiler compiler_{&messages_};
  TMissingInitPlans missingInitPlans_;
  std::unique_ptr<shareapi::TTask> task_;
  std::unique_ptr<calc::TTaskReportTables> tables_;
  std::unique_ptr<calc::TTaskCalc> calc_;
  std::unique_ptr<sheet::TTaskTaxOfficeSets> taxOffices_;
  std::unique_ptr<sheet::TBookModel> book_;
  std::unique_ptr<sheet::TAuditBook> audits_;
  QPointer<sheet::TTaskBook> window_;
  std::unique_ptr<sheet::TAuditBookView> auditView_;
  QPointer<QMenu> popup_;
  QTimer autoSave_;
};

} // namespace runtime
