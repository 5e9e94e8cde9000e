// The colour, formula-browser, calculated-indicator and related-task
// commands driven through the frame's actions on an open task: what each
// stores, the undo step it leaves and what a cancelled dialog leaves; the
// three refusals of "万元表转成角分表"; an alignment undone and redone.
#include "designer/shell/task_dialog_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "analysis/forms/filter_forms.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/compiler/formula_rewrite.h"
#include "calc/forms/formula_viewer_window.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/formula_service.h"
#include "designer/model/model_formula_service.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/task_undo.h"
#include "designer/shell/default_commands.h"
#include "designer/shell/editing_commands.h"
#include "designer/shell/merge_commands.h"
#include "designer/shell/sheet_edit_commands.h"
#include "designer/shell/undo_commands.h"
#include "designer/surface/sheet_magnitude.h"
#include "exchange/maintenance/related_task_form.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/properties/prop_scheme_dialogs.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"
#include "totals/forms/calc_items_form.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;
using testsupport::TScriptedDialogs;

class TaskDialogCommandsTest : public TaskFrameFixture {
protected:
  void InstallCommands() override {
    designer::formula::InstallFormulaService();
    InstallUndoCommands(*form, *commands);
    editing = InstallEditingCommands(*form, *commands);
    defaults = InstallDefaultCommands(*form, *commands);
    dialogs = InstallTaskDialogCommands(*form, *commands);
    merges = InstallMergeCommands(*form, *commands);
    sheetEdits = InstallSheetEditCommands(*form, *commands);
  }
  void ReleaseCommands() override {
    sheetEdits.reset();
    merges.reset();
    dialogs.reset();
    defaults.reset();
    editing.reset();
  }
  void SetUp() override {
    TaskFrameFixture::SetUp();
    builder::BuiltTask task;
    task.name = "DLG";
    task.caption = "对话";
    builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
    units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}},
                  {"人数", taskmodel::dtNumeric, 10, 0, {}, {}, {}}};
    builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
    sheet.rows = {{"收入"}, {"支出"}, {"合计", taskmodel::dtNumeric, 14, 2, "B2+B3", {}, {}}};
    sheet.checks = {{"B4>=0", "合计不能为负", {}, false}};
    task.reports = {units, sheet};
    view = OpenSheet(task, "B1");
    ASSERT_NE(view, nullptr);
    taskmodel::GetUndoFactory().Clear();
  }

public:
  using TaskFrameFixture::folder;
  model::TRpProject &Task() { return commands->Window()->Task(); }
  taskmodel::TReport &Report() { return view->Sheet().Report(); }
  std::vector<std::string> Steps() { return taskmodel::GetUndoFactory().UndoDescriptions(); }
  void Trigger(const char *name) {
    QAction *action = form->Action(name);
    ASSERT_TRUE(action) << name;
    action->setEnabled(true);
    action->trigger();
  }
  // The task's last step is the one named: undone, the task file is as
  // `before`; redone and undone again, as after the step and as before.
  void ExpectTaskStepUndone(const char *step, const std::string &before) {
    ASSERT_EQ(Steps(), std::vector<std::string>{step});
    const std::string after = Task().TaskFileBytes();
    ASSERT_NE(after, before);
    form->RunCommand("undo");
    EXPECT_EQ(Task().TaskFileBytes(), before);
    form->RunCommand("Redo");
    EXPECT_EQ(Task().TaskFileBytes(), after);
    form->RunCommand("undo");
  }
  static TScriptedDialogs::Answer Click(QMessageBox::StandardButton button) {
    return [button](QDialog &box) { static_cast<QMessageBox &>(box).button(button)->click(); };
  }

  std::unique_ptr<TEditingCommands> editing;
  std::unique_ptr<TDefaultCommands> defaults;
  std::unique_ptr<TTaskDialogCommands> dialogs;
  std::unique_ptr<TMergeCommands> merges;
  std::unique_ptr<TSheetEditCommands> sheetEdits;
  editor::TRPForm *view = nullptr;
};

// "报表配色方案" is one undo step "配色方案" on OK and none on Cancel;
// "报表背景颜色(&B)" sets the sheet's colour, shown beside the grid, and
// leaves no undo step.
TEST_F(TaskDialogCommandsTest, ColourCommandsStoreWhatTheDialogGives) {
  const ::sheet::TColorPlan before = ::sheet::ColorPlanOf(Report());
  struct Case {
    const char *command;
    bool accept;
    std::function<void(QDialog &)> change; // on the dialog before it closes
    std::function<void(TaskDialogCommandsTest &)> check;
    std::vector<std::string> steps; // the undo list afterwards
  };
  auto pickWhite = [](QDialog &dialog) {
    auto &colours = static_cast<::sheet::TFormColor &>(dialog);
    colours.DataList()->setCurrentIndex(2); // 白色
    emit colours.DataList()->activated(2);
  };
  const std::vector<Case> cases = {
      {"CellColor",
       false,
       pickWhite,
       [&](TaskDialogCommandsTest &t) {
         EXPECT_EQ(::sheet::ColorPlanOf(t.Report()).DataScheme, before.DataScheme);
       },
       {}},
      {"CellColor",
       true,
       pickWhite,
       [&](TaskDialogCommandsTest &t) {
         EXPECT_EQ(::sheet::ColorPlanOf(t.Report()).DataScheme, 2);
         EXPECT_TRUE(t.view->Sheet().Modified());
       },
       {"配色方案"}},
      {"SetRPBKColor",
       false,
       [](QDialog &dialog) {
         static_cast<QColorDialog &>(dialog).setCurrentColor(QColor(255, 255, 192));
       },
       [](TaskDialogCommandsTest &t) { EXPECT_EQ(t.Report().Color, 0xFFFFFF); },
       {"配色方案"}},
      {"SetRPBKColor",
       true,
       [](QDialog &dialog) {
         static_cast<QColorDialog &>(dialog).setCurrentColor(QColor(255, 255, 192));
       },
       [](TaskDialogCommandsTest &t) {
         EXPECT_EQ(t.Report().Color, 0xC0FFFF); // stored as blue, green, red
         EXPECT_EQ(t.view->viewport()->palette().color(QPalette::Window), QColor(255, 255, 192));
       },
       {"配色方案"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.accept ? " OK" : " Cancel"));
    {
      TScriptedDialogs boxes;
      boxes.Then([&c](QDialog &dialog) {
        c.change(dialog);
        testsupport::SavePicture(dialog, std::string("designer_") + c.command);
        if (c.accept)
          dialog.accept();
        else
          dialog.reject();
      });
      Trigger(c.command);
    }
    c.check(*this);
    EXPECT_EQ(Steps(), c.steps);
  }
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(::sheet::ColorPlanOf(Report()).DataScheme, before.DataScheme);
}

// "浏览公式" shows the task's formulas without their cell-id tags and
// gives the tags back afterwards.
TEST_F(TaskDialogCommandsTest, TheFormulaBrowserShowsPlainFormulas) {
  taskmodel::TDataCell *total = Report().DataCellByRef("B4");
  ASSERT_TRUE(total);
  const std::unique_ptr<model::IFormulaService> service = model::MakeFormulaService(Task());
  ASSERT_TRUE(service);
  total->FormulaZz = service->TagCellIds(Report(), "B4", "B2+B3");
  ASSERT_NE(total->FormulaZz.find(calc::kCellIdTag), std::string::npos);
  const std::string tagged = total->FormulaZz;
  QStringList shown;
  {
    TScriptedDialogs boxes;
    boxes.Then([&shown](QDialog &dialog) {
      auto &viewer = static_cast<calc::forms::TFormFormula &>(dialog);
      viewer.Tree().expandAll();
      for (QTreeWidgetItemIterator it(&viewer.Tree()); *it; ++it)
        shown << (*it)->text(0);
      testsupport::SavePicture(dialog, "designer_TFormFormula");
      dialog.reject();
    });
    Trigger("viewformula");
  }
  const QString joined = shown.join(QLatin1Char('\n'));
  EXPECT_TRUE(joined.contains(QStringLiteral("B4:=B2+B3"))) << joined.toStdString();
  EXPECT_FALSE(joined.contains(QChar(calc::kCellIdTag)));
  EXPECT_EQ(total->FormulaZz, tagged);
  EXPECT_TRUE(Steps().empty());
}

// "计算指标": an indicator imported and saved is the task's, one undo step
// "编辑计算指标" that gives the task file back as it was; a cancelled
// window leaves the list as it was and no step.
TEST_F(TaskDialogCommandsTest, CalculatedIndicatorsAreStoredOnSave) {
  const std::string before = Task().TaskFileBytes();
  const std::string file = (dir.path() / "items.txt").string();
  fs::ReplaceFile(fs::FromNative(file), std::string("人数合计\tB3\t0\t\r\n"));
  {
    TScriptedDialogs boxes;
    boxes.Then([](QDialog &dialog) { dialog.reject(); });
    Trigger("jszb");
  }
  EXPECT_TRUE(Task().Header.CalcItems.empty());
  EXPECT_TRUE(Steps().empty());
  Task().Modified = false;
  {
    TScriptedDialogs boxes;
    boxes
        .Then([&file](QDialog &dialog) {
          auto &items = static_cast<totals::TfrmCalcitems &>(dialog);
          items.ImportFrom(fs::FromNative(file));
          testsupport::SavePicture(dialog, "designer_TfrmCalcitems");
          dialog.accept();
        })
        .Then([](QDialog &box) { box.accept(); }) // "成功导入1条计算指标!"
        .Then(Click(QMessageBox::Yes));           // "计算指标已改变,是否保存设置？"
    Trigger("jszb");
  }
  ASSERT_EQ(Task().Header.CalcItems.size(), 1u);
  EXPECT_EQ(Task().Header.CalcItems[0].Name, "人数合计");
  EXPECT_EQ(Task().Header.CalcItems[0].Formula, "B3");
  EXPECT_TRUE(Task().Modified);
  ExpectTaskStepUndone(model::CalcItemsUndoText, before);
  EXPECT_TRUE(Task().Header.CalcItems.empty());
}

// "定义关联任务": the list dialog over the task's list; an entry added and
// confirmed is kept for the task file in one undo step "关联任务", a
// cancel keeps nothing.
TEST_F(TaskDialogCommandsTest, RelatedTasksAreEditedOnTheTasksList) {
  const std::string before = Task().TaskFileBytes();
  auto addOne = [](QDialog &dialog) {
    auto &list = static_cast<exchange::maintenance::TFormRelTask &>(dialog);
    list.EditEntry = [](int, taskmodel::TRelTask &entry) {
      entry.Guid = "{0B0C2D3E-1111-2222-3333-444455556666}";
      entry.Alias = "上年";
      entry.SetCaptionAndVersion("上年任务", "1");
      return true;
    };
    list.Add();
    testsupport::SavePicture(dialog, "designer_TFormRelTask");
  };
  {
    TScriptedDialogs boxes;
    boxes.Then([&](QDialog &dialog) {
      addOne(dialog);
      dialog.reject();
    });
    Trigger("defrelpro");
  }
  EXPECT_EQ(Task().Header.RelatedTasks.Count(), 0);
  EXPECT_TRUE(Steps().empty());
  {
    TScriptedDialogs boxes;
    boxes.Then([&](QDialog &dialog) {
      addOne(dialog);
      static_cast<exchange::maintenance::TFormRelTask &>(dialog).Confirm();
    });
    Trigger("defrelpro");
  }
  ASSERT_EQ(Task().Header.RelatedTasks.Count(), 1);
  EXPECT_EQ(Task().Header.RelatedTasks.Item(0).Alias, "上年");
  EXPECT_TRUE(Task().Modified);
  ExpectTaskStepUndone(model::RelatedTasksUndoText, before);
  EXPECT_EQ(Task().Header.RelatedTasks.Count(), 0);
}

// "过滤条件管理器": a filter added through the condition editor compiles
// against the information sheet, becomes the task's and is written to its
// filter file on "确定"; a condition that gives no logical keeps the editor
// open with its message.
TEST_F(TaskDialogCommandsTest, TheFilterManagerKeepsTheTasksFilters) {
  const std::string file = Task().TaskFolder + "_Resource\\Filter2.sys";
  fs::DeleteFile(file);
  TScriptedDialogs boxes;
  auto fill = [](const char *condition) {
    return [condition](QDialog &dialog) {
      auto &editor = static_cast<analysis::forms::Tfrmfiltercondition &>(dialog);
      editor.NameEdit->setText(gbk::ToQString("大单位"));
      editor.ReportBox->setCurrentIndex(0);
      editor.ConditionEdit->setText(QString::fromLatin1(condition));
      editor.accept();
    };
  };
  boxes
      .Then([](QDialog &dialog) {
        auto &manager = static_cast<analysis::forms::TfrmManageFilter2 &>(dialog);
        manager.AddButton->click(); // the editor: first a number, then a test
        testsupport::SavePicture(dialog, "designer_TfrmManageFilter2");
        dialog.accept();
      })
      .Then([&](QDialog &dialog) {
        fill("B3+1")(dialog);
        if (dialog.result() != QDialog::Accepted)
          fill("B3>100")(dialog);
      })
      .Then([](QDialog &box) { box.accept(); }); // the refusal of "B3+1"
  Trigger("afiltermanage");
  ASSERT_EQ(Task().Filters.Count(), 1);
  EXPECT_EQ(Task().Filters.Items(0).name, "大单位");
  EXPECT_EQ(Task().Filters.Items(0).zzexp, "B3>100");
  EXPECT_FALSE(calc::IsFailedCompile(Task().Filters.Items(0).hzexp));
  EXPECT_TRUE(fs::FileExists(file));
}

// Merging asks first (No leaves no step), splitting does not; each is one
// undo step that gives the blocks back; adding a row is one step too.
TEST_F(TaskDialogCommandsTest, MergesAndRowsThroughTheFrame) {
  model::TRPdatagrid &grid = view->Sheet().Grid();
  struct Case {
    const char *command;
    model::TSel block;
    QMessageBox::StandardButton answer; // NoButton: no question
    const char *question;
    bool mergedAfter; // whether A3 lies in A2's block afterwards
    const char *undo;
  };
  const std::vector<Case> cases = {
      {"AllCombi", {2, 3, 1, 1}, QMessageBox::No, MergeAllQuestion, false, nullptr},
      {"AllCombi", {2, 3, 1, 1}, QMessageBox::Yes, MergeAllQuestion, true, "合并表元"},
      {"SplitBk", {2, 3, 1, 1}, QMessageBox::NoButton, nullptr, false, "拆分表元"},
      {"RowCombi", {2, 3, 1, 1}, QMessageBox::Yes, MergeRowsQuestion, true, "行合并"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.undo ? c.undo : " refused"));
    const bool mergedBefore = !grid.IsMainCell(3, 1);
    grid.SetSelection(c.block.Top, c.block.Bottom, c.block.Left, c.block.Right);
    const std::vector<std::string> before = Steps();
    {
      TScriptedDialogs boxes;
      if (c.question)
        boxes.Then(Click(c.answer));
      Trigger(c.command);
      if (c.question) {
        EXPECT_EQ(gbk::FromQString(boxes.texts.at(0)), c.question);
      }
    }
    EXPECT_EQ(!grid.IsMainCell(3, 1), c.mergedAfter);
    std::vector<std::string> after = before;
    if (c.undo) {
      after.insert(after.begin(), c.undo);
      EXPECT_EQ(Steps(), after);
      Trigger("undo");
      EXPECT_EQ(!grid.IsMainCell(3, 1), mergedBefore);
      Trigger("Redo");
      EXPECT_EQ(!grid.IsMainCell(3, 1), c.mergedAfter);
    }
    EXPECT_EQ(Steps(), after);
  }
  // "增加行(&Z)" with the dialog's proposal: one row more, one step.
  const int rows = grid.Rows();
  {
    TScriptedDialogs boxes;
    boxes.Then([](QDialog &dialog) { dialog.accept(); });
    Trigger("AddRowAT");
  }
  EXPECT_EQ(grid.Rows(), rows + 1);
  EXPECT_EQ(Steps().front(), "增加行");
  Trigger("undo");
  EXPECT_EQ(grid.Rows(), rows);
}

// "检查报表内的所有公式" says when the sheet passed; "状态行(&S)" hides and
// shows the task window's status line.
TEST_F(TaskDialogCommandsTest, FormulaCheckAndStatusLine) {
  {
    TScriptedDialogs boxes;
    boxes.Then([](QDialog &box) { box.accept(); });
    Trigger("CheckRpExps");
    EXPECT_EQ(gbk::FromQString(boxes.texts.at(0)), SheetFormulasPassedText);
  }
  auto *status = commands->Window()->findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
  ASSERT_TRUE(status);
  ASSERT_TRUE(form->Action("StateBar")->isChecked());
  Trigger("StateBar");
  EXPECT_TRUE(status->isHidden());
  Trigger("StateBar");
  EXPECT_FALSE(status->isHidden());
}

// "万元表转成角分表" refuses a registered task, a task without a 万元
// sheet and a derived task, each with its own message and nothing changed.
TEST_F(TaskDialogCommandsTest, TheYuanConversionRefusesWithItsThreeMessages) {
  struct Case {
    const char *name;
    std::function<void(TaskDialogCommandsTest &)> arrange;
    const char *message;
  };
  auto markWan = [](TaskDialogCommandsTest &t) {
    auto head = std::make_unique<taskmodel::THeadCell>(&t.Report());
    head->HeadMainCell()->Name = "HH1";
    head->HeadMainCell()->Kind = taskmodel::ckText;
    head->HeadMainCell()->Text = "单位：万元";
    head->HeadMainCell()->Rect = {10, 10, 120, 30};
    t.Report().Labels().AddHeadCell(std::move(head));
    t.Report().AdjustDatahead = "HH1";
    t.Report().NeedAdjust = true;
    ASSERT_TRUE(surface::IsMagnitudeInWan(t.view->Sheet()));
  };
  const std::vector<Case> cases = {
      {"no 万元 sheet", nullptr, surface::NotWanYuanTaskText},
      {"derived",
       [&](TaskDialogCommandsTest &t) {
         markWan(t);
         t.Task().RegInfo.IsInherited = true;
       },
       surface::InheritedNoYuanText},
      {"registered",
       [](TaskDialogCommandsTest &t) {
         const std::filesystem::path main = t.folder / "Data" / "Main";
         std::filesystem::create_directories(main);
         fs::ReplaceFile(
             fs::FromNative((main / (t.Task().InfoSheetCodeStored() + ".dbf")).string()),
             std::string("x"));
       },
       surface::RegisteredNoYuanText},
  };
  const int len = Report().DataCellByRef("B2")->Len;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.arrange)
      c.arrange(*this);
    TScriptedDialogs boxes;
    boxes.Then(Click(QMessageBox::Ok));
    Trigger("wanyuan2yuan");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(gbk::FromQString(boxes.texts[0]), c.message);
    EXPECT_EQ(Report().DataCellByRef("B2")->Len, len);
    EXPECT_TRUE(Steps().empty());
  }
}

// Right alignment undone and redone through the frame's undo commands.
TEST_F(TaskDialogCommandsTest, ARightAlignmentIsRedone) {
  model::TRPdatagrid &grid = view->Sheet().Grid();
  grid.SetSelection(2, 3, 1, 2);
  const int was = grid.Cell(2, 1)->Layout().Horizontal();
  ASSERT_NE(was, 2);
  auto *right = qobject_cast<QToolButton *>(form->ToolWidget("RightButton"));
  ASSERT_TRUE(right);
  right->setEnabled(true);
  right->click();
  ASSERT_EQ(Steps(), std::vector<std::string>{"居右对齐"});
  EXPECT_EQ(grid.Cell(2, 1)->Layout().Horizontal(), 2);
  EXPECT_EQ(grid.Cell(3, 2)->Layout().Horizontal(), 2);
  Trigger("undo");
  EXPECT_EQ(grid.Cell(2, 1)->Layout().Horizontal(), was);
  Trigger("Redo");
  EXPECT_EQ(grid.Cell(2, 1)->Layout().Horizontal(), 2);
  EXPECT_EQ(grid.Cell(3, 2)->Layout().Horizontal(), 2);
  EXPECT_EQ(Steps(), std::vector<std::string>{"居右对齐"});
  // Behind a font step, both taken back and given again by the drop-downs.
  auto *bold = qobject_cast<QToolButton *>(form->ToolWidget("BoldButton"));
  bold->setEnabled(true);
  bold->click();
  right->click(); // released: sets nothing
  right->click();
  ASSERT_EQ(Steps(), (std::vector<std::string>{"居右对齐", "字体改为粗体", "居右对齐"}));
  grid.SetSelection(2, 3, 1, 2);
  QMenu *undo = editing->UndoMenu();
  emit undo->aboutToShow();
  undo->actions().at(2)->trigger();
  EXPECT_EQ(grid.Cell(2, 1)->Layout().Horizontal(), was);
  QMenu *redo = editing->RedoMenu();
  emit redo->aboutToShow();
  redo->actions().at(2)->trigger();
  EXPECT_EQ(grid.Cell(2, 1)->Layout().Horizontal(), 2);
  EXPECT_TRUE(grid.Cell(2, 1)->Layout().Font().Style & taskmodel::fsBold);
}

} // namespace
} // namespace designer::shell
