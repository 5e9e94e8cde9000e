#include "samples/builder/task_builder.h"

#include "taskmodel/tables/report_table.h"
#include "units/list/user_list.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_eval_context.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/audits/report_audit_items.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace samples::builder {
namespace {

using namespace taskmodel;

// A builder that compiles a formula it was given wrong stops at once: the
// task it would write could not be calculated.
class BuilderFormulaErrors : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    throw std::runtime_error("task builder: " + caption + ": " + text);
  }
};

TMainCell *LabelAt(TReport &report, int row, int col, const std::string &text) {
  TMainCell *main = report.CellAt(row, col)->MainCell();
  // SetLabelText leaves a cell that is a label already as it is; every
  // position starts as an empty label here, so the text is set as well.
  main->SetLabelText(text);
  main->Text = text;
  return main;
}

void DefineDataCell(TMainCell &main, const BuiltCell &spec, int id, bool autoSum) {
  main.Kind = ckData;
  TDataCell *cell = main.DataCell();
  cell->Id = id;
  cell->DataType = spec.type;
  cell->Len = spec.len;
  cell->Dec = static_cast<std::uint8_t>(spec.dec);
  cell->FormulaZz = spec.formula;
  cell->AutoSum = autoSum && cell->IsNumeric();
  cell->EditExtras().DBFieldName = spec.title;
  // Messages about the cell name it by its row's label, as a clerk sees it.
  cell->DetailName = spec.label;
  if (!spec.codeGroup.empty()) {
    cell->CodeName = spec.codeGroup;
    cell->CodeBound = true;
  }
}

// Fixed reports: caption in A1, then one label and data cell per row.
// Variable-length reports: caption in A1, labels in row 2, the data row 3.
void DefineReport(TReport &report, const BuiltReport &spec) {
  report.Name = spec.name;
  report.DetailName = spec.caption;
  report.Kind = spec.kind;
  // An analysis report carries its kind's object (lists and floating
  // tables store a part of it).
  report.AnalyseObj = taskmodel::CreateAnalysisObject(spec.kind, &report, nullptr);
  report.AuxKeyCells = spec.auxKeyCells;
  report.D2HZCodeCellName = spec.codeCell;
  report.IsAutoSum = spec.autoSum;
  const int count = static_cast<int>(spec.rows.size());
  const bool planar = spec.kind == rkPlanar;
  const bool linked = !planar && !spec.linkTo.empty();
  const int columns = planar ? 1 : std::max(1, spec.valueColumns);
  report.SetGridSize(planar ? 3 : count + 1 + (linked ? 1 : 0), planar ? count : 1 + columns, 24,
                     planar ? 96 : 160);
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c)
      LabelAt(report, r, c, std::string());
  LabelAt(report, 0, 0, spec.caption);
  for (int i = 0; i < count; ++i) {
    const BuiltCell &cell = spec.rows[static_cast<std::size_t>(i)];
    LabelAt(report, planar ? 1 : i + 1, planar ? i : 0, cell.label);
    const bool summed = spec.autoSum && (spec.sumComputedCells || cell.formula.empty());
    for (int c = 0; c < columns; ++c)
      DefineDataCell(*report.CellAt(planar ? 2 : i + 1, planar ? i : 1 + c)->MainCell(), cell,
                     i * columns + c + 1, summed);
  }
  if (linked) {
    TMainCell *label = report.CellAt(count + 1, 0)->MainCell();
    label->Props = std::string(LinkTextKey) + "=" + spec.linkTo + ";" + LinkPrintRowCountKey + "=" +
                   std::to_string(spec.linkRows);
    label->ReadProperties();
  }
  report.AfterLoad();
}

// The tokens of a compiled formula that name cells: neither quoted texts
// nor anything else (numbers, operators, function numbers) names a cell.
std::vector<std::string> CompiledTokens(const std::string &compiled) {
  std::vector<std::string> tokens;
  for (const std::string &token : common::SplitToArray(compiled, "\x01"))
    if (!token.empty() && token[0] != '"')
      tokens.push_back(token);
  return tokens;
}

// Whether a compiled formula reads a cell (or an array) of its own report.
bool ReadsOwnCells(const TReport &report, const std::string &compiled) {
  for (const std::string &token : CompiledTokens(compiled))
    if (token.find("->") == std::string::npos)
      for (const std::string &end : common::SplitToArray(token, ":"))
        if (report.CellByRef(rtl::Trim(end)) != nullptr)
          return true;
  return false;
}

void CompileFormulas(TTask &task, TReport &report, const BuiltReport &spec) {
  BuilderFormulaErrors errors;
  calc::TFormulaCompiler compiler(&errors);
  calc::TTaskFormulaTask formulaTask(task);
  calc::IFormulaReport &formulaReport = formulaTask.Of(report);
  // The order as the design program writes it: the formula cells that read
  // no cell of their own report, then "||", then the others in evaluation
  // order (formulas read only earlier rows, so row order), each name
  // followed by a blank. The second list is walked after edits.
  std::string first, second;
  for (TDataCell *cell : report.DataCells)
    if (!cell->FormulaZz.empty()) {
      cell->FormulaHz = compiler.CompileFormulaText(&formulaReport, "", cell->FormulaZz);
      (ReadsOwnCells(report, cell->FormulaHz) ? second : first) += cell->Owner->CellName() + " ";
    }
  report.CalcOrder = first + "||" + second;
  rtl::TStringList lines;
  for (const BuiltCheck &check : spec.checks) {
    TAuditItem item;
    item.level = 1;
    item.zz = check.formula;
    item.hz = compiler.CompileFormulaText(&formulaReport, "", check.formula);
    item.note = check.note;
    item.kind = check.reasonable;
    item.audittag = check.tag;
    lines.Add(FormatAuditLine(item));
  }
  RebuildAuditItems(report, lines);
}

// The reports a compiled formula reads cells of: every token "REPORT->..."
// (quoted texts, such as PC's argument, name no cell of another report).
std::vector<std::string> ReportsReadBy(const std::string &compiled) {
  std::vector<std::string> names;
  for (const std::string &token : CompiledTokens(compiled)) {
    const std::size_t arrow = token.find("->");
    if (arrow == std::string::npos)
      continue;
    std::string name = rtl::Trim(token.substr(0, std::min(arrow, token.find('\\'))));
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  return names;
}

// Every report lists, as the design program writes it, the reports whose
// cell formulas read it: " " and each name followed by a blank. Posting a
// unit recalculates only the reports listed.
void ListDependentReports(const std::vector<TReport *> &reports) {
  for (TReport *report : reports)
    report->RelationshipRps = " ";
  for (TReport *reader : reports)
    for (TDataCell *cell : reader->DataCells)
      for (const std::string &name : ReportsReadBy(cell->FormulaHz)) {
        TReport *read = nullptr;
        for (TReport *report : reports)
          if (rtl::SameText(report->Name, name))
            read = report;
        if (read == nullptr || read == reader ||
            read->RelationshipRps.find(" " + reader->Name + " ") != std::string::npos)
          continue;
        read->RelationshipRps += reader->Name + " ";
      }
}

void WriteCodeGroups(const std::string &resource, const BuiltTask &spec) {
  for (const BuiltCodeGroup &group : spec.codeGroups) {
    rtl::TStringList lines;
    std::string structure;
    for (int length : group.segments)
      structure += (structure.empty() ? "" : "\t") + std::to_string(length);
    lines.Add(structure);
    for (const BuiltCode &code : group.codes)
      lines.Add(code.code + "\t" + code.caption);
    TCode code;
    code.LoadFromLines(lines, group.name, false);
    code.SaveToFile(resource + group.name + ".COD");
  }
}

void WriteDefinitions(const std::string &folder, const BuiltTask &spec) {
  TReportFileLoader loader;
  TTask task(&loader);
  task.TaskName = spec.name;
  task.TaskCaption = spec.caption;
  task.BbqKind = static_cast<std::uint8_t>(spec.bbqKind);
  task.UnitReportName = spec.reports.front().name;
  task.UnitNameCell = BuiltCellName(0);
  std::vector<TReport *> reports;
  for (const BuiltReport &built : spec.reports) {
    auto report = std::make_unique<TFileTaskReport>(task);
    DefineReport(report->Report(), built);
    reports.push_back(&report->Report());
    task.Reports().AddReport(std::move(report));
  }
  // Formulas may name any report of the task, so every report is in
  // place before the first one compiles.
  for (std::size_t i = 0; i < reports.size(); ++i)
    CompileFormulas(task, *reports[i], spec.reports[i]);
  ListDependentReports(reports);
  task.SaveToFile(folder + "TASK.PRJ");
  fs::ForceDirectories(folder + "_Reports");
  for (TReport *report : reports)
    SaveReportToFile(*report, folder + "_Reports\\" + report->Name + ".RPF");
}

void WritePlanarRows(TFileTaskReport &owner, const BuiltReport &built, const BuiltTask &spec) {
  if (!spec.planarRows)
    return;
  TRpDataset &table = owner.Table()->Table();
  const std::vector<TDataCell *> &cells = owner.Report().DataCells;
  // The units' rows are written in turns, as units fill in over time: a
  // unit's rows do not lie at consecutive record numbers.
  for (const std::string &bbq : spec.periods) {
    std::vector<std::vector<std::vector<std::string>>> rows;
    std::size_t most = 0;
    for (const BuiltUnit &unit : spec.units) {
      rows.push_back(spec.planarRows(built, unit, bbq));
      most = std::max(most, rows.back().size());
    }
    for (std::size_t k = 0; k < most; ++k)
      for (std::size_t u = 0; u < spec.units.size(); ++u) {
        if (k >= rows[u].size())
          continue;
        const std::vector<std::string> &row = rows[u][k];
        table.BeginAppend();
        table.SetFieldText("BBQ", bbq);
        table.SetFieldText("USERID", spec.units[u].code);
        table.SetFieldText("BTYPE", spec.units[u].btype);
        table.SetFieldText("ISHJ", "0");
        for (std::size_t i = 0; i < row.size() && i < cells.size(); ++i)
          table.SetFieldText(cells[i]->FieldName(), row[i]);
        table.Post();
      }
  }
  table.Flush();
}

void WriteReturns(const std::string &folder, const BuiltTask &spec) {
  if (!spec.values && !spec.planarRows)
    return;
  TReportFileLoader loader;
  TTask task(&loader);
  task.OpenFolder(folder, true);
  task.DataSets().SelectDataSet(MainDataSetName);
  task.BbqList.Clear();
  for (const std::string &bbq : spec.periods)
    task.BbqList.Add(bbq);
  task.DataSets().SaveBbqList();
  for (const BuiltReport &built : spec.reports) {
    auto *owner = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName(built.name));
    if (owner == nullptr || owner->Table() == nullptr)
      continue;
    if (built.kind == rkPlanar) {
      WritePlanarRows(*owner, built, spec);
      continue;
    }
    if (built.kind != rkFixed || !spec.values)
      continue;
    TReport &report = owner->Report();
    const bool unitList = &built == &spec.reports.front();
    for (const std::string &bbq : spec.periods)
      for (const BuiltUnit &unit : spec.units) {
        std::vector<std::string> values = spec.values(built, unit, bbq);
        if (values.empty())
          continue;
        TReportRecordKey key{bbq, unit.code, unit.btype, unitList ? unit.parent : "", unit.name};
        owner->Table()->LoadRecord(key);
        for (std::size_t i = 0; i < values.size() && i < report.DataCells.size(); ++i)
          report.DataCells[i]->SetValue(values[i]);
        report.RecordChanged = true;
        owner->Table()->SaveRecord(key);
      }
  }
}

} // namespace

std::string BuiltCellName(int row) {
  return "B" + std::to_string(row + 2);
}

std::filesystem::path BuildTask(const std::filesystem::path &parent, const BuiltTask &spec) {
  if (spec.reports.empty())
    throw std::invalid_argument("task builder: a task needs its unit list");
  std::filesystem::path folder = parent / (spec.name + ".QRP");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = fs::FromNative(folder.string()) + "\\";
  fs::ForceDirectories(path + "_Resource");
  WriteDefinitions(path, spec);
  WriteCodeGroups(path + "_Resource\\", spec);
  WriteReturns(path, spec);
  if (spec.userList)
    WriteUserList(folder / "userlist" / "userlist.dbf", spec.units);
  return folder;
}

void RegisterOwnUnit(const std::filesystem::path &folder, const BuiltUnit &unit) {
  taskmodel::TTask task;
  task.OpenFolder(fs::FromNative(folder.string()), false);
  taskmodel::TRegisterInfo &reg = task.RegInfo;
  reg.UserId = unit.code;
  reg.UserName = unit.name;
  reg.UpId = unit.parent;
  reg.FillMissingIds();
  reg.SaveToFiles(task.Paths().TaskIniPath(), task.Paths().MainUserInfoPath());
}

void WriteUserList(const std::filesystem::path &file, const std::vector<BuiltUnit> &units,
                   int codeWidth) {
  const std::string path = fs::FromNative(file.string());
  taskmodel::DeleteTableFiles(path);
  units::TUserList list(codeWidth);
  list.Open(path, true);
  for (const BuiltUnit &unit : units) {
    list.Append();
    list.SetUpid(unit.parent.empty() ? units::OwnUnitParentCode : unit.parent);
    list.SetUserId(unit.code);
    list.SetUserName(unit.name);
    list.SetBtype(unit.btype);
    list.SetEmail(unit.code + "@units");
    list.Post();
  }
  list.Close();
}

} // namespace samples::builder
