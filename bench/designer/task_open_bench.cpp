// Opening a task of 60 sheets into the design program's task window
// (reading Task.Prj and every sheet, building a sheet window, tree node and
// tab for each) beside the runtime opening the same task into its workbook
// (the task with every report read by the runtime's loader, its tables,
// its calculation and the workbook's sheets). Beside it the demo task as
// `make run` opens it: the design program opening it into its task window
// beside the runtime's session opening it as `Ostrel` does (the task, its
// registration, tables, calculation, start unit and the workbook shown and
// painted on its first report, as the runtime's main form shows it).
// Prints both ratios (aim 1.5), in real and in processor time; the
// processor time is the whole process's, as both sides read on helper
// threads.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "bench/designer/qt_ratio_main.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "runtime/session/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "samples/demo/demo_task_folder.h"
#include "sheet/model/book/book_model.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kSheets = 60;

std::filesystem::path &Scratch() {
  static std::filesystem::path dir = [] {
    auto path = std::filesystem::temp_directory_path() /
                ("designer-open-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return dir;
}

// 60 reports of 30 rows each, the first the unit list.
const std::string &TaskFolder() {
  static const std::string folder = [] {
    samples::builder::BuiltTask task;
    task.name = "SIXTY";
    task.caption = "六十表";
    for (int s = 0; s < kSheets; ++s) {
      samples::builder::BuiltReport report;
      report.name = s == 0 ? "XXB" : "B" + std::to_string(s);
      report.caption = "报表" + std::to_string(s);
      for (int r = 0; r < 30; ++r)
        report.rows.push_back({"项目" + std::to_string(r)});
      task.reports.push_back(report);
    }
    return fs::FromNative(samples::builder::BuildTask(Scratch() / "tasks", task).string()) + "\\";
  }();
  return folder;
}

class TQuietSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &) override {}
};

// The demo as `make run` writes it.
const std::string &DemoFolder() {
  static const std::string folder =
      fs::FromNative(samples::demo::BuildDemoTask(Scratch() / "demo").string()) + "\\";
  return folder;
}

void DesignerOpens(benchmark::State &state, const std::string &folder) {
  win::SetSettingsFolder((Scratch() / "corvane").string());
  designer::shell::TMainForm form;
  auto commands = designer::shell::InstallTaskCommands(form);
  form.resize(1024, 700);
  form.show();
  for (auto _ : state) {
    if (!commands->OpenTaskFolder(folder))
      state.SkipWithError("the task did not open");
    QApplication::processEvents();
    commands->CloseTaskWindow(true);
    QApplication::processEvents();
  }
}

void BM_DesignerOpensIntoTaskWindow(benchmark::State &state) {
  DesignerOpens(state, TaskFolder());
}
BENCHMARK(BM_DesignerOpensIntoTaskWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_RuntimeOpensIntoWorkbook(benchmark::State &state) {
  const std::string folder = TaskFolder();
  TQuietSink sink;
  for (auto _ : state) {
    taskmodel::TReportFileLoader loader;
    calc::InstallCalcReportFactory();
    auto task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(folder, true);
    taskmodel::SetReportFactory(nullptr);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    xbase::Code4 engine;
    calc::TFormulaCompiler compiler(&sink);
    auto tables = std::make_unique<calc::TTaskReportTables>(*task, engine);
    auto taskCalc = std::make_unique<calc::TTaskCalc>(*task, *tables, compiler);
    auto book = std::make_unique<sheet::model::TBookModel>(*task, *taskCalc);
    book->BuildSheets();
    book.reset();
    taskCalc.reset();
    tables.reset();
  }
}
BENCHMARK(BM_RuntimeOpensIntoWorkbook)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DesignerOpensDemo(benchmark::State &state) {
  DesignerOpens(state, DemoFolder());
}
BENCHMARK(BM_DesignerOpensDemo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_OstrelOpensDemo(benchmark::State &state) {
  const std::string folder = DemoFolder();
  win::SetSettingsFolder((Scratch() / "corvane").string());
  QWidget parent;
  parent.resize(1024, 700);
  parent.show();
  runtime::TOstrelSession session;
  for (auto _ : state) {
    session.OpenPath(folder, &parent);
    // As the runtime's main form shows an opened task: the workbook fills
    // its panel and stands on the report after the unit list, so that the
    // events below paint it as the design program's are painted.
    session.Window().setGeometry(1, 0, parent.width() - 2, parent.height() - 1);
    session.Window().show();
    if (session.Book().TabCount() > 1)
      session.Book().SelectTab(1);
    QApplication::processEvents();
    session.Close();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_OstrelOpensDemo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv) {
  return RunQtRatioBenches(
      argc, argv,
      {{"BM_DesignerOpensIntoTaskWindow", "BM_RuntimeOpensIntoWorkbook",
        "opening a 60-sheet task: design program / runtime workbook: %.2f (aim 1.5)\n"},
       {"BM_DesignerOpensDemo", "BM_OstrelOpensDemo",
        "opening the demo: design program / Ostrel's session: %.2f (aim 1.5)\n"}},
      [] {
        win::SetSettingsFolder("");
        std::error_code error;
        std::filesystem::remove_all(Scratch(), error);
      });
}
