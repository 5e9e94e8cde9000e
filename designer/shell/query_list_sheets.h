// List-query (kind 5) and horizontal-list (kind 6) sheets over the
// runtime's query-list wizard and list rebuild: the design program's task
// as the wizard's task (TDesignQueryListTask), the grids built from a
// list's definition, "高级设置" of the sheet properties and the rebuild
// after the properties changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/lists/query_list_report.h"
#include "analysis/lists/query_list_task.h"
#include "designer/formula/design_compiler.h"
#include "designer/formula/project_sheets.h"
#include "designer/surface/group_cells.h"

class QWidget;

namespace taskmodel {
class TListQuery;
}
namespace designer::model {
class TRpProject;
class TRPForm;
} // namespace designer::model

namespace designer::shell {

inline constexpr const char *QueryListUndoCaption = "定义清单列表";

// The open design task: its sheets as reports (the information sheet as
// the unit report), the design compiler, the code groups of its folder;
// columns and rows inserted and deleted through the sheets' grids, so
// that formulas and areas follow and the views read the cells again.
class TDesignQueryListTask : public analysis::IQueryListTask {
public:
  explicit TDesignQueryListTask(model::TRpProject &task);
  ~TDesignQueryListTask() override;

  taskmodel::TCodeDictionary &CodeGroups() override { return groups_.CodeGroups(); }
  taskmodel::TReport *UnitReport() override { return groups_.UnitReport(); }
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &expression) override {
    return groups_.CompileQuiet(report, expression);
  }
  std::vector<taskmodel::TReport *> DataReports() override;
  std::vector<taskmodel::TReport *> AllReports() override;
  std::string UnitReportName() override;
  std::string UnitNameCell() override;
  taskmodel::TReport *ReportByName(const std::string &name) override;
  bool IsCalcItem(const std::string &name) override;
  std::string CompileTitled(taskmodel::TReport &report, const std::string &text,
                            const std::string &title) override;
  void InsertColumns(taskmodel::TReport &report, int position, bool before, int count) override;
  void DeleteColumns(taskmodel::TReport &report, int position, int count) override;
  void InsertRows(taskmodel::TReport &report, int position, bool before, int count) override;
  void DeleteRows(taskmodel::TReport &report, int position, int count) override;
  void CellsChanged(taskmodel::TReport &report) override;
  const taskmodel::TTaskHeader &TaskHeader() override;
  analysis::IRangeTask *RangeTask() override;

  formula::TDesignCompiler &Compiler() { return compiler_; }
  model::TRPForm *SheetOf(const taskmodel::TReport &report) const;

private:
  // The report's sheet with its grid bound to the cells as they stand.
  model::TRPForm *Bound(const taskmodel::TReport &report) const;

  model::TRpProject &task_;
  formula::TProjectSheets sheets_;
  formula::TProjectMessages messages_;
  formula::TDesignCompiler compiler_;
  surface::TProjectGroupBasis groups_;
  std::unique_ptr<analysis::IRangeTask> range_;
};

// A list-query sheet (kind 5) rebuilt from its list query's settings as
// they stand: the serial, grouping and row-number columns and the totals
// row kept as the grid has them, the title, the last row's line. Other
// kinds: nothing.
void ApplyQueryListChange(model::TRPForm &sheet);

// The list-query sheet's grid made anew from a definition: one column per
// indicator (caption above, the data cell typed by its indicator and
// bound to it), a totals row when the query asks for one ("合 计" in the
// first text cell, "-" in later ones, numeric cells empty), then the
// query's serial, grouping and row-number columns.
void BuildListQueryGrid(TDesignQueryListTask &task, model::TRPForm &sheet,
                        const taskmodel::TListQuery &query,
                        const analysis::TQueryListDefinition &definition);

// A horizontal list's grid (kind 6): at least 2 × 2; the list's key cell a
// centred 24-point character cell of width 60 bound to the information
// sheet's unit-name cell; column 1 from row 2 on "指标名1", "指标名2", …
void BuildHoriListGrid(model::TRPForm &sheet);

// "高级设置": the query-list wizard on a copy of the sheet's list query;
// on "确定" the sheet takes the settings and its grid is rebuilt (made anew
// when the indicators were redefined). True when the sheet changed.
bool EditSheetQueryList(model::TRPForm &sheet, QWidget *owner);

// The query-list wizard's "编辑指标" on a design task: the runtime's
// indicator picker over TDesignQueryListTask, cells clicked on the
// designer's sheets; off takes it back.
void InstallQueryListPicker(bool on);

// A new list query defined in the wizard over the task's information
// sheet; nullptr when cancelled.
std::unique_ptr<taskmodel::TListQuery>
DefineSheetQueryList(model::TRpProject &task, analysis::TQueryListDefinition &definition,
                     QWidget *owner);

} // namespace designer::shell
