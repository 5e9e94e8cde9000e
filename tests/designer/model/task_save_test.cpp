#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "designer/model/model_project.h"
#include "designer/model/model_save.h"
#include "designer/model/task_side_files.h"
#include "designer/model/unit_name_cell.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/task_files/task_prj.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/stop_progress.h"

namespace designer::model::testing {
namespace {

// The formulas as the save asks them, answering as each test sets: a
// sheet's order (its stored one unless named), a failing sheet that says
// so, a circle across sheets, calculated indicators that do not compile.
class FakeFormulas : public IFormulaService {
public:
  std::string CompileFormula(taskmodel::TReport &, std::string_view,
                             std::string_view text) override {
    return text.find("坏") != std::string_view::npos ? std::string() : "code";
  }
  std::string TagCellIds(taskmodel::TReport &, std::string_view, std::string_view text) override {
    return std::string(text);
  }
  std::string StripCellIdTags(std::string_view text) override { return std::string(text); }
  std::string RetagCellRefs(taskmodel::TReport &, std::string_view text, std::string_view,
                            bool) override {
    return std::string(text);
  }
  std::vector<std::string> &LostReferences() override { return lost; }
  std::string SheetFormulaOrder(taskmodel::TReport &sheet) override {
    if (checked)
      checked->push_back(sheet.Name);
    if (sheet.Name == raiseIn)
      throw rtl::Exception("表元A1的公式无法检查");
    if (sheet.Name == failIn) {
      ShowErrorBox("公式非法", "公式检查");
      return {};
    }
    return orders.count(sheet.Name) ? orders[sheet.Name] : sheet.CalcOrder;
  }
  bool CompileSheetConditions(taskmodel::TReport &) override { return true; }
  void ClearCrossSheetRefs() override {}
  bool FindCrossSheetCycles(lib::IProgress *) override {
    if (circle)
      ShowErrorBox("表间公式定义发现循环调用:B1->A1", "公式检查");
    return circle;
  }
  void SetMessagesOn(bool) override {}
  void SetMessageBoxes(bool) override {}

  std::vector<std::string> lost;
  std::vector<std::string> *checked = nullptr;
  std::map<std::string, std::string> orders;
  std::string failIn, raiseIn;
  bool circle = false;
};

// Records every text the save shows on its progress.
class TextProgress : public testsupport::StopProgress {
public:
  void SetMessage(const std::string &text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Every file under a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(fs::ToNative(folder)))
    if (entry.is_regular_file())
      files[entry.path().string()] = testsupport::ReadFileBytes(entry.path());
  return files;
}

class TaskSave : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    SetFormulaServiceFactory([this](TRpProject &) {
      auto fake = std::make_unique<FakeFormulas>();
      *fake = formulas;
      fake->checked = &checked;
      return fake;
    });
  }
  void TearDown() override {
    SetFormulaServiceFactory({});
    ModelTest::TearDown();
  }
  // The demo task with its balance sheet totalled, as the checks ask.
  std::string SavableDemo() {
    samples::builder::BuiltTask demo = samples::builder::DemoTask();
    demo.reports[1].autoSum = true;
    const std::string folder = CopyOf(BuiltOnce("savable", demo));
    // The builder leaves the task's audit-level set empty; a designer save
    // recomputes it, so the task file is given the set it would get.
    TRpProject task;
    EXPECT_TRUE(task.OpenTask(0, folder));
    AuditLevelsOfTask(task);
    task.WriteTaskFile();
    return folder;
  }
  // A task whose sheets all need checking: no database yet.
  std::string TaskWithoutDatabase() {
    const std::string folder = SavableDemo();
    std::filesystem::remove_all(fs::ToNative(folder + "Data"));
    return folder;
  }
  bool Answer(bool yes) {
    TShellSeams seams = ShellSeams();
    seams.AskYesNo = [this, yes](const std::string &text) {
      boxes.push_back("?|" + text);
      return yes;
    };
    SetShellSeams(seams);
    return yes;
  }
  FakeFormulas formulas;
  std::vector<std::string> checked;
};

// A sheet file's bytes with the fields a designer save may change taken
// from another file's.
std::string WithFieldsOf(TRpProject &task, const std::string &bytes, const std::string &model) {
  auto read = [&](const std::string &from) {
    std::unique_ptr<taskmodel::TReport> report = taskmodel::CreateReport(&task);
    rtl::TMemoryStream stream(from);
    taskmodel::ReadReportFromStream(*report, stream, taskmodel::DesignReportFileRules(nullptr));
    return report;
  };
  std::unique_ptr<taskmodel::TReport> report = read(bytes);
  std::unique_ptr<taskmodel::TReport> fields = read(model);
  report->DesignFlag = fields->DesignFlag;
  report->CalcOrder = fields->CalcOrder;
  report->RelationshipRps = fields->RelationshipRps;
  report->auditTagPreSet = fields->auditTagPreSet;
  report->auditHash = fields->auditHash;
  rtl::TMemoryStream out;
  taskmodel::WriteReportToStream(*report, out, taskmodel::DesignReportFileRules(nullptr));
  return out.TakeData();
}

// Opened and saved unchanged, a task keeps every file byte for byte; with
// every sheet checked, each sheet differs at most in the design flag, the
// calculation order, the dependent reports and its audit levels and digest.
TEST_F(TaskSave, UnchangedTasksKeepEveryByte) {
  for (const std::string &folder : {SavableDemo(), TaskWithoutDatabase()}) {
    SCOPED_TRACE(folder);
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, folder));
    const auto before = Snapshot(folder);
    TextProgress progress;
    ASSERT_TRUE(task.SaveTask(&progress)) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(boxes, std::vector<std::string>{});
    const auto after = Snapshot(folder);
    ASSERT_EQ(after.size(), before.size());
    for (const auto &[path, bytes] : before) {
      const bool sheet = path.ends_with(".RPF");
      EXPECT_EQ(sheet ? WithFieldsOf(task, after.at(path), bytes) : after.at(path), bytes) << path;
    }
    EXPECT_TRUE(
        CmpSame(fs::ToNative(task.TaskFilePath()), before.at(fs::ToNative(task.TaskFilePath()))));
    EXPECT_EQ(progress.texts, (std::vector<std::string>{SaveInitText, SaveCheckText, SaveCycleText,
                                                        SaveSheetsText}));
    EXPECT_FALSE(task.IsModified());
  }
}

// Sheets are checked and written when modified, or all of them while the
// task has no database; a check stores the sheet's calculation order.
TEST_F(TaskSave, WhichSheetsAreCheckedAndWritten) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, SavableDemo()));
  TRPForm &sheet = *task.Sheet(1);
  sheet.SetModified(true);
  formulas.orders[sheet.SheetCode()] = "A1 ||B2 ";
  const auto before = Snapshot(task.TaskFolder);
  ASSERT_TRUE(task.SaveTask());
  const auto after = Snapshot(task.TaskFolder);
  for (const auto &[path, bytes] : before)
    EXPECT_EQ(after.at(path) == bytes, path != fs::ToNative(task.SheetFileName(sheet.SheetCode())))
        << path;
  EXPECT_EQ(sheet.Report().CalcOrder, "A1 ||B2 ");
  EXPECT_FALSE(sheet.Modified());

  EXPECT_EQ(checked, std::vector<std::string>{sheet.SheetCode()});

  TRpProject fresh;
  ASSERT_TRUE(fresh.OpenTask(0, TaskWithoutDatabase()));
  checked.clear();
  std::unique_ptr<IFormulaService> service = MakeFormulaService(fresh);
  ASSERT_TRUE(fresh.CheckBeforeSave(*service));
  EXPECT_EQ(checked.size(), static_cast<std::size_t>(fresh.SheetCount()));
}

// Each failing check shows exactly its one message; answered No, nothing
// is written.
TEST_F(TaskSave, FailingChecksSayOneThingAndWriteNothing) {
  struct TCase {
    std::string Name;
    std::function<void(TRpProject &, FakeFormulas &)> Break;
    std::string Box;
  };
  const TCase cases[] = {
      {"sheet formula", [](TRpProject &t, FakeFormulas &f) { f.failIn = t.SheetCode(1); },
       "公式检查|公式非法"},
      {"check raising", [](TRpProject &t, FakeFormulas &f) { f.raiseIn = t.SheetCode(2); },
       ""}, // the sheet's code and the error's text
      {"circle", [](TRpProject &, FakeFormulas &f) { f.circle = true; },
       "公式检查|表间公式定义发现循环调用:B1->A1"},
      {"no totals",
       [](TRpProject &t, FakeFormulas &) {
         for (int i = 0; i < t.SheetCount(); ++i)
           t.Sheet(i)->Report().IsAutoSum = false;
       },
       std::string(SaveTaskCaption) + "|" + NoAutoSumSheetText},
      {"two information sheets",
       [](TRpProject &t, FakeFormulas &) {
         t.Sheet(1)->Report().StoredKindCode = skInfoTable;
         t.Sheet(1)->Report().Kind = taskmodel::rkFixed;
         t.Sheet(1)->Report().Name = t.InfoSheetCode();
         // With a unit-name cell of its own, it passes its own check.
         if (taskmodel::TDataCell *cell = t.Sheet(1)->Report().DataCellByRef(t.Header.UnitNameCell))
           cell->DataType = taskmodel::dtChar;
       },
       std::string(SaveTaskCaption) + "|" + InfoSheetCountText},
      {"calculated indicator",
       [](TRpProject &t, FakeFormulas &) {
         taskmodel::TCalcItem item;
         item.Name = "坏指标";
         item.Formula = "坏+1";
         t.Header.CalcItems.push_back(item);
       },
       std::string(SaveTaskCaption) + "|" + CalcItemsInvalidText},
      {"audit detail sheet",
       [](TRpProject &t, FakeFormulas &) { t.Options().AuditDetailRpt = t.SheetCode(1); },
       std::string(SaveTaskCaption) + "|" + AuditDetailInvalidText},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = TaskWithoutDatabase();
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, folder));
    formulas = FakeFormulas();
    c.Break(task, formulas);
    Answer(false);
    boxes.clear();
    const auto before = Snapshot(folder);
    EXPECT_FALSE(task.SaveTask());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0],
              c.Box.empty() ? "错误|" + task.SheetCode(2) + ": 表元A1的公式无法检查" : c.Box);
    EXPECT_EQ(boxes[1], std::string("?|") + ForceSaveText);
    EXPECT_EQ(Snapshot(folder), before);
  }
}

// Saved anyway, the task is stored invalid: the runtime's reader refuses
// it, and the next save checks and writes every sheet.
TEST_F(TaskSave, AForcedSaveStoresTheTaskInvalid) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, SavableDemo()));
  formulas.circle = true;
  Answer(true);
  ASSERT_TRUE(task.SaveTask());
  const std::string bytes = testsupport::ReadFileBytes(fs::ToNative(task.TaskFilePath()));
  rtl::TMemoryStream stream(bytes);
  taskmodel::TTaskHeader header;
  EXPECT_THROW(taskmodel::ReadTaskHeader(stream, header, nullptr), taskmodel::ETASKERROR);
  EXPECT_FALSE(task.IsValid());

  formulas.circle = false;
  checked.clear();
  boxes.clear();
  ASSERT_TRUE(task.SaveTask());
  EXPECT_EQ(checked.size(), static_cast<std::size_t>(task.SheetCount()));
  EXPECT_TRUE(task.IsValid());
  TRpProject reopened;
  ASSERT_TRUE(reopened.OpenTask(0, task.TaskFolder));
  EXPECT_TRUE(reopened.IsValid());
}

// The information sheet must name its unit-name cell, where the runtime
// keeps each unit's name: a task saved without one is offered the cell
// captioned "单位名称"; declined, the save stops there and writes nothing.
TEST_F(TaskSave, AnInformationSheetWithoutItsUnitNameCellIsOfferedOneOrRefused) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    const std::string folder = TaskWithoutDatabase();
    TRpProject task;
    ASSERT_TRUE(task.OpenTask(0, folder));
    const std::string named = task.Header.UnitNameCell;
    ASSERT_FALSE(named.empty());
    task.Header.UnitNameCell.clear();
    Answer(yes);
    boxes.clear();
    const auto before = Snapshot(folder);
    const std::string offer =
        "?|未正确设置单位名称表元,您需要系统自动将" + named + "设为单位名称表元吗?";
    if (!yes) {
      EXPECT_FALSE(task.SaveTask());
      EXPECT_EQ(boxes,
                (std::vector<std::string>{offer, std::string("错误|") + UnitNameCellMissingText,
                                          std::string("?|") + ForceSaveText}));
      EXPECT_EQ(Snapshot(folder), before);
      continue;
    }
    ASSERT_TRUE(task.SaveTask());
    EXPECT_EQ(boxes, std::vector<std::string>{offer});
    TRpProject reopened;
    ASSERT_TRUE(reopened.OpenTask(0, folder));
    EXPECT_TRUE(reopened.IsValid());
    EXPECT_EQ(reopened.Header.UnitNameCell, named);
  }
}

// A write failing half-way leaves every file of the task as it was; the
// save says why and returns false.
TEST_F(TaskSave, AFailedWriteLeavesTheOldTaskWhole) {
  const std::string folder = TaskWithoutDatabase();
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, folder));
  for (int i = 0; i < task.SheetCount(); ++i) {
    task.Sheet(i)->Report().DetailName += "改";
    task.Sheet(i)->SetModified(true);
  }
  task.Header.TaskCaption += "改";
  task.Modified = true;
  // The last sheet's file cannot be replaced: a folder holding a file
  // stands in its place.
  const std::string last = fs::ToNative(task.SheetFileName(task.SheetCode(task.SheetCount() - 1)));
  std::filesystem::remove(last);
  std::filesystem::create_directories(last);
  testsupport::WriteFileBytes(std::filesystem::path(last) / "x", "x");
  const auto before = Snapshot(folder);
  boxes.clear();
  EXPECT_FALSE(task.SaveTask());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(std::string(SaveTaskCaption) + "|", 0), 0u) << boxes[0];
  EXPECT_EQ(Snapshot(folder), before);
  EXPECT_TRUE(task.IsModified());
}

// In cell-picking mode nothing is written.
TEST_F(TaskSave, CellPickingModeWritesNothing) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, TaskWithoutDatabase()));
  TShellSeams seams = ShellSeams();
  seams.InCellPickingMode = [] { return true; };
  SetShellSeams(seams);
  const auto before = Snapshot(task.TaskFolder);
  EXPECT_FALSE(task.SaveTask());
  EXPECT_EQ(Snapshot(task.TaskFolder), before);
}

// Formulas carry their cell-id tags in memory only.
TEST_F(TaskSave, TagsStayOutOfTheFiles) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, SavableDemo()));
  TRPForm &sheet = *task.Sheet(1);
  taskmodel::TDataCell *cell = sheet.Report().DataCells.front();
  const std::string tagged = "B2\x06"
                             "7+1";
  cell->FormulaZz = tagged;
  taskmodel::TCalcItem item;
  item.Name = "指标";
  item.Formula = tagged;
  task.Header.CalcItems.push_back(item);
  sheet.SetModified(true);
  ASSERT_TRUE(task.SaveTask());
  EXPECT_EQ(cell->FormulaZz, tagged);
  EXPECT_EQ(task.Header.CalcItems.back().Formula, tagged);
  for (const std::string &file : {task.SheetFileName(sheet.SheetCode()), task.TaskFilePath()}) {
    const std::string bytes = testsupport::ReadFileBytes(fs::ToNative(file));
    EXPECT_EQ(bytes.find("B2\x06"), std::string::npos) << file;
    EXPECT_NE(bytes.find("B2+1"), std::string::npos) << file;
  }
}

// An audit-detail sheet is a record table whose data row holds the six
// fields, in any case; one that is gone is forgotten.
TEST_F(TaskSave, AuditDetailCandidates) {
  TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, SavableDemo()));
  struct TCase {
    std::vector<std::string> Fields;
    int Kind;
    bool Passes;
  };
  const TCase cases[] = {
      {{"RPNAME", "PLANARKEY", "AUDITTAG", "AUDITEXP", "AUDITNOTE", "AUDITINFO"},
       skVarLength,
       true},
      {{"rpname", "planarkey", "audittag", "auditexp", "auditnote", "auditinfo", "MORE"},
       skVarLength,
       true},
      {{"RPNAME", "PLANARKEY", "AUDITTAG", "AUDITEXP", "AUDITNOTE"}, skVarLength, false},
      {{"RPNAME", "PLANARKEY", "AUDITTAG", "AUDITEXP", "AUDITNOTE", "AUDITINFO"}, skBasic, false},
  };
  for (const TCase &c : cases) {
    std::unique_ptr<TRPForm> sheet =
        task.NewSheet("SHMX", c.Kind, 2, static_cast<int>(c.Fields.size()));
    for (std::size_t i = 0; i < c.Fields.size(); ++i) {
      TRPCell *cell = sheet->Grid().Cell(2, static_cast<int>(i) + 1);
      cell->MakeDataCell();
      cell->Data().Def()->SetExtraText(&taskmodel::TDataCellExtras::DBFieldName, c.Fields[i]);
    }
    for (int col = 1; col <= sheet->Grid().Cols(); ++col)
      sheet->Grid().Cell(1, col)->MakeFixed("标题", false);
    EXPECT_EQ(task.IsAuditDetailCandidate(*sheet), c.Passes) << c.Fields.front() << c.Kind;
  }
  // A name that lists no sheet is forgotten without a word.
  task.Options().AuditDetailRpt = "NOSUCH";
  boxes.clear();
  ASSERT_TRUE(task.SaveTask());
  EXPECT_EQ(boxes, std::vector<std::string>{});
  EXPECT_EQ(task.Options().AuditDetailRpt, "");
}

} // namespace
} // namespace designer::model::testing
