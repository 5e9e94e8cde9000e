/*
 * Reads the indicators and grouping basis off a list report's data cells, finds the report they
 * draw on, and checks both before a list is run. CollectIndicators comes first in each check; its
 * names go to ResolveListSource, which settles the source table, and the references and grouping
 * expression are then tested against that source. CheckListQuery returns its message to the
 * caller, whereas CheckHoriList throws. Collecting and compiling also write to the linked objects,
 * so the checks are not purely reading. Separate helpers generate unused list names and derive
 * captions from the sheet.
 */
#include "analysis/lists/list_objects.h"

#include "analysis/areas/indicator_rules.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// Compares captions exactly, case included; a listed name for which no report is found is skipped.
bool IsReportCaption(const taskmodel::TTask &task, const taskmodel::TReportList &names,
                     const std::string &caption) {
  for (int i = 0; i < names.Count(); ++i)
    if (const taskmodel::TReport *report = taskmodel::FileReportOf(task, names.Name(i)))
      if (report->DetailName == caption)
        return true;
  return false;
}

} // namespace

std::string ListDefaultName(const taskmodel::TTask &task, const std::string &title) {
  return ListDefaultName(title, [&task](const std::string &name) {
    return IsReportCaption(task, task.DataReports, name) ||
           IsReportCaption(task, task.OtherReports, name);
  });
}

std::string ListDefaultName(const std::string &title,
                            const std::function<bool(const std::string &caption)> &taken) {
  // Trimming serves only the blank test: a title of spaces gets a generated name, while any other
  // title is returned with its spaces intact.
  if (!rtl::Trim(title).empty())
    return title;
  // Counts up from 1 and stops at the first free name, so gaps are filled: with numbers 1 and 3
  // taken, the result ends in 2. The loop has no upper limit and relies on `taken` refusing at
  // some point.
  for (int n = 1;; ++n) {
    const std::string name = DefaultListName + std::to_string(n);
    if (!taken(name))
      return name;
  }
}

std::string DataCellCaption(const taskmodel::TDataCell &cell, const std::string &text) {
  if (!cell.DetailName.empty())
    return cell.DetailName;
  const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell.Owner);
  const taskmodel::TReport *report = main ? main->OwnerReport() : nullptr;
  if (!report || !main->HeadCell() || main->HeadCell()->IsHeadCell())
    return text;
  const int col = main->HeadCell()->Col;
  // Climbs from the row above the cell to row 0 in the head cell's column only. A merged cell is
  // found through any position it covers; cells that are not text are passed over. The first text
  // cell ends the search even if its text is empty.
  for (int r = main->HeadCell()->Row - 1; r >= 0; --r)
    if (taskmodel::TMainCell *above = report->CoveringMainCellAt(r, col);
        above && above->Kind == taskmodel::ckText)
      return above->Text;
  return text;
}

// The pointers in the result refer to objects linked to the report's cells, so they must not
// outlive those links. A report of any other kind gives an empty result.
TListIndicators CollectIndicators(taskmodel::TReport &report) {
  TListIndicators result;
  if (report.Kind != taskmodel::rkList && report.Kind != taskmodel::rkHoriList)
    return result;
  for (taskmodel::TDataCell *cell : report.DataCells) {
    taskmodel::TLinkObj *link = cell->LinkedObject.get();
    if (!link)
      continue;
    if (auto *zb = dynamic_cast<taskmodel::TZb *>(link)) {
      // The caption found is written into the indicator itself, so a later call finds it filled
      // and keeps it. When neither a detail name nor a text cell is found, it stays empty.
      if (zb->Caption.empty())
        zb->Caption = DataCellCaption(*cell, zb->Caption);
      result.Indicators.emplace_back(zb->Name, zb);
    } else if (auto *group = dynamic_cast<taskmodel::TGroupDefCell *>(link)) {
      result.HasGrouping = true;
      result.GroupDef = group;
    }
  }
  return result;
}

taskmodel::TReport *ResolvePlanarSource(const TReportFinder &find, const TCalcItemTest &isCalcItem,
                                        const taskmodel::TReport &report,
                                        const std::vector<std::string> &indicators,
                                        std::string &planarRpf) {
  // A named table is looked up as it is, without testing the indicators against it, and may come
  // back as nullptr.
  if (!planarRpf.empty())
    return find(planarRpf);
  taskmodel::TReport *source = nullptr;
  for (const std::string &name : indicators) {
    // A calculated indicator gets no position, which leaves the owner null and ends the search
    // below. A position inside a merged cell is traced to the main cell covering it.
    taskmodel::TCell *position = isCalcItem(name) ? nullptr : report.CellByRef(name);
    taskmodel::TMainCell *cell =
        position ? (position->IsMaincell() ? position->MainCell() : position->CoveringMainCell)
                 : nullptr;
    taskmodel::TReport *owner = cell ? cell->OwnerReport() : nullptr;
    if (!owner || owner->Kind != taskmodel::rkPlanar || IsPlanarTotalCell(*cell))
      return nullptr;
    source = owner;
  }
  // Written only after every indicator has passed, so a refusal halfway leaves the name empty.
  // With no indicators there is no source and the name stays empty too.
  if (source)
    planarRpf = source->Name;
  return source;
}

taskmodel::TReport *ResolvePlanarSource(const taskmodel::TTask &task,
                                        const taskmodel::TReport &report,
                                        const std::vector<std::string> &indicators,
                                        std::string &planarRpf) {
  return ResolvePlanarSource(
      [&task](const std::string &name) { return taskmodel::FileReportOf(task, name); },
      [&task](const std::string &name) { return IsCalcItemReference(task, name); }, report,
      indicators, planarRpf);
}

taskmodel::TReport *ListSourceReport(const taskmodel::TTask &task, const std::string &planarRpf) {
  return taskmodel::FileReportOf(task, planarRpf.empty() ? task.UnitReportName : planarRpf);
}

taskmodel::TReport *ResolveListSource(const taskmodel::TTask &task,
                                      const taskmodel::TReport &report,
                                      const std::vector<std::string> &indicators,
                                      std::string &planarRpf) {
  // The returned pointer is not needed, because success shows in planarRpf. If that is still
  // empty, ListSourceReport falls back to the unit-list report.
  if (planarRpf.empty() && !indicators.empty())
    ResolvePlanarSource(task, report, indicators, planarRpf);
  return ListSourceReport(task, planarRpf);
}

std::string CompileGroupExp(const TQuietCompile &compile, taskmodel::TReport &source,
                            taskmodel::TGroupDefCell &group) {
  const std::string &text = group.SelectExp.zzexp;
  // The result is stored before it is tested, so after a failure hzexp holds the compiler's
  // failure result rather than an earlier compiled form.
  group.SelectExp.hzexp = compile(source, text, "分组依据:" + text);
  if (calc::IsFailedCompile(group.SelectExp.hzexp))
    return "分组依据公式" + text + "有误!";
  return std::string();
}

std::string CompileGroupExp(calc::TTaskCalc &calc, taskmodel::TReport &source,
                            taskmodel::TGroupDefCell &group) {
  return CompileGroupExp(
      [&calc](taskmodel::TReport &report, const std::string &text, const std::string &title) {
        return calc.CompileQuiet(report, text, title);
      },
      source, group);
}

std::string CheckListQuery(calc::TTaskCalc &calc, taskmodel::TReport &report,
                           const taskmodel::TListQuery &query) {
  const std::string header = "在清单查询表" + report.Name + "中发现以下错误:\r\n";
  const TListIndicators found = CollectIndicators(report);
  std::vector<std::string> names;
  for (const auto &[name, zb] : found.Indicators)
    names.push_back(name);
  // Resolving may fill in the name, so it works on a copy and the query stays unchanged; the
  // message about a missing report then uses the resolved name.
  std::string planarRpf = query.PlanarRpf;
  taskmodel::TReport *source = ResolveListSource(calc.Task(), report, names, planarRpf);
  std::string message;
  if (found.Indicators.empty()) {
    message = NoListIndicatorsText;
  } else if (!source) {
    message = "报表" + (planarRpf.empty() ? calc.Task().UnitReportName : planarRpf) + "不存在!";
  } else {
    std::vector<TIndicatorRecord> records;
    for (const std::string &name : names)
      records.push_back({name, std::string()});
    message = CheckIndicatorRefs(calc, *source, records);
    // The grouping expression is compiled only once the indicator references are found valid, so
    // one message reports one stage of checking.
    if (message.empty() && found.GroupDef)
      message = CompileGroupExp(calc, *source, *found.GroupDef);
  }
  if (message.empty())
    return message;
  return header + message + "\r\n" + RedefineIndicatorsHint;
}

void CheckHoriList(const taskmodel::TTask &task, taskmodel::TReport &report) {
  const TListIndicators found = CollectIndicators(report);
  std::string message;
  if (found.Indicators.empty()) {
    message = NoListIndicatorsText;
  } else {
    std::vector<std::string> references;
    for (const auto &[name, zb] : found.Indicators)
      references.push_back(name);
    // ValidateRefList reports through `message`; text left there is what turns into the exception
    // below.
    ValidateRefList(task, report, references, MakeRuleSet("CDHILNZ"), message);
  }
  if (!message.empty())
    throw rtl::Exception("在横向列表:" + rtl::UpperCase(report.Name) + "中发现以下错误:\r\n" +
                         message);
}

} // namespace analysis
