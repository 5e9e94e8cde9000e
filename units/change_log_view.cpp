/*
 * Reads a change log table and returns the records of a period, and optionally of one unit, that
 * pass the report and amount filters. Open has to succeed before Query finds anything. Query turns
 * its arguments into an index key, limits the table to that key and puts each record through
 * ChangeLogRecordShown. The money-unit functions serve that filter, bringing a report's amounts to
 * the unit in which the threshold is given.
 */
#include "units/logs/change_log_reader.h"

#include <cmath>

#include "common/tables/xbase_field_write.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "taskmodel/tables/rp_dataset.h"
#include "units/record_helpers.h"
#include "units/logs/unit_logs.h"

namespace units {

namespace {

// Counts occurrences that do not overlap. The search goes through gbk::Find because in GBK the
// second byte of one character and the first of the next can look like another character to a
// plain byte search.
int CountMoneyDigit(std::string_view text, std::string_view digit) {
  int n = 0;
  for (std::size_t at = gbk::Find(text, digit); at != std::string_view::npos;
       at = gbk::Find(text, digit, at + digit.size()))
    ++n;
  return n;
}

bool HoldsText(std::string_view text, std::string_view part) {
  return gbk::Find(text, part) != std::string_view::npos;
}

// A stored value that is no number counts as 0.
double ChangeLogAmount(std::string_view text) {
  return rtl::StrToFloatDef(rtl::Trim(text), 0);
}

} // namespace

// Multiplies the factors of all digits found: "百万元" gives 100 * 10000 = 1000000, and plain "元"
// gives 1. A text without "元" raises.
double MoneyUnitMultiplier(std::string_view unit) {
  if (!HoldsText(unit, "元"))
    throw rtl::Exception(NotMoneyUnitText);
  static const struct {
    const char *Digit;
    double Factor;
  } kDigits[] = {{"十", 10}, {"百", 100}, {"千", 1000}, {"万", 10000}, {"亿", 100000000}};
  double result = 1;
  // A digit that does not occur has count 0 and so factor 1; one that occurs twice counts twice,
  // so "万万元" gives 100000000.
  for (const auto &d : kDigits)
    result *= std::pow(d.Factor, CountMoneyDigit(unit, d.Digit));
  return result;
}

// Keeps the largest one of the three small digits, then "万" and "亿" if present, and drops all
// other text. The result always ends in "元", so MoneyUnitMultiplier never raises on it.
std::string NormalizeMoneyUnit(std::string_view unit) {
  if (!HoldsText(unit, "元"))
    return "元";
  std::string result;
  for (const char *digit : {"千", "百", "十"})
    if (HoldsText(unit, digit)) {
      result = digit;
      break;
    }
  for (const char *digit : {"万", "亿"})
    if (HoldsText(unit, digit))
      result += digit;
  return result + "元";
}

// 5 in "万元" becomes 5 * 10000 / 1000 = 50 in "千元". Equal unit texts return the value untouched,
// with no rounding, and a text without "元" counts as "元".
double ConvertAmount(std::string_view fromUnit, std::string_view toUnit, double value) {
  if (fromUnit == toUnit)
    return value;
  return value * MoneyUnitMultiplier(NormalizeMoneyUnit(fromUnit)) /
         MoneyUnitMultiplier(NormalizeMoneyUnit(toUnit));
}

std::string ChangeLogQueryKey(std::string_view period, std::string_view code,
                              TChangeLogCondition condition, int codeWidth) {
  std::string key = PadBbqKey(period);
  // A blank code leaves the period alone as the key, so the query is not narrowed to a unit,
  // whatever the condition.
  if (rtl::Trim(code).empty())
    return key;
  // The code is padded to the table's code width, which keeps the "0" added for clUnitCode in its
  // fixed place in the key.
  key += PadToWidth(code, codeWidth);
  if (condition == clUnitCode)
    key += "0";
  return key;
}

// A ticked box with text that is no number switches the threshold off instead of filtering against
// 0.
void ReadChangeLogThreshold(bool checked, std::string_view text, TChangeLogFilter &filter) {
  double value = 0;
  filter.ThresholdOn = checked && rtl::TryStrToFloat(rtl::Trim(text), value);
  filter.Threshold = filter.ThresholdOn ? value : 0;
}

// The amount test is skipped for the unit list report, but the report name has to match in every
// case.
bool ChangeLogRecordShown(const TChangeLogFilter &filter, std::string_view oldValue,
                          std::string_view newValue, std::string_view reportName) {
  if (!filter.UnitListReport) {
    const double difference =
        filter.ThresholdOn ? std::fabs(ChangeLogAmount(newValue) - ChangeLogAmount(oldValue)) : 0;
    // The report's own unit counts only if it names "元"; otherwise its amounts are taken to be in
    // the label's unit already.
    const std::string unit =
        HoldsText(filter.ReportUnit, "元") ? filter.ReportUnit : filter.LabelUnit;
    // The change must be strictly greater than the threshold. With the report in "千元", the label
    // in "万元" and a threshold of 5, a change from 100 to 160 is 6 and shown, while one from 100 to
    // 150 is exactly 5 and hidden. When neither unit names "元", the threshold has no effect.
    if (filter.ThresholdOn && HoldsText(unit, "元") &&
        !(ConvertAmount(unit, filter.LabelUnit, difference) > filter.Threshold))
      return false;
  }
  return gbk::SameText(rtl::Trim(reportName), rtl::Trim(filter.ReportName));
}

TChangeLogReader::TChangeLogReader() : engine_(std::make_unique<xbase::Code4>()) {}

TChangeLogReader::~TChangeLogReader() = default;

void TChangeLogReader::Open(const std::string &fileName, int codeWidth) {
  // The old table goes first, so after a failed Open the reader is closed and does not go on
  // answering from the previous file.
  table_.reset();
  auto table = std::make_unique<taskmodel::TRpDataset>(*engine_);
  table->TableName = fileName;
  table->ReadOnly = true;
  try {
    table->Open();
  } catch (const rtl::Exception &) {
    // The engine is kept for the next Open, so its error code must not stay set after this
    // failure.
    engine_->ErrorCodeSet(0);
    throw rtl::Exception(CannotConnectDatabaseText);
  }
  codeWidth_ = codeWidth;
  // Stored only after a successful open, so a failure above leaves no half-opened table in the
  // member.
  table_ = std::move(table);
}

bool TChangeLogReader::IsOpen() const {
  return table_ && table_->Active();
}

std::vector<TChangeLogRow> TChangeLogReader::Query(std::string_view period, std::string_view code,
                                                   TChangeLogCondition condition,
                                                   const TChangeLogFilter &filter) {
  std::vector<TChangeLogRow> rows;
  // A reader that is not open gives no rows and raises nothing.
  if (!IsOpen())
    return rows;
  taskmodel::TRpDataset &t = *table_;
  // The index is chosen before the scope is set, since the key has to be applied to the index it
  // was built for.
  t.SetTag(condition == clChangingUser ? ChangeLogRegTag : ChangeLogMainTag);
  const std::string key = ChangeLogQueryKey(period, code, condition, codeWidth_);
  t.SetScope(key, key);
  t.Refresh();
  // Some logs have no CODE field; it is looked up once here, and rows from such a table keep Code
  // empty.
  const bool withCode = t.FieldByName("CODE") != nullptr;
  for (t.GoTop(); !t.AtEnd(); t.NextRecord()) {
    if (!ChangeLogRecordShown(filter, t.GetFieldText("OLDVALUE"), t.GetFieldText("VALUE"),
                              t.GetFieldText("RPF")))
      continue;
    TChangeLogRow row;
    row.UserId = rtl::Trim(t.GetFieldText("USERID"));
    row.UserName = rtl::Trim(t.GetFieldText("USERNAME"));
    row.RegId = rtl::Trim(t.GetFieldText("REGID"));
    row.CellName = rtl::Trim(t.GetFieldText("CELLNAME"));
    row.Code = withCode ? rtl::Trim(t.GetFieldText("CODE")) : std::string();
    row.OldValue = rtl::Trim(t.GetFieldText("OLDVALUE"));
    row.Value = rtl::Trim(t.GetFieldText("VALUE"));
    row.Computer = rtl::Trim(t.GetFieldText("COMPUTER"));
    row.Rpf = rtl::Trim(t.GetFieldText("RPF"));
    const rtl::TDateTime when = common::NamedFieldToDate(t.Handle(), "UPDATETIME");
    // A zero date means no time was read; UpdateTime then stays empty instead of showing the zero
    // day.
    if (when != 0)
      row.UpdateTime = rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", when);
    rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace units
