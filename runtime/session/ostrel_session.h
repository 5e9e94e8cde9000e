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
// The main window (runtime/window/main_form.h) owns one session and builds its
// commands on it.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "calc/compiler/formula_compiler.h"
#include "platform/xbase/code4.h"
#include "taskmodel/task/report_file_loader.h"
#include "sheet/model/book/book_seams.h"

namespace taskmodel {
class TTask;
}

namespace calc {
class TTaskReportTables;
class TTaskCalc;
} // namespace calc

namespace sheet {
class TAuditBookView;
class TTaskBook;
} // namespace sheet
namespace sheet::model {
class TAuditBook;
class TBookModel;
class TTaskTaxOfficeSets;
} // namespace sheet::model

namespace units {
class TTaskChangeLog;
}

namespace runtime {

inline constexpr const char *OstrelCaption = "提示";
inline constexpr const char *CloseUnsavedQuestion = "数据没有全部保存,是否仍然关闭?";
inline constexpr const char *AuditRowCaption = "审核当前行";

// The hooks of the whole program, installed once however often it is
// called: the formula side, the calculating reports and the stand-ins of
// the parts not in this version (runtime/session/missing_parts.h).
void InstallProgramHooks();
// The folder below which the audit notes definition ("Auditnote\...") is
// kept: the user's data folder, which takes over a definition an older
// installation left beside the program.
std::string AuditNoteFolder();

// The program's answers to the hub's package requests while no main window
// takes them (InstallProgramHooks installs them; a main window that goes
// puts them back).
void InstallPackageRequestStandIns();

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
  // The same for a task folder or task file given as a system path.
  void OpenPath(const std::string &path, QWidget *parent);
  // Frees what Open made; the hub forgets the workbook.
  void Close();
  bool IsOpen() const { return book_ != nullptr; }

  // The registration editor ("任务注册信息") on the open task, also on one
  // being opened (from BeforeBuild); true when it was confirmed and stored. Errors the engine only
  // recorded are shown afterwards.
  bool EditRegistration(QWidget *parent);
  // "修改单位代码" on the current unit: posts what was typed, runs the
  // dialog and, when a change was applied, shows the unit under its new
  // code. True when applied.
  bool ModifyUnitCode(QWidget *parent);

  // The close guard: posts what was typed; when that fails, asks
  // CloseUnsavedQuestion. True when the window may close.
  bool MayClose();
  // Posting at automatic saving (the timer's call); a refusal is shown.
  void AutoSave();
  // Runs the timer at the task option's minutes (index into 0, 1, 3, 5, 8,
  // 10, 30, 60), stops it at 0 or without a task.
  void ApplyAutoSaveInterval();
  // Moves the workbook to the unit of the period (its type when given,
  // else the first of that code); false when the unit list has no such
  // unit, and nothing moves.
  bool LocateUnit(const std::string &bbq, const std::string &unitId, const std::string &btype);
  // The current row's checks within and between reports at levels 1 to 5.
  void AuditCurrentRow();
  // Called with the opened task, its tables and calculation made, before
  // its workbook is built (the main window's registration and login);
  // raising ends the opening with nothing open.
  std::function<void(taskmodel::TTask &task)> BeforeBuild;
  // Set by the main window: it handles the hub's button, report-management
  // and context-menu requests itself, so the session leaves them alone.
  bool WindowHandlers = false;
  // The timer of automatic saving: running at the task option's minutes
  // while a task with automatic saving is open.
  const QTimer &AutoSaveTimer() const { return autoSave_; }

  taskmodel::TTask &Task() const { return *task_; }
  calc::TTaskCalc &Calc() const { return *calc_; }
  sheet::model::TBookModel &Book() const { return *book_; }
  sheet::TTaskBook &Window() const;
  sheet::model::TAuditBook &Audits() const { return *audits_; }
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
  class TMissingInitPlans : public sheet::model::IInitPlanSource {
  public:
    bool HasPlans(taskmodel::TReport &report) override;
    std::vector<sheet::model::TInitPlan> Plans(taskmodel::TReport &report, int occasion) override;
    void Forget() { told_.clear(); }

  private:
    std::set<std::string> told_;
  };

  void ChooseStartUnit();
  // What the engines found in tables left open for writing (a power cut),
  // told in one box once the command that opened them is done.
  void ReportRecoveredTables();
  // The hooks that hold the open task, each installed here once and taken
  // back by RemoveTaskHooks.
  void InstallTaskHooks();
  void RemoveTaskHooks();
  // Without a main window's handlers, the workbook's right-click menu
  // holds the commands the workbook has: the current row's audit on a
  // variable-length sheet, the notes export on the tab strip. Nothing
  // shows when no item applies.
  void ShowPopupMenu(void *window);

  taskmodel::TReportFileLoader loader_;
  xbase::Code4 engine_;
  TFormulaMessages messages_;
  calc::TFormulaCompiler compiler_{&messages_};
  TMissingInitPlans missingInitPlans_;
  // The task's cell change log; the task points to it while open.
  std::unique_ptr<units::TTaskChangeLog> changeLog_;
  std::unique_ptr<taskmodel::TTask> task_;
  std::unique_ptr<calc::TTaskReportTables> tables_;
  std::unique_ptr<calc::TTaskCalc> calc_;
  std::unique_ptr<sheet::model::TTaskTaxOfficeSets> taxOffices_;
  std::unique_ptr<sheet::model::TBookModel> book_;
  std::unique_ptr<sheet::model::TAuditBook> audits_;
  QPointer<sheet::TTaskBook> window_;
  std::unique_ptr<sheet::TAuditBookView> auditView_;
  QPointer<QMenu> popup_;
  QTimer autoSave_;
  QTimer recoveredReport_;
};

} // namespace runtime
