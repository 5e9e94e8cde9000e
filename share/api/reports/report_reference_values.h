// Values of reference texts for the current unit and period: a calculation
// item written "%name%", a cell ("CELL" or "REPORT->CELL"), or any formula
// text; and the export of such values for a list of units into a delimited
// text file.
//
// A reference is resolved and compiled once (TReferenceValue) and then
// evaluated as often as needed through the report's formula evaluator;
// reading at other returns goes through the task's IReturnReader, which the
// formula side sets while it calculates the task. The export writes the
// whole file to a temporary file renamed over the target, so a failure
// leaves what was there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"

namespace taskmodel {

class TTask;

// Runs formulas at another return of the report tables.
class IReturnReader {
public:
  virtual ~IReturnReader() = default;
  // Runs `read` with formulas reading the report tables at the return of
  // the key (period, unit code, unit type); false, without running it,
  // when the task holds no such return.
  virtual bool ReadAtReturn(const TCurrentKey &key, const std::function<void()> &read) = 0;
};

// A reference text prepared for evaluation on a report of the task.
class TReferenceValue {
public:
  // `report` may be null: the unit-list report is used. A cell of a
  // variable-length report's head stands for the data cell of its column
  // in the data row.
  TReferenceValue(TTask &task, std::string_view text, TReport *report);

  // The value text for the current return; empty when the reference gives
  // nothing (no report, or a formula that does not compile).
  std::string Evaluate() const;

private:
  TReport *report_ = nullptr; // evaluated on; null: no value
  std::string compiled_;
  std::string label_; // a label's own text, read as it stands
  bool isLabel_ = false;
};

// TReferenceValue once.
std::string EvalReferenceValue(TTask &task, std::string_view text, TReport *report);

struct TUnitTableExportOptions {
  char Separator = ',';
  bool WithBbq = true;
  bool WithId = true;
  bool WithName = true;
  // Summary records (type "9") are written too.
  bool WithSummaryUnits = false;
  // Indexes into the unit list, both included; -1 for the last.
  int FirstIndex = 0;
  int LastIndex = -1;
};

inline constexpr const char *NoUnitTableText = "报表户清单没有打开!";

// Writes, for the units of `unitIds` from the first to the last index, one
// line per record of the unit in the current period of the unit-list
// report's table: the period without "-", the unit code, the unit name (as
// chosen) and the value of every reference, each quoted when it holds the
// separator or a quote and each followed by the separator. The head line
// names the columns: "BBQ", "ID", "NAME", then each reference with its
// first "->" made "_". Raises NoUnitTableText when the unit-list report's
// table is not open; the file is then left as it was.
void ExportUnitTable(const std::string &fileName, TTask &task,
                     const std::vector<std::string> &unitIds,
                     const TUnitTableExportOptions &options,
                     const std::vector<std::string> &references);

} // namespace taskmodel
