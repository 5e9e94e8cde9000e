// What the demo holds besides the builder's returns: the county bureau over
// the districts as the installation's own unit, a list of the enterprises'
// figures with a totals row (so the list commands have a list to work on)
// and a chart of the balance sheet, the last two made by the system's own
// builders on the written task.
#include "samples/demo/demo_task_folder.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/analysis_install.h"
#include "analysis/lists/list_values.h"
#include "analysis/lists/query_list_report.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "reports/charts/chart_info.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace samples::demo {
namespace {

using namespace samples::builder;

class DemoFormulaErrors : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    throw std::runtime_error("demo analyses: " + caption + ": " + text);
  }
};

// Widths as the sheet's 12-point font gives them, without a screen.
class DemoTextMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 8 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 16; }
};

void AddDemoList(calc::TTaskCalc &calc, taskmodel::TTask &task) {
  auto query = std::make_unique<taskmodel::TListQuery>(nullptr, &task);
  query->Redefined = true;
  query->NeedTotalRow = true;
  query->NeedSerial = true;
  query->Title = DemoListTitle;
  query->SortZbs = "NSB->B6";
  query->Descending = true;
  analysis::TQueryListDefinition columns;
  columns.Columns = {{"ID()", "单位代码", analysis::lmSum},
                     {"FMB->B2", "单位名称", analysis::lmSum},
                     {"ZCFZB->B4", "资产总计", analysis::lmSum},
                     {"LRB->B2", "营业收入", analysis::lmSum},
                     {"NSB->B6", "税收合计", analysis::lmSum},
                     {"NSB->B6/LRB->B2", "税收占收入%", analysis::lmPercent}};
  const DemoTextMeasure measure;
  calc::TCalcReport &list =
      analysis::MakeQueryListReport(calc, nullptr, std::move(query), columns, measure);
  // Written with the task: its file and its entry in the task file.
  list.DefinitionChanged = true;
  task.HeaderChanged = true;
}

void AddDemoChart(taskmodel::TTask &task) {
  reports::TChatInfo chart;
  chart.Name = DemoChartName;
  chart.Rpf = "ZCFZB";
  chart.Title = "资产负债构成";
  reports::TSeryInfo series;
  series.Style = reports::ssBar;
  series.Title = "资产负债表";
  series.zbNames = "ZCFZB->B2|ZCFZB->B3|ZCFZB->B5|ZCFZB->B6|ZCFZB->B8|";
  series.zbCaptions = "流动资产合计|非流动资产合计|流动负债合计|非流动负债合计|所有者权益合计|";
  chart.AddSerie(series);
  const std::string folder = task.Paths().TaskFolder() + "_Chart\\";
  fs::ForceDirectories(folder);
  chart.SaveToFile(folder + chart.Name + ".cht");
}

// The builder's demo under its county bureau: the districts' superior,
// whose return is the total of theirs (its unit-list row counts them all).
BuiltTask DemoUnderCounty() {
  BuiltTask demo = DemoTask();
  // Every fixed report is totalled up the tree, its computed cells
  // calculated from the totals.
  for (BuiltReport &report : demo.reports)
    if (report.name == "FMB" || report.name == "ZCFZB" || report.name == "LRB" ||
        report.name == "NSB") {
      report.autoSum = true;
      report.sumComputedCells = report.name == "FMB";
    }
  // The unit list's "户数" counts the units a summary unit totals (an
  // enterprise is one).
  demo.reports.front().rows.push_back({"户数", taskmodel::dtInteger, 8, 0, {}, {}});
  demo.values = [own = demo.values, units = demo.units](
                    const BuiltReport &report, const BuiltUnit &unit, const std::string &bbq) {
    std::vector<std::string> values = own(report, unit, bbq);
    if (report.name != "FMB")
      return values;
    const auto lower = std::count_if(units.begin(), units.end(),
                                     [&unit](const BuiltUnit &u) { return u.parent == unit.code; });
    values.push_back(rtl::IntToStr(lower == 0 ? 1 : lower));
    return values;
  };
  const BuiltUnit county{DemoCountyCode, DemoCountyName, "", "9"};
  std::vector<BuiltUnit> districts;
  for (BuiltUnit &unit : demo.units)
    if (unit.parent.empty()) {
      unit.parent = county.code;
      districts.push_back(unit);
    }
  const std::string unitReport = demo.reports.front().name;
  demo.values = [own = demo.values, districts, county,
                 unitReport](const BuiltReport &report, const BuiltUnit &unit,
                             const std::string &bbq) -> std::vector<std::string> {
    if (unit.code != county.code)
      return own(report, unit, bbq);
    std::vector<std::string> sums;
    for (const BuiltUnit &district : districts) {
      const std::vector<std::string> values = own(report, district, bbq);
      sums.resize(values.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty() || (i == 0 && report.name == unitReport))
          continue;
        const std::int64_t sum = rtl::LeadingInt64(sums[i]) + rtl::LeadingInt64(values[i]);
        sums[i] = rtl::IntToStr(sum);
      }
    }
    if (report.name == unitReport && !sums.empty())
      sums[0] = county.name;
    return sums;
  };
  demo.units.insert(demo.units.begin(), county);
  return demo;
}

} // namespace

std::filesystem::path BuildDemoTask(const std::filesystem::path &parent) {
  const BuiltTask demo = DemoUnderCounty();
  const std::filesystem::path folder = BuildTask(parent, demo);
  {
    // The list is built as the program builds one: with the program's
    // calculating reports, whose factory stays installed (the program
    // installs the same).
    analysis::InstallAnalysis();
    calc::InstallCalcReportFactory();
    taskmodel::TReportFileLoader loader;
    auto task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    xbase::Code4 engine;
    DemoFormulaErrors errors;
    calc::TFormulaCompiler compiler(&errors);
    {
      calc::TTaskReportTables tables(*task, engine);
      calc::TTaskCalc calc(*task, tables, compiler);
      AddDemoList(calc, *task);
      task->SaveChanges();
    }
    AddDemoChart(*task);
  }
  // Registered to the county bureau, so the runtime opens it at once with
  // the whole tree under it.
  RegisterOwnUnit(folder, demo.units.front());
  return folder;
}

} // namespace samples::demo
