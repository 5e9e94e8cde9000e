// A sheet's formulas kept right through its structure changes and checked
// before it is saved, with the real compiler over a built task.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "calc/compiler/formula_rewrite.h"
#include "designer/formula/formula_service.h"
#include "designer/model/formula_adjust.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_save.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task_files/task_prj.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
namespace dm = designer::model;

// R1: B2 a number, B3 = B2*2, B4 a number. R2: B2 = R1->B3. With a list,
// LQ: a list query of one data cell B2.
BuiltTask UpkeepTask(bool withList = false) {
  BuiltTask task;
  task.name = "UPK";
  task.caption = "维护";
  BuiltReport units{"DWB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  BuiltReport r1{"R1", "表一", taskmodel::rkFixed, {}, {}};
  r1.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}},
             {"两倍", taskmodel::dtNumeric, 14, 2, "B2*2"},
             {"支出", taskmodel::dtNumeric, 14, 2, {}}};
  r1.autoSum = true;
  BuiltReport r2{"R2", "表二", taskmodel::rkFixed, {}, {}};
  r2.rows = {{"引用", taskmodel::dtNumeric, 14, 2, "R1->B3"}};
  task.reports = {units, r1, r2};
  if (withList) {
    BuiltReport lq{"LQ", "清单", taskmodel::rkList, {}, {}};
    lq.rows = {{"项目", taskmodel::dtNumeric, 14, 2, {}, {}, {}}};
    task.reports.push_back(lq);
  }
  return task;
}

class FormulaUpkeep : public ::testing::Test {
protected:
  void SetUp() override {
    dm::TShellSeams seams;
    // Formulas are adjusted; an invalid task is not saved anyway.
    seams.AskYesNo = [](const std::string &text) { return text != dm::ForceSaveText; };
    seams.ShowErrorBox = [this](const std::string &text, const std::string &) {
      boxes.push_back(text);
    };
    dm::SetShellSeams(seams);
    dm::SetLostReferenceLister([this](const std::vector<std::string> &lines, const std::string &) {
      listed.insert(listed.end(), lines.begin(), lines.end());
    });
    designer::formula::InstallFormulaService();
  }
  void TearDown() override {
    dm::SetLostReferenceLister(nullptr);
    dm::SetFormulaServiceFactory({});
    dm::SetShellSeams({});
  }
  std::unique_ptr<dm::TRpProject> Open(const std::string &name, bool withList = false) {
    folder = BuildTask(dir.path() / name, UpkeepTask(withList));
    auto task = std::make_unique<dm::TRpProject>();
    if (!task->OpenTask(0, fs::FromNative(folder.string()) + "\\"))
      return nullptr;
    task->ExpAdjustOpt = dm::epAlways;
    return task;
  }
  static taskmodel::TAuditItem &AddAudit(taskmodel::TReport &report, const std::string &formula) {
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->zz = formula;
    item->SetTag("SH" + std::to_string(report.AuditItems.Count()));
    return *report.AuditItems.Add(std::move(item));
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::vector<std::string> boxes, listed;
};

std::string Plain(const std::string &text) {
  return calc::StripFormulaCellIds(text);
}

// Check formulas (with their message expressions and detail map), an
// analysis area and a list query's indicator read against R1 follow R1's
// rows; cell formulas were tagged when the task opened. A deleted cell's references are dropped
// and listed; nothing rests tagged but the cells' own formulas.
TEST_F(FormulaUpkeep, EveryFormulaTextFollowsInsertedAndDeletedRows) {
  struct Case {
    const char *name;
    bool insert; // a row above row 2, else row 2 deleted
    const char *cell, *audit, *note, *details, *other, *condition, *indicator, *listed;
    int lost; // listed references to the deleted cell
  };
  const Case cases[] = {
      {"insert", true, "B3*2", "B3+B5>0", "合计%B3+B5%不符", "收入=B3;支出=B5", "R1->B4>=0", "B5>0",
       "B3+B4", "B3+B5", 0},
      {"delete", false, "2", "B3>0", "合计%B3%不符", "收入=;支出=B3", "R1->B2>=0", "B3>0", "B2",
       "B3", 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    listed.clear();
    std::unique_ptr<dm::TRpProject> task = Open(c.name, true);
    ASSERT_TRUE(task);
    taskmodel::TReport &r1 = task->SheetByName("R1")->Report();
    taskmodel::TReport &lq = task->SheetByName("LQ")->Report();
    auto *list = dynamic_cast<taskmodel::TanalyseListObj *>(lq.AnalyseObj.get());
    ASSERT_TRUE(list);
    list->PlanarRpf = "R1";
    auto zb = std::make_unique<taskmodel::TZb>();
    zb->Name = "B2+B4";
    const taskmodel::TZb &indicator = *zb;
    lq.DataCellByRef("B2")->LinkedObject = std::move(zb);
    taskmodel::TReport &r2 = task->SheetByName("R2")->Report();
    // Opening tagged the cell formulas.
    ASSERT_NE(r1.DataCellByRef("B3")->FormulaZz.find(calc::kCellIdTag), std::string::npos);
    taskmodel::TAuditItem &audit = AddAudit(r1, "B2+B4>0");
    audit.note = "合计%B2+B4%不符";
    audit.infodetail = "收入=B2;支出=B4";
    // A message whose marks hold no formula keeps its words.
    taskmodel::TAuditItem &words = AddAudit(r1, "B4>=0");
    words.note = "增长50% 以上或下降30% 以下";
    taskmodel::TAuditItem &other = AddAudit(r2, "R1->B3>=0");
    auto area = std::make_unique<taskmodel::TFXQ>(&r2, nullptr);
    area->exprpf = "R1";
    area->CalcConditions.Add("B4>0");
    area->AddIndicator("B2+B3", taskmodel::cmSum);
    taskmodel::TFXQ &kept = *area;
    r2.AnalysisAreas.push_back(std::move(area));

    taskmodel::TReport &grid = task->SheetByName("R1")->Report();
    if (c.insert)
      ASSERT_TRUE(task->SheetByName("R1")->Grid().InsertRow(2, true));
    else
      ASSERT_TRUE(task->SheetByName("R1")->Grid().DeleteRows(2, 1));
    const taskmodel::TDataCell *doubled = grid.DataCellByRef(c.insert ? "B4" : "B2");
    ASSERT_TRUE(doubled);
    EXPECT_EQ(Plain(doubled->FormulaZz), c.cell);
    EXPECT_EQ(audit.zz, c.audit);
    EXPECT_EQ(audit.note, c.note);
    EXPECT_EQ(audit.infodetail, c.details);
    EXPECT_EQ(other.zz, c.other);
    EXPECT_EQ(words.note, "增长50% 以上或下降30% 以下");
    EXPECT_EQ(kept.CalcConditions[0], c.condition);
    EXPECT_EQ(kept.Zbs[0]->zbname, c.indicator);
    EXPECT_EQ(indicator.Name, c.listed);
    int lost = 0;
    for (const std::string &line : listed)
      lost += line.rfind("R1->B2\t", 0) == 0;
    EXPECT_EQ(lost, c.lost) << ::testing::PrintToString(listed);
  }
}

// The calculated indicators, read against the information sheet, follow
// the rows of the sheets they name like the sheets' own texts, their lost references listed under
// their title; undoing the edit brings them back, and another sheet's
// check formula with them.
TEST_F(FormulaUpkeep, CalculatedIndicatorsFollowTheirCellsAndComeBackOnUndo) {
  struct Case {
    const char *name;
    bool insert;
    const char *net, *other, *check;
    bool lost;
  };
  const Case cases[] = {
      {"insert", true, "R1->B3-R1->B5", "R2->B2*2", "R1->B5>=0", false},
      {"delete", false, "R1->B3", "R2->B2*2", "R1->B3>=0", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    listed.clear();
    std::unique_ptr<dm::TRpProject> task = Open(std::string("calc_") + c.name);
    ASSERT_TRUE(task);
    dm::TRPForm &r1 = *task->SheetByName("R1");
    ASSERT_EQ(task->InfoSheet(), task->SheetByName("DWB"));
    task->Header.CalcItems.push_back({"净额", 0, "R1->B2-R1->B4", {}, {}, {}});
    task->Header.CalcItems.push_back({"引用", 0, "R2->B2*2", {}, {}, {}});
    taskmodel::TAuditItem &check = AddAudit(task->SheetByName("R2")->Report(), "R1->B4>=0");

    taskmodel::GetUndoFactory().Clear();
    taskmodel::BeginUndoOperation(c.insert ? "增加行" : "删除行");
    ASSERT_TRUE(c.insert ? r1.Grid().InsertRow(2, true) : r1.Grid().DeleteRows(2, 1));
    taskmodel::EndUndoOperation(true);
    EXPECT_EQ(task->Header.CalcItems[0].Formula, c.net);
    EXPECT_EQ(task->Header.CalcItems[1].Formula, c.other);
    EXPECT_EQ(check.zz, c.check);
    bool lost = false;
    for (const std::string &line : listed)
      lost = lost || line.find("计算指标:") != std::string::npos;
    EXPECT_EQ(lost, c.lost) << ::testing::PrintToString(listed);

    // Undone, what was not lost names its cells where they are again.
    taskmodel::GetUndoFactory().Undo();
    EXPECT_EQ(task->Header.CalcItems[0].Formula, c.insert ? "R1->B2-R1->B4" : "R1->B4");
    EXPECT_EQ(check.zz, "R1->B4>=0");
    EXPECT_EQ(task->Header.CalcItems[1].Formula, "R2->B2*2");
    for (const taskmodel::TCalcItem &item : task->Header.CalcItems)
      EXPECT_EQ(item.Formula.find(calc::kCellIdTag), std::string::npos);
    taskmodel::GetUndoFactory().Clear();
  }
}

// A default value that does not compile fails the sheet's check with the
// compiler's message and the save writes nothing; a calculated cell's blank
// condition and a plain cell's stray one are cleared by the check.
TEST_F(FormulaUpkeep, AFailingDefaultValueKeepsTheTaskUnsaved) {
  std::unique_ptr<dm::TRpProject> task = Open("fail");
  ASSERT_TRUE(task);
  dm::TRPForm &sheet = *task->SheetByName("R1");
  taskmodel::TReport &r1 = sheet.Report();
  const std::string file = task->SheetFileName("R1");
  const std::string before = fs::ReadFile(file).value_or("");
  r1.DataCellByRef("B3")->SetExtraText(&taskmodel::TDataCellExtras::CalcConditionzzexp, "  ");
  r1.DataCellByRef("B2")->SetExtraText(&taskmodel::TDataCellExtras::CalcConditionHz, "x");
  r1.DataCellByRef("B4")->SetExtraText(&taskmodel::TDataCellExtras::DefaultValueZz, "B2+");
  sheet.SetModified(true);
  EXPECT_FALSE(task->SaveTask());
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.front().find("B4的缺省值"), std::string::npos) << boxes.front();
  EXPECT_EQ(fs::ReadFile(file).value_or(""), before);

  r1.DataCellByRef("B4")->SetExtraText(&taskmodel::TDataCellExtras::DefaultValueZz, "B2+1");
  boxes.clear();
  EXPECT_TRUE(task->SaveTask()) << ::testing::PrintToString(boxes);
  EXPECT_FALSE(r1.DataCellByRef("B4")->Extras().DefaultValueHz.empty());
  EXPECT_TRUE(r1.DataCellByRef("B3")->Extras().CalcConditionzzexp.empty());
  EXPECT_TRUE(r1.DataCellByRef("B2")->Extras().CalcConditionHz.empty());
  EXPECT_NE(fs::ReadFile(file).value_or(""), before);
}

} // namespace
