/*
 * Turns ten-day text files and packages into planned values for one report column.
 * ReadSourceRecords cuts a file into records; ImportRecord settles period and unit from the file
 * name and the leading values, then passes the same cursor to the base class. The FillFields
 * overrides send the values still unread to the filled column. Since the cursor is shared,
 * whatever ImportRecord takes from it is no longer there for the fields. LoadTargetUnits must run
 * before HasEnoughValues, which compares against the counts it stores.
 */
#include "import/ten_day_imports.h"

#include <algorithm>
#include <chrono>

#include "import/mapping_files.h"
#include "import/monthly_imports.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace import {

namespace {

bool IsTenDayDigit(char c) {
  return c >= '0' && c <= '9';
}

// Two digits of the text at the position as a number; -1 when they are
// none.
int TwoDigitsAt(const std::string &text, std::size_t pos) {
  // The length test comes first, so a short or empty text gives -1 instead of an index past its
  // end. The callers rely on this and look at positions before testing the name's size.
  if (pos + 1 >= text.size() || !IsTenDayDigit(text[pos]) || !IsTenDayDigit(text[pos + 1]))
    return -1;
  return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

std::string TwoDigits(int n) {
  // Holds for 0 to 99 only: 7 gives "07", 12 gives "12".
  return std::string(1, char('0' + n / 10)) + char('0' + n % 10);
}

// A value as TValueCursor reads it back: quoted when it holds the
// separator or a quote.
std::string QuotedValue(const std::string &value, char separator) {
  // With a comma as separator, a,b becomes "a,b" in quotes, and a quote inside a value is doubled,
  // so a"b becomes "a""b".
  if (value.find(separator) == std::string::npos && value.find('"') == std::string::npos)
    return value;
  std::string quoted = "\"";
  for (char c : value) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

// The file's lines; a file that cannot be read is named.
std::vector<std::string> TenDayTextLines(const std::string &file) {
  const std::optional<std::string> text = fs::ReadFile(file);
  if (!text)
    throw rtl::Exception("不能读取文件 " + fs::ShownPath(file));
  return TextLines(*text);
}

} // namespace

std::string PartNumberOfLetter(char letter, const std::string &file) {
  // Either case is accepted: "c" becomes "C", two after "A", and gives "03".
  const char upper = gbk::AsciiUpper(letter);
  if (upper < 'A' || upper > 'F')
    throw rtl::Exception(BadFileNameText + SourceFileName(file));
  return TwoDigits(upper - 'A' + 1);
}

std::string ReorderValues(const std::string &values, const std::string &positions, char separator) {
  // Without positions the text goes back untouched, with no requoting and no separator added at
  // its end.
  const std::vector<int> places = LocalPositions(positions);
  if (places.empty())
    return values;
  // The highest position sets the number of places: 1,5,6,8 gives eight, of which 2, 3, 4 and 7
  // stay empty.
  std::vector<std::string> spread(
      static_cast<std::size_t>(*std::max_element(places.begin(), places.end())));
  TValueCursor cursor(values, separator);
  for (int place : places) {
    // Too few values leave the remaining places empty; values beyond the last position are not
    // read.
    if (cursor.AtEnd())
      break;
    // Positions count from 1, the vector from 0. A position listed twice keeps the later value.
    spread[static_cast<std::size_t>(place - 1)] = cursor.NextValue();
  }
  std::string result;
  for (const std::string &value : spread)
    result += QuotedValue(value, separator) + separator;
  return result;
}

int CountTaskColumnDataCells(const taskmodel::TTask &task, bool visibleOnly) {
  int count = 0;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const std::string name = task.DataReports.Name(i);
    const taskmodel::TReport *report = taskmodel::FileReportOf(task, name);
    // A name without a report object is passed over, and the unit report is recognised whatever
    // the case of its name.
    if (report && report->IsDataReport() && !rtl::SameText(name, task.UnitReportName))
      count += TImportData::CountColumnDataCells(*report, 2, visibleOnly);
  }
  return count;
}

void TTenDayTextImport::LoadTargetUnits() {
  TImportData::LoadTargetUnits();
  // Counted even when the wizard gave a total, because the local count falls back on it when there
  // are no DS positions. VisibleOnly must therefore be set before this call.
  const int counted = CountTaskColumnDataCells(task_, VisibleOnly);
  nationalCount_ = NationalCount > 0 ? NationalCount : counted;
  // DS 1,5,6,8 makes a local record need four values. The member LocalPositions hides the function
  // of the same name, hence the namespace in the call.
  localCount_ = LocalPositions.empty()
                    ? counted
                    : static_cast<int>(import::LocalPositions(LocalPositions).size());
}

bool TTenDayTextImport::HasEnoughValues(const taskmodel::TReport &, const TValueCursor &cursor) {
  return cursor.HasValues(IsLocalTaxUnit() ? localCount_ : nationalCount_);
}

void TTenDayTextImport::ClearFilledColumnOnly(taskmodel::TReport &report, TPlannedRecord &record) {
  if (!record.Clear)
    return;
  // With the flag off the record no longer asks for a full clearing; blanks for the filled column
  // take its place. A second call for the same record returns above and plans no blanks again.
  record.Clear = false;
  // The cursor reads the text in place: it outlives the cursor.
  const std::string empty(static_cast<std::size_t>(report.RowCount), Separator);
  TValueCursor blanks(empty, Separator);
  FillColumnFields(report, blanks, FilledColumn(), record);
}

void TTenDayTextImport::FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                                   TPlannedRecord &record) {
  // The blanks must come before the values, as both go to the same column.
  ClearFilledColumnOnly(report, record);
  FillColumnFields(report, cursor, FilledColumn(), record);
}

std::string TImportXB::PeriodOfName(const std::string &path) {
  const std::string name = SourceFileName(path);
  // "XB0307B.TXT" gives year "03", month 7 and letter "B", so "20030702"; "XB9812C.TXT" gives
  // "19981203". The size test below also guards the read of the seventh character.
  const int month = TwoDigitsAt(name, 4);
  if (name.size() < 7 || TwoDigitsAt(name, 2) < 0 || month < 1 || month > 12)
    throw rtl::Exception(BadFileNameText + name);
  return std::string(name[2] == '8' || name[2] == '9' ? "19" : "20") + name.substr(2, 4) +
         PartNumberOfLetter(name[6], path);
}

std::vector<std::string> TImportXB::ReadSourceRecords(const std::string &file) {
  return TenDayTextLines(file);
}

void TImportXB::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  // Code, name and the passed-over value are taken only at the start of a record. When a call
  // finds the cursor further on, skipRecord_ still holds the answer for this record's unit.
  if (cursor.AtStart()) {
    Bbq = PeriodOfName(SourceName);
    const std::string code = cursor.NextValue();
    const std::string name = cursor.NextValue();
    cursor.Skip();
    skipRecord_ = !FindUnitForCode(code);
    // An empty name in the file leaves UnitName as it stands.
    if (!skipRecord_ && !name.empty())
      UnitName = name;
  }
  if (!skipRecord_)
    TImportData::ImportRecord(report, cursor);
}

// For "XB1231202.TXT" the eighth character is a digit and raises. "XB12312B.TXT" with current
// period "20040101" has month 12 after month 1, so the year drops to 2003 and the result is
// "20031202".
std::string TImportXBPkg::PeriodOfName(const std::string &path, const std::string &currentBbq) {
  const std::string name = SourceFileName(path);
  const int month = TwoDigitsAt(name, 5);
  if (name.size() < 8 || month < 1 || month > 12)
    throw rtl::Exception(BadFileNameText + name);
  int year = 0;
  int currentMonth = 0;
  // All three pairs must be digits and the month above zero; otherwise the whole period is set
  // aside and today's date is used, never a mix of both.
  if (TwoDigitsAt(currentBbq, 0) >= 0 && TwoDigitsAt(currentBbq, 2) >= 0 &&
      TwoDigitsAt(currentBbq, 4) > 0) {
    year = TwoDigitsAt(currentBbq, 0) * 100 + TwoDigitsAt(currentBbq, 2);
    currentMonth = TwoDigitsAt(currentBbq, 4);
  } else {
    // The system clock counts in UTC, so this is the UTC day and not the local one.
    const std::chrono::year_month_day today{
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    year = static_cast<int>(today.year());
    currentMonth = static_cast<int>(static_cast<unsigned>(today.month()));
  }
  // A package of a month after the current one is of the year before.
  if (month > currentMonth)
    --year;
  return std::to_string(year) + TwoDigits(month) + PartNumberOfLetter(name[7], path);
}

std::vector<std::string> TImportXBPkg::ReadSourceRecords(const std::string &file) {
  std::vector<std::string> lines = TenDayTextLines(file);
  // The first line is read below, so a file without lines must leave here with no record.
  if (lines.empty())
    return {};
  // The full-width comma "，" separates as well; found character by
  // character so that no two halves of other characters meet.
  const std::string wideComma = "，";
  const std::string &line = lines.front();
  std::string record;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t length = gbk::CharLen(line, i);
    if (line.compare(i, length, wideComma) == 0)
      record += Separator;
    else
      record.append(line, i, length);
    i += length;
  }
  return {record};
}

void TImportXBPkg::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  // The whole package is one pass: once values have been taken, a further call does nothing.
  if (!cursor.AtStart())
    return;
  Bbq = PeriodOfName(SourceName, task_.Context().CurrentBbq);
  const std::string code = cursor.NextValue();
  const std::string named = XbFileUnitCode(SourceName);
  // Compared before the unit is looked up, so a package whose content and name disagree raises
  // even when its code is unknown to the task.
  if (code != named)
    throw rtl::Exception("数据包的单位代码\"" + code + "\"不是文件名所说的\"" + named + "\"");
  if (FindUnitForCode(code))
    TImportData::ImportRecord(report, cursor);
}

void TImportXBPkg::FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                              TPlannedRecord &record) {
  // Only a unit code beginning with "2" has its values spread, and only when DS positions are set.
  // The emptiness test must precede the look at the first character.
  if (LocalPositions.empty() || UnitCode.empty() || UnitCode[0] != '2') {
    TTenDayTextImport::FillFields(report, cursor, record);
    return;
  }
  // Kept in a named string because the cursor made from it reads the text in place.
  const std::string spread = ReorderValues(std::string(cursor.Rest()), LocalPositions, Separator);
  TValueCursor local(spread, Separator);
  ClearFilledColumnOnly(report, record);
  FillColumnFields(report, local, FilledColumn(), record);
}

void TImportXBPkgGcrs::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  // The file name supplies only the unit here; the period is the task's own, and nothing is taken
  // from the cursor before the base class gets it.
  Bbq = task_.Context().CurrentBbq;
  if (FindUnitForCode(XbFileUnitCode(SourceName)))
    TGcrsToTask::ImportRecord(report, cursor);
}

void TImportXBPkgGcrs::FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                                  TPlannedRecord &record) {
  // Neither branch touches the record's Clear flag, unlike the text importers.
  if (AllColumns)
    FillReportFields(report, cursor, false, record);
  else
    FillColumnFields(report, cursor, 2, record);
}

} // namespace import
