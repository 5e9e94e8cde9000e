// The main window's calculation and audit commands on the demo task: the
// current report calculated for many units and stopped half-way, audits
// that put the task's levels back, and the audit result files.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/system/settings_files.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "runtime/commands/calc_commands.h"
#include "runtime/commands/sheet_commands.h"
#include "sheet/audits/audit_results_view.h"
#include "sheet/audits/frm_get_check_option.h"
#include "sheet/model/audits/audit_batch.h"
#include "sheet/model/audits/audit_book.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/unit_records.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"

namespace runtime::testing {
namespace {

using CalcCommands = TCommandFixture;

std::string FieldOf(taskmodel::TReport &report, const char *cell) {
  return report.CellByRef(cell)->LinkedMaincell()->DataCell()->FieldName();
}

// The demo whose product table computes each row's sales from its output
// and price.
class PlanarRowFormulas : public TCommandFixture {
protected:
  PlanarRowFormulas() {
    samples::builder::BuiltReport &products = demo.reports.back();
    products.rows = {{"产品名称", taskmodel::dtChar, 40, 0, {}, {}},
                     {"产量", taskmodel::dtNumeric, 16, 2, {}, {}},
                     {"单价", taskmodel::dtNumeric, 16, 2, {}, {}},
                     {"销售额", taskmodel::dtNumeric, 16, 2, "B3*C3", {}}};
  }
};

// A value typed into a row runs the row's formulas on the row as typed:
// the sales show in the grid before the row is written, follow a second
// change, and "保存" stores them with the row.
TEST_F(PlanarRowFormulas, ATypedValueComputesTheRowInTheGridAndSavingStoresIt) {
  GoToFirm();
  Show("CPMX");
  ASSERT_NE(CurrentGridPane(Book()), nullptr);
  sheet::model::TRpDBGrid &grid = CurrentGridPane(Book())->Grid();
  Act("aAddRow").trigger();
  const int row = grid.CurrentRow();
  grid.SetCellText(row, 0, "螺栓");
  grid.SetCellText(row, 1, "3");
  grid.SetCellText(row, 2, "2.5");
  EXPECT_EQ(grid.GetCellText(row, 3), "7.50");
  grid.SetCellText(row, 2, "4");
  EXPECT_EQ(grid.GetCellText(row, 3), "12.00");
  EXPECT_TRUE(grid.RowModified());
  // A fixed report's formula reads the row the grid stands on.
  taskmodel::TReport &taxes = *taskmodel::FileReportOf(Task(), "NSB");
  EXPECT_EQ(taxes.EvaluateFormula(taxes.CompileFormula("CPMX->D3", "CPMX->D3")), "12.00");
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aPost").isEnabled());
  Act("aPost").trigger();
  EXPECT_FALSE(grid.RowModified());
  form.FreeTaskBook(true);

  std::filesystem::path table;
  for (const auto &entry : std::filesystem::directory_iterator(folder / "data" / "main"))
    if (gbk::SameText(entry.path().filename().string(), "CPMX.dbf"))
      table = entry.path();
  const std::string rows = testsupport::DbfPeerOutput("dbf", table.string());
  const std::size_t at = rows.find("螺栓");
  ASSERT_NE(at, std::string::npos) << rows;
  const std::string line = rows.substr(at, rows.find('\n', at) - at);
  EXPECT_NE(line.find("|3.0000|4.0000|12.0000"), std::string::npos) << line;
}

TEST_F(CalcCommands, ABatchStoppedHalfWayKeepsEveryFinishedUnitAndLeavesTheRest) {
  GoToFirm();
  Show("ZCFZB");
  taskmodel::TReport &report = *taskmodel::FileReportOf(Task(), "ZCFZB");
  taskmodel::TRpDataset &t = Book().TableOf(report)->Table();
  const std::string total = FieldOf(report, "B4");
  const std::string part1 = FieldOf(report, "B2"), part2 = FieldOf(report, "B3");
  const int width = form.Session().Calc().Tables().Options().UnitCodeWidth;
  const std::string bbq = Task().Context().CurrentBbq;
  // Every unit's total is spoilt; the batch puts it right again.
  std::vector<int> selected;
  taskmodel::TRpDataset &units =
      Book().TableOf(*taskmodel::FileReportOf(Task(), Task().UnitReportName))->Table();
  for (const samples::builder::BuiltUnit &unit : demo.units) {
    {
      taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
      ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(t, bbq, unit.code, unit.btype, width));
      t.RecordLock();
      t.SetFieldText(total, "1");
      t.Handle()->FlushRecord();
      t.Unlock();
    }
    taskmodel::TRpPositionScope keep(units, taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(units, bbq, unit.code, unit.btype, width));
    selected.push_back(static_cast<int>(units.RecordNumber()));
  }
  taskmodel::Messenger().OnGetSelectedUnits = [&selected](std::vector<int> &chosen) {
    chosen = selected;
  };
  testsupport::StopProgress sink;
  const int half = static_cast<int>(selected.size() / 2);
  sink.stopAt = half;
  Book().Progress = &sink;
  Act("aBatchCalc").trigger();
  Book().Progress = nullptr;
  taskmodel::Messenger().OnGetSelectedUnits = nullptr;
  EXPECT_EQ(sink.range, static_cast<int>(selected.size()));
  EXPECT_EQ(sink.message, sheet::model::CalculatingText);

  int calculated = 0;
  for (std::size_t i = 0; i < demo.units.size(); ++i) {
    const samples::builder::BuiltUnit &unit = demo.units[i];
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(t, bbq, unit.code, unit.btype, width));
    const double sum = std::stod(t.GetFieldText(part1)) + std::stod(t.GetFieldText(part2));
    const double stored = std::stod(t.GetFieldText(total));
    if (static_cast<int>(i) < half) {
      EXPECT_DOUBLE_EQ(stored, sum) << unit.code;
      ++calculated;
    } else {
      EXPECT_DOUBLE_EQ(stored, 1) << unit.code;
    }
  }
  EXPECT_EQ(calculated, half);
  // The workbook stands on the unit it stood on.
  EXPECT_EQ(Task().Context().CurrentUnitId, demo.units[1].code);
}

// Every file of the folder by its path within it.
std::map<std::string, std::string> FolderBytes(const std::filesystem::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().lexically_relative(folder).string()].assign(
          std::istreambuf_iterator<char>(in), {});
    }
  return files;
}

// "计算&审核" over every unit checks each unit as it is calculated when
// the units calculated are the units checked (selected in unit order);
// selected in another order it calculates them all first and checks them
// afterwards. Both store the same bytes and find the same failed units.
TEST_F(CalcCommands, CalcAndAuditOverManyUnitsStoresTheSameAsCalculatingThenChecking) {
  const std::filesystem::path before = dir.path() / "before";
  form.FreeTaskBook(true);
  std::filesystem::copy(folder, before, std::filesystem::copy_options::recursive);
  struct TRun {
    std::map<std::string, std::string> files;
    std::vector<QString> texts;
    std::vector<long> failed;
  };
  auto run = [&](bool unitOrder) {
    std::filesystem::remove_all(folder);
    std::filesystem::copy(before, folder, std::filesystem::copy_options::recursive);
    form.OpenTask(fs::FromNative(folder.string()));
    EXPECT_TRUE(form.IsTaskOpen());
    // A shown variable-length table is calculated through its grid.
    Show("CPMX");
    // Every unit's total is spoilt, so calculating writes every unit.
    taskmodel::TReport &report = *taskmodel::FileReportOf(Task(), "ZCFZB");
    taskmodel::TRpDataset &t = Book().TableOf(report)->Table();
    const std::string total = FieldOf(report, "B4");
    std::vector<int> selected;
    for (long record : Book().SelectedUnitRecords(true, false))
      selected.push_back(static_cast<int>(record));
    {
      taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
      for (t.First(); !t.Eof(); t.Next()) {
        t.RecordLock();
        t.SetFieldText(total, "1");
        t.Handle()->FlushRecord();
        t.Unlock();
      }
    }
    if (!unitOrder)
      std::reverse(selected.begin(), selected.end());
    taskmodel::Messenger().OnGetSelectedUnits = [&selected](std::vector<int> &chosen) {
      chosen = selected;
    };
    TRun result;
    {
      testsupport::TScriptedDialogs dialogs;
      dialogs.Then(Press(QMessageBox::No)).Then(Press(QMessageBox::Ok));
      Act("calcAndAudit").trigger();
      result.texts = dialogs.texts;
    }
    taskmodel::Messenger().OnGetSelectedUnits = nullptr;
    result.failed = form.Session().Audits().FailedUnitFilter;
    form.FreeTaskBook(true);
    result.files = FolderBytes(folder);
    return result;
  };
  const TRun oneWalk = run(true);
  const TRun twoWalks = run(false);
  ASSERT_EQ(oneWalk.texts.size(), 2u);
  EXPECT_EQ(oneWalk.texts, twoWalks.texts);
  EXPECT_FALSE(oneWalk.failed.empty());
  EXPECT_EQ(oneWalk.failed, twoWalks.failed);
  // Calculated and checked: the returns and the units' states changed.
  const auto original = FolderBytes(before);
  ASSERT_EQ(oneWalk.files.size(), twoWalks.files.size());
  for (const auto &[name, bytes] : oneWalk.files) {
    EXPECT_TRUE(bytes == twoWalks.files.at(name)) << name;
    if (name.ends_with(".dbf") || name.ends_with(".DBF")) {
      EXPECT_TRUE(!original.contains(name) || bytes != original.at(name)) << name;
    }
  }
}

TEST_F(CalcCommands, AuditsRunAtTheirLevelsAndPutTheTasksLevelsBack) {
  GoToFirm();
  Show("ZCFZB");
  const auto kinds = Task().AuditKinds;
  const auto scope = Task().AuditScope;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok));
  Act("aAudit").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), sheet::model::AuditOkText);
  EXPECT_EQ(Task().AuditKinds, kinds);
  EXPECT_EQ(Task().AuditScope, scope);
  EXPECT_TRUE(form.Session().Audits().Options.OnlyCurrentReport);
  EXPECT_FALSE(form.Session().Audits().Options.Levels.test(0));

  sheet::model::TAuditRunOptions options;
  ASSERT_TRUE(AuditCommandOptions("aWarningAuditall", options));
  EXPECT_FALSE(options.OnlyCurrentReport);
  EXPECT_EQ(options.Levels.count(), 1u);
  EXPECT_TRUE(options.Levels.test(0));
  EXPECT_FALSE(AuditCommandOptions("aCalc", options));

  // The detailed audit opens on the options the last audit left;
  // cancelled, nothing runs.
  dialogs.Then([](QDialog &dialog) {
    auto &detail = dynamic_cast<sheet::TfrmGEtCheckOption &>(dialog);
    EXPECT_FALSE(detail.WarningBox()->isChecked());
    detail.resize(detail.sizeHint());
    EXPECT_TRUE(testsupport::SavePicture(detail, "detailed_audit_dialog"));
    detail.reject();
  });
  Act("aAuditByOption").trigger();
  EXPECT_EQ(dialogs.captions.size(), 2u);
}

// A check reads the unit's stored values whether or not its sheet was
// shown: F10 right after opening finds what it finds once every tab was
// shown, the batch check agrees unit by unit, and a blank cell that the
// not-empty check finds is named in the failure's detail.
TEST_F(CalcCommands, AChecksVerdictDoesNotDependOnWhichSheetsWereShown) {
  testsupport::TScriptedDialogs dialogs;
  sheet::model::TAuditBook &audits = form.Session().Audits();
  // The task opens at a district office, whose own firm details are blank.
  Act("aAuditAll").trigger();
  const std::vector<std::string> atStart = audits.FailedReports;
  for (int tab = 0; tab < Book().TabCount(); ++tab)
    Book().SelectTab(tab);
  Act("aAuditAll").trigger();
  EXPECT_EQ(audits.FailedReports, atStart);
  ASSERT_EQ(atStart.size(), 1u);
  EXPECT_EQ(atStart[0].rfind("FMB\\", 0), 0u) << atStart[0];
  const auto &items = audits.PaneModel().Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(items[0].Detail.find("B3"), std::string::npos) << items[0].Detail;

  // A firm passes F10 without any of its sheets shown first, and the batch
  // check over the period fails exactly the district offices.
  GoToFirm();
  dialogs.Then(Press(QMessageBox::Ok));
  Act("aAuditAll").trigger();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), sheet::model::AuditOkText);
  sheet::model::TAuditBatch batch(form.Session().Book().Calc(), audits.Audit());
  sheet::model::TMultiUnitResults log;
  const sheet::model::TBatchAuditResult result =
      batch.AuditUnits(Task().Context().CurrentBbq, false, log, nullptr);
  std::vector<std::string> districts;
  for (const samples::builder::BuiltUnit &unit : demo.units)
    if (unit.btype == "9")
      districts.push_back(unit.code);
  EXPECT_EQ(result.FailedUnits, districts);
}

// A batch check over every unit that lists all failures asks what to do
// with them: the clerk narrows the unit list and reads the log at once.
TEST_F(CalcCommands, ABatchCheckAsksWhatToDoWithItsFailuresAndShowsTheLog) {
  const std::string folder = fs::FromNative(dir.path().string()) + "\\审核";
  common::system::GetSystemConfig().SetValue("AuditFileDir", folder);
  struct Reset {
    ~Reset() { common::system::GetSystemConfig().TakeValue("AuditFileDir"); }
  } reset;
  testsupport::TScriptedDialogs dialogs;
  std::string summary, log;
  dialogs
      .Then([](QDialog &dialog) {
        auto &options = dynamic_cast<sheet::TfrmGEtCheckOption &>(dialog);
        options.AllUnitsRadio()->setChecked(true);
        ASSERT_TRUE(options.NextPage());
        options.accept();
      })
      .Then(Press(QMessageBox::Yes))
      .Then([](QDialog &dialog) {
        auto &ask = dynamic_cast<sheet::TfmAuditResult &>(dialog);
        ask.ListUnitsBox()->setChecked(true);
        ask.ViewNowBox()->setChecked(true);
        ask.resize(ask.sizeHint());
        EXPECT_TRUE(testsupport::SavePicture(ask, "batch_audit_result_question"));
        ask.accept();
      })
      .Then([&](QDialog &dialog) {
        auto &view = dynamic_cast<sheet::TfmViewAuditResult &>(dialog);
        summary = gbk::FromQString(view.Summary()->text());
        log = gbk::FromQString(view.Memo()->toPlainText());
        view.resize(600, 400);
        EXPECT_TRUE(testsupport::SavePicture(view, "batch_audit_result_log"));
        view.reject();
      });
  Act("aAuditByOption").trigger();
  ASSERT_EQ(dialogs.captions.size(), 4u);
  std::vector<std::string> districts;
  for (const samples::builder::BuiltUnit &unit : demo.units)
    if (unit.btype == "9")
      districts.push_back(unit.code);
  EXPECT_EQ(summary, sheet::FailedUnitsSummary(static_cast<int>(districts.size())));
  for (const std::string &code : districts)
    EXPECT_NE(log.find("###" + code + "（"), std::string::npos) << log;
  sheet::model::TAuditBook &audits = form.Session().Audits();
  EXPECT_EQ(audits.FailedUnitFilter.size(), districts.size());
  EXPECT_EQ(audits.FailedUnitFilterCaption, sheet::model::FailedUnitsFilterCaption);
}

TEST_F(CalcCommands, AuditResultFilesAreFoundOnlyUnderPlainNames) {
  const std::string folder = fs::FromNative(dir.path().string()) + "\\审核";
  fs::ForceDirectories(folder);
  common::system::GetSystemConfig().SetValue("AuditFileDir", folder);
  struct Reset {
    ~Reset() { common::system::GetSystemConfig().TakeValue("AuditFileDir"); }
  } reset;

  // Without a file the user is told and may choose one.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then(Press(QMessageBox::Ok)).Then([](QDialog &d) { d.reject(); });
  Act("aViewAudit").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), NoAuditFileText);

  taskmodel::TTask &task = Task();
  const std::string period = task.Context().BbqCaption(task.Context().CurrentBbq);
  const std::string single = folder + "\\审核结果" + task.TaskCaption + period + ".txt";
  std::ofstream(fs::ToNative(single)) << "ok";
  EXPECT_EQ(FindAuditResultFile(form.Session()), single);
  const std::string multi = folder + "\\多户审核结果" + task.TaskCaption + period + ".txt";
  std::ofstream(fs::ToNative(multi)) << "ok";
  EXPECT_EQ(FindAuditResultFile(form.Session()), multi);
  // The file found is shown at once.
  dialogs.Then([](QDialog &dialog) {
    dialog.resize(500, 300);
    EXPECT_TRUE(testsupport::SavePicture(dialog, "audit_result_viewer"));
    dialog.reject();
  });
  Act("aViewAudit").trigger();
  ASSERT_EQ(dialogs.captions.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[2]), "审核信息");

  // A caption that would leave the folder names no file.
  for (const char *caption : {"..\\..\\x", "a/b", "\x01z", "a..b"}) {
    task.TaskCaption = caption;
    EXPECT_EQ(sheet::AuditResultPath(task, sheet::UnitResultPrefix), "") << caption;
    EXPECT_EQ(FindAuditResultFile(form.Session()), "") << caption;
  }
  EXPECT_TRUE(sheet::IsPlainFileName("审核结果演示任务2024年1月.txt"));
}

} // namespace
} // namespace runtime::testing
