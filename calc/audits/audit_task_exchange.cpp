/*
 * Carries check formulas out of a task and into a task through a text file. Export and import both
 * work on the same list of data reports and share one exchange object type for the file. On top of
 * them, one routine saves a task's own checks around a replacement, and another copies the checks
 * of one task to a second. Both use a temporary file that a guard deletes, and both import only
 * when the export left something in it.
 */
#include "calc/audits/audit_task_exchange.h"

#include "calc/audits/audit_import_export.h"
#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/fs/temp.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task_tools/task_structure_copy.h"

namespace calc {

std::vector<taskmodel::TReport *> AuditedDataReports(const taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const std::string &name = task.DataReports.Name(i);
    // The report that holds the notes is left out, so its own formulas are neither exported nor
    // overwritten.
    if (rtl::SameText(name, taskmodel::AuditNoteReportName))
      continue;
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, name);
        report && report->IsDataReport())
      reports.push_back(report);
  }
  return reports;
}

std::string ProposedAuditFileName(const taskmodel::TTask &task) {
  return common::ReplaceAllText(AuditFileNameForm, "%s", task.TaskCaption);
}

void ExportTaskAuditFormulas(taskmodel::TTask &task, const std::string &file,
                             const std::string &filter, bool overwrite,
                             const taskmodel::TTaskQuestion &askOverwrite) {
  TAuditImportExport exchange(file);
  // The callback has to be in place before the export below starts, since that call is what uses
  // the exchange.
  exchange.AskOverwrite = askOverwrite;
  const taskmodel::TRegisterInfo &reg = task.RegInfo;
  taskmodel::TAuditTaskIdentity identity;
  identity.TaskName = task.TaskName;
  identity.Caption = task.TaskCaption;
  identity.AuditHash = task.Options().AuditHash;
  identity.Registration = reg.Guid + reg.MainVersion + reg.SecondVersion;
  exchange.SetGuid(reg.Guid);
  exchange.SetMainVersion(reg.MainVersion);
  taskmodel::ExportAudits(AuditedDataReports(task), task.Options().AuditTagPreSet, identity,
                          exchange, file, filter, overwrite);
}

void ImportTaskAuditFormulas(taskmodel::TTask &task, taskmodel::IAuditFormulaEngine &engine,
                             const std::string &file, const std::string &filter,
                             rtl::TStringList *rejected, bool quiet,
                             const std::function<void(const std::string &)> &tell) {
  TAuditImportExport exchange(file);
  taskmodel::ImportAudits(AuditedDataReports(task), exchange, engine, file, filter, rejected, quiet,
                          tell);
}

namespace {

// Removes the file on every way out.
class TTempFileGuard {
public:
  explicit TTempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TTempFileGuard() { fs::DeleteFile(path_); }
  // Two guards over one path would each delete the file, the first while the other still needs it,
  // so copying is ruled out.
  TTempFileGuard(const TTempFileGuard &) = delete;
  TTempFileGuard &operator=(const TTempFileGuard &) = delete;
  const std::string &Path() const { return path_; }

private:
  std::string path_;
};

} // namespace

void KeepOwnAuditFormulas(taskmodel::TTask &task, taskmodel::IAuditFormulaEngine &engine,
                          const std::function<void()> &replace, rtl::TStringList *rejected) {
  // A fresh private file: nobody can have put a file or link there first.
  const TTempFileGuard temp(fs::MakeTempFile("audit", ".txt"));
  const std::string letters = task.Options().AuditTagPre;
  // The order matters: the checks must be in the file before the callback replaces them, and are
  // read back afterwards. If the callback throws, the import is skipped and the guard still
  // removes the file.
  ExportTaskAuditFormulas(task, temp.Path(), letters, true);
  if (replace)
    replace();
  // Nothing was written when the task has no checks of its own letters.
  if (fs::FileSize(temp.Path()) > 0)
    ImportTaskAuditFormulas(task, engine, temp.Path(), letters, rejected, true);
}

namespace {

// Whether the comma-separated tag set holds the prefix.
bool TagSetHolds(const std::string &set, const std::string &prefix) {
  for (const std::string &tag : common::SplitToArray(set, ","))
    if (rtl::SameText(rtl::Trim(tag), prefix))
      return true;
  return false;
}

} // namespace

bool TransferCheckFormulas(taskmodel::TTask &target, taskmodel::TTask &source,
                           taskmodel::IAuditFormulaEngine &engine, bool transfer) {
  const taskmodel::TTaskOptions &from = source.Options();
  taskmodel::TTaskOptions &to = target.Options();
  // A source without its own prefix counts as "SH". With the set "AB, SH" it then qualifies,
  // because the entries are trimmed and compared without regard to case; with the set "AB" alone
  // the transfer is refused.
  const std::string ownTag = from.AuditTagPre.empty() ? "SH" : from.AuditTagPre;
  if (!transfer || (from.AuditTagPreSet == to.AuditTagPreSet && from.AuditHash == to.AuditHash) ||
      !TagSetHolds(from.AuditTagPreSet, ownTag))
    return false;
  {
    // The inner block ends the guard's life, so the temporary file is gone before the target is
    // saved.
    const TTempFileGuard temp(fs::MakeTempFile("audit", ".txt"));
    ExportTaskAuditFormulas(source, temp.Path(), "", true);
    if (fs::FileSize(temp.Path()) > 0)
      ImportTaskAuditFormulas(target, engine, temp.Path(), "", nullptr, true);
  }
  // The settings are taken over after the import. If the import throws, the target keeps its old
  // set and hash, and a later call is not turned away by the equality test above.
  to.AuditTagPreSet = from.AuditTagPreSet;
  to.AuditHash = from.AuditHash;
  target.SaveTaskAndReports();
  return true;
}

void InstallCheckFormulaTransfer() {
  taskmodel::RegisterCheckFormulaTransfer([](taskmodel::TTask &target, taskmodel::TTask &source) {
    // Each object is built on the ones before it, and they are destroyed in reverse order, so the
    // database engine outlives the tables and the calculation outlives the audit.
    xbase::Code4 engine;
    TTaskReportTables tables(target, engine);
    TFormulaCompiler compiler(nullptr);
    TTaskCalc calc(target, tables, compiler);
    TTaskAudit audit(calc);
    TransferCheckFormulas(target, source, audit, true);
  });
}

} // namespace calc
