// The importers of the ten-day and five-day returns: text history files
// and text packages, GCRS packages. Their values fill one column of the
// report: index 2 (the period's values), or 3 (the cumulative ones) when
// the wizard's "导入到累计" is ticked.
//
// Periods are YYYYMM and the part number of a letter of the file name
// ("A" 01 ... "F" 06). A file whose name gives no period, or a package
// that is not of the unit its name gives, is named in a message and
// listed invalid; the other files go on.
#pragma once

#include <string>
#include <vector>

#include "import/gcrs_reader.h"
#include "import/import_engine.h"

namespace import {

// The part number of a period letter ("A" "01" ... "F" "06"); raises
// naming the file for any other letter.
std::string PartNumberOfLetter(char letter, const std::string &file);

// The values spread over the positions of DS: the n-th value at the n-th
// position, other places empty; positions 1 to the highest, each followed
// by the separator. With DS 1,5,6,8 and a, b, c, d: "a,,,,b,c,,d,".
std::string ReorderValues(const std::string &values, const std::string &positions, char separator);

// Over all data reports but the unit report: the data cells of column
// index 2 (shown rows only with visible only).
int CountTaskColumnDataCells(const taskmodel::TTask &task, bool visibleOnly);

// What the text importers share: the counts a record must reach (a
// local-tax unit's against the local count) and the column they fill.
class TTenDayTextImport : public TImportData {
public:
  using TImportData::TImportData;

  // Set by the wizard from "datanum.txt": `total` (0: counted from the
  // task) and `DS`.
  int NationalCount = 0;
  std::string LocalPositions;
  // "导入到累计": fill column index 3 instead of 2.
  bool Cumulative = false;

protected:
  void LoadTargetUnits() override;
  bool HasEnoughValues(const taskmodel::TReport &report, const TValueCursor &cursor) override;
  void FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                  TPlannedRecord &record) override;
  int FilledColumn() const { return Cumulative ? 3 : 2; }
  // Where the record would be cleared, only the filled column is: the
  // other columns keep what an earlier import wrote there.
  void ClearFilledColumnOnly(taskmodel::TReport &report, TPlannedRecord &record);

  int nationalCount_ = 0;
  int localCount_ = 0;
};

// A text history file (TImportXB): every line a record of code, name, a
// value passed over, then the values; the period from the name's
// characters 3 to 7.
class TImportXB : public TTenDayTextImport {
public:
  using TTenDayTextImport::TTenDayTextImport;

  // "19" when character 3 is "8" or "9", else "20", characters 3 to 6 and
  // the part number of character 7.
  static std::string PeriodOfName(const std::string &path);

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;

private:
  bool skipRecord_ = false;
};

// A text package of one unit (TImportXBPkg): its first line, "，" read as
// the separator; the first value is the unit, which must be the one of the
// name's characters 3 to 5. A local-tax unit's values are spread over the
// DS positions before they fill the column.
class TImportXBPkg : public TTenDayTextImport {
public:
  using TTenDayTextImport::TTenDayTextImport;

  // The year of the task's current period (the year before when the
  // package's month, characters 6 and 7, lies after that period's month),
  // the month and the part number of character 8. An empty current period
  // counts as today's month.
  static std::string PeriodOfName(const std::string &path, const std::string &currentBbq);

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
  void FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                  TPlannedRecord &record) override;
};

// A GCRS package of one unit (TImportXBPkgGcrs): the unit from the name's
// characters 3 to 5, the task's current period; every data cell when
// "importAllcols" is on, else column index 2.
class TImportXBPkgGcrs : public TGcrsToTask {
public:
  using TGcrsToTask::TGcrsToTask;

  bool AllColumns = false;

protected:
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
  void FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                  TPlannedRecord &record) override;
};

} // namespace import
