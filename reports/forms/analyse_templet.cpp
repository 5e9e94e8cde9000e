/*
 * Answers what a template asks while it is checked and run: the type and value of an expression,
 * which reports or charts exist, and what they look like. Expressions pass through UnitReport and
 * Compile, so they are read against the unit report and a failure surfaces as rtl::Exception. In
 * the object calls kind 2 means charts and kind 1 reports. Charts are drawn in a view that is not
 * shown, reports through ReportPicture, which needs no TAnalyseTemplet.
 */
#include "reports/forms/analyse_templet.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "calc/task/task_calc.h"
#include "platform/chart/chart_view.h"
#include "platform/rtl/exception.h"
#include "reports/charts/chart_list.h"
#include "reports/forms/chart_draw.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"

namespace reports {

namespace {

// Stand in separately for a chart width or height of 0 or less: 600 by 0 becomes 600 by 270, with
// no ratio kept.
constexpr int kTempletChartWidth = 480;
constexpr int kTempletChartHeight = 270;

} // namespace

TAnalyseTemplet::TAnalyseTemplet(calc::TTaskCalc &calc, IChartRows *rows)
    : calc_(calc), task_(calc.Task()), rows_(rows) {}

// A task without a unit report and a unit report that FileReportOf does not find end in the same
// exception, so callers get a usable reference.
taskmodel::TReport &TAnalyseTemplet::UnitReport() {
  const taskmodel::TTaskReport *unit = task_.Reports().UnitReport();
  taskmodel::TReport *report = unit ? taskmodel::FileReportOf(task_, unit->Name()) : nullptr;
  if (!report)
    throw rtl::Exception("任务没有单位信息表!");
  return *report;
}

std::string TAnalyseTemplet::Compile(const std::string &text) {
  calc::TFormulaCompiler &compiler = calc_.Compiler();
  // Must be a named object: it lasts until the function returns and so covers the compile below.
  const calc::TFormulaCompiler::TRaiseModeScope raise(compiler);
  std::string compiled;
  try {
    compiled = compiler.CompileFormulaText(&calc_.Adapter(UnitReport()), "分析报告", text);
  } catch (const rtl::Exception &e) {
    // The expression goes in front of the message so that the user can tell which one in the
    // template failed.
    throw rtl::Exception(text + " " + e.Message);
  }
  if (calc::IsFailedCompile(compiled))
    throw rtl::Exception(text + " 公式错误");
  return compiled;
}

char TAnalyseTemplet::ExpType(const std::string &text) {
  return Compile(text)[0];
}

std::string TAnalyseTemplet::ExpValue(const std::string &text) {
  taskmodel::TReport &unit = UnitReport();
  const std::string compiled = Compile(text);
  const std::string value = calc_.EvaluateFormula(unit, compiled);
  // Tested before the letter, so an empty logical result stays empty instead of turning into "F".
  if (value.empty())
    return {};
  const char letter = compiled[0];
  if (letter == 'L')
    return value == "TRUE" || value == "T" ? "T" : "F";
  // Text that refers to a data cell takes that cell's decimals; other expressions get 2.
  const taskmodel::TDataCell *cell = unit.DataCellByRef(text);
  return calc::FormatResultForCell(letter, cell ? cell->Dec : 2, value);
}

std::vector<TTempletObject> TAnalyseTemplet::ObjectList(int kind) {
  std::vector<TTempletObject> objects;
  if (kind == 2) {
    TTaskCharts &charts = TaskCharts(task_);
    for (int i = 0; i < charts.Count(); ++i)
      objects.push_back({charts.At(i).Name, charts.At(i).Title});
    return objects;
  }
  // Data reports come before the others; names without a report behind them are skipped.
  for (const taskmodel::TReportList *list : {&task_.DataReports, &task_.OtherReports})
    for (int i = 0; i < list->Count(); ++i)
      if (const taskmodel::TReport *report = taskmodel::FileReportOf(task_, list->Name(i)))
        objects.push_back({report->Name, report->Alias});
  return objects;
}

bool TAnalyseTemplet::ObjectExists(const std::string &name, int kind) {
  if (kind == 1)
    return taskmodel::FileReportOf(task_, name) != nullptr;
  if (kind == 2) {
    const TChatInfo *chart = TaskCharts(task_).Find(name);
    // The name is compared again, so a chart that Find returns under a differing name does not
    // count.
    return chart && chart->Name == name;
  }
  return false;
}

QImage TAnalyseTemplet::ObjectPicture(const std::string &name, int kind, int &height, int &width) {
  if (kind == 1) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
    return report ? ReportPicture(*report, height, width) : QImage();
  }
  const TChatInfo *definition = kind == 2 ? TaskCharts(task_).Find(name) : nullptr;
  if (!definition || definition->Name != name)
    return {};
  width = width > 0 ? width : kTempletChartWidth;
  height = height > 0 ? height : kTempletChartHeight;
  chart::TChart data;
  DrawChart(task_, data, *definition, rows_);
  chart::TChartView view;
  view.resize(width, height);
  view.Show(data);
  return view.Picture();
}

QImage ReportPicture(taskmodel::TReport &report, int &height, int &width) {
  taskmodel::TReportGeometry &geometry = report.Geometry();
  const taskmodel::TPoint offset = geometry.GridOffsetPixels();
  const int contentWidth = geometry.ColWidthSum() + offset.X;
  const int contentHeight = geometry.RowHeightSum() + offset.Y;
  // Also keeps the scale below from dividing by zero.
  if (contentWidth <= 0 || contentHeight <= 0)
    return {};
  if (width <= 0 || height <= 0) {
    int screenWidth = contentWidth, screenHeight = contentHeight;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
      screenWidth = screen->size().width() - 5;
      screenHeight = screen->size().height() - 5;
    }
    // Content 3000 wide on a 1920 screen gives min(3000, 1915) + 5 = 1920 and a scale of
    // 1915/3000; content 1000 wide gives 1005 and a scale of 1.
    width = width > 0 ? width : std::min(contentWidth, std::max(1, screenWidth)) + 5;
    height = height > 0 ? height : std::min(contentHeight, std::max(1, screenHeight)) + 5;
  }
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  // The 5-pixel margin stays free on the right and at the bottom.
  painter.scale(static_cast<double>(std::max(1, width - 5)) / contentWidth,
                static_cast<double>(std::max(1, height - 5)) / contentHeight);
  sheet::model::PaintReport(painter, report, {0, 0, contentWidth, contentHeight}, {});
  return picture;
}

} // namespace reports
