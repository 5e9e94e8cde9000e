// The survey gate over a task folder, the config.ini switch and the
// property value checks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include <filesystem>
#include <string>

#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "runtime/session/task_configuration.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// Tests the checks made around opening a task, and the helpers that load a task, name its reports,
// find it in the registry and walk its cells. Tests that need files or windows share this fixture,
// which gives each a fresh temporary folder and ensures the Qt application exists before a dialog
// is built. The survey test works on a T.QRP without a TASK.PRJ, since the gate depends only on
// the introduction text and taskuseinf.ini beside it.
struct TaskConfigurationFixture : ::testing::Test {
  testsupport::TempDir dir;
  TaskConfigurationFixture() { testsupport::EnsureApplication("runtime_tests"); }
  std::string TaskFile(const std::string &name) const {
    return fs::FromNative(dir.file("T.QRP/" + name));
  }
  // Kept out of the constructor so that a test can first see the folder without an introduction.
  void WriteIntro() const {
    std::filesystem::create_directories(dir.file("T.QRP/_resource/investigation"));
    // "调查说明.txt" in the file system's UTF-8.
    testsupport::WriteFileBytes(dir.file("T.QRP/_resource/investigation/"
                                         "\xe8\xb0\x83\xe6\x9f\xa5\xe8\xaf\xb4\xe6\x98\x8e.txt"),
                                "一、调查目的\r\n二、调查范围\r\n");
  }
};

TEST_F(TaskConfigurationFixture, TheSurveyGateShowsOncePerFolder) {
  std::filesystem::create_directories(dir.file("T.QRP"));
  EXPECT_TRUE(PassSurveyGate(TaskFile("TASK.PRJ"))); // no introduction: no gate
  WriteIntro();
  // Starts with a foreign key and a value other than "true": the gate must still be due, and the
  // foreign line must outlive the later update.
  testsupport::WriteFileBytes(dir.file("T.QRP/taskuseinf.ini"), "other=1\r\nsurveyviewed=no");
  EXPECT_TRUE(IsSurveyGateDue(TaskFile("TASK.PRJ")));

  // The answers are used in order, one per window, and must be in place before the gate is called,
  // because the gate returns only once its window has closed.
  testsupport::TScriptedDialogs script;
  script
      .Then([](QDialog &d) { d.reject(); }) // closed without confirming
      .Then([](QDialog &d) {
        auto *confirm = d.findChild<QPushButton *>("confirmButton");
        // The button stays disabled until the box is ticked, and click() on a disabled button does
        // nothing, so the tick has to come first.
        EXPECT_FALSE(confirm->isEnabled());
        d.findChild<QCheckBox *>("readBox")->setChecked(true);
        testsupport::SavePicture(d, "TfrmSurveyInformation");
        confirm->click();
      });
  // Closing the window records nothing, which is why the next call shows it again and takes the
  // second answer.
  EXPECT_FALSE(PassSurveyGate(TaskFile("TASK.PRJ")));
  EXPECT_TRUE(PassSurveyGate(TaskFile("TASK.PRJ")));
  // Another task file of the folder passes without the window.
  EXPECT_FALSE(IsSurveyGateDue(TaskFile("OTHER.PRJ")));
  EXPECT_TRUE(PassSurveyGate(TaskFile("OTHER.PRJ")));
  // Only the value changes: "no" becomes "true", the other key stays, and no line end is added.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("T.QRP/taskuseinf.ini")),
            "other=1\r\nsurveyviewed=true");
}

TEST_F(TaskConfigurationFixture, SummaryUnitsAreEnteredUnlessConfigSaysOtherwise) {
  const std::string ini = fs::FromNative(dir.file("config.ini"));
  EXPECT_TRUE(CanInputSummaryUnits(ini)); // missing file
  struct Case {
    const char *value;
    bool allowed;
  } cases[] = {{"true", true}, {"false", false}, {"TRUE", false}, {"1", false}};
  // The file is rewritten on each pass, so the switch must be read afresh on every call. Once the
  // key is present only the exact lower-case "true" allows entry; "TRUE" and "1" do not.
  for (const Case &c : cases) {
    testsupport::WriteFileBytes(dir.file("config.ini"),
                                std::string("[custom]\r\ncanInputHZH=") + c.value + "\r\n");
    EXPECT_EQ(CanInputSummaryUnits(ini), c.allowed) << c.value;
  }
}

TEST(TaskPropValues, TitlesAndTheAdjustmentMagnitudeAreCheckedInOrder) {
  struct Case {
    const char *id, *name, *rate;
    // The page holding the first wrong value, or -1 when all values pass. A blank title is
    // reported before the rate: the row with id " " and rate "0" gives tpOther, not
    // tpRoundBalance. "1E3" is refused although it reads as 1000, so exponent notation does not
    // count as a magnitude.
    int page;
  } cases[] = {{"单位代码", "单位名称", "10000", -1},
               {"单位代码", "单位名称", "0", tpRoundBalance},
               {"单位代码", "单位名称", "0.00", tpRoundBalance},
               {"单位代码", "单位名称", "1E3", tpRoundBalance},
               {"单位代码", "单位名称", "abc", tpRoundBalance},
               {" ", "单位名称", "0", tpOther},
               {"单位代码", "", "10000", tpOther}};
  for (const Case &c : cases)
    EXPECT_EQ(CheckTaskPropValues(c.id, c.name, c.rate).Page, c.page) << c.rate << c.id;
}

} // namespace
} // namespace runtime

namespace runtime {
namespace {

// Only the three names matter here; the other overrides just make the class concrete. Its Kind()
// is unrelated to the kind of name asked for in the test below.
struct TaskConfigFakeReport : taskmodel::TTaskReport {
  std::string name, alias, caption;
  std::string Name() const override { return name; }
  int Kind() const override { return 0; }
  bool IsChanged() const override { return false; }
  void SetChanged(bool) override {}
  void SaveToFile(const std::string &) override {}
  void OpenTable(const std::string &) override {}
  void CloseTable() override {}
  std::string Alias() const override { return alias; }
  std::string Caption() const override { return caption; }
};

// Kind 0 asks for the caption, 1 for the alias and 2 for the name. An empty caption or alias gives
// way to the name, so the bare report answers "R2" for both. A task title goes in front, joined by
// "--".
TEST(TaskConfigReports, NamesOfAKindFallBackToTheReportName) {
  TaskConfigFakeReport full;
  full.name = "R1";
  full.alias = "B1";
  full.caption = "表一";
  TaskConfigFakeReport bare;
  bare.name = "R2";
  struct Case {
    const TaskConfigFakeReport *report;
    int kind;
    const char *title;
    std::string text;
  } cases[] = {{&full, 0, "", "表一"},        {&full, 1, "", "B1"},
               {&full, 2, "", "R1"},          {&bare, 0, "", "R2"},
               {&bare, 1, "", "R2"},          {&full, 0, "任务", "任务--表一"},
               {&bare, 1, "任务", "任务--R2"}};
  for (const Case &c : cases)
    EXPECT_EQ(ReportNameOfKind(*c.report, c.kind, c.title), c.text) << c.kind;
}

TEST(TaskConfigRegistry, ARegisteredTaskIsFoundByItsExactGuidAndMajorVersion) {
  testsupport::TempDir dir;
  // Registering must not touch the user's own settings. The folder is switched before the manager
  // is dropped, so the next manager is created with the temporary folder in force.
  win::SetSettingsFolder(dir.file("config"));
  units::FreeTaskRegMgr();
  units::GetTaskRegMgr().Register({"甲", "C:\\a.QRP\\TASK.PRJ", "{A}", "1", "0", ""});
  units::GetTaskRegMgr().Register({"乙", "C:\\b.QRP\\TASK.PRJ", "{A}", "2", "0", ""});
  units::TTaskEntry entry{"kept"};
  // Version "2" is registered, so only the lower-case GUID can make this fail.
  EXPECT_FALSE(FindRegisteredTaskByGuid("{a}", "2", entry));
  // An empty version is not a wildcard for the two entries sharing this GUID.
  EXPECT_FALSE(FindRegisteredTaskByGuid("{A}", "", entry));
  // A failed search leaves the caller's entry as it was.
  EXPECT_EQ(entry.Caption, "kept");
  EXPECT_TRUE(FindRegisteredTaskByGuid("{A}", "2", entry));
  EXPECT_EQ(entry.Caption, "乙");
  units::FreeTaskRegMgr();
  win::SetSettingsFolder("");
}

TEST_F(TaskConfigurationFixture, ATaskIsLoadedFromItsFolderWithReportsTablesAndPeriods) {
  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  const std::string folder = fs::FromNative(samples::builder::BuildTask(dir.path(), demo).string());
  // The folder and its TASK.PRJ must both be accepted and load the same task.
  for (const std::string &path : {folder, folder + "\\TASK.PRJ"}) {
    // The task keeps a pointer to the loader, so the loader is declared first and destroyed last.
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task(&loader);
    LoadTaskFromFolder(task, path);
    ASSERT_EQ(task.DataReports.Count(), static_cast<int>(demo.reports.size())) << path;
    for (int i = 0; i < task.DataReports.Count(); ++i) {
      auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task.DataReports.Report(i));
      ASSERT_NE(report, nullptr);
      // Loading must also open each report's table, not merely create the report.
      EXPECT_TRUE(report->Table() && report->Table()->IsOpen()) << task.DataReports.Name(i);
    }
    EXPECT_EQ(task.BbqList.Count(), static_cast<int>(demo.periods.size()));
  }
}

TEST(TaskConfigCells, DataCellsAreVisitedByRowsOrColumnsThenTheHeadCells) {
  taskmodel::TReport report(nullptr);
  report.SetGridSize(2, 2);
  report.Labels().AddHeadCell(std::make_unique<taskmodel::THeadCell>(&report));
  // Cells are compared by address, so the expected lists prove which cells were visited as well as
  // their order.
  auto cell = [&](int row, int col) { return report.CellAt(row, col)->MainCell()->DataCell(); };
  taskmodel::TDataCell *head = report.Labels().HeadCellAt(0)->MainCell()->DataCell();
  using Cells = std::vector<taskmodel::TDataCell *>;
  auto visit = [&](bool byRows) {
    Cells seen;
    const TDataCellVisitor collect = [&](taskmodel::TDataCell &c) { seen.push_back(&c); };
    (byRows ? ForEachDataCellByRows : ForEachDataCellByColumns)(report, collect);
    return seen;
  };
  // On the 2 by 2 grid, rows give (0,0), (0,1), (1,0), (1,1), while columns swap the middle two.
  // The head cell comes last either way.
  EXPECT_EQ(visit(true), (Cells{cell(0, 0), cell(0, 1), cell(1, 0), cell(1, 1), head}));
  EXPECT_EQ(visit(false), (Cells{cell(0, 0), cell(1, 0), cell(0, 1), cell(1, 1), head}));
  // Labels are passed over.
  report.CellAt(0, 1)->MainCell()->SetLabelText("label");
  // Cell (0,1), third in column order, has become a label and drops out; the others keep their
  // order.
  EXPECT_EQ(visit(false), (Cells{cell(0, 0), cell(1, 0), cell(1, 1), head}));
}

} // namespace
} // namespace runtime
