// The query-list report (kind 3) made from what the query-list wizard
// gives: a new variable-length sheet with one column per indicator, a
// header row, a data row and, on request, a totals row; or, for a report
// whose indicators did not change, only its structural options applied
// (serial-number column 序号, grouping column, row-number column 行次,
// totals row, title). The rows are filled afterwards by the list analysis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/lists/query_list_task.h"

namespace calc {
class TCalcReport;
class TTaskCalc;
} // namespace calc
namespace taskmodel {
class ITextMeasure;
class TCell;
class TGroupDefCell;
class TListQuery;
class TReport;
} // namespace taskmodel

namespace analysis {

inline constexpr const char *QueryReportName = "Query";
inline constexpr const char *QueryTotalCaption = "合 计";
inline constexpr const char *DefaultGroupCaption = "企业";
inline constexpr int QueryListRowHeight = 24;
inline constexpr int QueryListOriginX = 5;

// One column of the list: the indicator's full name, its caption and its
// statistic method (0 sum .. 8 percentage).
struct TQueryListColumn {
  std::string Name;
  std::string Caption;
  std::uint8_t Method = 0;
};

// What the wizard hands over besides the list query's own settings (its
// title and the NeedSerial, NeedRowNumber, NeedTotalRow and Redefined
// switches).
struct TQueryListDefinition {
  std::vector<TQueryListColumn> Columns;
  // The grouping basis of the grouping column; nullptr: none.
  std::unique_ptr<taskmodel::TGroupDefCell> GroupDef;
  // A variable-length report whose layout the list takes ("复制当前变长表"):
  // each of its data cells shows the template's cell at its place.
  taskmodel::TReport *PlanarTemplate = nullptr;
};

// Without `report` a new report is built, named "Query" with the first
// free number, and registered with the task. With a report whose list
// query was not redefined only the options are applied to it; one whose
// indicators were redefined is rebuilt in place, keeping its name, data
// row height, report group and print settings. The report's list query
// takes the settings of `query` (its own object, owned by the report).
calc::TCalcReport &MakeQueryListReport(calc::TTaskCalc &calc, calc::TCalcReport *report,
                                       std::unique_ptr<taskmodel::TListQuery> query,
                                       const TQueryListDefinition &definition,
                                       const taskmodel::ITextMeasure &measure);

// Width and height fitting of a variable-length report's header row and
// totals row: each column as wide as its text within the range of its
// data cell's type, each row as high as its most wrapped text needs.
void FitListRows(taskmodel::TReport &report, const taskmodel::ITextMeasure &measure);

// The options of the list query applied to a list report: 序号, grouping
// and 行次 columns inserted or deleted (formulas follow), the totals row
// added or removed, the last row's bottom line, the title.
class TQueryListChangeFactory {
public:
  TQueryListChangeFactory(IQueryListTask &task, taskmodel::TReport &report,
                          const taskmodel::TListQuery &query,
                          const taskmodel::TGroupDefCell *groupDef)
      : Task(task), Report(report), Query(query), WantedGroup(groupDef) {}
  // Over the runtime's task calculation.
  TQueryListChangeFactory(calc::TTaskCalc &calc, taskmodel::TReport &report,
                          const taskmodel::TListQuery &query,
                          const taskmodel::TGroupDefCell *groupDef);

  void ScanColumns();
  void InsertColumn(int column, bool before, int width, const std::string &caption,
                    const std::string &name);
  void DeleteColumn(int column);
  void ApplyOptions();
  void FinishLayout();

private:
  std::unique_ptr<IQueryListTask> own_;

public:
  IQueryListTask &Task;
  taskmodel::TReport &Report;
  const taskmodel::TListQuery &Query;
  const taskmodel::TGroupDefCell *WantedGroup;
  int SerialCol = -1;
  taskmodel::TGroupDefCell *GroupDef = nullptr;
  taskmodel::TCell *GroupCell = nullptr;
  int RowNoCol = -1;
  int TotalRow = -1;
};

} // namespace analysis
