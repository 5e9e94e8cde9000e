/*
 * Decides which cells, calculated indicators and formulas may serve as indicators, and derives
 * captions, typed cells, period-shifted formulas and values from them. A rule is a set of letters:
 * type letters such as 'N' admit results of that type, while 'H' and 'P' bear on planar reports. A
 * reference is generally tried as a calculated indicator or a cell first, and as a formula only
 * when that fails. Selected cells from any report pass through one filter and one duplicate check
 * before they become indicators.
 */
#include "analysis/areas/indicator_rules.h"

#include <algorithm>
#include <array>

#include "analysis/areas/fxq_area.h"
#include "analysis/sheets/factory_cells.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/task/task_calc.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_tools/report_reference_values.h"
#include "taskmodel/task_tools/task_lookups.h"

namespace analysis {

// Matters only while an analysis report is shown: false makes SelectedCellsAsIndicators translate
// the selection of that one report into the indicators behind it, true makes it scan the open
// analysis reports for their own selected cells.
bool CollectGroupSelections = true;

namespace {

// The position in this array is the method index that MethodIndexOfName and MethodNameOfIndex
// exchange, so reordering the names changes what an existing index means.
constexpr std::array<const char *, 8> kMethodNames = {"求和",   "平均值", "最大值",   "最小值",
                                                      "百分比", "计数",   "升序排名", "降序排名"};

const taskmodel::TCalcItem *CalcItemOf(const taskmodel::TTaskHeader &task,
                                       std::string_view reference) {
  if (!taskmodel::IsCalcItemRef(task, reference))
    return nullptr;
  // The first and last characters are the delimiters: "%ABC%" is looked up as "ABC". The result
  // points into the task's own list, so it must not be kept across changes to that list.
  const int index = task.CalcItemIndex(std::string(reference.substr(1, reference.size() - 2)));
  return index < 0 ? nullptr : &task.CalcItems[static_cast<std::size_t>(index)];
}

// The main cell a reference names, resolved from the report; nullptr for
// anything but a main position.
taskmodel::TMainCell *RuleMainCellOf(const taskmodel::TReport &report, std::string_view reference) {
  taskmodel::TCell *cell = report.CellByRef(reference);
  if (!cell || !cell->IsMaincell())
    return nullptr;
  return cell->MainCell();
}

// Whether a selected main cell qualifies under the collect flags.
bool SelectionQualifies(taskmodel::TMainCell &cell, unsigned flags, const TRuleSet &rules) {
  const taskmodel::TReport *report = cell.OwnerReport();
  if (cell.Kind == taskmodel::ckText)
    return (flags & cfCollectText) != 0;
  if (cell.Kind != taskmodel::ckData || !report)
    return false;
  // Totals are settled before the data flag is looked at, so they depend on cfCollectTotalRow
  // alone and the rule letters are not consulted for them.
  if (IsPlanarTotalCell(cell))
    return (flags & cfCollectTotalRow) != 0;
  if (!(flags & cfCollectData))
    return false;
  // The data row of a variable-length table stands for many rows: only a
  // rule that accepts such cells takes it.
  if (report->Kind == taskmodel::rkPlanar && !RuleHas(rules, 'P'))
    return false;
  taskmodel::TDataCell *data = cell.DataCell();
  return data && RuleHas(rules, data->TypeLetter());
}

// Cells are told apart by full name, not by pointer. The first one found stays, so the result
// keeps the order of the scan.
void AddSelectedCell(std::vector<TSelectedCell> &result, taskmodel::TMainCell &cell) {
  std::string name = cell.FullName();
  const bool known = std::any_of(result.begin(), result.end(), [&name](const TSelectedCell &e) {
    return gbk::SameText(e.FullName, name);
  });
  if (!known)
    result.push_back({std::move(name), &cell});
}

// Names without a report are dropped, so positions in the result need not match positions in the
// name list.
std::vector<taskmodel::TReport *> OpenReportsOf(const taskmodel::TTask &task,
                                                const taskmodel::TReportList &names) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < names.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, names.Name(i)))
      reports.push_back(report);
  return reports;
}

// Puts the period prefix before each cell the rewriter reports, not before the formula as a whole.
// With periods = 12 every such cell gets "@-12" in front.
std::string PrefixedFormula(calc::TTaskCalc &calc, taskmodel::TReport &report,
                            std::string_view formula, int periods) {
  const std::string prefix = "@-" + std::to_string(periods);
  return calc::RewriteFormulaCells(
      calc.Compiler(), calc.Adapter(report), formula,
      [&prefix](const std::string &cell, calc::IFormulaReport &) { return prefix + cell; }, false);
}

} // namespace

// A total is named after the data-row cell above it in the same column: a detail name "金额" there
// gives "金额合计". Without a detail name the full name of that cell is used, and with no cell above
// only "合计" remains.
std::string IndicatorCaptionOf(taskmodel::TMainCell &cell) {
  const taskmodel::TReport *report = cell.OwnerReport();
  if (report && IsPlanarTotalCell(cell)) {
    std::string caption;
    if (taskmodel::TMainCell *above =
            report->CoveringMainCellAt(report->DataRowIndex(), cell.HeadCell()->Col)) {
      if (taskmodel::TDataCell *data =
              above->Kind == taskmodel::ckData ? above->DataCell() : nullptr)
        caption = data->DetailName;
      if (caption.empty())
        caption = above->FullName();
    }
    return caption + "合计";
  }
  taskmodel::TDataCell *data = cell.Kind == taskmodel::ckData ? cell.DataCell() : nullptr;
  return data && !data->DetailName.empty() ? data->DetailName : cell.FullName();
}

TRuleSet MakeRuleSet(std::string_view letters) {
  TRuleSet rules;
  // The cast matters where char is signed: a byte above 127 would otherwise turn into a huge bit
  // position.
  for (char letter : letters)
    rules.set(static_cast<unsigned char>(letter));
  return rules;
}

bool IsPlanarTotalCell(const taskmodel::TMainCell &cell) {
  const taskmodel::TReport *report = cell.OwnerReport();
  if (!report || report->Kind != taskmodel::rkPlanar || !cell.HeadCell() ||
      cell.HeadCell()->IsHeadCell())
    return false;
  // The comparison is strict because the data row itself holds no totals: with data row 3, a cell
  // starting in row 4 is a total and one in row 3 is not. A negative index means there is no data
  // row, hence no total.
  const int dataRow = report->DataRowIndex();
  return dataRow >= 0 && cell.HeadCell()->Row > dataRow;
}

bool IsCalcItemReference(const taskmodel::TTaskHeader &task, std::string_view text) {
  return CalcItemOf(task, text) != nullptr;
}

char CalcItemTypeLetter(const taskmodel::TTaskHeader &task, std::string_view reference) {
  const taskmodel::TCalcItem *item = CalcItemOf(task, reference);
  // An unknown item and one without compiled text both give '\0', which CalcItemTypeIn treats as
  // matching no rule.
  return item && !item->Compiled.empty() ? item->Compiled[0] : '\0';
}

int CalcItemSumFlag(const taskmodel::TTask &task, std::string_view reference) {
  const taskmodel::TCalcItem *item = CalcItemOf(task, reference);
  // -1 means the reference is no calculated indicator, which keeps it apart from an item whose
  // mode is 0.
  return item ? item->Mode : -1;
}

bool CalcItemTypeIn(const taskmodel::TTask &task, std::string_view reference,
                    const TRuleSet &types) {
  const char letter = CalcItemTypeLetter(task, reference);
  return letter != '\0' && RuleHas(types, letter);
}

std::vector<std::string> ListCalcItemsOfTypes(const taskmodel::TTask &task, const TRuleSet &types,
                                              bool quoted) {
  std::vector<std::string> names;
  // Items without compiled text have no known type and are left out. The quoted form is the one
  // CalcItemOf takes apart again.
  for (const taskmodel::TCalcItem &item : task.CalcItems)
    if (!item.Compiled.empty() && RuleHas(types, item.Compiled[0]))
      names.push_back(quoted ? "%" + item.Name + "%" : item.Name);
  return names;
}

bool IsEligibleRef(const taskmodel::TTask &task, const taskmodel::TReport &report,
                   std::string_view reference, const TRuleSet &rules, unsigned kinds) {
  // Either letter opens the kind mask to planar reports, but that only gets a cell past the mask;
  // the tests below still decide which planar cells are accepted.
  if (RuleHas(rules, 'H') || RuleHas(rules, 'P'))
    kinds |= 1u << taskmodel::rkPlanar;
  // A calculated indicator belongs to no report, so it is accepted on its type before the kind
  // mask is applied.
  if (CalcItemTypeIn(task, reference, rules))
    return true;
  taskmodel::TMainCell *cell = RuleMainCellOf(report, reference);
  const taskmodel::TReport *owner = cell ? cell->OwnerReport() : nullptr;
  // The limit of 32 protects the shift, which is undefined for a count as large as the width of
  // the type.
  if (!owner || owner->Kind >= 32 || !(kinds & (1u << owner->Kind)))
    return false;
  // A total counts as a float whatever its cell says, so it needs both letters: "INH" accepts it,
  // while "INP" or "H" alone refuses it.
  if (IsPlanarTotalCell(*cell))
    return RuleHas(rules, 'H') && RuleHas(rules, 'N');
  if (cell->Kind != taskmodel::ckData)
    return false;
  taskmodel::TDataCell *data = cell->DataCell();
  // Other planar cells are refused even under 'P', because a row of such a table is not a single
  // value.
  return data && RuleHas(rules, data->TypeLetter()) && owner->Kind != taskmodel::rkPlanar;
}

// Builds the sentence piece by piece, each piece ending in "、". For the rules "INH" with both
// flags false the result is "表元必须为数据表页的：整型、浮点型、或以上类型的二维表合计行表元,且不能为二维表非合计行表元!".
std::string CellTypeRuleText(const TRuleSet &rules, bool formula, bool closeWithCells) {
  std::string text = RuleHas(rules, 'Z') ? "指标" : "表元";
  text += "必须为数据表页的：";
  static const std::array<std::pair<char, const char *>, 5> types = {{{'L', "逻辑型、"},
                                                                      {'I', "整型、"},
                                                                      {'N', "浮点型、"},
                                                                      {'C', "字符型、"},
                                                                      {'D', "日期型、"}}};
  for (const auto &[letter, word] : types)
    if (RuleHas(rules, letter))
      text += word;
  if (RuleHas(rules, 'H') || RuleHas(rules, 'Z') || formula)
    text += "或以上类型的";
  if (RuleHas(rules, 'H'))
    text += "二维表合计行表元、";
  if (RuleHas(rules, 'Z'))
    text += "计算指标、";
  if (formula)
    text += "公式、";
  else if (closeWithCells)
    text += "表元、";
  const std::string comma = "、";
  // The separator takes several bytes, so it is compared and removed as a whole; cutting one byte
  // would leave a broken character.
  if (text.ends_with(comma))
    text.erase(text.size() - comma.size());
  if (!RuleHas(rules, 'P'))
    text += ",且不能为二维表非合计行表元";
  return text + "!";
}

bool ValidateRefList(const taskmodel::TTask &task, const taskmodel::TReport &report,
                     const std::vector<std::string> &references, const TRuleSet &rules,
                     std::string &message) {
  // Stops at the first reference that fails, so the message names just that one. On success the
  // message is emptied, and an empty list succeeds.
  for (const std::string &reference : references)
    if (!IsEligibleRef(task, report, reference, rules)) {
      message = "\"" + reference + "\"" + IllegalRefText + "\r" + CellTypeRuleText(rules, false);
      return false;
    }
  message.clear();
  return true;
}

bool ExpTypeIn(calc::TTaskCalc &calc, taskmodel::TReport &report, const std::string &formula,
               const std::string &title, const TRuleSet &types) {
  const std::string compiled = calc.CompileQuiet(report, formula, title);
  // The failure test must come first, since only a successful compile is known to start with a
  // type letter.
  return !calc::IsFailedCompile(compiled) && RuleHas(types, compiled[0]);
}

// Removes one leading "@-" and the digits after it, so "@-12X" becomes "X". Text without the
// prefix comes back unchanged.
std::string StripPeriodPrefix(std::string_view reference) {
  if (reference.substr(0, 2) != "@-")
    return std::string(reference);
  std::size_t end = 2;
  while (end < reference.size() && reference[end] >= '0' && reference[end] <= '9')
    ++end;
  return std::string(reference.substr(end));
}

int PeriodsPerYear(int periodKind) {
  // Indexed by the task's period kind; a kind outside the table counts as one period a year. Kind
  // 1 gives 12, so SamePeriodLastYearFormula then prefixes cells with "@-12".
  static constexpr std::array<int, 8> counts = {1, 12, 4, 2, 24, 36, 48, 365};
  return periodKind >= 0 && periodKind < static_cast<int>(counts.size())
             ? counts[static_cast<std::size_t>(periodKind)]
             : 1;
}

std::string PriorPeriodFormula(calc::TTaskCalc &calc, taskmodel::TReport &report,
                               std::string_view formula) {
  return PrefixedFormula(calc, report, formula, 1);
}

std::string SamePeriodLastYearFormula(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                      std::string_view formula) {
  return PrefixedFormula(calc, report, formula, PeriodsPerYear(calc.Task().BbqKind));
}

// An unknown name gives 0, the same as the first method, so the result cannot be used to test
// whether a name is valid.
int MethodIndexOfName(std::string_view name) {
  for (std::size_t i = 0; i < kMethodNames.size(); ++i)
    if (name == kMethodNames[i])
      return static_cast<int>(i);
  return 0;
}

// An index outside the table gives an empty string, unlike the reverse lookup, which falls back to
// the first method.
std::string MethodNameOfIndex(int index) {
  return index >= 0 && index < static_cast<int>(kMethodNames.size())
             ? kMethodNames[static_cast<std::size_t>(index)]
             : std::string();
}

// Visits positions row by row and takes main cells only, so a merged cell is met once. Results are
// appended to what the list already holds, and the reports must not be null.
void CollectSelectedCells(const std::vector<taskmodel::TReport *> &reports,
                          std::vector<TSelectedCell> &result, unsigned flags,
                          const TRuleSet &rules) {
  for (taskmodel::TReport *report : reports)
    for (int r = 0; r < report->RowCount; ++r)
      for (int c = 0; c < report->ColCount; ++c) {
        taskmodel::TCell *position = report->CellAt(r, c);
        if (!position || !position->IsMaincell())
          continue;
        taskmodel::TMainCell *cell = position->MainCell();
        if (cell->Selected && SelectionQualifies(*cell, flags, rules))
          AddSelectedCell(result, *cell);
      }
}

void CollectAnalysisSelection(const taskmodel::TTask &task, taskmodel::TReport &report,
                              std::vector<TSelectedCell> &result, unsigned flags,
                              const TRuleSet &rules) {
  (void)task;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      taskmodel::TCell *position = report.CellAt(r, c);
      if (!position || !position->IsMaincell() || !position->MainCell()->Selected)
        continue;
      // A selected analysis cell is not collected itself; it stands for the indicator whose value
      // it shows. The period prefix is stripped so that the cell can be found, and an indicator
      // that is a formula names no main cell and is passed over.
      const std::string reference = AnalysisCellRef(*position->MainCell());
      if (reference.empty())
        continue;
      if (taskmodel::TMainCell *named = RuleMainCellOf(report, StripPeriodPrefix(reference)))
        if (SelectionQualifies(*named, flags, rules))
          AddSelectedCell(result, *named);
    }
}

void CollectTaskSelectedCells(const taskmodel::TTask &task, std::vector<TSelectedCell> &result,
                              unsigned flags, bool analysisReports, const TRuleSet &rules) {
  CollectSelectedCells(OpenReportsOf(task, analysisReports ? task.OtherReports : task.DataReports),
                       result, flags, rules);
}

void SelectedCellsAsIndicators(const taskmodel::TTask &task,
                               std::vector<std::unique_ptr<taskmodel::TZb>> &list,
                               const TRuleSet &rules) {
  taskmodel::ITaskBook *book = taskmodel::Messenger().GetTaskBook();
  // Without a task book there is no selection to read, and the list stays as the caller passed it.
  if (!book)
    return;
  taskmodel::TReport *shown = book->ShownReport();
  const bool analysisShown = shown && shown->IsAnalysisReport();
  std::vector<TSelectedCell> cells;
  // Text cells never get in by either path, because cfCollectText is not among the flags.
  if (!CollectGroupSelections && analysisShown)
    CollectAnalysisSelection(task, *shown, cells, cfCollectData | cfCollectTotalRow, rules);
  else
    CollectTaskSelectedCells(task, cells, cfCollectData | cfCollectTotalRow, analysisShown, rules);
  // New entries are appended and owned by the list. The cell pointers serve only to build the
  // captions here and are not stored.
  for (const TSelectedCell &entry : cells) {
    auto zb = std::make_unique<taskmodel::TZb>();
    zb->Name = entry.FullName;
    zb->Caption = IndicatorCaptionOf(*entry.Cell);
    list.push_back(std::move(zb));
  }
}

// Supplies the unit list and a quiet compile to the overload below, which holds the actual rules
// and needs no calculator of its own.
std::string CheckIndicatorRefs(calc::TTaskCalc &calc, taskmodel::TReport &source,
                               std::vector<TIndicatorRecord> &indicators) {
  const taskmodel::TTask &task = calc.Task();
  return CheckIndicatorRefs(
      taskmodel::FileReportOf(task, task.UnitReportName), source, indicators,
      [&calc](taskmodel::TReport &report, const std::string &formula, const std::string &title) {
        return calc.CompileQuiet(report, formula, title);
      });
}

std::string CheckIndicatorRefs(taskmodel::TReport *unitList, taskmodel::TReport &source,
                               std::vector<TIndicatorRecord> &indicators,
                               const TQuietCompile &compile) {
  const bool planar = source.Kind == taskmodel::rkPlanar;
  // Planar indicators are resolved from the source itself, others from the unit list, with the
  // source standing in when there is no unit list.
  taskmodel::TReport *resolver = planar ? &source : unitList;
  if (!resolver)
    resolver = &source;
  const std::string rule = planar ? PlanarIndicatorRuleText : FixedIndicatorRuleText;
  for (TIndicatorRecord &indicator : indicators) {
    const std::string failure = "指标:" + indicator.Reference + "非法," + rule;
    // Cleared for each record before it is judged, so that text from an earlier check cannot
    // survive. After a failure the records before the failing one are already updated and those
    // behind it still hold their old text.
    indicator.Compiled.clear();
    taskmodel::TCell *position = resolver->CellByRef(indicator.Reference);
    // What is not a cell position must be a formula. Its compiled text is kept, and a non-empty
    // Compiled is what later tells IndicatorValue to evaluate it as one; any result type is
    // accepted here.
    if (!position) {
      const std::string compiled =
          compile(*resolver, indicator.Reference, "指标:" + indicator.Reference);
      if (calc::IsFailedCompile(compiled))
        return failure;
      indicator.Compiled = compiled;
      continue;
    }
    // A position inside a merged area is judged by the main cell that covers it.
    taskmodel::TMainCell *cell =
        position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
    const taskmodel::TReport *owner = cell ? cell->OwnerReport() : nullptr;
    if (!cell || !owner || cell->Kind != taskmodel::ckData)
      return failure;
    const bool fixedData = owner->Kind == taskmodel::rkFixed;
    // A planar source accepts cells of fixed reports and its own cells. Otherwise cells of fixed
    // reports and planar totals pass, while a planar data cell fails because it has no single
    // value.
    const bool accepted =
        planar ? (fixedData || owner == &source)
               : (fixedData || (owner->Kind == taskmodel::rkPlanar && IsPlanarTotalCell(*cell)));
    if (!accepted)
      return failure;
  }
  return {};
}

// Relies on CheckIndicatorRefs having run on the record: without its Compiled text a formula would
// be taken for a cell reference.
std::string IndicatorValue(calc::TTaskCalc &calc, taskmodel::TReport &report,
                           const TIndicatorRecord &indicator) {
  if (!indicator.Compiled.empty())
    return calc.EvaluateFormula(report, indicator.Compiled);
  return taskmodel::EvalReferenceValue(calc.Task(), indicator.Reference, &report);
}

std::string AnalysisCellRef(const taskmodel::TMainCell &cell) {
  const taskmodel::TReport *report = cell.OwnerReport();
  if (!report || cell.Kind != taskmodel::ckData || !cell.HeadCell())
    return {};
  if (report->Kind != taskmodel::rkFormatCalc && report->Kind != taskmodel::rkFloatCalc)
    return {};
  // Works backwards from the layout: for each indicator and condition it asks where the area puts
  // that value and compares the position with this cell. The first match wins, and an area without
  // conditions matches nothing. The returned text may still carry a period prefix.
  for (const std::unique_ptr<taskmodel::TFXQ> &area : report->AnalysisAreas)
    for (std::size_t i = 0; i < area->Zbs.size(); ++i)
      for (int j = 0; j < area->CalcConditions.Count(); ++j)
        if (AreaCellAt(*report, *area, static_cast<int>(i), j) == cell.HeadCell())
          return area->Zbs[i]->zbname;
  return {};
}

namespace {

// Width and decimals of a cell typed by a result or indicator letter.
void SizeTypedCell(taskmodel::TDataCell &data, char letter) {
  // Decimals are reset for every letter and only 'N' sets them again, to 2 within a length of 12.
  // An unlisted letter leaves the length as it was.
  data.Dec = 0;
  switch (letter) {
  case 'C':
    data.Len = 24;
    break;
  case 'D':
  case 'I':
    data.Len = 8;
    break;
  case 'L':
    data.Len = 1;
    break;
  case 'N':
    data.Len = 12;
    data.Dec = 2;
    break;
  default:
    break;
  }
}

taskmodel::TDataCell *TypeCellAs(taskmodel::TCell &cell, char letter) {
  MakeDataCell(cell, letter);
  // Read only after MakeDataCell has run, because the checks and sizes must apply to the cell as
  // converted. The caller gets nullptr when it did not become a data cell.
  taskmodel::TMainCell *main = cell.MainCell();
  if (!main || main->Kind != taskmodel::ckData)
    return nullptr;
  taskmodel::TDataCell *data = main->DataCell();
  SizeTypedCell(*data, letter);
  return data;
}

} // namespace

// Tries the reference as a calculated indicator, then as a cell, then as a formula, and the first
// that fits decides. Positions other than main cells are left alone.
void TypeCellFromFormula(calc::TTaskCalc &calc, taskmodel::TReport &report, taskmodel::TCell &cell,
                         const std::string &reference) {
  if (!cell.IsMaincell())
    return;
  // Shifting a value to another period does not change its type, so the prefix is dropped before
  // the lookup.
  const std::string ref = StripPeriodPrefix(rtl::Trim(reference));
  const taskmodel::TTask &task = calc.Task();
  if (IsCalcItemReference(task, ref)) {
    if (taskmodel::TDataCell *data = TypeCellAs(cell, CalcItemTypeLetter(task, ref)))
      data->AutoSum = CalcItemSumFlag(task, ref) != 0;
    return;
  }
  if (taskmodel::TCell *position = report.CellByRef(ref)) {
    taskmodel::TMainCell *source =
        position->IsMaincell() ? position->MainCell() : position->CoveringMainCell;
    if (!source || source->Kind != taskmodel::ckData)
      return;
    // A planar total becomes a float with factory settings instead of copying the attributes of
    // the source cell.
    if (IsPlanarTotalCell(*source)) {
      MakeDataCell(cell, 'N');
      InitFactoryCell(cell, std::string(), false);
      return;
    }
    MakeDataCell(cell, source->DataCell()->TypeLetter());
    // The data attributes are copied whole, so length and decimals follow the source and not the
    // defaults of SizeTypedCell.
    taskmodel::TMainCell &main = *cell.MainCell();
    main.DataCell()->Assign(*source->DataCell());
    constexpr std::uint8_t alignment = 0x0F;
    // Only the low four bits come from the source; the target keeps its other flags. Target 0x35
    // and source 0x82 give 0x30 | 0x02 = 0x32.
    main.Flags = static_cast<std::uint8_t>((main.Flags & ~alignment) | (source->Flags & alignment));
    return;
  }
  const std::string compiled = calc.CompileQuiet(report, ref);
  // A text that does not compile leaves the cell as it was, without an error.
  if (calc::IsFailedCompile(compiled))
    return;
  taskmodel::TDataCell *data = TypeCellAs(cell, compiled[0]);
  if (!data)
    return;
  const std::string upper = rtl::UpperCase(ref);
  // These two functions return texts whose real width is known, so it replaces the default of 24.
  // The comparison ignores case but is otherwise exact, so a longer formula containing ID() keeps
  // the default.
  if (upper == "ID()") {
    data->Len = calc.Tables().Options().UnitCodeWidth;
  } else if (upper == "NAME()") {
    taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
    // If the unit list or its name cell cannot be found, the default length stays.
    if (taskmodel::TDataCell *name = units ? units->DataCellByRef(task.UnitNameCell) : nullptr)
      data->Len = name->Len;
  }
}

void PlanarRowCellsList(const taskmodel::TReport &report, std::vector<std::string> &list) {
  const int row = report.DataRowIndex();
  if (row < 0)
    return;
  for (int c = 0; c < report.ColCount; ++c) {
    taskmodel::TCell *cell = report.CellAt(row, c);
    // Positions covered by a merged cell are skipped, but the first main cell that is not a data
    // cell ends the list, so data cells to its right are not listed.
    if (!cell || !cell->IsMaincell())
      continue;
    taskmodel::TMainCell &main = *cell->MainCell();
    if (main.Kind != taskmodel::ckData)
      break;
    // Each entry is the full name and the detail name with the character 2 between them; readers
    // of the list must split on that character.
    list.push_back(main.FullName() + '\x02' + main.DataCell()->DetailName);
  }
}

int CountPlanarRows(calc::TTaskCalc &calc, taskmodel::TReport &report) {
  taskmodel::TReportTable *table = calc.Tables().TableOf(report);
  // A missing or closed table counts as 0, which a caller cannot tell from a table without rows.
  if (!table || !table->IsOpen())
    return 0;
  const int width = calc.Tables().Options().UnitCodeWidth;
  const taskmodel::TTaskContext &context = calc.Task().Context();
  // Rows of a list report are stored under the template key, shared by all units; rows of other
  // reports are counted for the current period, unit and type only. The code width must be the one
  // the table was built with, or the prefix matches nothing.
  const std::string key =
      (report.Kind == taskmodel::rkList
           ? taskmodel::MakeUnitKey(taskmodel::TemplateBbq, taskmodel::TemplateUnitId,
                                    taskmodel::TemplateBtype, width)
           : taskmodel::MakeUnitKey(context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype,
                                    width)) +
      "0";
  taskmodel::TRpDataset &records = table->Table();
  taskmodel::TRpPositionScope keep(records, taskmodel::MainIndexTag);
  xbase::TKeyedRecords found;
  // Counts the records whose main-index key begins with the prefix, so the result is the number of
  // matches and not the size of the table.
  records.RecordsByPrefix(taskmodel::MainIndexTag, key, found);
  return static_cast<int>(found.size());
}

} // namespace analysis
