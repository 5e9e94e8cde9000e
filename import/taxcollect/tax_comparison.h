// The comparison of the task's reported data of the current period with
// the tax administration's data of the same taxpayers. The source is a
// delimited text (.TXT, such as the comparison text of an answer) or an
// xBase table (.DBF): field ID (taxpayer id), optionally NAME and BBQ,
// and indicator fields named by cell references ("B1_D3").
//
// The comparison is held in memory, one row per taxpayer or unit: the
// task's values, the source's values and an outcome code; nothing is left
// on disk. Rows are matched on the id without its area prefix, as wide as
// the task's unit codes are. A stop of the build raises, so a half-built
// comparison never counts as done.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
class TReport;
class TDataCell;
} // namespace taskmodel
namespace calc {
class TTaskReportTables;
}

namespace import {

// Outcome codes of a row.
inline constexpr const char *ComparedAgreeing = "1";
inline constexpr const char *ComparedDiffering = "0";
inline constexpr const char *OnlyInSource = "2";
inline constexpr const char *OnlyInTask = "3";

struct TComparisonRow {
  std::string Bbq, Qyid, Qypreid, UserId, UserName, Name, Upid, UpName, Option;
  // By field name ("B1_D3"): the source's and the task's values.
  std::map<std::string, std::string> Source, Task;
};

// An indicator of the comparison: its field name, reference and cell.
struct TComparisonField {
  std::string Field, Reference;
  taskmodel::TDataCell *Cell = nullptr;
  taskmodel::TReport *Report = nullptr;
};

// The first fixed data report aliased "企业表" or "税收表"; else the
// unit-list report.
taskmodel::TReport *PickComparisonReport(const taskmodel::TTask &task);

class TTaxComparison {
public:
  TTaxComparison(taskmodel::TTask &task, calc::TTaskReportTables &tables);

  // Compared references ("B1->D3"); empty: all.
  std::vector<std::string> Compared;
  double Tolerance = 0.01;
  lib::IProgress *Progress = nullptr;
  // Asked whether invalid fields of an xBase source may be ignored.
  std::function<bool(const std::string &question)> AskIgnore;

  // Builds the comparison of the period from the source; false when the
  // file is missing or the user declines to ignore invalid fields.
  bool Build(const std::string &period, const std::string &file);

  taskmodel::TReport *Report = nullptr;
  std::vector<TComparisonField> Fields;
  std::vector<TComparisonRow> Rows;
  // The source's header names with "_" read as "->", ID and NAME left out.
  std::vector<std::string> Candidates;
  bool XbaseSource = false;

  // The rows of an outcome.
  std::vector<int> RowsOf(const std::string &option) const;
  // The two values agree: numbers within the tolerance for numeric cells,
  // trimmed texts else.
  bool Agrees(const TComparisonField &field, const std::string &source,
              const std::string &task) const;
  bool IsCompared(const TComparisonField &field) const;

  // Writes the source's values of the references (all compared fields
  // when empty) into the unit's cells and marks the row agreeing; rows
  // only one side has are left. Refuses a protected task, a read-only
  // login or data set before anything is written.
  void WriteBack(const std::vector<int> &rows, const std::vector<std::string> &references);

  const taskmodel::TTask &Task() const { return task_; }

private:
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
};

// The rows given, two sheet rows each (the source's values, the task's),
// under the legend, the count and the captions, in one sheet of an .xlsx
// workbook; numbers are written as numbers. Raises "文件名不能为空！" for a
// blank name.
void ExportFailedRows(const TTaxComparison &comparison, const std::vector<int> &rows,
                      const std::string &file);

} // namespace import
