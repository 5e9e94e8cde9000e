// The task's two log tables: the submission log "_Resource\submitLog.dbf"
// (one row per period, unit and type with the date its return was
// submitted) and the cell change log "_LOG\ChangeLOG.DBF" (one row per
// changed cell value: old and new value, unit, report, cell, the own unit
// that changed it, computer and time).
//
// Submission log, fields without null flags:
//   BBQ C8 | USERID C<code width> | BTYPE C1 | USERNAME C80 | DATE C15 |
//   MEMO C100; tag MAIN "BBQ+USERID+BTYPE" (unique: a second row of a key
//   is refused), on the rows not deleted.
// Change log, fields without null flags:
//   BBQ C8 | USERID C<w> | BTYPE C1 | REGID C<w> | USERNAME C40 |
//   COMPUTER C30 | RPF C20 | CELLNAME C20 | CODE C20 | VALUE C15 |
//   OLDVALUE C15 | UPDATETIME T8; tags MAININDEX "BBQ+USERID+BTYPE+REGID"
//   and REGINDEX "BBQ+REGID", not unique. Longer values are cut.
//
// Invariant: a log is never emptied by an opening. A change log of the
// older layout (no USERNAME) is brought to the current one with its rows
// (rebuilt beside the old table and swapped in whole).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/date_time.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"

namespace taskmodel {
class TTask;
}

namespace units {

inline constexpr const char *OpenDatabaseFailedText = "数据库打开失败";
inline constexpr const char *CreateDatabaseFailedText = "数据库创建失败";
inline constexpr const char *SubmitLogTag = "MAIN";
inline constexpr const char *ChangeLogMainTag = "MAININDEX";
inline constexpr const char *ChangeLogRegTag = "REGINDEX";

class TSubmitLog {
public:
  // On the program's engine unless one is given.
  explicit TSubmitLog(xbase::Code4 *engine = nullptr);
  int CodeWidth = 18;
  // Opens the file, creating it empty when missing; raises
  // OpenDatabaseFailedText or CreateDatabaseFailedText, nothing left open.
  void Open(const std::string &fileName);
  void Close() { table_.Close(); }
  bool IsOpen() const { return table_.Active(); }
  // The trimmed DATE of the unit's row; empty when none or not open.
  std::string SubmitDate(std::string_view period, std::string_view unitCode, std::string_view type);
  taskmodel::TRpDataset &Table() { return table_; }

private:
  taskmodel::TRpDataset table_;
};

// The key of the submission log: the period padded with "-" to 8, the
// code blank-padded to the width, the type padded with "0" to 1.
std::string SubmitLogKey(std::string_view period, std::string_view unitCode, std::string_view type,
                         int width);

class TUpdatelogTable : public taskmodel::TRpDataset {
public:
  explicit TUpdatelogTable(xbase::Code4 &engine) : taskmodel::TRpDataset(engine) {}
  int CodeWidth = 18;
  // Creates the file afresh with the current layout.
  void CreateTable();
  // Creates a missing file; brings an older layout to the current one,
  // keeping its rows; selects MAININDEX.
  void Open() override;
  void Post() override { taskmodel::TRpDataset::Post(); }

  void SetChangeLogBbq(std::string_view text) { SetChangeLogField("BBQ", text); }
  void SetChangeLogUserId(std::string_view text) { SetChangeLogField("USERID", text); }
  void SetChangeLogBtype(std::string_view text) { SetChangeLogField("BTYPE", text); }
  void SetChangeLogRegId(std::string_view text) { SetChangeLogField("REGID", text); }
  void SetChangeLogUserName(std::string_view text) { SetChangeLogField("USERNAME", text); }
  void SetChangeLogComputer(std::string_view text) { SetChangeLogField("COMPUTER", text); }
  void SetChangeLogRpf(std::string_view text) { SetChangeLogField("RPF", text); }
  void SetChangeLogCellName(std::string_view text) { SetChangeLogField("CELLNAME", text); }
  void SetChangeLogCode(std::string_view text) { SetChangeLogField("CODE", text); }
  void SetChangeLogValue(std::string_view text) { SetChangeLogField("VALUE", text); }
  void SetChangeLogOldValue(std::string_view text) { SetChangeLogField("OLDVALUE", text); }
  void SetChangeLogUpdateTime(rtl::TDateTime value);

private:
  // The text cut to the field's width at a character boundary.
  void SetChangeLogField(std::string_view name, std::string_view text);
};

// The fields and tags of the change log of the code width.
void ChangeLogLayout(int width, std::vector<xbase::FieldDef> &fields,
                     std::vector<xbase::TagDef> &tags);

// "<folder>\_LOG\ChangeLOG.DBF", the folder "_LOG" made when missing.
std::string ChangeLogFileName(const std::string &dataFolder);

// The task's change log as the report tables tell it their changes: each
// change a row with the task's current position, the registration's own
// unit, the computer and the time. The table is opened on first use.
class TTaskChangeLog : public taskmodel::IChangeLog {
public:
  TTaskChangeLog(taskmodel::TTask &task, xbase::Code4 &engine);
  void Append(const taskmodel::TReportRecordKey &key, const std::string &reportName,
              const std::vector<taskmodel::TCellChange> &changes) override;
  TUpdatelogTable &Table();

private:
  taskmodel::TTask &task_;
  TUpdatelogTable table_;
};

} // namespace units
