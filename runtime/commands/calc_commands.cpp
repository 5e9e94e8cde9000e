/*
 * Runs calculation and audits for the open task. An audit command's name is turned into run
 * options by the table, pending edits are posted, and RunAudit sets the task's levels for the
 * length of the run and picks the matching audit call. Commands that calculate first do so before
 * posting and auditing, so the checks see the new values. Handlers are installed through a wrapper
 * that does nothing while no task is open.
 */
#include "runtime/commands/calc_commands.h"

#include <QAction>

#include <bitset>
#include <cstdint>
#include <vector>

#include "calc/audits/audit_note.h"
#include "calc/audits/audit_task_exchange.h"
#include "calc/audits/task_audit.h"
#include "common/widgets/dialog_service.h"
#include "common/widgets/message_boxes.h"
#include "controls/dialogs/file_choosers.h"
#include "controls/dialogs/message_boxes.h"
#include "controls/progress/long_run_wait.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "runtime/commands/command_registry.h"
#include "runtime/commands/sheet_commands.h"
#include "runtime/dialogs/shared_dialogs.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "sheet/audits/audit_results_view.h"
#include "sheet/audits/frm_get_check_option.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/audits/audit_options.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"

namespace runtime {

using sheet::model::TAuditRunOptions;

namespace {

// One row of the command table. FirstLevel and LastLevel are an inclusive range, and CurrentRow
// matters only together with CurrentReport, because RunAudit looks at it only for runs on the
// current report.
struct TAuditCommand {
  const char *Name;
  bool CurrentReport, Inner, Inter;
  int FirstLevel, LastLevel;
  bool CurrentRow;
};

// The audit commands: which reports, which kinds of checks, which levels.
constexpr TAuditCommand kAuditCommands[] = {
    {"aAudit", true, true, false, 1, 5, false},
    {"aAuditExp", true, true, false, 0, 5, false},
    {"aWarningAuditCurrent", true, true, false, 0, 0, false},
    {"aAuditRow", true, true, true, 1, 5, true},
    {"aAuditRowAllExp", true, true, true, 0, 5, true},
    {"aAuditRowWarning", true, true, true, 0, 0, true},
    {"aInnercheck", false, true, false, 1, 5, false},
    {"aInterCheck", false, false, true, 1, 5, false},
    {"aAuditAll", false, true, true, 1, 5, false},
    {"aWarningAuditall", false, true, true, 0, 0, false},
    {"aAuditAllExp", false, true, true, 0, 5, false},
};

// Builds run options with one bit set for each level from first to last, both included: 1 to 5
// sets five bits and leaves bit 0 clear, while 0 to 0 sets bit 0 alone. CurrentRowOnly is not
// touched here; AuditCommandOptions sets it afterwards.
TAuditRunOptions LevelOptions(bool currentReport, bool inner, bool inter, int first, int last) {
  TAuditRunOptions options;
  options.OnlyCurrentReport = currentReport;
  options.InnerAudits = inner;
  options.InterAudits = inter;
  for (int level = first; level <= last; ++level)
    options.Levels.set(static_cast<std::size_t>(level));
  return options;
}

// The task's data reports in list order. Names for which FileReportOf gives null are left out, so
// the result holds no null pointers.
std::vector<taskmodel::TReport *> DataReports(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
      reports.push_back(report);
  return reports;
}

// The task's audit levels and scope for one run, put back afterwards.
class TAuditLevelScope {
public:
  TAuditLevelScope(taskmodel::TTask &task, const std::bitset<256> &levels)
      : task_(task), levels_(task.AuditKinds), scope_(task.AuditScope) {
    task.AuditKinds = levels;
    const bool reasonable = levels.test(0);
    std::bitset<256> onlyReasonable;
    onlyReasonable.set(0);
    // The scope follows from level 0: alone it gives 1, together with other levels 2, and without
    // it 0. So aWarningAuditCurrent (0 to 0) runs with scope 1, aAuditExp (0 to 5) with 2 and
    // aAudit (1 to 5) with 0.
    task.SetAuditScope(levels == onlyReasonable ? 1 : (reasonable ? 2 : 0));
    // Assigned again so that the requested levels stand whatever SetAuditScope did to them.
    task.AuditKinds = levels;
  }
  // Assigns the saved fields directly instead of going through SetAuditScope, so both come back
  // exactly as they were, also when the audit throws.
  ~TAuditLevelScope() {
    task_.AuditKinds = levels_;
    task_.AuditScope = scope_;
  }
  TAuditLevelScope(const TAuditLevelScope &) = delete;
  TAuditLevelScope &operator=(const TAuditLevelScope &) = delete;

private:
  taskmodel::TTask &task_;
  std::bitset<256> levels_;
  std::uint8_t scope_;
};

// Calculation before a unit-wide audit: with several units selected the
// audit calculates them itself.
void CalcBeforeAudit(ICommandHost &form) {
  std::vector<int> selected;
  taskmodel::Messenger().GetSelectedUnits(selected);
  if (selected.size() >= 2)
    return;
  sheet::model::TBookModel &book = form.Session().Book();
  // The calculation's own posting offers no audit: one follows.
  book.CalcAndAuditRunning = true;
  try {
    // The flag has to be cleared on both ways out. Left set after an exception, it would make
    // later postings behave as if an audit were still to follow.
    WithBookProgress(book, "计算", [&book] { book.CalcAll(); });
  } catch (...) {
    book.CalcAndAuditRunning = false;
    throw;
  }
  book.CalcAndAuditRunning = false;
}

// "详细审核" on the audit options as the last audit left them; true when
// it ran.
bool AuditByOption(ICommandHost &form) {
  TOstrelSession &session = form.Session();
  sheet::model::TAuditBook &audits = session.Audits();
  sheet::TfrmGEtCheckOption dialog(audits.Options, DataReports(session.Task()),
                                   session.Book().CurrentReport(), form.Owner());
  if (common::widgets::RunDialog(dialog) != QDialog::Accepted)
    return false;
  // Posted only once the dialog is accepted, so cancelling leaves pending edits as they are.
  session.Book().PostChanges(false, true);
  // With markAll false the items' check marks are not all set again, so the audit runs with the
  // marks as they stand after the dialog.
  RunAudit(session, dialog.Options(), false);
  return true;
}

void BatchCalc(ICommandHost &form) {
  sheet::model::TBookModel &book = form.Session().Book();
  // Pending edits go in first, so that the calculation works with what the user has typed.
  book.PostChanges(true, true);
  taskmodel::TReport *report = book.CurrentReport();
  const std::vector<long> records = book.SelectedUnitRecords(false, false);
  if (!report || records.empty())
    return;
  WithBookProgress(book, "计算", [&] { book.CalcReportForUnits(*report, records); });
  book.InvalidateCurrentSheet();
}

// The notes of checks that no longer exist go; a task that keeps its
// notes in an audit detail report keeps them there.
void PackAuditNotes(ICommandHost &form) {
  taskmodel::TTask &task = form.Session().Task();
  if (task.AuditDetailReport())
    return;
  controls::THZWaitObj &wait = controls::HZWaitObj();
  // Keeps the wait display up until the function returns, also when packing throws.
  controls::THZWaitScope scope(wait, "整理审核说明");
  wait.SetMessage("正在整理审核详细说明......");
  if (task.Options().Option.NeedAuditNote)
    if (calc::TAuditNote *notes = calc::AuditNoteOf(task))
      notes->Pack();
}

void ViewAuditResult(ICommandHost &form) {
  TOstrelSession &session = form.Session();
  session.Book().PostChanges(false, false);
  std::string file = FindAuditResultFile(session);
  if (file.empty()) {
    common::widgets::ShowMessageBox(NoAuditFileText, "提示", lib::MB_OK | lib::MB_ICONINFORMATION);
    // With no result file found the user may choose one; refusing the dialog ends the command.
    if (!controls::AskOpenFileName(form.Owner(), sheet::AuditResultFolder(), AuditFileFilter, file,
                                   ""))
      return;
  }
  ShowAuditText(file, form.Owner());
}

void ExportAudits(ICommandHost &form) {
  taskmodel::TTask &task = form.Session().Task();
  std::string file;
  if (!controls::AskSaveFileName(form.Owner(), {}, AuditFileFilter, file, calc::AuditFileSaveTitle,
                                 calc::ProposedAuditFileName(task), "txt"))
    return;
  // Runs only after a file has been chosen, and the closing message names that same file.
  calc::ExportTaskAuditFormulas(task, file, "", true);
  controls::ShowInfo(sheet::model::FillPlaceholders(AuditExportedText, {file}), form.Owner());
}

void ImportAudits(ICommandHost &form) {
  TOstrelSession &session = form.Session();
  std::string file;
  if (!controls::AskOpenFileName(form.Owner(), {}, AuditFileFilter, file,
                                 calc::ImportTaskAuditCaption))
    return;
  calc::ImportTaskAuditFormulas(
      session.Task(), session.Audits().Audit(), file, "", nullptr, false,
      [&form](const std::string &text) { controls::ShowInfo(text, form.Owner()); });
  // Comes after the import has returned, so it follows the messages which the import itself shows
  // through the callback.
  controls::ShowInfo(sheet::model::FillPlaceholders(AuditImportedText, {file}), form.Owner());
}

} // namespace

// Finds the table row by name, in any case, and fills the options from it. For an unknown name it
// returns false and leaves options unchanged.
bool AuditCommandOptions(std::string_view command, TAuditRunOptions &options) {
  for (const TAuditCommand &c : kAuditCommands)
    if (gbk::SameText(command, c.Name)) {
      options = LevelOptions(c.CurrentReport, c.Inner, c.Inter, c.FirstLevel, c.LastLevel);
      options.CurrentRowOnly = c.CurrentRow;
      return true;
    }
  return false;
}

void RunAudit(TOstrelSession &session, const TAuditRunOptions &options, bool markAll) {
  taskmodel::TTask &task = session.Task();
  sheet::model::TAuditBook &audits = session.Audits();
  // Kept in the audit book, where the detailed audit dialog picks it up as its starting point next
  // time.
  audits.Options = options;
  if (markAll)
    sheet::model::SetAuditItemsChecked(DataReports(task), true);
  // Must stay alive until the audit call below has returned; its destructor puts the task's own
  // levels and scope back.
  TAuditLevelScope levels(task, options.Levels);
  // A run over all reports is decided first, so CurrentRowOnly has no effect on it. aAuditRow sets
  // both flags and reaches AuditCurrentRow; aAudit sets only the first and reaches
  // AuditCurrentSheet.
  if (!options.OnlyCurrentReport)
    audits.AuditAll(false);
  else if (options.CurrentRowOnly)
    audits.AuditCurrentRow();
  else
    audits.AuditCurrentSheet(false, true, options.InterAudits);
}

// Runs work under the book's wait display. When a progress is already present, or the book has no
// RunUnderWait, work is called directly, so nested use opens no second display and the caption
// goes unused.
void WithBookProgress(sheet::model::TBookModel &book, const std::string &caption,
                      const std::function<void()> &work) {
  if (book.Progress || !book.RunUnderWait)
    work();
  else
    book.RunUnderWait(caption, work);
}

// Returns the first result file that exists, trying the multi-unit one before the single-unit one,
// or an empty string when neither is there.
std::string FindAuditResultFile(TOstrelSession &session) {
  for (const char *prefix : {sheet::MultiUnitResultPrefix, sheet::UnitResultPrefix}) {
    const std::string path = sheet::AuditResultPath(session.Task(), prefix);
    if (!path.empty() && fs::FileExists(path))
      return path;
  }
  return {};
}

void InstallCalcCommands(TCommandRegistry &registry) {
  ICommandHost &form = registry.Host();
  ICommandHost *f = &form;
  auto on = [f, &registry](const char *name, std::function<void()> handler) {
    // The check is made at each run, not at installation, since tasks are opened and closed while
    // the handlers stay installed.
    registry.Install(name, [f, handler = std::move(handler)] {
      if (f->IsTaskOpen())
        handler();
    });
  };
  for (const TAuditCommand &command : kAuditCommands) {
    const std::string name = command.Name;
    on(command.Name, [f, name] {
      TAuditRunOptions options;
      AuditCommandOptions(name, options);
      f->Session().Book().PostChanges(false, true);
      RunAudit(f->Session(), options, true);
    });
  }
  on("aCalcAll", [f] {
    sheet::model::TBookModel &book = f->Session().Book();
    WithBookProgress(book, "计算", [&book] { book.CalcAll(); });
  });
  on("aBatchCalc", [f] { BatchCalc(*f); });
  on("aAuditByOption", [f] { AuditByOption(*f); });
  on("calcAndAudit", [f] {
    // Calculates before posting and auditing, so the checks read fresh results. With two or more
    // units selected this step does nothing and the audit does the calculating.
    CalcBeforeAudit(*f);
    f->Session().Book().PostChanges(false, true);
    RunAudit(f->Session(), LevelOptions(false, true, true, 0, 5), true);
  });
  on("aCalcAllandAuditExp", [f] {
    sheet::model::TBookModel &book = f->Session().Book();
    WithBookProgress(book, "计算", [&book] { book.CalcAll(); });
    book.PostChanges(false, true);
    RunAudit(f->Session(), LevelOptions(true, true, false, 0, 5), true);
  });
  on("aCalcAllandAuditByOption", [f] {
    // The calculation comes before the dialog, so it stands even when the dialog is then
    // cancelled.
    CalcBeforeAudit(*f);
    AuditByOption(*f);
  });
  on("aAuditLevel1", [] {});
  on("aViewAudit", [f] { ViewAuditResult(*f); });
  on("aPackAuditNote", [f] { PackAuditNotes(*f); });
  on("aSetIgnoreAuditnoteExp", [f] {
    f->Session().Book().PostChanges(false, false);
    f->Session().Task().Options().Option.IgnoreAuditNoteExp =
        f->Action("aSetIgnoreAuditnoteExp")->isChecked();
    MarkTaskChanged(f->Session().Book());
  });
  on("aExportTaskAudit", [f] { ExportAudits(*f); });
  // Selective and accumulated calculation, the calculation indicators and
  // the magnitude adjustment are the indicator tools' services.
  for (const char *name :
       {"aselectcalc", "acalcleiji", "aEditCaclItems", "aTasksCale", "aDefineRecodeZb"})
    on(name, [name] { SayPartMissing(name, ToolsPart); });
  on("aImportTaskAudit", [f] { ImportAudits(*f); });
}

} // namespace runtime
