// Calculating and checking every unit of a 20,000-unit task through the
// main window's command "计算&审核" (every unit selected, the batch's
// question answered so that only the failed units are listed), beside the
// calculation service calculating every data report of each unit and
// checking it, as the calculation benchmark does. The command may add at
// most 10 % for choosing the units, posting, the progress and putting the
// workbook back. Printed: the ratio.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "calc/audits/task_audit.h"
#include "calc/task/task_calc.h"
#include "common/widgets/dialog_service.h"
#include "lib/class/interfaced_object.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "runtime/window/main_form.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "tests/support/temp_dir.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

constexpr int kBenchUnits = 20000;

// Every box is answered: the batch question with "No" (list only the
// failed units), the others with their first button.
class AnswerAll : public common::widgets::TDialogRunner {
public:
  int Run(QDialog &dialog) override {
    if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
      QAbstractButton *button = box->button(QMessageBox::No);
      if (!button)
        button = box->buttons().isEmpty() ? nullptr : box->buttons().front();
      if (button)
        button->click();
      return dialog.result();
    }
    dialog.reject();
    return dialog.result();
  }
};

class QuietProgress : public lib::TMyInterfacedObject, public lib::IProgress {
public:
  QuietProgress() : TMyInterfacedObject(false) {}
  void SetCaption(const std::string &) override {}
  void SetMessage(const std::string &) override {}
  void SetDetail(const std::string &) override {}
  void SetRange(int32_t, int32_t, int32_t, int) override {}
  void Advance(int32_t, int) override {}
  void Step(int) override {}
  void SetPosition(int32_t, int) override {}
  int32_t GetMax(int) override { return 0; }
  int32_t GetPosition(int) override { return 0; }
  bool IsCancelled() const override { return false; }
  void CheckCancel() override {}
  void SetCancelButton(bool, std::function<void()>) override {}
  void UpdateTimeLeft(int) override {}
  void ProcessMessages() override {}
  QWidget *GetHandle() override { return nullptr; }
};

// The demo task's reports with 20,000 enterprises under one office, one
// month of returns.
samples::builder::BuiltTask BenchTask() {
  samples::builder::BuiltTask task = samples::builder::DemoTask();
  task.periods.resize(1);
  task.units.clear();
  task.units.push_back({"3301000000", "总局", "", "9"});
  for (int u = 0; u < kBenchUnits; ++u)
    task.units.push_back(
        {"33" + std::to_string(10000000 + u), "企业" + std::to_string(u), "3301000000"});
  // Returns in which every check holds, so both sides check every report
  // of every unit (a unit that fails is not checked further when only the
  // failed units are listed).
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "ZCFZB")
      return {"300", "500", "800", "200", "100", "300", "500", "800"};
    if (report.name == "LRB")
      return {"400", "300", "8", "25", "67", "16", "51"};
    if (report.name == "NSB")
      return {"10", "16", "1", "2", "29"};
    return {unit.name, "王建国", "C13", "110", "20"};
  };
  task.planarRows = nullptr;
  return task;
}

struct BenchWindow {
  BenchWindow() {
    win::SetSettingsFolder(dir.file("settings"));
    units::FreeTaskRegMgr();
    samples::builder::BuiltTask task = BenchTask();
    const auto folder = samples::builder::BuildTask(dir.path(), task);
    samples::builder::RegisterOwnUnit(folder, task.units.front());
    form = std::make_unique<runtime::TMainForm>();
    form->resize(1200, 800);
    form->OpenTask(fs::FromNative(folder.string()));
    sheet::model::TBookModel &book = form->Session().Book();
    for (long record : book.SelectedUnitRecords(true, false))
      selected.push_back(static_cast<int>(record));
    taskmodel::Messenger().OnGetSelectedUnits = [this](std::vector<int> &units) {
      units = selected;
    };
    book.Progress = &progress;
  }
  ~BenchWindow() {
    taskmodel::Messenger().OnGetSelectedUnits = nullptr;
    form->Session().Book().Progress = nullptr;
    form->FreeTaskBook(true);
    form.reset();
    units::FreeTaskRegMgr();
    win::SetSettingsFolder("");
  }

  testsupport::TempDir dir;
  std::unique_ptr<runtime::TMainForm> form;
  std::vector<int> selected;
  QuietProgress progress;
};

std::unique_ptr<BenchWindow> bench;

// Every unit's check state as on a fresh task, so that each run of the
// command writes every one of them again.
void ClearUnitStates() {
  taskmodel::TTask &task = bench->form->Session().Task();
  taskmodel::TReport *units = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TRpDataset &t = bench->form->Session().Book().TableOf(*units)->Table();
  taskmodel::TRpPositionScope keep(t);
  const bool held = t.BeginBatch();
  for (long record = 1; t.GotoRecNo(record); ++record) {
    t.SetFieldText(taskmodel::OptionField, "");
    t.Post();
  }
  if (held)
    t.EndBatch();
}

void BM_CalcAndAuditCommand(benchmark::State &state) {
  AnswerAll answers;
  common::widgets::TDialogRunnerScope scope(answers);
  for (auto _ : state) {
    state.PauseTiming();
    ClearUnitStates();
    state.ResumeTiming();
    bench->form->Action("calcAndAudit")->trigger();
  }
  state.counters["units"] = static_cast<double>(bench->selected.size());
}
// Each side runs several times, interleaved with the other, and the
// fastest run counts (bench/ratio_reporter.h).
BENCHMARK(BM_CalcAndAuditCommand)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond);

// The service over every unit: each data report calculated and checked.
// Returns how many reports failed.
int CalcAndAuditByService() {
  runtime::TOstrelSession &session = bench->form->Session();
  taskmodel::TTask &task = session.Task();
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i)))
      reports.push_back(report);
  calc::TTaskAudit &audit = session.Audits().Audit();
  int failed = 0;
  session.Calc().CalculateUnits(task.Context().CurrentBbq, [&] {
    for (taskmodel::TReport *report : reports)
      failed += !audit.AuditReport(*report, true).empty();
  });
  return failed;
}

void BM_CalcAndAuditService(benchmark::State &state) {
  int failed = 0;
  for (auto _ : state)
    failed += CalcAndAuditByService();
  state.counters["failed"] = failed;
}
BENCHMARK(BM_CalcAndAuditService)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qtArgc = 1;
  static char name[] = "main_window_calc_bench";
  static char *qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  InitializeInterleaved(argc, argv);
  bench = std::make_unique<BenchWindow>();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  bench.reset();
  const double command = reporter.Time("BM_CalcAndAuditCommand");
  const double service = reporter.Time("BM_CalcAndAuditService");
  if (command > 0 && service > 0)
    std::printf("calculation and checks of %d units, command / service: %.2f (aim 1.10)\n",
                kBenchUnits, command / service);
  return 0;
}
