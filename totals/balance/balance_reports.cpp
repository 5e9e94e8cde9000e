#include "totals/balance/balance_reports.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "calc/compiler/formula_analysis.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/files/temp_folders.h"
#include "common/tables/xbase_field_read.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_rows.h"
#include "totals/sums/unit_tree_sum.h"

namespace totals {

namespace {

std::string BalanceCellName(const taskmodel::TReport &report, const taskmodel::TDataCell &cell) {
  return report.Name + "->" + (cell.Owner ? cell.Owner->CellName() : std::string());
}

bool IsBalancedNumber(const taskmodel::TDataCell *cell) {
  return cell && cell->Owner && cell->IsNumeric();
}

// Reads a cell of a report by its "REPORT->CELL" name.
taskmodel::TDataCell *NamedDataCell(taskmodel::TTask &task, const std::string &name,
                                    taskmodel::TReport **owner) {
  const std::size_t arrow = name.find("->");
  if (arrow == std::string::npos)
    return nullptr;
  taskmodel::TReport *report = taskmodel::FileReportOf(task, name.substr(0, arrow));
  if (owner)
    *owner = report;
  return report ? report->DataCellByRef(name.substr(arrow + 2)) : nullptr;
}

std::string TrimmedFieldText(taskmodel::TRpDataset &table, const std::string &field) {
  return table.Fields().FieldByName(field) ? rtl::Trim(table.GetFieldText(field)) : std::string();
}

} // namespace

TBalanceOption BalanceOptionOf(const taskmodel::TTask &task) {
  TBalanceOption option;
  option.Factor = task.AdjustRate == 0 ? 1 : task.AdjustRate;
  option.Decimals = task.ReservedDec;
  option.Proportional = task.Options().MarginMethod == taskmodel::mdProportional;
  return option;
}

std::vector<taskmodel::TReport *> BalancedDataReports(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (report && report->NeedAdjust && !report->IsUnitReportName() && !report->IsPlanar())
      reports.push_back(report);
  }
  return reports;
}

std::vector<taskmodel::TReport *> BalancedPlanarReports(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (report && report->NeedAdjust && !report->IsUnitReportName() && report->IsPlanar() &&
        report->IsDataReport())
      reports.push_back(report);
  }
  return reports;
}

namespace {

using TRelationSink =
    std::function<void(const std::string &report, const std::string &target, const std::string &op,
                       const std::string &description, const std::vector<std::string> &terms)>;

void ForEachBalanceFormula(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
                           const TRelationSink &add) {
  calc::TTaskFormulaTask &formulas = calc.FormulaTask();
  for (taskmodel::TReport *report : reports) {
    calc::IFormulaReport &adapter = formulas.Of(*report);
    for (taskmodel::TDataCell *cell : report->DataCells) {
      if (!IsBalancedNumber(cell))
        continue;
      const std::string name = cell->Owner->CellName();
      if (!calc::IsSumOnlyCell(adapter, name))
        continue;
      std::vector<std::string> terms;
      const auto formula = adapter.CellCompiledFormula(gbk::UpperCase(name));
      if (!formula || !calc::CollectSumTerms(adapter, *formula, terms))
        throw rtl::Exception(BadFormulaText);
      add(report->Name, BalanceCellName(*report, *cell), "=",
          std::string("计算公式:") + name + "=" + cell->FormulaZz, terms);
    }
    const taskmodel::TAuditItemList &items =
        report->AuditItemsExpanded.Count() > 0 ? report->AuditItemsExpanded : report->AuditItems;
    for (int i = 0; i < items.Count(); ++i) {
      const taskmodel::TAuditItem &item = *items.At(i);
      if (!item.kind || item.zz.empty())
        continue;
      std::vector<std::string> terms;
      const calc::TBalanceRelation relation =
          calc::SplitBalanceRelation(calc.Compiler(), adapter, item.zz, terms);
      if (relation.Ok)
        add(report->Name, relation.Total, relation.Operator, std::string("审核公式:") + item.zz,
            terms);
    }
  }
}

} // namespace

void CollectBalanceFormulas(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
                            TBalanceEngine &engine) {
  ForEachBalanceFormula(calc, reports,
                        [&engine](const std::string &report, const std::string &target,
                                  const std::string &op, const std::string &description,
                                  const std::vector<std::string> &terms) {
                          engine.AddRelation(report, target, op, description, terms);
                        });
}

std::string IncompleteBalanceMessage(const std::string &unit,
                                     const std::vector<TUnresolvedRelation> &unresolved) {
  std::string text = sheet::model::FillPlaceholders(BalanceIncompleteText, {unit});
  for (const TUnresolvedRelation &item : unresolved)
    text +=
        "\r\n" + item.Description + std::string("（差额") + BalanceNumberText(item.Residual) + "）";
  return text;
}

namespace {

// Rounds and balances, or rounds only.
void BalanceOrRound(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
                    TBalanceEngine &engine, const std::vector<std::string> &order, bool balance) {
  if (balance) {
    CollectBalanceFormulas(calc, reports, engine);
    engine.Run(order);
  } else {
    engine.RoundOnly();
  }
}

// The balance values of the reports' cells that take part.
void StoreBalanceTexts(TBalanceEngine &engine, const std::vector<taskmodel::TReport *> &reports) {
  for (taskmodel::TReport *report : reports) {
    for (taskmodel::TDataCell *cell : report->DataCells) {
      if (!IsBalancedNumber(cell))
        continue;
      const TBalanceCell *balanced = engine.Find(BalanceCellName(*report, *cell));
      cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue,
                         balanced && cell->NeedAdjust() ? balanced->Text : std::string());
    }
    report->RecordChanged = true;
  }
}

// Loads the engine from the cells' own values, balances, and gives each
// cell that takes part its balanced text.
TBalanceOutcome BalanceCellsInPlace(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &reports,
                                    bool balance) {
  taskmodel::TTask &task = calc.Task();
  TBalanceEngine engine(BalanceOptionOf(task));
  engine.OutsideSource = [&task](const std::string &name) {
    taskmodel::TDataCell *cell = NamedDataCell(task, name, nullptr);
    return cell ? rtl::Trim(cell->Value()) : std::string();
  };
  std::vector<std::string> order;
  for (taskmodel::TReport *report : reports) {
    order.push_back(report->Name);
    for (taskmodel::TDataCell *cell : report->DataCells)
      if (IsBalancedNumber(cell))
        engine.AddCell(BalanceCellName(*report, *cell), rtl::Trim(cell->Value()),
                       cell->NeedAdjust(), cell->swoption);
  }
  BalanceOrRound(calc, reports, engine, order, balance);
  StoreBalanceTexts(engine, reports);
  return {engine.Unresolved()};
}

} // namespace

TBalanceOutcome RunBalanceOnReports(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &reports,
                                    bool balance) {
  return BalanceCellsInPlace(calc, reports, balance);
}

namespace {

// A variable-length report's rows of one unit: row k (from 1) is the k-th
// record of the unit in "MainIndex" order, its cells named
// "<report>-><column><k>", so a relation of another report naming a cell
// of the template row reaches the row of that number.
struct TPlanarRow {
  bool Total = false; // ISHJ "1"
  std::string Option; // OPTION, trimmed
  std::string Code;   // the code cell's field, trimmed
};

struct TPlanarBalance {
  taskmodel::TReport *Report = nullptr;
  taskmodel::TReportTable *Table = nullptr;
  std::vector<long> Records;
  std::vector<TPlanarRow> Rows; // one per record
  bool SummaryUnit = false;     // the rows of a summary unit (type "9")
};

std::string CellColumn(const std::string &cellName) {
  std::size_t end = cellName.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(cellName[end - 1])))
    --end;
  return cellName.substr(0, end);
}

std::string PlanarCellName(const std::string &report, const std::string &column, std::size_t row) {
  return report + "->" + column + std::to_string(row);
}

// A cell of the report named in a relation of its template row, as the
// same column of row `row` (its sign kept); empty for another report's.
std::string PlanarRowCell(const std::string &report, const std::string &term, std::size_t row) {
  std::string sign;
  std::string name = term;
  if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
    if (name[0] == '-')
      sign = "-";
    name.erase(0, 1);
  }
  const std::size_t arrow = name.find("->");
  if (arrow != std::string::npos) {
    if (!rtl::SameText(name.substr(0, arrow), report))
      return {};
    name.erase(0, arrow + 2);
  }
  return sign + PlanarCellName(report, CellColumn(name), row);
}

// The cell holding a row's code (the totals' code cell); nullptr when the
// report has none.
taskmodel::TDataCell *PlanarCodeCell(const taskmodel::TReport &report) {
  if (rtl::Trim(report.D2HZCodeCellName).empty())
    return nullptr;
  return report.DataCellByRef(report.D2HZCodeCellName);
}

// For every row that counts, the row it sums into: the nearest row that
// stands for an ancestor of its code (a subtotal row of that code, else a
// row coded so), else the unit's one total row; -1 for a row that sums
// into none. The climb starts at the code itself for a code that has
// codes below it (such a row is rolled into its own code's subtotal, as
// the totals roll it), else at its parent. Rows copied from a lower
// unit's total row ("A") and, in a summary unit, the rows of special codes
// count into nothing, as the totals count them into nothing.
std::vector<int> PlanarSumTargets(taskmodel::TTask &task, const TPlanarBalance &planar) {
  const taskmodel::TReport &report = *planar.Report;
  const std::vector<TPlanarRow> &rows = planar.Rows;
  const taskmodel::TDataCell *codeCell = PlanarCodeCell(report);
  const taskmodel::TCode *group = codeCell ? task.LookupCodeGroup(codeCell->CodeName) : nullptr;
  const auto known = [group](const std::string &code) {
    return group && !code.empty() && group->IndexOfCode(code) >= 0;
  };
  const auto parentOf = [&known, group](const std::string &code) {
    return known(code) ? group->ParentCode(code) : std::string();
  };
  const auto isSubtotal = [&rows](int row) { return rows[row].Option.starts_with("1"); };
  std::map<std::string, int> rowOfCode;
  int totalRow = -1, totalRows = 0;
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    if (rows[row].Total) {
      totalRow = row;
      ++totalRows;
      continue;
    }
    if (rows[row].Code.empty())
      continue;
    auto [at, added] = rowOfCode.emplace(rows[row].Code, row);
    if (!added && isSubtotal(row) && !isSubtotal(at->second))
      at->second = row;
  }
  if (totalRows != 1)
    totalRow = -1;
  const bool summaryCodes =
      planar.SummaryUnit && (report.D2GatherType == 3 || report.D2GatherType == 4);
  const bool listing = planar.SummaryUnit && report.D2GatherType == 1;
  std::vector<int> targets(rows.size(), -1);
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    const TPlanarRow &own = rows[row];
    if (own.Total || own.Option.starts_with("A") ||
        (summaryCodes && report.Specialcodelist.IndexOf(own.Code) >= 0))
      continue;
    // A summary unit listing its lower units' rows (totals mode 1) counts
    // those rows into its total row, whatever their codes: a subtotal row
    // copied from one lower unit stands for no other unit's rows.
    if (listing) {
      if (own.Option.empty() || own.Option == "0")
        targets[row] = totalRow;
      continue;
    }
    int target = totalRow;
    std::set<std::string> met;
    std::string name =
        known(own.Code) && !group->IsLeafCode(own.Code) ? own.Code : parentOf(own.Code);
    for (; !name.empty() && met.insert(name).second; name = parentOf(name)) {
      const auto at = rowOfCode.find(name);
      if (at == rowOfCode.end() || at->second == row ||
          (name == own.Code && !isSubtotal(at->second)))
        continue;
      target = at->second;
      break;
    }
    targets[row] = target;
  }
  return targets;
}

// The template row's relations written out for every row, and, in every
// column the totals sum, each row that stands for others (PlanarSumTargets)
// as their sum.
void AddPlanarRelations(calc::TTaskCalc &calc, const TPlanarBalance &planar,
                        TBalanceEngine &engine) {
  const std::string &name = planar.Report->Name;
  struct TPattern {
    std::string Target, Operator, Description;
    std::vector<std::string> Terms;
  };
  std::vector<TPattern> patterns;
  ForEachBalanceFormula(calc, {planar.Report},
                        [&](const std::string &, const std::string &target, const std::string &op,
                            const std::string &description, const std::vector<std::string> &terms) {
                          // A relation whose target is another report's cell is no row's.
                          if (!PlanarRowCell(name, target, 1).empty())
                            patterns.push_back({target, op, description, terms});
                        });
  const std::size_t rows = planar.Records.size();
  for (std::size_t row = 1; row <= rows; ++row) {
    const std::string caption =
        sheet::model::FillPlaceholders(PlanarRowText, {name, std::to_string(row)});
    for (const TPattern &pattern : patterns) {
      std::vector<std::string> terms;
      for (const std::string &term : pattern.Terms) {
        const std::string cell = PlanarRowCell(name, term, row);
        terms.push_back(cell.empty() ? term : cell);
      }
      engine.AddRelation(name, PlanarRowCell(name, pattern.Target, row), pattern.Operator,
                         caption + pattern.Description, terms);
    }
  }
  const std::vector<int> targets = PlanarSumTargets(calc.Task(), planar);
  std::map<int, std::vector<int>> members;
  for (std::size_t row = 0; row < rows; ++row)
    if (targets[row] >= 0)
      members[targets[row]].push_back(static_cast<int>(row));
  // Columns the totals sum; another numeric column's total row holds no
  // sum of the rows.
  for (const taskmodel::TDataCell *cell : planar.Report->DataCells) {
    if (!IsBalancedNumber(cell) || !cell->IsAutoSum())
      continue;
    const std::string column = CellColumn(cell->Owner->CellName());
    for (const auto &[target, sumRows] : members) {
      std::vector<std::string> terms;
      for (int row : sumRows)
        terms.push_back(PlanarCellName(name, column, row + 1));
      const std::string number = std::to_string(target + 1);
      engine.AddRelation(name, PlanarCellName(name, column, target + 1), "=",
                         sheet::model::FillPlaceholders(PlanarTotalText, {name, number, column}),
                         terms);
    }
  }
}

// The text a balanced value is stored as in its field; false when the
// field cannot hold it.
bool StoredBalanceText(taskmodel::TRpDataset &table, const std::string &fieldName,
                       const TBalanceCell &balanced, std::string &text) {
  xbase::Field4 &field = table.RequireField(fieldName);
  text = balanced.Text;
  const char type = static_cast<char>(xbase::f4type(&field));
  bool fits = std::isfinite(balanced.Value);
  if (type == 'N' || type == 'F') {
    const int decimals = common::FieldDecimals(&field);
    text = rtl::FloatToFixedText(balanced.Value, decimals);
    fits = fits && static_cast<long>(text.size()) <= common::FieldLength(&field) &&
           std::fabs(rtl::StrToFloatDef(text, 0) - balanced.Value) <
               0.5 / std::pow(10.0, decimals + 6);
  } else if (type == 'I') {
    fits = fits && std::fabs(balanced.Value) <= 2147483647.0 &&
           balanced.Value == std::trunc(balanced.Value);
  }
  return fits;
}

// The current unit's variable-length rows as the last balance left them, or
// as a saved result gave them: what the grids show in the balance state.
struct TShownBalancedRows {
  std::string TaskFolder;
  taskmodel::TReportRecordKey Key;
  std::map<std::string, std::vector<TShownRow>> Reports; // by upper-case name
  std::map<std::string, std::string> Files;              // the tables shown, by report
};

TShownBalancedRows &ShownState() {
  static TShownBalancedRows shown;
  return shown;
}

bool SameUnitKey(const taskmodel::TReportRecordKey &a, const taskmodel::TReportRecordKey &b) {
  return rtl::Trim(a.Bbq) == rtl::Trim(b.Bbq) &&
         rtl::SameText(rtl::Trim(a.UnitId), rtl::Trim(b.UnitId)) &&
         rtl::Trim(a.Btype) == rtl::Trim(b.Btype);
}

// What a summary unit's total row of a table listing its lower units' rows
// (totals mode 1) is tied to: each lower unit's total in every column the
// totals sum, as that unit's own balance left it (its total row, or
// without one the sum of the rows the totals count), with the value it was
// balanced from. Kept for every unit balanced in a run, so that a batch
// balances each unit once and a lower unit's total is the one written.
using TColumnTotals = std::map<std::string, std::pair<double, double>>; // source, balanced
struct TLowerTotals {
  std::map<std::string, std::map<std::string, TColumnTotals>> Units; // unit -> report -> columns
  std::set<std::string> Balancing; // units whose balance is under way (a cycle meets one)
};

std::string UnitMemoKey(const taskmodel::TReportRecordKey &key) {
  return rtl::Trim(key.Bbq) + "|" + rtl::UpperCase(rtl::Trim(key.UnitId)) + "|" +
         rtl::Trim(key.Btype);
}

bool ListsLowerUnitRows(const taskmodel::TReport &report) {
  return report.D2GatherType == 1;
}

// The columns the totals sum, by their letters.
std::vector<std::string> SummedColumns(const taskmodel::TReport &report) {
  std::vector<std::string> columns;
  for (const taskmodel::TDataCell *cell : report.DataCells)
    if (IsBalancedNumber(cell) && cell->IsAutoSum())
      columns.push_back(CellColumn(cell->Owner->CellName()));
  return columns;
}

// The unit's one total row (from 0), or -1.
int TotalRowOf(const TPlanarBalance &planar) {
  int total = -1;
  for (std::size_t row = 0; row < planar.Rows.size(); ++row)
    if (planar.Rows[row].Total) {
      if (total >= 0)
        return -1;
      total = static_cast<int>(row);
    }
  return total;
}

// One unit of a batch: its records, the texts read from them and the texts
// to write.
// Why a unit's balanced values were not written.
struct TUnitNotWritten {
  std::string Message;
};

class TUnitBalance {
public:
  TUnitBalance(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
               std::shared_ptr<TLowerTotals> lowerTotals = std::make_shared<TLowerTotals>())
      : calc_(calc), task_(calc.Task()), reports_(reports),
        planarReports_(BalancedPlanarReports(calc.Task())), lowerTotals_(std::move(lowerTotals)) {}

  // Balances the unit of the key from its records.
  void Balance(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key, bool balance) {
    engine.OutsideSource = [this, &key](const std::string &name) {
      taskmodel::TReport *report = nullptr;
      taskmodel::TDataCell *cell = NamedDataCell(task_, name, &report);
      taskmodel::TReportTable *table = report ? calc_.Tables().TableOf(*report) : nullptr;
      if (!cell || !table || !table->IsOpen() || report->IsPlanar())
        return std::string();
      if (!report->IsUnitReportName() && !table->LocateRecord(key))
        return std::string();
      return TrimmedFieldText(table->Table(), cell->FieldName());
    };
    located_.clear();
    std::vector<std::string> taking;
    for (taskmodel::TReport *report : reports_) {
      taskmodel::TReportTable *table = calc_.Tables().TableOf(*report);
      if (!table || !table->IsOpen() || !table->LocateRecord(key)) {
        located_.push_back(nullptr);
        continue;
      }
      located_.push_back(table);
      taking.push_back(report->Name);
      for (taskmodel::TDataCell *cell : report->DataCells)
        if (IsBalancedNumber(cell))
          engine.AddCell(BalanceCellName(*report, *cell),
                         TrimmedFieldText(table->Table(), cell->FieldName()), cell->NeedAdjust(),
                         cell->swoption);
    }
    LoadPlanarRows(engine, key);
    for (const TPlanarBalance &planar : planars_) {
      taking.push_back(planar.Report->Name);
      if (balance) {
        AddPlanarRelations(calc_, planar, engine);
        TieToLowerUnits(engine, key, planar);
      }
    }
    // Reports are settled in the task's list order.
    std::vector<std::string> order;
    for (int i = 0; i < task_.DataReports.Count(); ++i)
      for (const std::string &name : taking)
        if (rtl::SameText(name, task_.DataReports.Name(i)))
          order.push_back(name);
    BalanceOrRound(calc_, reports_, engine, order, balance);
    engine.OutsideSource = nullptr;
    KeepTotals(engine, key);
  }

  // Writes the balanced texts into the unit's records. A text that its
  // field cannot hold, or a row no longer in its table, leaves every record
  // of the unit as it was and gives the reason; empty when written.
  std::string WriteRecords(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key,
                           const std::string &unitName) {
    try {
      WriteCheckedRecords(engine, key, unitName);
    } catch (const TUnitNotWritten &fault) {
      return fault.Message;
    }
    return std::string();
  }

  void WriteCheckedRecords(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key,
                           const std::string &unitName) {
    // Every text is checked against its field, and every row is found,
    // before a record changes.
    struct TWrite {
      taskmodel::TReportTable *Table;
      long Record; // 0: the unit's record by its key
      std::vector<std::pair<std::string, std::string>> Fields;
    };
    std::vector<TWrite> writes;
    const std::string unit = key.UnitId + "(" + unitName + ")";
    auto collect = [&](taskmodel::TReport &report, taskmodel::TRpDataset &table,
                       const std::function<std::string(const std::string &)> &engineName,
                       TWrite &write) {
      for (taskmodel::TDataCell *cell : report.DataCells) {
        if (!IsBalancedNumber(cell) || !cell->NeedAdjust() ||
            !table.Fields().FieldByName(cell->FieldName()))
          continue;
        const TBalanceCell *balanced = engine.Find(engineName(cell->Owner->CellName()));
        if (!balanced || balanced->Text.empty())
          continue;
        std::string text;
        if (!StoredBalanceText(table, cell->FieldName(), *balanced, text))
          throw TUnitNotWritten{sheet::model::FillPlaceholders(
              BalanceTooWideText,
              {unit, report.Name,
               engineName(cell->Owner->CellName()).substr(report.Name.size() + 2),
               balanced->Text})};
        write.Fields.emplace_back(cell->FieldName(), text);
      }
    };
    for (std::size_t r = 0; r < reports_.size(); ++r) {
      if (!located_[r])
        continue;
      TWrite write{located_[r], 0, {}};
      taskmodel::TReport &report = *reports_[r];
      collect(
          report, located_[r]->Table(),
          [&report](const std::string &cell) { return report.Name + "->" + cell; }, write);
      writes.push_back(std::move(write));
    }
    for (const TPlanarBalance &planar : planars_) {
      taskmodel::TRpDataset &table = planar.Table->Table();
      taskmodel::TRpPositionScope keep(table);
      for (std::size_t row = 1; row <= planar.Records.size(); ++row) {
        if (!table.GotoRecNo(planar.Records[row - 1]))
          throw TUnitNotWritten{sheet::model::FillPlaceholders(
              PlanarRowLostText, {unit, planar.Report->Name, std::to_string(row)})};
        TWrite write{planar.Table, planar.Records[row - 1], {}};
        const std::string &name = planar.Report->Name;
        collect(
            *planar.Report, table,
            [&name, row](const std::string &cell) {
              return PlanarCellName(name, CellColumn(cell), row);
            },
            write);
        if (!write.Fields.empty())
          writes.push_back(std::move(write));
      }
    }
    for (TWrite &write : writes) {
      taskmodel::TRpDataset &table = write.Table->Table();
      if (write.Record != 0) {
        taskmodel::TRpPositionScope keep(table);
        if (!table.GotoRecNo(write.Record))
          continue;
        taskmodel::RewriteCurrentRecord(table, [&] {
          for (const auto &[field, text] : write.Fields)
            table.SetFieldText(field, text);
        });
        continue;
      }
      if (!write.Table->LocateRecord(key))
        continue;
      taskmodel::RewriteCurrentRecord(table, [&] {
        for (const auto &[field, text] : write.Fields)
          table.SetFieldText(field, text);
      });
    }
  }

  // The unit's variable-length rows with their balanced texts, by report:
  // every field of each row, those that take part as balanced (a text its
  // field cannot hold leaves the stored value).
  std::map<std::string, std::vector<TShownRow>> BalancedRows(TBalanceEngine &engine) {
    std::map<std::string, std::vector<TShownRow>> out;
    for (const TPlanarBalance &planar : planars_) {
      std::vector<TShownRow> &rows = out[rtl::UpperCase(planar.Report->Name)];
      taskmodel::TRpDataset &table = planar.Table->Table();
      taskmodel::TRpPositionScope keep(table);
      for (std::size_t row = 1; row <= planar.Records.size(); ++row) {
        TShownRow balancedRow;
        if (!table.GotoRecNo(planar.Records[row - 1]))
          continue;
        for (int i = 0; i < table.Fields().Count(); ++i) {
          const std::string &field = table.Fields().FieldAt(i)->Name();
          balancedRow.emplace_back(field, table.GetFieldText(field));
        }
        for (taskmodel::TDataCell *cell : planar.Report->DataCells) {
          if (!IsBalancedNumber(cell) || !cell->NeedAdjust() ||
              !table.Fields().FieldByName(cell->FieldName()))
            continue;
          const TBalanceCell *balanced = engine.Find(
              PlanarCellName(planar.Report->Name, CellColumn(cell->Owner->CellName()), row));
          std::string text;
          if (balanced && !balanced->Text.empty() &&
              StoredBalanceText(table, cell->FieldName(), *balanced, text))
            for (auto &[field, value] : balancedRow)
              if (rtl::SameText(field, cell->FieldName()))
                value = text;
        }
        rows.push_back(std::move(balancedRow));
      }
    }
    return out;
  }

private:
  // The unit's totals of the tables that list lower units' rows, as this
  // balance left them.
  void KeepTotals(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key) {
    std::map<std::string, TColumnTotals> &kept = lowerTotals_->Units[UnitMemoKey(key)];
    for (const TPlanarBalance &planar : planars_) {
      if (!ListsLowerUnitRows(*planar.Report))
        continue;
      const std::string &name = planar.Report->Name;
      TColumnTotals &totals = kept[rtl::UpperCase(name)];
      const int totalRow = TotalRowOf(planar);
      for (const std::string &column : SummedColumns(*planar.Report))
        for (std::size_t row = 0; row < planar.Rows.size(); ++row) {
          const TPlanarRow &own = planar.Rows[row];
          const bool counts = totalRow >= 0
                                  ? static_cast<int>(row) == totalRow
                                  : !own.Total && (own.Option.empty() || own.Option == "0");
          if (!counts)
            continue;
          const TBalanceCell *cell = engine.Find(PlanarCellName(name, column, row + 1));
          if (!cell)
            continue;
          totals[column].first += cell->Source();
          totals[column].second += cell->Value;
        }
    }
  }

  // A lower unit's totals of the report as its own balance leaves them: kept
  // from this run, else balanced now (the unit table standing on its record).
  const TColumnTotals *LowerUnitTotals(const taskmodel::TReportRecordKey &lower,
                                       const std::string &unitName,
                                       const taskmodel::TReport &report) {
    const std::string unit = UnitMemoKey(lower);
    auto kept = lowerTotals_->Units.find(unit);
    if (kept == lowerTotals_->Units.end()) {
      if (!lowerTotals_->Balancing.insert(unit).second)
        throw rtl::Exception(
            sheet::model::FillPlaceholders(SumCycleText, {rtl::Trim(lower.UnitId), unitName}));
      TUnitBalance own(calc_, reports_, lowerTotals_);
      TBalanceEngine engine(BalanceOptionOf(task_));
      own.Balance(engine, lower, true);
      lowerTotals_->Balancing.erase(unit);
      kept = lowerTotals_->Units.find(unit);
    }
    const auto totals = kept->second.find(rtl::UpperCase(report.Name));
    return totals == kept->second.end() ? nullptr : &totals->second;
  }

  // A summary unit whose table lists its lower units' rows: its total row
  // is, in every column the totals sum, the sum of its direct lower units'
  // balanced totals, so that the totals still add up over the tree once
  // rounded. Its listed rows then take the difference among them. Stored
  // totals that do not add up (the rows changed since the totals ran) tie
  // nothing and are reported.
  void TieToLowerUnits(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key,
                       const TPlanarBalance &planar) {
    const taskmodel::TReport &report = *planar.Report;
    const int totalRow = TotalRowOf(planar);
    if (!planar.SummaryUnit || !ListsLowerUnitRows(report) || totalRow < 0)
      return;
    taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
    taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
    if (!unitTable || !unitTable->IsOpen())
      return;
    taskmodel::TRpDataset &units = unitTable->Table();
    taskmodel::TRpPositionScope keep(units);
    std::vector<long> lower;
    taskmodel::CollectChildUnitRecords(units, key.Bbq, key.UnitId, false,
                                       calc_.Tables().Options().UnitCodeWidth, lower);
    if (lower.empty())
      return;
    const std::vector<std::string> columns = SummedColumns(report);
    TColumnTotals sums;
    lowerTotals_->Balancing.insert(UnitMemoKey(key));
    for (long record : lower) {
      if (!units.GotoRecNo(record))
        continue;
      const taskmodel::TReportRecordKey unit{key.Bbq,
                                             TrimmedFieldText(units, taskmodel::UnitIdField),
                                             TrimmedFieldText(units, taskmodel::BtypeField),
                                             {},
                                             {}};
      if (const TColumnTotals *totals =
              LowerUnitTotals(unit, TrimmedFieldText(units, taskmodel::UnitNameField), report))
        for (const auto &[column, values] : *totals) {
          sums[column].first += values.first;
          sums[column].second += values.second;
        }
    }
    lowerTotals_->Balancing.erase(UnitMemoKey(key));
    const std::string &name = report.Name;
    const std::string number = std::to_string(totalRow + 1);
    for (const std::string &column : columns) {
      const std::string target = PlanarCellName(name, column, totalRow + 1);
      const TBalanceCell *total = engine.Find(target);
      if (!total)
        continue;
      const auto &[source, balanced] = sums[column];
      const std::string caption =
          sheet::model::FillPlaceholders(PlanarLowerTotalText, {name, number, column});
      if (std::fabs(total->Source() - source) > 1e-6 + 1e-12 * std::fabs(source)) {
        engine.ReportUnresolved(
            {caption + PlanarLowerStaleText,
             RoundBalanceNumber((total->Source() - source) / BalanceOptionOf(task_).Factor,
                                BalanceOptionOf(task_).Decimals + 4)});
        continue;
      }
      // The lower units' sum enters settled: their balances fixed it.
      const std::string lowerSum = name + "->" + column + "@";
      engine.AddCell(lowerSum, BalanceNumberText(balanced), false, 0).Listed = false;
      engine.AddRelation(name, target, "=", caption, {lowerSum});
    }
  }

  // The unit's rows of every variable-length report that takes part.
  void LoadPlanarRows(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key) {
    planars_.clear();
    const int width = calc_.Tables().Options().UnitCodeWidth;
    for (taskmodel::TReport *report : planarReports_) {
      taskmodel::TReportTable *table = calc_.Tables().TableOf(*report);
      if (!table || !table->IsOpen())
        continue;
      taskmodel::TRpDataset &rows = table->Table();
      TPlanarBalance planar{
          report, table, UnitRowsPastRange(rows, key.Bbq, key.UnitId, key.Btype, width), {}};
      if (planar.Records.empty())
        continue;
      planar.SummaryUnit = rtl::Trim(key.Btype) == "9";
      const taskmodel::TDataCell *codeCell = PlanarCodeCell(*report);
      taskmodel::TRpPositionScope keep(rows);
      for (std::size_t row = 1; row <= planar.Records.size(); ++row) {
        rows.GotoRecNo(planar.Records[row - 1]);
        planar.Rows.push_back({TrimmedFieldText(rows, taskmodel::TotalRowField) == "1",
                               TrimmedFieldText(rows, taskmodel::OptionField),
                               codeCell ? TrimmedFieldText(rows, codeCell->FieldName()) : ""});
        for (taskmodel::TDataCell *cell : report->DataCells)
          if (IsBalancedNumber(cell))
            engine.AddCell(PlanarCellName(report->Name, CellColumn(cell->Owner->CellName()), row),
                           TrimmedFieldText(rows, cell->FieldName()), cell->NeedAdjust(),
                           cell->swoption);
      }
      planars_.push_back(std::move(planar));
    }
  }

  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  const std::vector<taskmodel::TReport *> &reports_;
  std::vector<taskmodel::TReport *> planarReports_;
  std::vector<taskmodel::TReportTable *> located_;
  std::vector<TPlanarBalance> planars_;
  std::shared_ptr<TLowerTotals> lowerTotals_;
};

taskmodel::TReportRecordKey CurrentUnitKey(const taskmodel::TTask &task) {
  const taskmodel::TTaskContext &context = task.Context();
  return {context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype, {}, {}};
}

} // namespace

namespace {

bool batchBalanceRunning = false;

} // namespace

bool BatchBalanceRunning() {
  return batchBalanceRunning;
}

std::vector<std::string> RoundBalanceAllUnits(calc::TTaskCalc &calc,
                                              const std::vector<long> &records,
                                              lib::IProgress *progress) {
  taskmodel::TTask &task = calc.Task();
  CheckSumWritable(task);
  struct TRunningScope {
    TRunningScope() { batchBalanceRunning = true; }
    ~TRunningScope() { batchBalanceRunning = false; }
  } running;
  std::vector<std::string> incomplete;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return incomplete;
  taskmodel::TTaskContext &context = task.Context();
  auto cells = context.WithValuesInCells(false);
  struct TKeyBack {
    taskmodel::TTaskContext &Context;
    std::string Unit, Type;
    ~TKeyBack() {
      Context.CurrentUnitId = Unit;
      Context.CurrentBtype = Type;
    }
  } back{context, context.CurrentUnitId, context.CurrentBtype};
  if (progress) {
    progress->SetMessage(BalancingAllUnitsText);
    progress->SetRange(0, static_cast<int>(records.size()), 1, 0);
  }
  const std::vector<taskmodel::TReport *> reports = BalancedDataReports(task);
  TUnitBalance unit(calc, reports);
  taskmodel::TRpDataset &units = unitTable->Table();
  for (long record : records) {
    if (progress)
      progress->CheckCancel();
    if (!units.GotoRecNo(record))
      continue;
    // The record's own period: the switch to the balance set leaves none
    // current.
    const taskmodel::TReportRecordKey key{TrimmedFieldText(units, taskmodel::BbqField),
                                          TrimmedFieldText(units, taskmodel::UnitIdField),
                                          TrimmedFieldText(units, taskmodel::BtypeField),
                                          {},
                                          {}};
    const std::string name = TrimmedFieldText(units, taskmodel::UnitNameField);
    context.CurrentUnitId = key.UnitId;
    context.CurrentBtype = key.Btype;
    if (progress)
      progress->SetDetail(key.UnitId + " " + name);
    TBalanceEngine engine(BalanceOptionOf(task));
    unit.Balance(engine, key, task.Options().NeedBalanceInBalance);
    // A unit whose values cannot be written stays as it was; the others
    // are balanced all the same.
    if (const std::string fault = unit.WriteRecords(engine, key, name); !fault.empty())
      incomplete.push_back(fault);
    else if (!engine.Unresolved().empty())
      incomplete.push_back(
          IncompleteBalanceMessage(key.UnitId + "(" + name + ")", engine.Unresolved()));
    if (progress)
      progress->Step(0);
  }
  return incomplete;
}

namespace {

// The shown rows made those of the current unit: another unit's are
// dropped.
TShownBalancedRows &ShownStateOfCurrentUnit(const taskmodel::TTask &task) {
  TShownBalancedRows &shown = ShownState();
  const taskmodel::TReportRecordKey key = CurrentUnitKey(task);
  if (shown.TaskFolder != task.Paths().TaskFolder() || !SameUnitKey(shown.Key, key)) {
    shown.TaskFolder = task.Paths().TaskFolder();
    shown.Key = key;
    shown.Reports.clear();
  }
  return shown;
}

// The balance of the current unit. `planars` given: only the rows of those
// variable-length reports are kept for showing, the cells' balance values
// stay as they are.
TBalanceOutcome BalanceCurrentUnit(calc::TTaskCalc &calc, bool balance,
                                   const std::vector<taskmodel::TReport *> *planars) {
  taskmodel::TTask &task = calc.Task();
  const std::vector<taskmodel::TReport *> reports = BalancedDataReports(task);
  TUnitBalance unit(calc, reports);
  TBalanceEngine engine(BalanceOptionOf(task));
  unit.Balance(engine, CurrentUnitKey(task), balance);
  std::map<std::string, std::vector<TShownRow>> rows = unit.BalancedRows(engine);
  TShownBalancedRows &shown = ShownStateOfCurrentUnit(task);
  if (!planars) {
    StoreBalanceTexts(engine, reports);
    shown.Reports = std::move(rows);
  } else {
    for (const taskmodel::TReport *report : *planars) {
      const std::string name = rtl::UpperCase(report->Name);
      shown.Reports[name] = std::move(rows[name]);
    }
  }
  return {engine.Unresolved()};
}

} // namespace

TBalanceOutcome RoundBalanceUnit(calc::TTaskCalc &calc, bool balance) {
  return BalanceCurrentUnit(calc, balance, nullptr);
}

TBalanceOutcome RebalancePlanarRows(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &planars) {
  return BalanceCurrentUnit(calc, calc.Task().Options().NeedBalanceInBalance, &planars);
}

bool ShownBalancedRows(const taskmodel::TTask &task, const taskmodel::TReport &report,
                       std::vector<TShownRow> &rows) {
  const TShownBalancedRows &shown = ShownState();
  rows.clear();
  if (shown.TaskFolder != task.Paths().TaskFolder() ||
      !SameUnitKey(shown.Key, CurrentUnitKey(task)))
    return false;
  if (const auto found = shown.Reports.find(rtl::UpperCase(report.Name));
      found != shown.Reports.end())
    rows = found->second;
  return true;
}

void ShowBalancedRows(const taskmodel::TTask &task, const taskmodel::TReport &report,
                      std::vector<TShownRow> rows) {
  ShownStateOfCurrentUnit(task).Reports[rtl::UpperCase(report.Name)] = std::move(rows);
}

void AppendShownRows(const std::vector<TShownRow> &rows, taskmodel::TRpDataset &target) {
  for (const TShownRow &row : rows) {
    target.AppendStart(true);
    for (const auto &[field, text] : row)
      if (target.Fields().FieldByName(field))
        target.SetFieldText(field, text);
    target.Post();
  }
}

bool FillBalancedRows(taskmodel::TTask &task, calc::TTaskCalc &calc, taskmodel::TReport &report,
                      taskmodel::TRpDataset &target) {
  TShownBalancedRows &shown = ShownState();
  if (!report.IsPlanar() || !report.IsBalancing() ||
      shown.TaskFolder != task.Paths().TaskFolder() ||
      !SameUnitKey(shown.Key, CurrentUnitKey(task)))
    return false;
  const auto rows = shown.Reports.find(rtl::UpperCase(report.Name));
  if (rows == shown.Reports.end())
    return false;
  std::string &file = shown.Files[rtl::UpperCase(report.Name)];
  if (file.empty())
    file = common::NewTempFileName(".dbf");
  target.Close();
  taskmodel::CreateReportTable(report, calc.Tables().Options(), target, file);
  target.SetTag(taskmodel::MainIndexTag);
  AppendShownRows(rows->second, target);
  return true;
}

} // namespace totals
