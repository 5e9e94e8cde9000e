// The design program's task saved with its own compiler behind the model's
// formula service: what it writes the runtime opens and calculates, and
// formulas it cannot accept refuse the save and leave the folder alone.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/compiler/formula_compiler.h"
#include "designer/formula/cell_formula_hooks.h"
#include "designer/formula/formula_service.h"
#include "designer/model/fill_condition.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_save.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/task_side_files.h"
#include "exchange/access/net_task.h"
#include "exchange/packages/package30.h"
#include "exchange/packages/unit_source.h"
#include "platform/fs/path.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/audits/audit_batch.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_audits.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using designer::model::TRpProject;

// A unit list, R1 totalled with B3 = B2 * 2, and R2 whose B2 reads R1's
// B3 and whose B3 adds one.
BuiltTask TwoSheetTask() {
  BuiltTask task;
  task.name = "TWO";
  task.caption = "两表任务";
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  BuiltReport r1{"R1", "表一", taskmodel::rkFixed, {}, {}};
  r1.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}},
             {"两倍", taskmodel::dtNumeric, 14, 2, "B2*2"}};
  r1.autoSum = true;
  BuiltReport r2{"R2", "表二", taskmodel::rkFixed, {}, {}};
  r2.rows = {{"引用", taskmodel::dtNumeric, 14, 2, "R1->B3"},
             {"合计", taskmodel::dtNumeric, 14, 2, "B2+1"}};
  task.reports = {units, r1, r2};
  task.units = {{"U1", "单位一", "", "0"}};
  task.periods = {"202411--"};
  task.values = [](const BuiltReport &report, const BuiltUnit &, const std::string &) {
    if (report.name == "DWB")
      return std::vector<std::string>{"单位一"};
    if (report.name == "R1")
      return std::vector<std::string>{"21", "42"};
    return std::vector<std::string>{"42", "43"};
  };
  return task;
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[entry.path().string()] = testsupport::ReadFileBytes(entry.path());
  return files;
}

taskmodel::TDataCell &CellOf(TRpProject &task, const std::string &sheet, const std::string &cell) {
  return *task.SheetByName(sheet)->Report().DataCellByRef(cell);
}

class ProjectSave : public ::testing::Test {
protected:
  void SetUp() override {
    designer::model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &caption) {
      boxes.push_back(caption + "|" + text);
    };
    seams.AskYesNo = [this](const std::string &text) {
      boxes.push_back("?|" + text);
      return false;
    };
    designer::model::SetShellSeams(seams);
    designer::formula::InstallFormulaService();
  }
  void TearDown() override {
    designer::model::SetFormulaServiceFactory({});
    designer::model::SetShellSeams({});
  }
  std::filesystem::path Built() {
    return BuildTask(dir.path() / ("t" + std::to_string(++built)), TwoSheetTask());
  }
  std::string Folder(const std::filesystem::path &built) {
    return fs::FromNative(built.string()) + "\\";
  }

  testsupport::TempDir dir;
  int built = 0;
  std::vector<std::string> boxes;
};

// A formula changed and a sheet added by the designer are checked and
// stored with their codes and calculation order; the runtime opens the
// task and calculates it.
TEST_F(ProjectSave, TheRuntimeCalculatesWhatTheDesignerSaved) {
  const std::filesystem::path folder = Built();
  {
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, Folder(folder)));
    CellOf(task, "R2", "B3").FormulaZz = "R1->B2*3+1";
    task.SheetByName("R2")->SetModified(true);
    ASSERT_TRUE(task.AddSheet(task.NewSheet("R3", designer::model::skBasic, 3, 2)));
    ASSERT_TRUE(task.SaveTask()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_TRUE(task.IsValid());
  }
  testsupport::CalcTaskHost host(folder, nullptr, taskmodel::MainDataSetName);
  calc::TCalcReport &r2 = host.Report("R2");
  EXPECT_EQ(host.Report("R3").RowCount, 3);
  EXPECT_NE(r2.CalcOrder.find("B3"), std::string::npos) << r2.CalcOrder;
  EXPECT_NE(host.Report("R1").RelationshipRps.find("R2"), std::string::npos);
  taskmodel::TDataCell *b3 = r2.DataCellByRef("B3");
  EXPECT_EQ(b3->FormulaZz, "R1->B2*3+1");
  EXPECT_FALSE(b3->FormulaHz.empty());
  host.task->Context().ValuesInCells = true;
  host.Report("R1").DataCellByRef("B2")->SetValue("5");
  host.calc->CalculateReport(r2);
  EXPECT_EQ(std::stod(b3->Value()), 16.0);
}

// A task the designer changed (a formula, a check, a sheet added) is worked
// by the runtime as a clerk would: every unit calculated and stored, the
// checks run over the period, the unit sent as a data package and loaded
// into a second copy of the task, whose table an outside reader judges.
TEST_F(ProjectSave, ADesignerChangedTaskIsCalculatedCheckedAndSentByTheRuntime) {
  const std::filesystem::path folder = Built();
  {
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, Folder(folder)));
    CellOf(task, "R2", "B3").FormulaZz = "R1->B2*3+1";
    rtl::TStringList checks;
    checks.Add("11B3<B2\t\tSH000001\t合计不能超过引用");
    taskmodel::RebuildAuditItems(task.SheetByName("R2")->Report(), checks);
    task.SheetByName("R2")->SetModified(true);
    ASSERT_TRUE(task.AddSheet(task.NewSheet("R3", designer::model::skBasic, 3, 2)));
    ASSERT_TRUE(task.SaveTask()) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(boxes, std::vector<std::string>{});
  }
  const std::filesystem::path receiver = dir.path() / "receiver";
  std::filesystem::copy(folder, receiver, std::filesystem::copy_options::recursive);
  const std::string period = "202411--";
  const std::string package = (dir.path() / "U1.WDT").string();
  {
    testsupport::CalcTaskHost host(folder, nullptr, taskmodel::MainDataSetName);
    host.task->Context().CurrentBbq = period;
    host.calc->CalculateUnits(period);
    // R1's B3 is 42 as stored; R2's B2 reads it and B3 = 21 * 3 + 1.
    sheet::model::TAuditBatch batch(*host.calc, *host.audit);
    sheet::model::TMultiUnitResults log;
    const sheet::model::TBatchAuditResult checked = batch.AuditUnits(period, true, log, nullptr);
    EXPECT_EQ(checked.UnitCount, 1);
    EXPECT_EQ(checked.FailedUnits, std::vector<std::string>{"U1"});
    const std::vector<std::string> lines = log.TakeUnitFirst();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "R2：合计不能超过引用"), lines.end());
  }
  {
    // The clerk sends the unit from the task as stored.
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task(&loader);
    task.OpenFolder(Folder(folder), true);
    task.DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task.Context().CurrentBbq = period;
    exchange::ITask &access = exchange::TaskAccessOf(task);
    exchange::IRpReportData *units = access.GetUnitReport()->GetData();
    ASSERT_TRUE(units->Locate(period, "U1", "0"));
    const std::vector<int> records{units->GetRecNo()};
    exchange::packages::TBmlistBbhIterator sent(records, *units);
    exchange::packages::TRpMakeDataPackage maker;
    maker.Task = &access;
    maker.Units = &sent;
    maker.UnitCount = 1;
    maker.SaveToFile(package);
  }
  std::string table;
  {
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task(&loader);
    task.OpenFolder(Folder(receiver), true);
    task.DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task.Context().CurrentBbq = period;
    exchange::packages::TRpLoadDataPackage reader;
    reader.Task = &exchange::TaskAccessOf(task);
    reader.OnUnitRecordExists = [](exchange::packages::TRpLoadDataPackage &, const std::string &,
                                   const std::string &, bool &,
                                   bool &overwrite) { overwrite = true; };
    reader.LoadFile(package);
    auto *r2 = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().ReportByName("R2"));
    ASSERT_NE(r2, nullptr);
    table = fs::ToNative(r2->Table()->Table().FileName());
  }
  bool found = false;
  for (const std::vector<std::string> &row : testsupport::DbfPeerRecords("dbf", table))
    if (std::find(row.begin(), row.end(), "U1") != row.end()) {
      found = true;
      EXPECT_NE(std::find(row.begin(), row.end(), "42.0000"), row.end());
      EXPECT_NE(std::find(row.begin(), row.end(), "64.0000"), row.end())
          << testsupport::DbfPeerOutput("dbf", table);
    }
  EXPECT_TRUE(found) << testsupport::DbfPeerOutput("dbf", table);
}

// Sixty sheets of formulas reading each other across sheets, every sheet
// checked by the compiler and written: each file differs from the builder's
// at most in the fields a designer save may change, TASK.PRJ in none.
TEST_F(ProjectSave, SixtySheetsSavedUnchangedKeepTheirBytes) {
  BuiltTask sixty = TwoSheetTask();
  sixty.name = "SIXTY";
  sixty.reports.resize(1);
  for (int s = 1; s <= 60; ++s) {
    BuiltReport report{
        "S" + std::to_string(s), "表" + std::to_string(s), taskmodel::rkFixed, {}, {}};
    report.autoSum = s == 1;
    for (int r = 0; r < 40; ++r) {
      std::string formula = r > 0 ? BuiltCellName(r - 1) + "+1" : "";
      if (r == 20 && s > 1)
        formula += "+S" + std::to_string(s - 1) + "->" + BuiltCellName(r);
      report.rows.push_back({"项目" + std::to_string(r), taskmodel::dtNumeric, 14, 2, formula});
    }
    sixty.reports.push_back(report);
  }
  sixty.values = [](const BuiltReport &, const BuiltUnit &, const std::string &) {
    return std::vector<std::string>();
  };
  const std::filesystem::path folder = BuildTask(dir.path() / "sixty", sixty);
  // No database: every sheet is checked and written.
  std::filesystem::remove_all(folder / "Data");
  {
    // The builder leaves the task's audit-level set empty; a designer save
    // recomputes it, so the task file is given the set it would get.
    TRpProject built;
    ASSERT_TRUE(built.OpenTask(0, Folder(folder)));
    designer::model::AuditLevelsOfTask(built);
    built.WriteTaskFile();
  }
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, Folder(folder)));
  const auto before = Snapshot(folder);
  ASSERT_TRUE(task.SaveTask()) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  const auto after = Snapshot(folder);
  ASSERT_EQ(after.size(), before.size());
  int sheets = 0;
  for (const auto &[path, bytes] : before) {
    if (!path.ends_with(".RPF")) {
      EXPECT_EQ(after.at(path), bytes) << path;
      continue;
    }
    ++sheets;
    // The named fields of the saved file put back to the builder's.
    auto read = [&](const std::string &from) {
      auto report = taskmodel::CreateReport(&task);
      rtl::TMemoryStream stream(from);
      taskmodel::ReadReportFromStream(*report, stream, taskmodel::DesignReportFileRules(nullptr));
      return report;
    };
    auto saved = read(after.at(path));
    auto built = read(bytes);
    EXPECT_EQ(saved->CalcOrder.empty(), false) << path;
    saved->CalcOrder = built->CalcOrder;
    saved->RelationshipRps = built->RelationshipRps;
    saved->DesignFlag = built->DesignFlag;
    saved->auditTagPreSet = built->auditTagPreSet;
    saved->auditHash = built->auditHash;
    rtl::TMemoryStream out;
    taskmodel::WriteReportToStream(*saved, out, taskmodel::DesignReportFileRules(nullptr));
    EXPECT_EQ(out.TakeData() == bytes, true) << path;
  }
  EXPECT_EQ(sheets, 61);
  // A sheet read by the next one names it among its dependents.
  EXPECT_NE(task.SheetByName("S1")->Report().RelationshipRps.find("S2"), std::string::npos);
}

// Formulas the designer cannot accept refuse the save with their message:
// nothing is written.
TEST_F(ProjectSave, CirclesAndBrokenReferencesRefuseTheSave) {
  struct TCase {
    std::string Sheet, Cell, Formula, Box;
  };
  const TCase cases[] = {
      {"R1", "B2", "R2->B3", "表间公式定义发现循环调用:"},
      {"R2", "B3", "B2+R9->B2", "公式检查|"},
      {"R2", "B3", "B2+ZZ99", "公式检查|"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Formula);
    const std::filesystem::path folder = Built();
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, Folder(folder)));
    CellOf(task, c.Sheet, c.Cell).FormulaZz = c.Formula;
    task.SheetByName(c.Sheet)->SetModified(true);
    const auto before = Snapshot(folder);
    boxes.clear();
    EXPECT_FALSE(task.SaveTask());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(c.Box), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], std::string("?|") + designer::model::ForceSaveText);
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// On a task of task type 0 a sheet's fill condition must be a Boolean over
// the information sheet; another task type, or the information sheet
// itself, is not asked.
TEST_F(ProjectSave, AFillConditionMustBeABooleanOverTheInformationSheet) {
  struct TCase {
    std::uint8_t TaskType;
    std::string Sheet, Condition;
    bool Saved;
  };
  const TCase cases[] = {
      {0, "R2", "B2=\"单位一\"", true},
      {0, "R2", "B2", false},
      {0, "R2", "B2='单位一' AND", false},
      {0, "R2", "  ", true},
      {2, "R2", "B2", true},
      {0, "DWB", "B2", true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Sheet + " " + c.Condition + " type " + std::to_string(c.TaskType));
    const std::filesystem::path folder = Built();
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, Folder(folder)));
    task.Header.TableFormat = c.TaskType;
    task.SheetByName(c.Sheet)->Report().dispcondition = c.Condition;
    task.SheetByName(c.Sheet)->SetModified(true);
    boxes.clear();
    EXPECT_EQ(task.SaveTask(), c.Saved);
    if (c.Saved) {
      EXPECT_EQ(boxes, std::vector<std::string>{});
    } else {
      ASSERT_EQ(boxes.size(), 2u);
      EXPECT_NE(boxes[0].find(c.Sheet + designer::model::FillConditionInvalidText),
                std::string::npos)
          << boxes[0];
    }
  }
}

// The cell services store, read and describe a cell's formula through the
// design compiler over the open task's sheets.
TEST_F(ProjectSave, CellServicesWorkThroughTheDesignCompiler) {
  namespace dm = designer::model;
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, Folder(Built())));
  designer::formula::TProjectCellFormulas formulas(task);
  const dm::TFormulaHooks &hooks = formulas.Hooks();
  dm::TRPdatagrid &grid = task.SheetByName("R2")->Grid();
  dm::TRPCell *b3 = nullptr;
  for (int r = 1; r <= grid.Rows() && !b3; ++r)
    for (int c = 1; c <= grid.Cols() && !b3; ++c)
      if (grid.Cell(r, c)->CellName() == "B3")
        b3 = grid.Cell(r, c);
  ASSERT_NE(b3, nullptr);
  dm::SetFormulaKind(dm::fkFormula);

  const std::string code = hooks.Compile(*b3, "B2*2+R1->B2");
  ASSERT_FALSE(calc::IsFailedCompile(code));
  EXPECT_TRUE(dm::SetFormula(*b3, "B2*2+R1->B2", code, false, hooks));
  EXPECT_EQ(b3->Data().Formula().zzexp, "B2*2+R1->B2");
  std::vector<std::string> names;
  dm::ExpressionCellRefs(*b3, "B2*2+R1->B2", names, hooks);
  std::string listed;
  for (const std::string &name : names)
    listed += name + " ";
  EXPECT_EQ(listed, "R2->B2 ");
  const std::string shown = dm::FormulaDisplayText(*b3, hooks);
  EXPECT_NE(shown.find("引用*2"), std::string::npos) << shown;

  // A formula the compiler refuses says so in the program's box.
  boxes.clear();
  EXPECT_TRUE(calc::IsFailedCompile(hooks.Compile(*b3, "B2+")));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("公式检查|", 0), 0u) << boxes[0];
}

} // namespace
