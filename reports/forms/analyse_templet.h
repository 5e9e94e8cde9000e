// What analysis-report templates reach of the open task: expressions
// compiled and evaluated on the unit-list report for the current unit and
// period, the reports and charts a print directive names, and their
// pictures.
#pragma once

#include "reports/templates/templet_check.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel

namespace reports {

class IChartRows;

class TAnalyseTemplet : public ITempletHost {
public:
  // `rows` may be null (charts over variable-length tables draw no series).
  TAnalyseTemplet(calc::TTaskCalc &calc, IChartRows *rows);

  char ExpType(const std::string &text) override;
  std::string ExpValue(const std::string &text) override;
  // The task's open reports in list order, or its charts.
  std::vector<TTempletObject> ObjectList(int kind) override;
  bool ObjectExists(const std::string &name, int kind) override;
  QImage ObjectPicture(const std::string &name, int kind, int &height, int &width) override;

private:
  taskmodel::TReport &UnitReport();
  std::string Compile(const std::string &text);

  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  IChartRows *rows_;
};

// A report painted into a picture of the size: the whole sheet scaled
// into it; width and height 0 take the sheet's own size (at most the
// screen's). An empty sheet gives an empty picture.
QImage ReportPicture(taskmodel::TReport &report, int &height, int &width);

} // namespace reports
