// The importers of the monthly accounting-statistics returns: where each
// takes its unit code and period from (the file name, the record), over the
// readers of other systems' files.
#pragma once

#include <memory>
#include <string>

#include "import/gcrs_reader.h"
#include "import/rsw_reader.h"

namespace import {

inline constexpr const char *BadFileNameText = "文件名不符合规则：";

// The name without its folder.
std::string SourceFileName(const std::string &path);
// Characters 5 to 8 (YYMM) of the name: "19" before them when the first is
// "8" or "9", else "20", and "--" after. A name too short, or whose month
// is no month, is refused naming the file.
std::string RswFilePeriod(const std::string &path);
// An upper-cased name of 14 characters beginning with "K" or "T":
// characters 4 to 10; otherwise characters 5 to 7, "F" first becoming "G".
std::string YbFileUnitCode(const std::string &path);

// Characters 4 to 10 of the name: a CTAIS file's unit code.
std::string CtaisFileUnitCode(const std::string &path);
// Characters 3 to 5 of the name: a ten-day package's unit code.
std::string XbFileUnitCode(const std::string &path);

// An RSW history table: the unit code is the first character of the file
// name and the last two of the record's Z_DM; the period comes from the
// file name.
class TImportYuebaoRsw : public TCrpgToTask {
public:
  TImportYuebaoRsw(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);

protected:
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;

private:
  bool skipRecord_ = false;
};

// A GCRS package of one unit: the unit from the file name
// (YbFileUnitCode), the task's current period. A label cell in a column
// that held a data cell above it takes one value without storing it.
class TImportYBPkgGcrs : public TGcrsToTask {
public:
  using TGcrsToTask::TGcrsToTask;

protected:
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;
  void FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                  TPlannedRecord &record) override;
};

// A Fendry history table: the unit code is the record's CODE, the period
// the month count of its PERIOD (MonthIndexToBbq); a PERIOD that is no
// whole number refuses the table, naming it.
class TImportYuebaoFendry : public TCrpgToTask {
public:
  TImportYuebaoFendry(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);

protected:
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;

private:
  bool skipRecord_ = false;
};

// An RSW package of one unit (monthly or ten-day): the unit from the file
// name, the task's current period; only the table's first unit is read.
class TRswPackageImport : public TCrpgToTask {
public:
  using TUnitCodeOfName = std::string (*)(const std::string &path);
  TRswPackageImport(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host,
                    TUnitCodeOfName unitCodeOfName);

protected:
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) override;

private:
  TUnitCodeOfName unitCodeOfName_;
};

// The monthly RSW package (TImportYBPkgRsw), the monthly CTAIS table of
// the older layout (TImportYBPkgCtais) and the ten-day RSW package
// (TImportXBPkgRsw).
std::unique_ptr<TRswPackageImport> MakeMonthlyRswPackageImport(taskmodel::TTask &task,
                                                               calc::TTaskReportTables &tables,
                                                               IImportHost &host);
std::unique_ptr<TRswPackageImport> MakeMonthlyCtaisTableImport(taskmodel::TTask &task,
                                                               calc::TTaskReportTables &tables,
                                                               IImportHost &host);
std::unique_ptr<TRswPackageImport> MakeTenDayRswPackageImport(taskmodel::TTask &task,
                                                              calc::TTaskReportTables &tables,
                                                              IImportHost &host);

} // namespace import
