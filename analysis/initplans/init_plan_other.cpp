/*
 * Fills a unit's rows from another table, of this task or a related one, where formulas may choose
 * the unit and the period. FillRows() gives the cell pairs to a copier and supplies the source
 * rows through a callback; the callback runs FetchSourceRows(), which settles filter, unit, unit
 * type and period and passes them to GetRows(). GetRows() reads the unit's records and merges
 * those with equal keys. Cells is parsed once for the copier and once for the field names, in the
 * same order, so a value's place in a fetched row tells which pair it belongs to.
 */
#include "analysis/initplans/init_plan_other.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/text/period_relations.h"
#include "taskmodel/units/unit_records.h"

namespace analysis {

namespace {

constexpr std::size_t kPeriodLength = 8;

bool AllDigits(std::string_view text) {
  // Empty text counts as no number; without this test all_of would accept it.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WithoutQuotes(std::string text) {
  // Removes quotes anywhere in the text, not just the outer pair.
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}

// Cut or filled on the right with "-".
std::string PeriodOfText(std::string text) {
  // "202403" becomes "202403--", and a longer text is cut to eight characters.
  text.resize(kPeriodLength, '-');
  return text;
}

// The field a source name stands for: the data cell's of that name, else
// the name itself (the key fields).
std::string FieldOfName(const taskmodel::TReport &report, const std::string &name) {
  if (const taskmodel::TDataCell *cell = report.DataCellByRef(name))
    return cell->FieldName();
  return name;
}

// Every call ID() of a formula text, outside literals, becomes the unit's
// code as a quoted constant (NULL when it cannot be one).
std::string WithUnitForId(const std::string &text, const std::string &unitId) {
  std::string literal;
  if (!taskmodel::MakeTextLiteral(unitId, literal))
    literal = "NULL";
  std::string out;
  // Serves for matching only; the output is copied from the original text, so the rest of the
  // formula keeps its case.
  const std::string upper = gbk::UpperCase(text);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A doubled quote inside a literal flips the state twice, so the literal is still open after
    // it.
    if (c == '"')
      quoted = !quoted;
    // The character before must not continue a name: "GRID()" and "T.ID()" stay as they are.
    // "IDX()" matches here but fails below, since "(" has to follow, with blanks at most in
    // between.
    const bool word = !quoted && upper.compare(i, 2, "ID") == 0 &&
                      (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                   text[i - 1] == '_' || text[i - 1] == '.'));
    if (word) {
      std::size_t at = i + 2;
      while (at < text.size() && text[at] == ' ')
        ++at;
      if (at + 1 < text.size() && text[at] == '(') {
        std::size_t close = at + 1;
        while (close < text.size() && text[close] == ' ')
          ++close;
        // Only an empty pair of brackets counts: "ID ( )" is replaced, while "ID(1)" is copied on
        // character by character.
        if (close < text.size() && text[close] == ')') {
          out += literal;
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

} // namespace

// --- Rows of another table -----------------------------------------------------------------

void TRpGetplanaroutCells::GetRows(calc::TTaskCalc &calc, const std::string &otherTask,
                                   const std::string &condition,
                                   const std::vector<std::string> &fields, TOuterRows &rows,
                                   const std::string &unitType, const std::string &unitId,
                                   const std::string &period, const std::string &tableName) {
  // Adds to the rows it is given and does not clear them; records whose key is already present are
  // merged into that row. The early returns leave the rows as they came.
  taskmodel::TTask &task = calc.Task();
  taskmodel::TReportTable *source = nullptr;
  taskmodel::TReport *conditionReport = nullptr;
  // A related task's table is looked up by task and table name. In this task only a planar report
  // is accepted, and only this branch sets conditionReport, so a condition is not evaluated on a
  // related task's records.
  if (!rtl::Trim(otherTask).empty()) {
    const rtl::TStringList *periods = nullptr;
    source = calc.Tables().RelatedTableOf(otherTask, tableName, periods);
  } else if (taskmodel::TReport *report = taskmodel::FileReportOf(task, tableName);
             report && report->Kind == taskmodel::rkPlanar) {
    source = calc.Tables().TableOf(*report);
    conditionReport = report;
  }
  // A source that is missing or not open gives no rows and raises nothing.
  if (!source || !source->IsOpen())
    return;
  const taskmodel::TReport &sourceReport = source->Report();
  taskmodel::TRpDataset &records = source->Table();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = units ? calc.Tables().TableOf(*units) : nullptr;

  // The fields once: name, key mark, field name.
  struct TField {
    std::string Field;
    bool Key = false;
  };
  std::vector<TField> wanted;
  for (const std::string &entry : fields) {
    TField field;
    std::string name = rtl::Trim(entry);
    // "*A3" is a key field named A3. The mark has to go before the name is looked up in the source
    // report.
    if (!name.empty() && name.front() == '*') {
      field.Key = true;
      name.erase(0, 1);
    }
    field.Field = FieldOfName(sourceReport, name);
    wanted.push_back(field);
  }

  const int width = calc.Tables().Options().UnitCodeWidth;
  // The scopes are opened before SetTag() and the seeks below touch the tables, and they end on
  // every way out of the function, the early return included.
  taskmodel::TRpPositionScope keepSource(records);
  std::unique_ptr<taskmodel::TRpPositionScope> keepUnits;
  if (unitTable && unitTable->IsOpen())
    keepUnits = std::make_unique<taskmodel::TRpPositionScope>(unitTable->Table());
  auto cells = task.Context().WithValuesInCells(false);
  // The seek and the loop both depend on this index: the loop stops at the first record of another
  // unit, so the unit's records have to stand together.
  records.SetTag(taskmodel::MainIndexTag);
  if (!taskmodel::SeekUnitKeyInTable(records, period, unitId, unitType, width))
    return;
  // With a condition on this task, the unit must stand in the unit list.
  bool unitFound = false;
  if (!condition.empty() && unitTable && unitTable->IsOpen()) {
    taskmodel::TRpDataset &unitRecords = unitTable->Table();
    unitRecords.SetTag(taskmodel::MainIndexTag);
    unitFound = taskmodel::SeekUnitKeyInTable(unitRecords, period, unitId, unitType, width);
  }
  for (; !records.Eof(); records.Next()) {
    // Period, unit and unit type are compared trimmed, so blanks that fill up a field do not end
    // the loop early.
    if (rtl::Trim(records.GetFieldText(taskmodel::BbqField)) != rtl::Trim(period) ||
        rtl::Trim(records.GetFieldText(taskmodel::UnitIdField)) != rtl::Trim(unitId) ||
        rtl::Trim(records.GetFieldText(taskmodel::BtypeField)) != rtl::Trim(unitType))
      break;
    // Tested before the condition, so no formula is evaluated for records that are left out
    // anyway.
    if (records.GetFieldText(taskmodel::TotalRowField) == "1")
      continue;
    if (rtl::Trim(records.GetFieldText(taskmodel::OptionField)).starts_with("1"))
      continue;
    if (!condition.empty() && unitFound && conditionReport) {
      // Evaluated anew for each record, while the source table stands on it. Any result other than
      // TRUE or T, in any case, drops the record.
      const std::string result =
          gbk::UpperCase(rtl::Trim(calc.EvaluateFormula(*conditionReport, condition)));
      if (result != "TRUE" && result != "T")
        continue;
    }
    // One record into the rows: key fields make the row's name; a row met
    // again adds its numeric fields.
    std::vector<std::string> values;
    std::string key;
    bool keyed = false;
    for (const TField &field : wanted) {
      const std::string value = records.GetFieldText(field.Field);
      values.push_back(value);
      if (!field.Key)
        continue;
      keyed = true;
      const int len = records.RequireField(field.Field).len;
      std::string padded = value;
      // Filling each key value up to its field length keeps joined keys apart: with two fields of
      // length 3, "1" and "23" give "1  23 ", while "12" and "3" give "12 3  ". Unpadded, both
      // would be "123".
      if (static_cast<int>(padded.size()) < len)
        padded.resize(static_cast<std::size_t>(len), ' ');
      key += padded;
    }
    const auto found = std::find(rows.Keys.begin(), rows.Keys.end(), key);
    if (found == rows.Keys.end()) {
      // Keys and Rows grow together, so a position found in Keys is also the position in Rows.
      rows.Keys.push_back(key);
      rows.Rows.push_back(std::move(values));
      continue;
    }
    std::vector<std::string> &row = rows.Rows[static_cast<std::size_t>(found - rows.Keys.begin())];
    // Without key fields the key is empty for every record, so each later record replaces the row
    // and the last one read remains.
    if (!keyed) {
      row = std::move(values);
      continue;
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const char type = records.RequireField(wanted[i].Field).type;
      // Fields of other types keep the value from the first record with this key.
      if (type != 'B' && type != 'I' && type != 'N')
        continue;
      // Text that is no number counts as 0, so "3" and "4.5" give 7.5, and "" and "4" give 4.
      const double sum =
          rtl::StrToFloatDef(rtl::Trim(row[i]), 0) + rtl::StrToFloatDef(rtl::Trim(values[i]), 0);
      row[i] = rtl::FloatToStr(sum);
    }
  }
}

// --- The plan ------------------------------------------------------------------------------

std::string RelativeBbqText(const std::string &text) {
  // "2" is worded as two periods ahead and "-1" as one period back; anything else, such as a
  // formula or a lone "-", is shown as written.
  if (AllDigits(text))
    return "下" + text + "期";
  if (text.size() > 1 && text.front() == '-' && AllDigits(std::string_view(text).substr(1)))
    return "上" + text.substr(1) + "期";
  return "报表期:" + text;
}

std::string TinitplaDataPlan_othertable::Description() const {
  std::string text = OtherTask.empty() ? "从本任务" : "从关联任务:" + OtherTask;
  // The plan's own table is named only when both OtherRpt and OtherTask are empty.
  text += !OtherRpt.empty() || !OtherTask.empty() ? "报表:" + OtherRpt + "的" : "本表的";
  text += FromBbq.empty() ? "本期数据" : RelativeBbqText(FromBbq) + "数据";
  return text + "添加.";
}

std::string TinitplaDataPlan_othertable::SourceBbq(TInitPlanRun &run) const {
  // A blank formula means the period of the run.
  if (rtl::Trim(FromBbq).empty())
    return run.Period;
  const std::string compiled = run.Calc.CompileQuiet(run.Report, FromBbq, "报表期");
  const bool failed = calc::IsFailedCompile(compiled);
  const std::string result = WithoutQuotes(
      failed ? std::string(1, '\x03') : rtl::Trim(run.Calc.EvaluateFormula(run.Report, compiled)));
  // The result is a shift when the formula is not of type C, or when its text begins with "-", so
  // a quoted "-1" also counts back by one. A failed compile is tested first, so the first
  // character is not read in that case.
  if (failed || compiled.front() != 'C' || result.starts_with("-")) {
    double number = 0;
    if (rtl::TryStrToFloat(result, number)) {
      // The cast cuts fractions towards zero: 1.9 shifts by 1 and -1.9 by -1.
      const long long n = static_cast<long long>(number);
      const int kind = run.Calc.Task().BbqKind;
      return kind == taskmodel::Pro_Type_Week
                 ? taskmodel::BbqAfter(run.Period, kind, static_cast<int>(n))
                 : taskmodel::ShiftBbq(run.Period, kind, n);
    }
  }
  // Reached by type C texts taken as the period itself, and by results that could not be read as a
  // number.
  return PeriodOfText(result);
}

void TinitplaDataPlan_othertable::FetchSourceRows(TInitPlanRun &run, TOuterRows &rows) const {
  // GetRows() adds to what it is given, so the rows start empty here.
  rows = TOuterRows();
  std::string filter = SltExp;
  if (!rtl::Trim(SltExp).empty() && rtl::Trim(OtherTask).empty()) {
    // Emptied before compiling: when the source report is not found or the formula fails to
    // compile, GetRows() gets no condition instead of the raw text.
    filter.clear();
    // Compiled on the source report; ID() keeps naming the unit the rows
    // are for.
    if (taskmodel::TReport *source = taskmodel::FileReportOf(run.Calc.Task(), OtherRpt)) {
      const std::string compiled =
          run.Calc.CompileQuiet(*source, WithUnitForId(SltExp, run.UnitId), "过滤条件");
      if (!calc::IsFailedCompile(compiled))
        filter = compiled;
    }
  } else if (!rtl::Trim(OtherTask).empty()) {
    // A related task's rows are not filtered.
    filter.clear();
  }

  // SrcId may be a plain unit code or a formula. It is replaced by the evaluated text only when it
  // compiles to type C; otherwise it is used as written.
  std::string unit = SrcId;
  if (!rtl::Trim(SrcId).empty()) {
    const std::string compiled = run.Calc.CompileQuiet(run.Report, SrcId, "报表户");
    if (!calc::IsFailedCompile(compiled) && compiled.front() == 'C')
      unit = rtl::Trim(run.Calc.EvaluateFormula(run.Report, compiled));
  }
  std::string unitType = run.UnitType.empty() ? "0" : run.UnitType;
  unit = rtl::Trim(unit);
  // Three cases: blank keeps the run's unit and unit type, "*0102" means unit 0102 with type "9",
  // and "0102" means that unit with type "0".
  if (unit.empty()) {
    unit = run.UnitId;
  } else if (unit.front() == '*') {
    unitType = "9";
    unit = rtl::Trim(unit.substr(1));
    // A lone "*" means the run's own unit, read with type "9".
    if (unit.empty())
      unit = run.UnitId;
  } else {
    unitType = "0";
  }

  std::vector<std::string> names;
  for (const std::string &item : Cells) {
    const TCopyCellinfo pair = ParseCopyCellinfo(rtl::Trim(item));
    // The "*" is put back because GetRows() recognises key fields by it.
    names.push_back((pair.Key ? "*" : "") + pair.Source);
  }
  TRpGetplanaroutCells getter;
  // Unit and period lose their quotes here, since they are compared with plain field texts.
  getter.GetRows(run.Calc, OtherTask, filter, names, rows, unitType, WithoutQuotes(unit),
                 WithoutQuotes(SourceBbq(run)), OtherRpt);
}

int TinitplaDataPlan_othertable::FillRows(TInitPlanRun &run) {
  if (!AppliesToUnitType(run.UnitType))
    return 0;
  // The copier is a local object, so the references to this plan and the run that its callback
  // holds stay valid as long as it does.
  TCopyCellsCalcFactory copier(*this, run, true, false);
  for (const std::string &item : Cells)
    copier.Cells.push_back(ParseCopyCellinfo(rtl::Trim(item)));
  copier.OnFillSourceRows = [this, &run](TCopyCellsCalcFactory::TSourceRows &rows) {
    TOuterRows outer;
    FetchSourceRows(run, outer);
    // Only the values are handed on; the keys have done their work once GetRows() has merged the
    // records.
    rows = std::move(outer.Rows);
  };
  return copier.Execute();
}

void TinitplaDataPlan_othertable::WriteOwnKeys(std::string &text) const {
  AddPlanValue(text, "othertask", OtherTask);
  AddPlanValue(text, "otherrpt", OtherRpt);
  AddPlanValue(text, "srcid", SrcId);
  AddPlanValue(text, "frombbq.zzexp", FromBbq);
  AddPlanValue(text, "sltexp.zzexp", SltExp);
  std::string cells;
  // Pairs are stored as written in Cells, joined by the comma that ReadOwnKeys() splits on.
  for (std::size_t i = 0; i < Cells.size(); ++i)
    cells += (i ? "," : "") + Cells[i];
  AddPlanValue(text, "cells", cells);
}

void TinitplaDataPlan_othertable::ReadOwnKeys(std::string_view text) {
  OtherTask = PlanValue(text, "othertask");
  OtherRpt = PlanValue(text, "otherrpt");
  SrcId = PlanValue(text, "srcid");
  FromBbq = PlanValue(text, "frombbq.zzexp");
  SltExp = PlanValue(text, "sltexp.zzexp");
  Cells.clear();
  // Blank pieces are dropped and the others trimmed, so an empty text leaves Cells empty.
  for (const std::string &item : common::SplitToArray(PlanValue(text, "cells"), ","))
    if (!rtl::Trim(item).empty())
      Cells.push_back(rtl::Trim(item));
}

} // namespace analysis
