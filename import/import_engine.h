// TImportData: the engine that copies returns held in another system's
// files into the report tables of the open task. A subclass reads one
// source file into text records (values separated by the separator) and
// decides the unit and period of a record; the engine resolves source unit
// codes to the task's units, asks its questions once each, fills each
// report's data cells in reading order and counts the units it imported.
//
// One source at a time, all or nothing: every record of a source is read,
// checked and planned (values against their fields, unit codes against the
// task's code width) before anything of it is written. A source that fails
// there is named in a message, listed among the invalid sources and left
// out; the run goes on with the next one. What was planned is then written
// with each table held as one batch.
//
// Life cycle: made for one run, set up (mapping lines, unit map, invalid
// sources of the wizard, progress), RunImport, then the invalid sources
// shown by the caller. The questions' answers and the unit cache hold for
// the run.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/import_text.h"
#include "import/plan_text.h"
#include "platform/xbase/code4.h"

namespace lib {
class IProgress;
}
namespace taskmodel {
class TRpDataset;
class TReport;
class TTask;
class TDataCell;
class TMainCell;
} // namespace taskmodel
namespace calc {
class TTaskReportTables;
}

namespace import {

inline constexpr int MaxMappingReports = 11;

inline constexpr const char *PreparingText = "正在准备复制数据...";
inline constexpr const char *CopyingText = "正在复制数据...";
inline constexpr const char *AskCaption = "请确定";
inline constexpr const char *NeverAskAgainText = "以后不再询问";
inline constexpr const char *NoTargetReportText = "不能得到目的报表:";
inline constexpr const char *TooManyReportsText = "目的报表太多(最多";

// Why a value, in the text its field stores, cannot go into the data
// cell's field as it stands: the table layer's check of every written value
// (common::FieldTextFault) on the cell's type, width and places, as
// packages check theirs; "的数据…" ready to follow the cell's name, empty
// when the value can be stored.
std::string CellTextFault(const taskmodel::TDataCell &cell, std::string_view stored);

// "复制完毕，一共导入<n>户用户的数据。"
std::string ImportDoneText(int count);

// Answers of the question box: button 1..4 as 1, 2, 4, 8; 16 closed; plus
// 32 when "以后不再询问" is ticked.
inline constexpr int AnswerFirst = 1;
inline constexpr int AnswerSecond = 2;
inline constexpr int AnswerThird = 4;
inline constexpr int AnswerClosed = 16;
inline constexpr int AnswerNeverAsk = 32;

// What a run asks of the window it runs in.
class IImportHost {
public:
  virtual ~IImportHost() = default;
  // The question box with the check box "以后不再询问"; the buttons are
  // lines separated by CR LF.
  virtual int Ask(const std::string &text, const std::string &caption,
                  const std::string &buttons) = 0;
  // A source that cannot be imported; the run goes on.
  virtual void ShowError(const std::string &text) = 0;
};

// Every table of a source's plan held as one batch while it is written:
// while they are held, locking the next table leaves the others' locks in
// place (no engine-wide unlock), so each table's records reach the file in
// runs and its index once, when the batches end.
class TImportBatches {
public:
  TImportBatches() = default;
  TImportBatches(const TImportBatches &) = delete;
  TImportBatches &operator=(const TImportBatches &) = delete;
  void Hold(taskmodel::TRpDataset &table);
  ~TImportBatches();

private:
  std::vector<taskmodel::TRpDataset *> held_;
  // Each engine of a held table with the unlock mode it had.
  std::vector<std::pair<xbase::Code4 *, xbase::TAutoUnlock>> engines_;
};

// A task unit as the unit map resolves a code to it.
struct TImportUnit {
  std::string Code, Name, Type, Parent;
};

class TImportData {
public:
  TImportData(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);
  virtual ~TImportData();
  TImportData(const TImportData &) = delete;
  TImportData &operator=(const TImportData &) = delete;

  // Set up before the run.
  std::vector<std::string> MappingLines;
  // Normalised unit map lines (NormalizeUnitTable): source code TAB task
  // code. Empty: every task unit stands for its own code.
  std::vector<std::string> UnitMapLines;
  std::vector<std::string> InvalidSources;
  lib::IProgress *Progress = nullptr;
  char Separator = ',';
  bool VisibleOnly = true;
  bool BlankBeforeFill = true;

  // The whole run. Refuses a protected task and a read-only login or data
  // set before anything is read, and a mapping line naming a report the
  // task lacks or too many reports before any source is read. The user's
  // stop raises rtl::ECancelException.
  void RunImport();
  // Units whose records this run wrote.
  int ImportedCount() const { return static_cast<int>(imported_.size()); }
  void AddInvalidSource(const std::string &file);

  // Reading order helpers over a report's grid; with visible only, rows
  // and columns of 1 pixel or less are passed over.
  static bool IsShownRow(const taskmodel::TReport &report, int row, bool visibleOnly);
  static bool IsShownCol(const taskmodel::TReport &report, int col, bool visibleOnly);
  static int CountDataCells(const taskmodel::TReport &report, bool visibleOnly);
  static int CountFirstRowDataCells(const taskmodel::TReport &report, bool visibleOnly);
  static int CountColumnDataCells(const taskmodel::TReport &report, int col, bool visibleOnly);

protected:
  // A value bound for a data cell, as its field stores it: a view of the
  // plan's text (PlanValue keeps it there), which lasts until DropPlan.
  using TPlannedValue = std::pair<taskmodel::TDataCell *, std::string_view>;
  // The values of one record being planned.
  struct TPlannedRecord {
    taskmodel::TReport *Report = nullptr;
    std::string Bbq;
    TImportUnit Unit;
    bool Clear = true;
    std::vector<TPlannedValue> Values;
  };

  // Refuses a line naming a report the task lacks or too many reports.
  virtual void CheckMappingLines();
  virtual void LoadTargetUnits();
  virtual int MaxReportsPerLine() const { return MaxMappingReports; }
  // One source file's records; empty in the base.
  virtual std::vector<std::string> ReadSourceRecords(const std::string &file);
  virtual void ImportSource(const std::string &line);
  virtual void ImportRecord(taskmodel::TReport &report, TValueCursor &cursor);
  virtual void FillFields(taskmodel::TReport &report, TValueCursor &cursor, TPlannedRecord &record);
  virtual bool HasEnoughValues(const taskmodel::TReport &report, const TValueCursor &cursor);

  // Every shown main cell's block start, rows top to bottom, columns left
  // to right: `visit` returns false to stop the walk; `rowDone` follows
  // each shown row.
  void ForEachShownCell(const taskmodel::TReport &report,
                        const std::function<bool(int row, int col, taskmodel::TMainCell &)> &visit,
                        const std::function<void(int row)> &rowDone = {}) const;

  // The engine's steps a subclass builds on.
  bool FindUnitForCode(const std::string &code);
  bool PrepareUnitRecord();
  bool IsLocalTaxUnit() const;
  // Spreads values over the data cells in reading order; a label cell
  // with "-" at or right of the first data cell's column, after it, takes
  // one value when `dashCells` is on.
  void FillReportFields(taskmodel::TReport &report, TValueCursor &cursor, bool dashCells,
                        TPlannedRecord &record);
  // An arrears report: every row's data cells but the last row's take
  // values in order, one value of each row before the last two dropped
  // (the column only the last row uses); the last row's first data cell
  // takes the record's last value.
  void FillArrearsFields(taskmodel::TReport &report, TValueCursor &cursor, TPlannedRecord &record);
  // Only the data cells of one column, top to bottom.
  void FillColumnFields(taskmodel::TReport &report, TValueCursor &cursor, int col,
                        TPlannedRecord &record);
  // Checks the value against the cell's field and plans it, its text kept
  // in the plan's; raises the refusal naming source, unit and cell.
  void PlanValue(TPlannedRecord &record, taskmodel::TMainCell &cell, std::string_view value);
  taskmodel::TReport &ReportNamed(const std::string &name) const;
  // The planned records of the source being read; WritePlan writes them
  // (each table held as one batch) and empties the plan, DropPlan empties
  // it and ends its text. Records planned beside the plan (an owner's rows
  // written after it) view the same text: they go before DropPlan, and may
  // be written after WritePlan.
  void AddPlanned(TPlannedRecord record) { plan_.push_back(std::move(record)); }
  void WritePlan();
  void DropPlan() {
    plan_.clear();
    planText_.Clear();
  }
  // The reports the plan writes records of, each once.
  std::vector<taskmodel::TReport *> PlannedReports() const;
  // Appends one row of a variable-length report under the unit's key with
  // its values (the table held by the caller).
  void AppendRow(taskmodel::TReport &report, const std::string &bbq, const TImportUnit &unit,
                 const std::vector<TPlannedValue> &values);
  int UnitCodeWidth() const;

  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
  IImportHost &host_;
  // The current record's unit.
  std::string Bbq, UnitCode, UnitType, ParentCode, UnitName;
  std::string SourceName;
  taskmodel::TReport *FirstReport = nullptr;
  std::map<std::string, TImportUnit> unitMap_;
  std::vector<TImportUnit> taskUnits_;

private:
  struct TAskFlag {
    bool Ask = true;
    int Answer = 0;
  };
  // A report table's fields as WritePlan writes them, each found once.
  class TWrittenFields;
  int AskOnce(TAskFlag &flag, const std::string &text, const std::string &buttons);
  // The report's data cells in reading order, counted once a run.
  int DataCellCount(const taskmodel::TReport &report);
  // A report's shown main cells in reading order, each shown row's end
  // marked by one without a cell; listed once a run.
  struct TShownCell {
    int Row, Col;
    taskmodel::TMainCell *Cell;
  };
  const std::vector<TShownCell> &ShownCells(const taskmodel::TReport &report) const;
  // PrepareUnitRecord past the last unit's answer: the answer kept for
  // the unit's key, or asked and kept.
  bool PrepareUnitKey();
  void WriteUnitRecord(const TPlannedRecord &record);
  void WriteReportRecord(const TPlannedRecord &record, TWrittenFields &fields);

  TAskFlag askOverwrite_, askTooFew_, askUnknown_;
  std::map<std::string, bool> unitCache_;
  // The unit PrepareUnitRecord answered last (a line's reports ask for
  // it in turn), cleared with the cache.
  struct TPreparedUnit {
    bool Known = false, Answer = false;
    std::string Bbq, Code, Type;
  } lastPrepared_;
  std::map<std::string, bool> unknownAnswers_;
  std::set<std::string> imported_;
  std::vector<TPlannedRecord> plan_;
  TPlanText planText_;
  std::map<const taskmodel::TReport *, int> dataCellCounts_;
  mutable std::map<std::pair<const taskmodel::TReport *, bool>, std::vector<TShownCell>>
      shownCells_;
  // The task's unit code width, read at the first ask of a run.
  mutable int unitCodeWidth_ = 0;
};

} // namespace import
