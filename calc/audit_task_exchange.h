// A task's check formulas through the exchange file (audit_exchange_file.h):
// the task's export and import, and the round trip that keeps a task's own
// checks while all its checks are replaced from a parent task.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/string_list.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/task/task.h"

namespace calc {

inline constexpr const char *ExportTaskAuditCaption = "导出任务审核公式";
inline constexpr const char *ImportTaskAuditCaption = "导入任务审核公式";
inline constexpr const char *AuditFileSaveTitle = "将任务的审核公式保存为";
inline constexpr const char *AuditFileNameForm = "%s的审核公式.txt";

// The task's open data reports that carry checks of their own (the notes
// report left out), in task order.
std::vector<taskmodel::TReport *> AuditedDataReports(const taskmodel::TTask &task);

// The name the export proposes: "<caption>的审核公式.txt".
std::string ProposedAuditFileName(const taskmodel::TTask &task);

// Writes the checks whose tag letters pass the filter ("" or "*": all) of
// every data report whose tag-letter set passes it, under the task's head
// (registration guid and versions, caption, check hash). Nothing without a
// file name or when the task's own tag-letter set fails the filter. An
// existing file is replaced with `overwrite`, else only when `askOverwrite`
// says yes.
void ExportTaskAuditFormulas(taskmodel::TTask &task, const std::string &file,
                             const std::string &filter, bool overwrite,
                             const taskmodel::TTaskQuestion &askOverwrite = {});

// Reads the file's checks into the reports of their names: a check whose
// tag letters fail the filter or whose formula the report has already is
// passed over; one that is taken replaces the report's checks of its tag.
// With `rejected`, checks that do not compile on their report add the
// line "report<TAB>kind<TAB>tag<TAB>formula". A missing file is told
// through `tell` ("文件%s不存在") unless quiet.
void ImportTaskAuditFormulas(taskmodel::TTask &task, taskmodel::IAuditFormulaEngine &engine,
                             const std::string &file, const std::string &filter,
                             rtl::TStringList *rejected, bool quiet,
                             const std::function<void(const std::string &)> &tell = {});

// Keeps the task's own checks (tag letters of the option "auditTagPre")
// across `replace`, which may clear and refill every check of the task:
// they go to a private temporary file first and are read back after it;
// the file is removed on every way out. Checks that no longer compile are
// listed in `rejected`.
void KeepOwnAuditFormulas(taskmodel::TTask &task, taskmodel::IAuditFormulaEngine &engine,
                          const std::function<void()> &replace, rtl::TStringList *rejected);

// Brings the source task's checks into the target when the two tasks'
// check tag sets or check hashes differ and the source's tag set holds its
// own tag prefix ("SH" when it has none): every check of the source goes
// through a private temporary file (removed on every way out) into the
// target's reports of the same names, the target takes the source's tag
// set and hash and is saved with its reports. Both tasks have their
// reports open. False when nothing was transferred.
bool TransferCheckFormulas(taskmodel::TTask &target, taskmodel::TTask &source,
                           taskmodel::IAuditFormulaEngine &engine, bool transfer);

// Registers with the task model the check transfer that copying a task's
// structure asks for; the checks compile on the target's reports.
void InstallCheckFormulaTransfer();

} // namespace calc
