// The design program's task as the runtime's filter and analysis range
// dialogs see it: the information sheet and the variable-length sheets own
// filters, conditions compile with the design compiler without messages,
// the library is the task's filter file, the periods are those the task's
// data holds, and a range written into a sheet marks that sheet modified.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/filters/range_task.h"

class QWidget;

namespace taskmodel {
class TFXQ;
class TReport;
} // namespace taskmodel

namespace designer::model {
class IFormulaService;
class TRPForm;
class TRpProject;
} // namespace designer::model

namespace designer::shell {

// The compiled form, or empty for a formula that does not compile (or no
// compiler), without a message.
std::string CompileWithoutMessages(model::IFormulaService *formulas, taskmodel::TReport &report,
                                   const std::string &title, const std::string &text);

class TDesignFilterSource : public analysis::IFilterSource {
public:
  explicit TDesignFilterSource(model::TRpProject &task);
  ~TDesignFilterSource() override;
  std::vector<analysis::TFilterOwner> Owners() override;
  taskmodel::TReport *ReportNamed(const std::string &name) override;
  taskmodel::TReport *UnitReport() override;
  std::string CompileQuiet(taskmodel::TReport &report, const std::string &text) override;
  analysis::TFilters2 &Library() override;
  void SaveLibrary() override;

private:
  model::TRpProject &task_;
  std::unique_ptr<model::IFormulaService> formulas_;
};

class TDesignRangeTask : public analysis::IRangeTask {
public:
  explicit TDesignRangeTask(model::TRpProject &task) : task_(task), filters_(task) {}
  analysis::IFilterSource &Filters() override { return filters_; }
  // The period kind of the task, the periods its data holds, the latest of
  // them as the current one.
  analysis::TPeriodEnv Periods() override;
  std::string ResourceFolder() override;
  // The analysis sheets in the task's order.
  std::vector<taskmodel::TReport *> AnalysisReports() override;
  void RangeChanged(taskmodel::TReport &report) override;

private:
  model::TRpProject &task_;
  TDesignFilterSource filters_;
};

// "分析范围设定" of the sheet property dialog: the range dialog on the
// sheet's analysis object; true when confirmed.
bool EditSheetAnalyseRange(model::TRPForm &sheet, QWidget *owner);
// "分析范围设定" of the area dialog: the range dialog on the area's own
// range; true when confirmed.
bool EditAreaAnalyseRange(model::TRpProject &task, taskmodel::TFXQ &area, QWidget *owner);

} // namespace designer::shell
