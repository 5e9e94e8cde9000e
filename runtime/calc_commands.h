// The main window's calculation and audit commands: the current report or
// every report of the units to act on (the unit panel's selection, else the
// current unit), the audits by scope and level, the detailed audit, the
// audit result files and the task's audit formulas. The work is the
// workbook's and its audits' (sheet/model); a command picks the scope,
// posts first, runs long work under the wait window with its stop, and
// puts back every switch it changed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sheet/model/audits/audit_options.h"

namespace sheet::model {
class TBookModel;
}

namespace runtime {

class TMainForm;
class TOstrelSession;

inline constexpr const char *NoAuditFileText = "默认的审核文件不存在！";
inline constexpr const char *AuditFileFilter = "文本文件（*.TXT）|*.TXT";
inline constexpr const char *AuditExportedText = "已导出任务审核公式到%s";
inline constexpr const char *AuditImportedText = "已从%s导入审核公式到任务！";

// The audit options each audit command runs with (its scope, the kinds of
// checks and the levels); false for a name that is not an audit command.
bool AuditCommandOptions(std::string_view command, sheet::model::TAuditRunOptions &options);

// Runs the audit the options describe: with markAll every audit item of
// every data report takes part. The task's audit levels and scope are the
// options' for the run and come back afterwards, also on error.
void RunAudit(TOstrelSession &session, const sheet::model::TAuditRunOptions &options, bool markAll);

// Runs the work with the workbook's progress: the one a caller gave the
// workbook, else the program's wait window with its stop button.
void WithBookProgress(sheet::model::TBookModel &book, const std::string &caption,
                      const std::function<void()> &work);

// The audit result file of the open task's current period ("多户审核结果"
// first, then "审核结果"); empty when neither exists.
std::string FindAuditResultFile(TOstrelSession &session);

// Gives the calculation and audit commands their work.
void WireCalcCommands(TMainForm &form);

} // namespace runtime
