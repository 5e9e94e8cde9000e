/*
 * Computes running totals and averages within a year and stores them in the same report record as
 * the figures they come from. Bind pairs each source field with a target field and SetPeriods
 * finds the period before each; both precede CalcAllUnits or CalcSelectedUnits, which walk the
 * units. LoadPrevious takes the earlier accumulated values into sums_, and StoreAccumulated adds
 * the period's own figures and writes the targets. In the pair lists the first sumPairs_ entries
 * are totals and the rest averages.
 */
#include "totals/sums/accumulate_calc.h"

#include <cmath>

#include "calc/task/task_calc.h"
#include "common/files/file_texts.h"
#include "common/text/numeral_text.h"
#include "lib/class/progress.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_cell_arrays.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/records/record_keys.h"

namespace totals {

namespace {

std::string AccumKeyText(taskmodel::TRpDataset &table, const char *name) {
  return table.FieldByName(name) ? rtl::Trim(table.GetFieldText(name)) : std::string();
}

// Blank or non-numeric text counts as 0, so an unfilled field does not stop the run.
long double AccumFieldValue(taskmodel::TRpDataset &table, const std::string &field) {
  return rtl::StrToFloatDef(rtl::Trim(table.GetFieldText(field)), 0);
}

// The mean cut towards zero at the cell's decimals; the binary noise of
// the division is rounded off first, so 0.29 stays 0.29.
std::string AccumTruncatedText(long double value, int decimals) {
  // Six spare decimals, up to eight in all, absorb the noise without rounding the mean itself up:
  // at two decimals 0.28999999999999998 becomes 0.29, while 0.298 keeps its third decimal here and
  // is then cut to 0.29.
  const int clean = std::min(decimals + 6, 8);
  std::string text =
      common::RoundDecimalText(common::FloatToPlainText(18, static_cast<double>(value)), clean);
  const std::size_t point = text.find('.');
  if (point == std::string::npos)
    return text;
  text = decimals > 0 ? text.substr(0, point + 1 + static_cast<std::size_t>(decimals))
                      : text.substr(0, point);
  // Cutting can leave a signed zero: -0.004 at two decimals gives "-0.00", which is returned as
  // "0.00".
  if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos)
    text = text.front() == '-' ? text.substr(1) : text;
  return text;
}

} // namespace

std::string AccumulateSettingsPath(const taskmodel::TTask &task) {
  return task.Paths().ResourcePath() + "\\" + AccumulateFileName;
}

// A missing or unreadable file gives the default settings instead of an error.
TAccumulateSettings ReadAccumulateSettings(const std::string &path) {
  TAccumulateSettings settings;
  if (!fs::FileExists(path))
    return settings;
  std::string text;
  try {
    text = common::LoadFileText(path);
  } catch (const rtl::Exception &) {
    // Trying: an unreadable file counts as a missing one.
    return settings;
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines without "=" are ignored, as are unknown keys; a repeated key takes its last value.
    // Trimming also removes the carriage return that splitting at the line feed leaves behind.
    const std::size_t equal = line.find('=');
    if (equal == std::string::npos)
      continue;
    const std::string key = rtl::UpperCase(rtl::Trim(line.substr(0, equal)));
    const std::string value = rtl::UpperCase(rtl::Trim(line.substr(equal + 1)));
    if (key == "THISTERM")
      settings.ThisTerm = value;
    else if (key == "ACCUMULATE")
      settings.Accumulate = value;
    else if (key == "THIS1TERM")
      settings.This1Term = value;
    else if (key == "AVG")
      settings.Avg = value;
  }
  return settings;
}

void WriteAccumulateSettings(const std::string &path, const TAccumulateSettings &settings) {
  const std::size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos)
    fs::ForceDirectories(path.substr(0, slash));
  fs::ReplaceFile(path, "THISTERM=" + settings.ThisTerm + "\r\nACCUMULATE=" + settings.Accumulate +
                            "\r\nTHIS1TERM=" + settings.This1Term + "\r\nAVG=" + settings.Avg +
                            "\r\n");
}

// Quotes shield commas and are themselves dropped; blanks before an item are skipped. The text
// A1,"B1,B2", gives A1, then B1,B2, then an empty item for the trailing comma, while empty text
// gives no item.
std::vector<std::string> SplitIndicatorList(std::string_view text) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;
  bool any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      items.push_back(item);
      item.clear();
    } else if (!item.empty() || (c != ' ' && c != '\t')) {
      item += c;
    }
    any = true;
  }
  if (any)
    items.push_back(item);
  return items;
}

// "202403" gives 3, the number of periods a mean covers. Text shorter than six characters, or
// without digits in that place, counts as period 1.
int AccumulatePeriodNumber(std::string_view period) {
  if (period.size() < 6)
    return 1;
  int n = 0;
  return rtl::TryDigitsToInt(period.substr(4, 2), n) ? n : 1;
}

TcalcAccum::TcalcAccum(calc::TTaskCalc &calc, lib::IProgress *progress)
    : calc_(calc), task_(calc.Task()), progress_(progress) {
  // The report worked on is the second in the list. With fewer than two, report_ stays null and
  // CheckIndicators refuses, so the constructor itself does not throw for it.
  if (task_.DataReports.Count() > 1)
    report_ = taskmodel::FileReportOf(task_, task_.DataReports.Name(1));
  if (report_)
    table_ = calc_.Tables().TableOf(*report_);
}

// Needs report_ set, which CheckIndicators tests before calling. An item may carry a "report->"
// prefix if it names this same report.
std::vector<std::string> TcalcAccum::ExpandList(const std::string &text) const {
  std::vector<std::string> fields;
  for (const std::string &item : SplitIndicatorList(text)) {
    const std::string trimmed = rtl::Trim(item);
    const std::size_t arrow = trimmed.find("->");
    if (arrow != std::string::npos &&
        !rtl::SameText(rtl::Trim(trimmed.substr(0, arrow)), report_->Name))
      throw rtl::Exception(
          sheet::model::FillPlaceholders(AccumulateOtherReportText, {report_->Name}));
    std::vector<std::string> names;
    std::vector<taskmodel::TMainCell *> cells;
    taskmodel::CollectCellArray(*report_, trimmed, names, &cells);
    for (taskmodel::TMainCell *cell : cells) {
      taskmodel::TDataCell *data = cell ? cell->DataCell() : nullptr;
      // A cell without data keeps its place as an empty name, so the counts and the pairing by
      // position hold; Bind rejects it later.
      fields.push_back(data ? data->FieldName() : std::string());
    }
  }
  return fields;
}

void TcalcAccum::CheckIndicators(const TAccumulateSettings &settings) const {
  if (!report_)
    throw rtl::Exception(AccumulateIncompleteText);
  if (rtl::Trim(settings.ThisTerm).empty() || rtl::Trim(settings.Accumulate).empty())
    throw rtl::Exception(AccumulateIncompleteText);
  // Counts are compared after expansion: an item covering three cells needs three target cells,
  // however many items were typed.
  if (ExpandList(settings.ThisTerm).size() != ExpandList(settings.Accumulate).size())
    throw rtl::Exception(AccumulateCountText);
  // The average lists may both be blank. If one is filled, the other has to match it in length.
  if ((!rtl::Trim(settings.This1Term).empty() || !rtl::Trim(settings.Avg).empty()) &&
      ExpandList(settings.This1Term).size() != ExpandList(settings.Avg).size())
    throw rtl::Exception(AccumulateCountText);
}

void TcalcAccum::Bind(const TAccumulateSettings &settings) {
  CheckIndicators(settings);
  source_ = ExpandList(settings.ThisTerm);
  target_ = ExpandList(settings.Accumulate);
  // Taken before the average fields are appended: this is the boundary by which the later loops
  // tell totals from averages.
  sumPairs_ = source_.size();
  for (const std::string &field : ExpandList(settings.This1Term))
    source_.push_back(field);
  for (const std::string &field : ExpandList(settings.Avg))
    target_.push_back(field);
  if (!table_ || !table_->IsOpen())
    throw rtl::Exception(AccumulateNoFieldText);
  targetCell_.clear();
  targetDecimals_.clear();
  // Each pair is checked against the table here, so the later loops can read and write the fields
  // without testing them.
  for (std::size_t i = 0; i < source_.size(); ++i) {
    if (source_[i].empty() || target_[i].empty() ||
        !table_->Table().Fields().FieldByName(source_[i]) ||
        !table_->Table().Fields().FieldByName(target_[i]))
      throw rtl::Exception(AccumulateNoFieldText);
    // The cell's name serves the message about a value that is too wide; its decimals set where a
    // mean is cut.
    const taskmodel::TDataCell *cell = report_->DataCellByField(target_[i]);
    targetCell_.push_back(cell && cell->Owner ? cell->Owner->CellName() : target_[i]);
    targetDecimals_.push_back(cell ? cell->Dec : 0);
  }
  sums_.assign(source_.size(), 0);
}

void TcalcAccum::SetPeriods(const std::vector<std::string> &periods) {
  if (periods.empty())
    throw rtl::Exception(AccumulateNoPeriodText);
  periods_ = periods;
  prior_.clear();
  for (const std::string &period : periods) {
    // The first period of a year gets no prior, so nothing carries over from the old year:
    // "202401" gets empty text, "202402" gets the period before it.
    const bool first = period.size() >= 6 && period.substr(4, 2) == "01";
    prior_.push_back(first ? std::string() : taskmodel::BbqAfter(period, task_.BbqKind, -1));
  }
}

// Reads the target fields, which already hold accumulated values, not the period's own figures.
// False means no record was found, and the sums are then all zero.
bool TcalcAccum::LoadPrevious(const std::string &period, const std::string &code,
                              const std::string &btype, bool averages) {
  std::fill(sums_.begin(), sums_.end(), 0);
  if (!table_->LocateRecord({period, code, btype, {}, {}}))
    return false;
  const int n = AccumulatePeriodNumber(period);
  taskmodel::TRpDataset &rows = table_->Table();
  for (std::size_t i = 0; i < sums_.size(); ++i) {
    const long double v = AccumFieldValue(rows, target_[i]);
    if (i < sumPairs_)
      sums_[i] = v;
    else if (averages)
      sums_[i] = n * v;
  }
  return true;
}

void TcalcAccum::StoreAccumulated(const std::string &period, const std::string &code,
                                  const std::string &btype) {
  if (!table_->LocateRecord({period, code, btype, {}, {}}))
    return;
  const int n = AccumulatePeriodNumber(period);
  taskmodel::TRpDataset &rows = table_->Table();
  // Worked on as a copy: if a value does not fit, the exception leaves both sums_ and the record
  // as they were.
  std::vector<long double> sums = sums_;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const long double s = AccumFieldValue(rows, source_[i]);
    long double value = 0;
    if (i < sumPairs_) {
      sums[i] += s;
      value = sums[i];
    } else {
      // With a sum of 12 carried into period 4 and a new figure of 5, the mean is 17 / 4 = 4.25.
      // With nothing carried, the figure stands for the earlier periods too: 5 * 4 = 20, so the
      // mean is 5.
      if (sums[i] != 0)
        sums[i] += s;
      else
        sums[i] = n < 2 ? s : s * n;
      value = rtl::StrToFloatDef(AccumTruncatedText(sums[i] / n, targetDecimals_[i]), 0);
    }
    bool fits = true;
    std::string text = SumStoredText(rows.RequireField(target_[i]), value, fits);
    if (!fits)
      throw rtl::Exception(sheet::model::FillPlaceholders(
          AccumulateTooWideText, {code, report_->Name, targetCell_[i], text}));
    texts.push_back(std::move(text));
  }
  // Runs after every text has passed the width check, so the record gets all its targets in one
  // rewrite or none.
  taskmodel::RewriteCurrentRecord(rows, [&] {
    for (std::size_t i = 0; i < texts.size(); ++i)
      rows.SetFieldText(target_[i], texts[i]);
  });
  // Kept for the next period, which CalcSelectedUnits may continue from without reading the table
  // again.
  sums_ = std::move(sums);
}

void TcalcAccum::AccumulateUnit(const std::string &prior, const std::string &period,
                                const std::string &btype, const std::string &code) {
  std::fill(sums_.begin(), sums_.end(), 0);
  // The averages are carried from the period directly before. A record found further back supplies
  // totals alone, since a mean stored there does not cover the periods between.
  if (!prior.empty() && !LoadPrevious(prior, code, btype, true)) {
    // Back through the year until a record is found or its first period
    // was tried.
    std::string back = prior;
    // If "202404" has no record, periods 03, 02 and 01 are tried in turn. When none has one, the
    // sums stay zero and the unit starts afresh.
    while (back.size() >= 6 && back.substr(4, 2) != "01") {
      back = taskmodel::BbqAfter(back, task_.BbqKind, -1);
      if (back.empty() || LoadPrevious(back, code, btype, false))
        break;
    }
  }
  StoreAccumulated(period, code, btype);
}

// Called after a unit is stored, so a stop falls between units and what was written before it
// remains.
void TcalcAccum::CountUnit() {
  if (!progress_)
    return;
  progress_->Step(0);
  progress_->ProcessMessages();
  if (progress_->IsCancelled())
    throw rtl::Exception(AccumulateStoppedText);
}

void TcalcAccum::CalcAllUnits() {
  CheckSumWritable(task_);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen() || !table_)
    return;
  taskmodel::TRpDataset &units = unitTable->Table();
  taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
  if (progress_)
    progress_->SetMessage(AccumulateTitleText);
  // Periods form the outer loop because each reads what the one before stored: when several are
  // given, they have to run from earlier to later.
  for (std::size_t i = 0; i < periods_.size(); ++i) {
    if (progress_)
      progress_->SetDetail(task_.Context().BbqCaption(periods_[i]));
    // The period's unit records first: the walk writes another table.
    std::vector<std::pair<std::string, std::string>> found;
    // Seek finds the period's first record, and the index keeps the period's records together, so
    // the walk ends at the first record of another one.
    if (units.Seek(units::PadBbqKey(periods_[i])))
      while (!units.AtEnd() && AccumKeyText(units, taskmodel::BbqField) == periods_[i]) {
        found.emplace_back(AccumKeyText(units, taskmodel::UnitIdField),
                           AccumKeyText(units, taskmodel::BtypeField));
        units.NextRecord();
      }
    for (const auto &[code, btype] : found) {
      AccumulateUnit(prior_[i], periods_[i], btype, code);
      CountUnit();
    }
  }
}

void TcalcAccum::CalcSelectedUnits(const std::vector<long> &unitRecords) {
  CheckSumWritable(task_);
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc_.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen() || !table_)
    return;
  taskmodel::TRpDataset &units = unitTable->Table();
  taskmodel::TRpPositionScope keep(units);
  if (progress_) {
    const long total = static_cast<long>(periods_.size() * unitRecords.size());
    progress_->SetMessage("正在计算累计值（共有" + std::to_string(total) + "户数据需要计算）");
    progress_->SetRange(0, static_cast<int32_t>(total), 1, 0);
  }
  // Units form the outer loop here, so one unit's sums can pass from period to period in memory.
  for (long record : unitRecords) {
    if (!units.GotoRecNo(record))
      continue;
    const std::string code = AccumKeyText(units, taskmodel::UnitIdField);
    const std::string btype = AccumKeyText(units, taskmodel::BtypeField);
    // Cleared for each unit, as is held, so one unit's sums cannot reach the next.
    std::fill(sums_.begin(), sums_.end(), 0);
    std::string held;
    for (std::size_t i = 0; i < periods_.size(); ++i) {
      // With periods 03, 04 and 06, period 03 loads 02 from the table, 04 continues from the sums
      // in memory, and 06 loads 05 because the last one handled was 04. Unlike AccumulateUnit, a
      // missing record starts from zero without searching further back.
      if (prior_[i].empty())
        std::fill(sums_.begin(), sums_.end(), 0);
      else if (prior_[i] != held)
        LoadPrevious(prior_[i], code, btype, false);
      StoreAccumulated(periods_[i], code, btype);
      // Moves on even when the unit has no record for the period; the unchanged sums then pass
      // over the gap to the next one.
      held = periods_[i];
      if (progress_) {
        progress_->Step(0);
        progress_->ProcessMessages();
        progress_->CheckCancel();
      }
    }
  }
}

} // namespace totals
