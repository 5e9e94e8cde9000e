/*
 * Totals the rows of one variable-length report into a summary unit's records. The calls must come
 * in order: Accumulate for the added units, Plan for the summary unit, then Write. Accumulate
 * gathers sums by name in rows_ and whole rows in listed_; Plan turns them into plan_, whose rows
 * are lists of field and text pairs, and sums totals_ along the way. Sums are turned into text
 * during Plan, so one that is too wide raises before Write has touched the table. Mode 1 goes
 * another way: Accumulate does nothing, PlanListing reads the lower units' rows itself and
 * WriteListing reuses the records already there.
 */
#include "totals/sums/planar_unit_sum.h"

#include <set>

#include "calc/task/task_calc.h"
#include "common/tables/xbase_field_read.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_search.h"

namespace totals {

namespace {

bool IsPlanarFloatType(char type) {
  return type == 'B' || type == 'I' || type == 'N' || type == 'F';
}

bool IsTotalsSubtotalRow(taskmodel::TRpDataset &row) {
  return row.FieldByName(taskmodel::OptionField) &&
         rtl::Trim(row.GetFieldText(taskmodel::OptionField)).starts_with("1");
}

} // namespace

TPlanarUnitSum::TPlanarUnitSum(calc::TTaskCalc &calc, taskmodel::TReport &report,
                               taskmodel::TReportTable &table, const std::string &period, int width)
    : calc_(calc), report_(report), table_(table), period_(period), width_(width),
      mode_(report.D2GatherType) {
  // fieldNames_, isFloat_ and cellOfField_ share one index, the field's position in the table, and
  // planned rows refer to fields by it. The three must therefore grow together; a field that
  // belongs to no cell needs the null checks made below.
  const taskmodel::TRpFields &fields = table.Table().Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    const taskmodel::TRpField *field = fields.FieldAt(i);
    fieldNames_.push_back(field->Name());
    isFloat_.push_back(IsPlanarFloatType(field->TypeLetter()));
    cellOfField_.push_back(report.DataCellByField(field->Name()));
  }
  if ((mode_ == 3 || mode_ == 4) && !rtl::Trim(report.D2HZCodeCellName).empty())
    codeCell_ = report.DataCellByRef(report.D2HZCodeCellName);
}

bool TPlanarUnitSum::TakesPart(const taskmodel::TReport &report) {
  return report.IsPlanar() && report.D2GatherType <= 4;
}

// Names match whatever their case, and the first spelling met is kept. The reference points into
// the vector, and the next call may add a row and move them all, so finish with it before asking
// again.
TPlanarUnitSum::TMemRow &TPlanarUnitSum::RowNamed(std::vector<TMemRow> &rows,
                                                  const std::string &name) const {
  for (TMemRow &row : rows)
    if (rtl::UpperCase(row.Name) == rtl::UpperCase(name))
      return row;
  rows.push_back({name, std::vector<long double>(fieldNames_.size(), 0),
                  std::vector<std::string>(fieldNames_.size())});
  return rows.back();
}

void TPlanarUnitSum::AddFloats(TMemRow &row, taskmodel::TRpDataset &source) const {
  for (std::size_t i = 0; i < fieldNames_.size(); ++i)
    if (isFloat_[i])
      row.Values[i] += common::FieldToFloat(source.FieldByName(fieldNames_[i]));
}

bool TPlanarUnitSum::IsSpecial(const std::string &code) const {
  return (mode_ == 3 || mode_ == 4) && report_.Specialcodelist.IndexOf(code) >= 0;
}

void TPlanarUnitSum::Accumulate(const std::string &code, const std::string &btype,
                                const std::string &name) {
  if (mode_ == 1)
    return; // listed when the unit is written
  taskmodel::TRpDataset &source = table_.Table();
  taskmodel::TRpPositionScope keep(source, taskmodel::MainIndexTag);
  // The character after the unit key parts the rows: "1" collects total rows, "0" data rows.
  const std::string key = taskmodel::MakeUnitKey(period_, code, btype, width_);
  // Only a result reading FALSE, in any case, leaves the unit out; an empty or other result lets
  // it in.
  if (mode_ == 2 && !report_.PlanarGatherFilter.hzexp.empty() &&
      rtl::UpperCase(rtl::Trim(calc_.EvaluateFormula(report_, report_.PlanarGatherFilter.hzexp))) ==
          "FALSE")
    return;
  if (mode_ == 0 || mode_ == 2) {
    std::vector<long> total, data;
    units::CollectKeyRecordNumbers(source, key + "1", total);
    if (mode_ == 0) {
      if (total.empty())
        return;
      source.GotoRecNo(total.front());
      AddFloats(RowNamed(rows_, ""), source);
      return;
    }
    units::CollectKeyRecordNumbers(source, key + "0", data);
    if (data.empty())
      return;
    // Both lists are collected before this, as the loop below reads from the record this call
    // makes current.
    const bool hasTotal = !total.empty() && source.GotoRecNo(total.front());
    TPlannedRow listed;
    TMemRow &sum = RowNamed(rows_, "");
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
      const taskmodel::TDataCell *cell = cellOfField_[i];
      std::string text = hasTotal ? source.GetFieldText(fieldNames_[i]) : std::string();
      // A numeric cell keeps the text of an existing total row. Other cells get the unit's name or
      // code if their DetailName asks for it and are blanked if not, so without a total row a
      // plain numeric cell is blank and adds 0.
      if (cell && !(hasTotal && cell->IsNumeric())) {
        if (cell->DetailName.find("单位名称") != std::string::npos)
          text = name;
        else if (cell->DetailName.find("单位代码") != std::string::npos)
          text = code;
        else
          text.clear();
      }
      if (isFloat_[i])
        sum.Values[i] += rtl::StrToFloatDef(rtl::Trim(text), 0);
      if (!text.empty())
        listed.Fields.emplace_back(static_cast<int>(i), text);
    }
    listed_.push_back(std::move(listed));
    return;
  }
  if (!codeCell_)
    return;
  std::vector<long> data;
  units::CollectKeyRecordNumbers(source, key + "0", data);
  const std::string codeField = codeCell_->FieldName();
  for (long record : data) {
    source.GotoRecNo(record);
    // Such a row repeats values of other rows in the list, so adding it would count them twice.
    if (IsTotalsSubtotalRow(source))
      continue;
    // Rows of one code merge: numbers add up and the last row's texts stay. Two rows under A1 with
    // 3 and 4 give one row of 7 with the second row's texts.
    TMemRow &row = RowNamed(rows_, rtl::Trim(source.GetFieldText(codeField)));
    AddFloats(row, source);
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
      if (!isFloat_[i])
        row.Texts[i] = rtl::Trim(source.GetFieldText(fieldNames_[i]));
  }
}

std::string TPlanarUnitSum::FitText(int field, long double value) const {
  bool fits = true;
  const std::string text =
      SumStoredText(table_.Table().RequireField(fieldNames_[field]), value, fits);
  if (fits)
    return text;
  const std::string unit = unitCode_ + "(" + unitName_ + ")";
  if (const taskmodel::TDataCell *cell = cellOfField_[field])
    RaiseSumTooWide(unit, report_.Name, *cell, text);
  throw rtl::Exception(sheet::model::FillPlaceholders(
      SumTooWideText, {unit, report_.Name, fieldNames_[field], text}));
}

// Call this after the row's other fields are entered: Write sets the pairs in order, so a later
// one for the same field wins. Key fields the table lacks are passed over.
void TPlanarUnitSum::PlanKey(TPlannedRow &row, const std::string &option,
                             const std::string &ishj) const {
  const std::pair<const char *, std::string> keys[] = {{taskmodel::BbqField, period_},
                                                       {taskmodel::UnitIdField, unitCode_},
                                                       {taskmodel::BtypeField, SummaryType},
                                                       {taskmodel::OptionField, option},
                                                       {taskmodel::TotalRowField, ishj}};
  for (const auto &[name, text] : keys)
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
      // An empty OPTION is left as the row has it.
      if (fieldNames_[i] == name && !(text.empty() && name == std::string(taskmodel::OptionField)))
        row.Fields.emplace_back(static_cast<int>(i), text);
}

void TPlanarUnitSum::RollUp(std::vector<TMemRow> &rollUp) const {
  taskmodel::TTask &task = calc_.Task();
  const taskmodel::TCode *group = task.LookupCodeGroup(codeCell_->CodeName);
  auto parentOf = [group](const std::string &code) {
    return group ? group->ParentCode(code) : std::string();
  };
  for (const TMemRow &row : rows_) {
    if (IsSpecial(row.Name))
      continue;
    // A top-level code of mode 3 keeps its own values: a summary unit's
    // rows, already rolled up, reach the unit above it.
    const bool valid = task.IsCodeValid(codeCell_->CodeName, row.Name);
    // A valid code starts at its parent, as its own values are no subtotal. With 111 below 11
    // below 1, a value of 5 under 111 goes into 11 and 1 but not into 111.
    std::string next = !valid ? row.Name : parentOf(row.Name);
    if (valid && next.empty() && mode_ == 3)
      next = row.Name;
    // The codes met bound the climb whatever the group's parents say.
    std::set<std::string> met;
    while (!next.empty() && met.insert(next).second) {
      TMemRow &up = RowNamed(rollUp, next);
      for (std::size_t i = 0; i < row.Values.size(); ++i)
        if (isFloat_[i])
          up.Values[i] += row.Values[i];
      next = parentOf(next);
    }
  }
}

void TPlanarUnitSum::PlanRows(const std::vector<TMemRow> &rows, bool subtotal) {
  const bool coded = mode_ == 3 || mode_ == 4;
  const taskmodel::TCode *group =
      coded ? calc_.Task().LookupCodeGroup(codeCell_->CodeName) : nullptr;
  for (const TMemRow &row : rows) {
    if (mode_ == 3 &&
        !(group && group->IndexOfCode(row.Name) >= 0 && group->ParentCode(row.Name).empty()))
      continue;
    const bool counts = !IsSpecial(row.Name);
    TPlannedRow planned;
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
      const int f = static_cast<int>(i);
      if (!isFloat_[i]) {
        if (!row.Texts[i].empty())
          planned.Fields.emplace_back(f, row.Texts[i]);
      } else if (cellOfField_[i] && cellOfField_[i]->IsAutoSum()) {
        planned.Fields.emplace_back(f, FitText(f, row.Values[i]));
        // Subtotals and special codes get rows but stay out of the total. A data row of 5 under 11
        // and its subtotal of 5 under 1 must give 5, not 10.
        if (counts && !subtotal)
          totals_[i] += row.Values[i];
      }
    }
    if (coded)
      for (std::size_t i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_[i] == codeCell_->FieldName())
          planned.Fields.emplace_back(static_cast<int>(i), row.Name);
    // OPTION "1" marks a subtotal, which Accumulate skips when this unit is itself added to a
    // higher one.
    PlanKey(planned, subtotal ? "1" : "0", "0");
    plan_.push_back(std::move(planned));
  }
}

void TPlanarUnitSum::Plan(const std::string &code, const std::string &name,
                          taskmodel::TRpDataset &units) {
  unitCode_ = code;
  unitName_ = name;
  plan_.clear();
  totals_.assign(fieldNames_.size(), 0);
  if (mode_ == 1) {
    PlanListing(units);
    return;
  }
  const bool coded = mode_ == 3 || mode_ == 4;
  if (coded && !codeCell_)
    return;
  if (coded) {
    std::vector<TMemRow> rollUp;
    if (report_.D2SubHJ || mode_ == 3)
      RollUp(rollUp);
    // Mode 3 passes its rolled-up rows as data rows, so they count towards the total and can be
    // added again one level up. Mode 4 marks them as subtotals and lists the plain rows after
    // them; without D2SubHJ it has none to pass.
    PlanRows(rollUp, report_.D2SubHJ && mode_ == 4);
  }
  if (mode_ == 0 || mode_ == 4)
    PlanRows(rows_, false);
  if (mode_ == 2) {
    for (TPlannedRow &row : listed_) {
      PlanKey(row, "", "0");
      plan_.push_back(row);
    }
    if (!rows_.empty())
      for (std::size_t i = 0; i < fieldNames_.size(); ++i)
        if (isFloat_[i])
          totals_[i] += rows_.front().Values[i];
  }
  // Planned even when nothing was accumulated; the row then holds zeros.
  TPlannedRow total;
  total.Total = true;
  for (std::size_t i = 0; i < fieldNames_.size(); ++i)
    if (isFloat_[i])
      total.Fields.emplace_back(static_cast<int>(i), FitText(static_cast<int>(i), totals_[i]));
  PlanKey(total, "", "1");
  plan_.push_back(std::move(total));
}

void TPlanarUnitSum::PlanListing(taskmodel::TRpDataset &units) {
  taskmodel::TRpDataset &source = table_.Table();
  taskmodel::TRpPositionScope keep(source, taskmodel::MainIndexTag);
  const bool withTotals = calc_.Task().Options().Option.PlanarHjAsXiaoJi;
  std::vector<long> lower;
  taskmodel::CollectChildUnitRecords(units, period_, unitCode_, false, width_, lower);
  std::vector<long> rows;
  {
    taskmodel::TRpPositionScope keepUnits(units);
    // A unit's data rows come first and its total rows follow, so a total stands below the rows it
    // sums. Without the option, totals and subtotals are both left out.
    for (long record : lower) {
      units.GotoRecNo(record);
      const std::string key =
          taskmodel::MakeUnitKey(period_, rtl::Trim(units.GetFieldText(taskmodel::UnitIdField)),
                                 rtl::Trim(units.GetFieldText(taskmodel::BtypeField)), width_);
      std::vector<long> data;
      units::CollectKeyRecordNumbers(source, key + "0", data);
      for (long row : data)
        if (withTotals || (source.GotoRecNo(row) && !IsTotalsSubtotalRow(source)))
          rows.push_back(row);
      if (withTotals)
        units::CollectKeyRecordNumbers(source, key + "1", rows);
    }
  }
  // The row's first cell names a listed total row.
  int nameField = -1;
  if (!report_.DataCells.empty() && report_.DataCells.front()->DataType == taskmodel::dtChar)
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
      if (cellOfField_[i] == report_.DataCells.front())
        nameField = static_cast<int>(i);
  for (long row : rows) {
    if (!source.GotoRecNo(row))
      continue;
    const bool total = rtl::Trim(source.GetFieldText(taskmodel::TotalRowField)) == "1";
    const std::string option = rtl::Trim(source.GetFieldText(taskmodel::OptionField));
    // Totals and marked rows are listed but not summed: data rows of 3 and 4 with a total row of 7
    // give 7, not 14.
    const bool counts = !total && (option.empty() || option == "0");
    TPlannedRow listed;
    for (std::size_t i = 0; i < fieldNames_.size(); ++i) {
      std::string text = source.GetFieldText(fieldNames_[i]);
      // The first six fields are neither blanked nor summed here; in the rest, a total row loses
      // its texts but keeps its numbers.
      if (i >= 6 && total && !isFloat_[i])
        text.clear();
      if (i >= 6 && isFloat_[i] && counts)
        totals_[i] += rtl::StrToFloatDef(rtl::Trim(text), 0);
      // Entered even when empty, because WriteListing may reuse a record, where an omitted field
      // would keep its old content.
      listed.Fields.emplace_back(static_cast<int>(i), text);
    }
    if (total && nameField >= 0)
      listed.Fields.emplace_back(nameField, "小计");
    // A listed total row becomes a data row marked "A". The mark keeps it out of the sum when a
    // higher unit lists it again, yet IsTotalsSubtotalRow does not skip it.
    PlanKey(listed, total ? "A" : "", "0");
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
      if (fieldNames_[i] == "SHTAG")
        listed.Fields.emplace_back(static_cast<int>(i), "1");
    plan_.push_back(std::move(listed));
  }
  // WriteListing relies on this flag: when it is set, the last row of plan_ is the total.
  hasTotalRow_ = report_.HasPlanarSumRow();
  if (!hasTotalRow_)
    return;
  TPlannedRow total;
  total.Total = true;
  for (std::size_t i = 6; i < fieldNames_.size(); ++i)
    total.Fields.emplace_back(static_cast<int>(i),
                              isFloat_[i] ? FitText(static_cast<int>(i), totals_[i]) : "0");
  PlanKey(total, "A", "1");
  for (std::size_t i = 0; i < fieldNames_.size(); ++i)
    if (fieldNames_[i] == "SHTAG")
      total.Fields.emplace_back(static_cast<int>(i), "1");
  plan_.push_back(std::move(total));
}

void TPlanarUnitSum::WriteListing() {
  taskmodel::TRpDataset &table = table_.Table();
  taskmodel::TRpPositionScope keep(table, taskmodel::MainIndexTag);
  const std::string key = taskmodel::MakeUnitKey(period_, unitCode_, SummaryType, width_);
  // Gathered before writing, because rows appended below carry the same key and would be taken for
  // old ones.
  std::vector<long> existing, totals;
  units::CollectKeyRecordNumbers(table, key + "0", existing);
  units::CollectKeyRecordNumbers(table, key + "1", totals);
  auto put = [&](const TPlannedRow &row, long reuse) {
    auto write = [&] {
      for (const auto &[field, text] : row.Fields)
        table.SetFieldText(fieldNames_[field], text);
    };
    if (reuse > 0 && table.GotoRecNo(reuse)) {
      taskmodel::RewriteCurrentRecord(table, write);
    } else {
      table.AppendStart(true);
      write();
      table.Post();
    }
  };
  const std::size_t listed = plan_.size() - (hasTotalRow_ ? 1 : 0);
  // Rows are reused in place, so that the unit's rows keep their records.
  for (std::size_t i = 0; i < listed; ++i)
    put(plan_[i], i < existing.size() ? existing[i] : 0);
  // With 3 rows planned and 5 on file, the first three are rewritten and the last two deleted;
  // with the numbers swapped, two rows are appended.
  for (std::size_t i = listed; i < existing.size(); ++i)
    if (table.GotoRecNo(existing[i]))
      table.DeleteRecord();
  // When a total row is planned, the first total record is spared for reuse below; otherwise all
  // of them go.
  for (std::size_t i = hasTotalRow_ ? 1 : 0; i < totals.size(); ++i)
    if (table.GotoRecNo(totals[i]))
      table.DeleteRecord();
  if (hasTotalRow_)
    put(plan_.back(), totals.empty() ? 0 : totals.front());
}

void TPlanarUnitSum::Write() {
  if (mode_ == 1) {
    WriteListing();
    return;
  }
  taskmodel::TRpDataset &table = table_.Table();
  // The old rows go before the first new one is added, so Plan must have finished with the table
  // by now.
  taskmodel::DeleteUnitRecords(table, period_, unitCode_, SummaryType, width_);
  for (const TPlannedRow &row : plan_) {
    table.AppendStart(true);
    for (const auto &[field, text] : row.Fields)
      table.SetFieldText(fieldNames_[field], text);
    // The cells are worked out between filling and Post, so that the results belong to the row
    // being appended.
    calc_.RecalcReportCells(report_, !row.Total, false);
    table.Post();
    calc_.FlushWrites();
  }
}

} // namespace totals
