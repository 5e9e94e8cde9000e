/*
 * Builds the entries of a floating indicator, each a key with a caption. Refresh compiles the
 * link's formulas first and then has a factory list the entries by the kind of link: units
 * accepted by a filter walk, units under a parent, or codes of a code group. Both unit listings go
 * through AddUnit, which needs the unit table to stand on the unit being tested. Entries keep the
 * order in which they are met, and a repeated key keeps its first caption.
 */
#include "analysis/floating/float_items.h"

#include <algorithm>

#include "analysis/filters/filter_option.h"
#include "analysis/filters/filter_walk.h"
#include "analysis/initplans/init_plan_codes.h"
#include "analysis/sheets/report_utils.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace analysis {

namespace {

constexpr std::string_view LeftIdWord = "LEFTID(";

// The compiled form; the compiler's message (or one naming the caption)
// raised when the text does not compile.
std::string CompileFloatText(calc::TTaskCalc &calc, taskmodel::TReport &report, const char *caption,
                             const std::string &text) {
  calc::TFormulaCompiler &compiler = calc.Compiler();
  calc::TFormulaCompiler::TRaiseModeScope raise(compiler);
  const std::string compiled = compiler.CompileFormulaText(&calc.Adapter(report), caption, text);
  if (calc::IsFailedCompile(compiled))
    throw rtl::Exception(std::string(caption) + "公式不合法:" + text);
  return compiled;
}

// The compiled form goes to hzexp and the source text is left alone. A blank source gives an empty
// form without reaching the compiler, so an optional formula may be left out.
void CompileFloatExp(calc::TTaskCalc &calc, taskmodel::TReport &report, const char *caption,
                     taskmodel::TExp &exp, const std::string &source) {
  exp.hzexp =
      rtl::Trim(source).empty() ? std::string() : CompileFloatText(calc, report, caption, source);
}

std::string OwnerCellName(const taskmodel::TReport &report, const taskmodel::TFloatZb &link) {
  // The link is matched by address, not by content, so equal links on different cells are told
  // apart. The name is empty when no main cell owns the linked cell.
  for (const taskmodel::TDataCell *cell : report.DataCells)
    if (cell->LinkedObject.get() == &link)
      if (const auto *main = dynamic_cast<const taskmodel::TMainCell *>(cell->Owner))
        return main->CellName();
  return std::string();
}

// A text result of the engine as a key or caption: unquoted, trimmed.
std::string FloatResultText(calc::TTaskCalc &calc, taskmodel::TReport &report,
                            const std::string &expression) {
  return rtl::Trim(calc::FormatResultForCell('C', 0, EvalReportText(calc, report, expression)));
}

taskmodel::TReport &UnitListReport(calc::TTaskCalc &calc) {
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReport *report = taskmodel::FileReportOf(task, task.UnitReportName);
  if (!report)
    throw rtl::Exception("找不到报表户名录表!");
  return *report;
}

taskmodel::TRpDataset &UnitTable(calc::TTaskCalc &calc, taskmodel::TReport &units) {
  taskmodel::TReportTable *table = calc.Tables().TableOf(units);
  if (!table)
    throw rtl::Exception("报表" + units.Name + "没有数据表");
  return table->Table();
}

// The name of the unit with the code directly under the parent, the
// table put back on its record; false when there is none.
bool FindUnitUnder(taskmodel::TRpDataset &table, const std::string &code, const std::string &parent,
                   std::string &name) {
  // The scan moves the table, and AddUnit evaluates the filter on the current record right
  // afterwards, so the position is restored whether or not a unit was found.
  const long back = table.RecNo();
  bool found = false;
  for (table.GoTop(); !found && !table.AtEnd(); table.NextRecord())
    if (rtl::Trim(table.GetFieldText(taskmodel::UnitIdField)) == code &&
        rtl::Trim(table.GetFieldText(taskmodel::UpidField)) == parent) {
      name = rtl::Trim(table.GetFieldText(taskmodel::UnitNameField));
      found = true;
    }
  table.GotoRecNo(back);
  return found;
}

} // namespace

// With code 01 and caption North, formats 0 to 4 give "01", "North", "01 North", "North 01" and
// "01(North)"; any other format gives "North(01)".
std::string FloatCodeCaption(const std::string &code, const std::string &caption, int format) {
  switch (format) {
  case 0:
    return code;
  case 1:
    return caption;
  case 2:
    return code + " " + caption;
  case 3:
    return caption + " " + code;
  case 4:
    return code + "(" + caption + ")";
  default:
    return caption + "(" + code + ")";
  }
}

// Besides answering, this sets LeftIdBasis and LeftIdLength, which AddUnit reads. For "leftid(4)"
// the first 7 characters match in upper case, the closing parenthesis is at index 8, and the one
// character from index 7 gives length 4. Without a closing parenthesis the rest of the text is
// taken as the number, and text that is no number gives 0.
bool TFloatIndicator::IsLeftIdBasis() {
  const std::string basis = rtl::Trim(Link.Basis.zzexp);
  LeftIdBasis = rtl::UpperCase(basis.substr(0, LeftIdWord.size())) == LeftIdWord;
  LeftIdLength = 0;
  if (LeftIdBasis) {
    const std::size_t close = basis.find(')', LeftIdWord.size());
    const std::string number =
        basis.substr(LeftIdWord.size(),
                     close == std::string::npos ? std::string::npos : close - LeftIdWord.size());
    LeftIdLength = rtl::StrToRoundedIntDef(rtl::Trim(number), 0);
  }
  return LeftIdBasis;
}

void TFloatIndicator::Compile(calc::TTaskCalc &calc, taskmodel::TReport &report) {
  if (Link.Kind == taskmodel::lkSubCodeFloatZb) {
    CompileFloatExp(calc, report, FloatParentCaption, Link.Basis, Link.Basis.zzexp);
    // Only the form is checked here; a run hands each code over as a
    // constant.
    CompileFloatExp(calc, report, FloatFilterCaption, Link.Filter,
                    ReplaceCodeWord(Link.Filter.zzexp, "\"CODE\""));
    return;
  }
  if (IsLeftIdBasis()) {
    // A LEFTID basis is parsed, not compiled, so its text is copied as it stands. Display is left
    // uncompiled because the caption will be the name of the unit found for the prefix.
    Link.Basis.hzexp = Link.Basis.zzexp;
  } else {
    CompileFloatExp(calc, report, FloatBasisCaption, Link.Basis, Link.Basis.zzexp);
    CompileFloatExp(calc, report, FloatDisplayCaption, Link.Display, Link.Display.zzexp);
  }
  CompileFloatExp(calc, report, FloatFilterCaption, Link.Filter, Link.Filter.zzexp);
  if (auto *node = dynamic_cast<taskmodel::TSubNodeFloatZb *>(&Link))
    CompileFloatExp(calc, report, FloatParentCaption, node->ParentNode, node->ParentNode.zzexp);
}

void TFloatIndicator::Refresh(calc::TTaskCalc &calc, taskmodel::TReport &floatTable) {
  ClearItems();
  Compile(calc, floatTable);
  // The factory collects into its own list, which is moved over only when the listing has
  // finished, so an exception on the way leaves no half-built list here.
  TFloatzbItemFactory factory(calc, floatTable, *this);
  factory.ListItems();
  Items = std::move(factory.Items);
}

// --- Listing the entries ---------------------------------------------------------------------

void TFloatzbItemFactory::AddItem(const std::string &key, const std::string &caption) {
  if (std::none_of(Items.begin(), Items.end(),
                   [&key](const TFloatzbItem &item) { return item.Key == key; }))
    Items.push_back({key, caption});
}

void TFloatzbItemFactory::ListItems() {
  Items.clear();
  switch (Indicator.Link.Kind) {
  case taskmodel::lkFloatZb:
    ListFilteredUnits();
    break;
  case taskmodel::lkSubNodeFloatZb:
    ListChildUnits();
    break;
  case taskmodel::lkSubCodeFloatZb:
    ListCodes();
    break;
  default:
    break;
  }
}

void TFloatzbItemFactory::AddUnit(taskmodel::TReport &units) {
  const taskmodel::TFloatZb &link = Indicator.Link;
  std::string key, caption;
  if (Indicator.IsLeftIdBasis()) {
    taskmodel::TRpDataset &table = UnitTable(Calc, units);
    const std::string code = rtl::Trim(table.GetFieldText(taskmodel::UnitIdField));
    // With length 2 a unit coded 0103 gives key 01, captioned with the name of unit 01 directly
    // under RegInfo.UserId; without such a unit no entry is made. A code shorter than the length
    // is used whole, and a negative length counts as 0.
    key = code.substr(0, static_cast<std::size_t>(std::max(Indicator.LeftIdLength, 0)));
    if (!FindUnitUnder(table, key, Calc.Task().RegInfo.UserId, caption))
      return;
  }
  if (!EvalReportCondition(Calc, units, link.Filter.zzexp))
    return;
  if (!Indicator.LeftIdBasis) {
    key = FloatResultText(Calc, units, link.Basis.zzexp);
    // A key already listed is dropped before Display is evaluated; AddItem would refuse it too,
    // but only after that work.
    if (std::any_of(Items.begin(), Items.end(),
                    [&key](const TFloatzbItem &item) { return item.Key == key; }))
      return;
    caption = FloatResultText(Calc, units, link.Display.zzexp);
  }
  AddItem(key, caption);
}

void TFloatzbItemFactory::ListFilteredUnits() {
  TFilterOption option;
  if (Report.AnalyseObj)
    if (const auto *own = dynamic_cast<const TFilterOption *>(Report.AnalyseObj->FilterOption()))
      option.Assign(*own);
  // Range and unit types are fixed here whatever the report's own option says, while its other
  // settings still apply. The option is a local copy, so the report's is untouched, and it must
  // outlive the walk, which keeps a reference to it.
  option.BBhRange = brAllBBH;
  option.BtypeOption = BoAllUser;
  TFilterWalk walk(option, Calc, nullptr);
  walk.ForEachUnit([this](taskmodel::TReport &units) { AddUnit(units); });
}

void TFloatzbItemFactory::ListChildUnits() {
  const auto &link = static_cast<const taskmodel::TSubNodeFloatZb &>(Indicator.Link);
  taskmodel::TTask &task = Calc.Task();
  taskmodel::TReport &units = UnitListReport(Calc);
  taskmodel::TRpDataset &table = UnitTable(Calc, units);
  const std::string parent = rtl::Trim(link.ParentNode.zzexp).empty()
                                 ? task.RegInfo.UserId
                                 : FloatResultText(Calc, units, link.ParentNode.zzexp);
  // The record numbers are gathered before any unit is visited, so formulas evaluated in AddUnit
  // cannot disturb the search for children.
  std::vector<long> records;
  taskmodel::CollectChildUnitRecords(table, task.Context().CurrentBbq, parent, false,
                                     Calc.Tables().Options().UnitCodeWidth, records);
  const long back = table.RecNo();
  // Formulas must read the record the table stands on, as they do in a filter walk, so this object
  // has to live until the loop is over.
  auto cells = task.Context().WithValuesInCells(false);
  try {
    for (long record : records) {
      // The parent's own record is passed over should it be among those collected, so a unit is
      // not listed as its own child.
      if (!table.GotoRecNo(record) ||
          rtl::Trim(table.GetFieldText(taskmodel::UnitIdField)) == parent)
        continue;
      AddUnit(units);
    }
  } catch (...) {
    table.GotoRecNo(back);
    throw;
  }
  table.GotoRecNo(back);
}

void TFloatzbItemFactory::ListCodes() {
  const auto &link = static_cast<const taskmodel::TSubCodeFloatZb &>(Indicator.Link);
  const auto *group =
      dynamic_cast<const taskmodel::TCode *>(Report.CodeGroup(rtl::Trim(link.CodeGroup)));
  if (!group)
    return;
  const std::string parent = FloatResultText(Calc, Report, link.Basis.zzexp);
  // Compile tested the filter with a quoted constant; here the code word becomes @code, and each
  // code is handed to EvalCodeExpression beside the text.
  const std::string filter = rtl::Trim(link.Filter.zzexp).empty()
                                 ? std::string()
                                 : ReplaceCodeWord(link.Filter.zzexp, "@code");
  const std::string cell = OwnerCellName(Report, link);
  for (int i = 0; i < group->CodeCount(); ++i) {
    const std::string code = group->CodeAt(i);
    const int above = group->ParentIndex(i);
    // Only direct children pass: for parent 01, code 0101 filed under it is listed, but 010101
    // filed under 0101 is not. An empty parent selects the codes that have none above them. The
    // filter is evaluated only for codes that pass this test.
    const bool under =
        parent.empty() ? above < 0 : above >= 0 && gbk::SameText(group->CodeAt(above), parent);
    if (!under || !group->EvalCodeExpression(filter, code, Report.Name, cell, parent))
      continue;
    AddItem(code, FloatCodeCaption(code, group->FieldAt(i, 0), link.CodeFormat));
  }
}

} // namespace analysis
