// The importers of the electronic monthly returns: the Fendry history
// tables (current values, then cumulative values), Fendry packages and
// GCRS packages. Every record is measured against the national count,
// local-tax units' as well.
#pragma once

#include <string>
#include <vector>

#include "import/rsw_reader.h"
#include "import/ten_day_imports.h"
#include "platform/xbase/code4.h"

namespace import {

inline constexpr const char *EncipheredText = "数据被加密！无法读入";

// A name of 15 characters: characters 5 to 11; otherwise 5 to 7.
std::string DybFileUnitCode(const std::string &path);
// Characters 5 to 7 of the name.
std::string DybPackageUnitCode(const std::string &path);

// The values of a Fendry package: from right after the first CR and blank
// up to the end mark (two blanks, "1" and the end-of-file byte), ten
// characters each, trimmed. A package without either mark is enciphered
// and is refused with EncipheredText; it is never decoded.
std::vector<std::string> FendryPackageValues(const std::string &bytes);

// Fendry history tables (TImportDYB): every record's values are all its
// fields but the last three, which hold PERIOD and ROW; the unit is ROW,
// a base unit under the installation's own unit, the period the month
// count of PERIOD. The first mapping line's table fills column index 2,
// the other's index 3, each completing the record the other wrote.
class TImportDYB : public TTenDayTextImport {
public:
  TImportDYB(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
  bool HasEnoughValues(const taskmodel::TReport &report, const TValueCursor &cursor) override;

private:
  xbase::Code4 sourceEngine_;
  bool skipRecord_ = false;
};

// A Fendry package (TImportDYBPkgFendry): the unit of the name's
// characters 5 to 7, the task's current period, column index 2.
class TImportDYBPkgFendry : public TTenDayTextImport {
public:
  using TTenDayTextImport::TTenDayTextImport;

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
  bool HasEnoughValues(const taskmodel::TReport &report, const TValueCursor &cursor) override;
};

// A GCRS package (TImportDYBPkgGcrs): as the ten-day one, the unit of the
// name's characters 5 to 7, measured against the national count.
class TImportDYBPkgGcrs : public TImportXBPkgGcrs {
public:
  using TImportXBPkgGcrs::TImportXBPkgGcrs;

  int NationalCount = 0;

protected:
  void LoadTargetUnits() override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
  bool HasEnoughValues(const taskmodel::TReport &report, const TValueCursor &cursor) override;

private:
  int nationalCount_ = 0;
};

// An RSW package (TImportDYBPkgRsw): every record gives as many values as
// the report's first value row has cells (empty where the table has fewer
// numeric columns), all records one source record. The unit is the name's
// (DybFileUnitCode) as a base unit of the task's unit list, else by its
// code alone, under the installation's own unit, without the unit map or
// the unknown-unit question; the period the current period's year, the
// name's characters 3 and 4 as the month.
class TImportDYBPkgRsw : public TCrpgToTask {
public:
  TImportDYBPkgRsw(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
};

} // namespace import
