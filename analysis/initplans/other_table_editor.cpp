/*
 * Turns a stored other-table plan into editable fields and back. The constructor matches the
 * plan's task and report against the lists offered, Reports lists the tables of the task now
 * chosen, and CheckInput returns the first complaint or an empty string. SaveTo runs the same
 * checks again before it touches the plan. Task is an index into Tasks, and Reports and SaveTo
 * both depend on its range.
 */
#include "analysis/initplans/other_table_editor.h"

#include <algorithm>
#include <cctype>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_prj.h"

namespace analysis {

namespace {

// The pairs' lines, trimmed, blank ones left out.
std::vector<std::string> PairLines(const std::string &pairs) {
  std::vector<std::string> lines;
  // CR LF becomes LF first, so text with either line ending splits alike and no CR is left on a
  // line.
  for (std::string line : common::SplitToArray(common::ReplaceAllText(pairs, "\r\n", "\n"), "\n"))
    if (line = rtl::Trim(line); !line.empty())
      lines.push_back(line);
  return lines;
}

// Only ASCII passes, so both bytes of a Chinese character fail and CheckInput stops at its first
// byte.
bool PairCharacter(char c) {
  return c == ' ' || c == '*' || c == '>' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The variable-length tables a related task's file lists, read in its
// own folder.
std::vector<TOtherTableEditModel::TEntry> RelatedReports(const std::string &taskFile) {
  std::vector<TOtherTableEditModel::TEntry> entries;
  // A related task without a file gives an empty list, not an error; CheckInput then finds no
  // matching report.
  if (taskFile.empty() || !fs::FileExists(taskFile))
    return entries;
  std::optional<std::string> bytes = fs::ReadFile(taskFile);
  if (!bytes)
    return entries;
  taskmodel::TTaskHeader header;
  try {
    rtl::TMemoryStream stream(std::move(*bytes));
    taskmodel::ReadTaskHeader(stream, header, nullptr);
  } catch (const rtl::Exception &) {
    // A task file that cannot be read lists nothing.
    return entries;
  }
  const std::string folder = common::ExtractFilePath(taskFile);
  for (int i = 0; i < header.ReportNames.Count(); ++i) {
    const std::string name = header.ReportNames[i];
    int kind = -1;
    // Only files whose kind can be read and is rkPlanar are listed. The name also serves as the
    // shown text, since no caption is read here.
    if (taskmodel::PeekReportFileKind(folder + "_Reports\\" + name + ".RPF", kind) &&
        kind == taskmodel::rkPlanar)
      entries.push_back({name, name});
  }
  return entries;
}

} // namespace

TOtherTableEditModel::TOtherTableEditModel(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                           const TinitplaDataPlan_othertable *plan)
    : TOtherTableEditModel(CalcPlanEditTask(calc), report, plan) {}

TOtherTableEditModel::TOtherTableEditModel(std::unique_ptr<IPlanEditTask> task,
                                           taskmodel::TReport &report,
                                           const TinitplaDataPlan_othertable *plan)
    : task_(std::move(task)), report_(report) {
  // This task has the empty alias, so a plan whose OtherTask is empty matches entry 0 in the
  // search below.
  Tasks.push_back({"", ThisTaskEntry});
  for (const taskmodel::TRelTask &related : task_->RelatedTasks())
    Tasks.push_back({related.Alias, related.Alias + " " + related.Caption()});
  if (!plan)
    return;
  // Starts at -1 so that an alias no longer among the related tasks leaves no task chosen, which
  // CheckInput reports. The loop stops at the first match.
  Task = -1;
  for (std::size_t i = 0; i < Tasks.size() && Task < 0; ++i)
    if (gbk::SameText(Tasks[i].Name, plan->OtherTask))
      Task = static_cast<int>(i);
  for (const TEntry &entry : Task >= 0 ? Reports() : std::vector<TEntry>())
    if (gbk::SameText(entry.Name, plan->OtherRpt))
      SourceReport = entry.Name;
  // A report missing from the list keeps the plan's own name, so the editor still shows it, though
  // CheckInput refuses it until it is listed.
  if (SourceReport.empty())
    SourceReport = plan->OtherRpt;
  FromBbq = plan->FromBbq;
  SltExp = plan->SltExp;
  SrcId = plan->SrcId;
  // Cells are joined with CR LF, one pair a line; PairLines takes them apart again on saving.
  for (const std::string &cell : plan->Cells)
    Pairs += (Pairs.empty() ? "" : "\r\n") + cell;
  Occasions.LoadFrom(*plan);
}

// Nothing is cached: for a related task each call reads its task file and report files again. An
// index outside Tasks gives an empty list.
std::vector<TOtherTableEditModel::TEntry> TOtherTableEditModel::Reports() const {
  std::vector<TEntry> entries;
  if (Task < 0 || Task >= static_cast<int>(Tasks.size()))
    return entries;
  const std::string &alias = Tasks[static_cast<std::size_t>(Task)].Name;
  if (!alias.empty())
    return RelatedReports(task_->RelatedTaskFile(alias));
  for (const IPlanEditTask::TTable &table : task_->VarLenTables())
    entries.push_back({table.Name, table.Name + " " + table.Alias});
  return entries;
}

namespace {

// "*" alone (the current unit) or before a unit code: the unit read as a
// summary unit. The plan takes the form as written, not as a formula.
bool IsSummaryUnitForm(const std::string &text) {
  // "*" and "*1001" pass; "* 1001" fails because of the inner space, and "1001" has no star, so
  // both go to the compiler as formulas.
  const std::string unit = rtl::Trim(text);
  return !unit.empty() && unit.front() == '*' &&
         std::all_of(unit.begin() + 1, unit.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

std::string TOtherTableEditModel::CheckInput() const {
  if (!Occasions.Any())
    return NoOtherOccasionText;
  if (Task < 0 || Task >= static_cast<int>(Tasks.size()))
    return NoSourceTaskText;
  const std::vector<TEntry> reports = Reports();
  if (std::none_of(reports.begin(), reports.end(), [this](const TEntry &entry) {
        return gbk::SameText(entry.Name, rtl::Trim(SourceReport));
      }))
    return NoSourceReportText;
  // The first character of compiled code is its result type; a failed or empty compile gives '\0',
  // which matches no accepted type.
  const auto typeOf = [this](const std::string &text, const char *name) {
    const std::string compiled = task_->CompileQuiet(report_, text, name);
    return calc::IsFailedCompile(compiled) || compiled.empty() ? '\0' : compiled.front();
  };
  // A blank period is allowed and skips the compile; otherwise the result must be 'C' or 'I'.
  if (!rtl::Trim(FromBbq).empty()) {
    const char type = typeOf(FromBbq, "报表期");
    if (type != 'C' && type != 'I')
      return BadPeriodFormulaText;
  }
  // The star form is tested before compiling because it is not a formula.
  if (!rtl::Trim(SrcId).empty() && !IsSummaryUnitForm(SrcId) && typeOf(SrcId, "报表户") != 'C')
    return BadUnitFormulaText;
  const std::vector<std::string> lines = PairLines(Pairs);
  if (lines.empty())
    return NoCellPairsText;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string &line = lines[n];
    const std::string number = std::to_string(n + 1);
    if (line.find('>') == std::string::npos)
      return "第" + number + "行没有找到对应关系符号：>";
    // Positions are 1-based and count bytes of the trimmed line: in "A1>B#" the '#' at index 4 is
    // reported as 5.
    for (std::size_t i = 0; i < line.size(); ++i)
      if (!PairCharacter(line[i])) {
        // A GBK lead byte takes its second byte along, so the message shows a whole character.
        const std::size_t length = gbk::IsLeadByte(static_cast<unsigned char>(line[i])) ? 2 : 1;
        return "第" + number + "行第" + std::to_string(i + 1) + "处出现非法字符：" +
               line.substr(i, length);
      }
  }
  return std::string();
}

// Refused input leaves the plan wholly unchanged and gives no sign here; the caller gets the
// reason from CheckInput.
void TOtherTableEditModel::SaveTo(TinitplaDataPlan_othertable &plan) const {
  if (!CheckInput().empty())
    return;
  Occasions.SaveTo(plan);
  // CheckInput has proved Task in range, so the index is valid; entry 0 writes the empty alias for
  // this task.
  plan.OtherTask = Tasks[static_cast<std::size_t>(Task)].Name;
  plan.OtherRpt = rtl::Trim(SourceReport);
  plan.FromBbq = rtl::Trim(FromBbq);
  plan.SltExp = rtl::Trim(SltExp);
  plan.SrcId = rtl::Trim(SrcId);
  plan.Cells = PairLines(Pairs);
}

} // namespace analysis
