#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>

#include "designer/common/command_line.h"
#include "designer/formula/block_indicators.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/block_zb_form.h"
#include "designer/formula/forms/edit_zb_form.h"
#include "designer/formula/forms/indicator_template_form.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/indicator_commands.h"
#include "designer/shell/main_form.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_editing.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;
using formula::forms::TfrmEditZb;
using formula::forms::TGetBlockZbForm;

// ZB: the unit list, the source B1 (收入 number, 人数 integer, 名称 text in
// B2..B4) and the list query LQ: its caption in A1, row labels in A2..A4
// and two data columns B and C.
builder::BuiltTask IndicatorTask() {
  builder::BuiltTask task;
  task.name = "ZB";
  task.caption = "指标";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  builder::BuiltReport source{"B1", "表一", taskmodel::rkFixed, {}, {}};
  source.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                 {"人数", taskmodel::dtInteger, 8, 0, {}, {}, {}},
                 {"名称", taskmodel::dtChar, 20, 0, {}, {}, {}}};
  builder::BuiltReport list{"LQ", "清单", taskmodel::rkList, {}, {}};
  list.rows = {{"甲", taskmodel::dtChar, 20, 0, {}, {}, {}},
               {"乙", taskmodel::dtChar, 20, 0, {}, {}, {}},
               {"丙", taskmodel::dtChar, 20, 0, {}, {}, {}}};
  list.valueColumns = 2;
  task.reports = {units, source, list};
  return task;
}

testsupport::TScriptedDialogs::Answer Answer(QMessageBox::StandardButton button) {
  return [button](QDialog &dialog) {
    auto &box = static_cast<QMessageBox &>(dialog);
    ASSERT_TRUE(box.button(button)) << box.text().toStdString();
    box.button(button)->click();
  };
}

std::string Text(const QLineEdit *edit) {
  return gbk::FromQString(edit->text());
}

class IndicatorCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    win::SetSettingsFolder(dir.file("corvane"));
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    InstallDesignerBoxes();
    designer::common::DesignerCommandLine() = {};
    form = std::make_unique<TMainForm>();
    commands = InstallTaskCommands(*form);
    templates = std::make_unique<formula::TFxqmodelfactory>(
        fs::FromNative(dir.file("inst")) + "\\", fs::FromNative(dir.file("user")) + "\\");
    indicators = InstallIndicatorCommands(*form, *commands, *templates);
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    const std::filesystem::path folder = builder::BuildTask(dir.path() / "tasks", IndicatorTask());
    ASSERT_TRUE(commands->OpenTaskFolder(fs::FromNative(folder.string()) + "\\"));
    TChildForm &window = *commands->Window();
    list = window.WindowOf(*window.Task().SheetByName("LQ"));
    source = &window.Task().SheetByName("B1")->Report();
    ASSERT_NE(list, nullptr);
    auto *query =
        dynamic_cast<taskmodel::TanalyseListObj *>(list->Sheet().Report().AnalyseObj.get());
    ASSERT_NE(query, nullptr);
    query->PlanarRpf = "B1";
    window.ShowSheet(list);
  }
  void TearDown() override {
    taskmodel::Messenger().SetCellPickHandler(nullptr);
    indicators.reset();
    commands.reset();
    form.reset();
    model::SetShellSeams({});
    win::SetSettingsFolder("");
  }

  model::TRPdatagrid &Grid() { return list->Sheet().Grid(); }
  // The indicator of LQ's cell; empty when it has none.
  std::string ZbOf(const char *name) {
    const taskmodel::TDataCell *data = list->Sheet().Report().DataCellByRef(name);
    const auto *zb =
        data ? dynamic_cast<const taskmodel::TZb *>(data->LinkedObject.get()) : nullptr;
    return zb ? zb->Name : std::string();
  }
  const taskmodel::TZb *Zb(const char *name) {
    const taskmodel::TDataCell *data = list->Sheet().Report().DataCellByRef(name);
    return data ? dynamic_cast<const taskmodel::TZb *>(data->LinkedObject.get()) : nullptr;
  }
  // A click on B1's cell of that grid row and column, as the surface tells it.
  void Click(int row, int col) {
    taskmodel::Messenger().NotifyCellsPicked(formula::HubSheetOfReport(source),
                                             {col - 1, row - 1, 1, 1});
  }

  testsupport::TempDir dir;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TTaskCommands> commands;
  std::unique_ptr<formula::TFxqmodelfactory> templates;
  std::unique_ptr<TIndicatorCommands> indicators;
  editor::TRPForm *list = nullptr;
  taskmodel::TReport *source = nullptr;
};

// The grid a block makes: header texts fixed, entries for the data cells,
// a thin extra header where the block has none; a fixed cell inside the
// block and a merged data block are refused.
TEST_F(IndicatorCommandTest, TheBlockBecomesAGridOfHeadersAndEntries) {
  struct Case {
    model::TSel block;
    int rows, cols;
    bool extraRow, extraCol;
  };
  for (const Case &c :
       {Case{{1, 4, 1, 3}, 4, 3, false, false}, Case{{2, 4, 2, 3}, 4, 3, true, true},
        Case{{2, 4, 1, 3}, 4, 3, true, false}}) {
    EXPECT_EQ(formula::TBlockZbGrid::CheckBlock(Grid(), c.block), "");
    formula::TBlockZbGrid grid(list->Sheet(), c.block);
    EXPECT_EQ(grid.Rows(), c.rows);
    EXPECT_EQ(grid.Cols(), c.cols);
    EXPECT_EQ(grid.ExtraRow(), c.extraRow);
    EXPECT_EQ(grid.ExtraCol(), c.extraCol);
    EXPECT_EQ(grid.ColWidth(0), c.extraCol ? 5 : Grid().ColWidth(1));
    // The first entry is current: B2 in each case.
    EXPECT_EQ(grid.At(grid.Row, grid.Col).Cell->CellName(), "B2");
  }
  formula::TBlockZbGrid whole(list->Sheet(), {1, 4, 1, 3});
  EXPECT_EQ(whole.At(2, 0).Text, "乙");
  EXPECT_FALSE(whole.Selectable(2, 0));
  EXPECT_TRUE(whole.Selectable(3, 2));

  // A fixed cell off the first row and column; a merged block of data cells.
  Grid().Cell(3, 3)->MakeFixed("X", false);
  EXPECT_EQ(formula::TBlockZbGrid::CheckBlock(Grid(), {1, 4, 1, 3}), formula::BlockFixedCellText);
  EXPECT_EQ(formula::TBlockZbGrid::CheckBlock(Grid(), {1, 4, 1, 2}), "");
  Grid().SetSelection(2, 2, 2, 3);
  ASSERT_TRUE(Grid().CombineAll());
  EXPECT_EQ(formula::TBlockZbGrid::CheckBlock(Grid(), {2, 2, 2, 3}), formula::BlockMergedCellText);
}

// Picks move right and wrap on a wide grid, move down on a one-column grid
// and stay at the last entry; lines paste along the row when the entry to
// the right takes them, else down the column.
TEST_F(IndicatorCommandTest, PicksAndPastesMoveThroughTheEntries) {
  formula::TBlockZbGrid wide(list->Sheet(), {1, 4, 1, 3});
  const std::pair<int, int> wideSteps[] = {{1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 2}};
  for (const auto &[row, col] : wideSteps) {
    wide.Picked("B1->B2");
    EXPECT_EQ(std::make_pair(wide.Row, wide.Col), std::make_pair(row, col));
  }
  formula::TBlockZbGrid narrow(list->Sheet(), {1, 4, 1, 2});
  for (int row : {2, 3, 3}) {
    narrow.Picked("B1->B3");
    EXPECT_EQ(std::make_pair(narrow.Row, narrow.Col), std::make_pair(row, 1));
  }

  formula::TBlockZbGrid grid(list->Sheet(), {1, 4, 1, 3});
  EXPECT_EQ(grid.Paste("A\r\nB\r\nC\r\n"), 2); // along row 1: B2, C2
  EXPECT_EQ(grid.At(1, 1).Text, "A");
  EXPECT_EQ(grid.At(1, 2).Text, "B");
  grid.Col = 2;
  EXPECT_EQ(grid.Paste("X\nY\nZ\nW"), 3); // down column C from C2
  EXPECT_EQ(grid.At(3, 2).Text, "Z");
  EXPECT_EQ(grid.Paste("  \r\n"), 0);
}

TEST(BlockZbHint, TheHintNamesTheAllowedTypes) {
  struct Case {
    const char *allowed, *hint;
  };
  for (const Case &c : {
           Case{"CDHINOPZ", "指标必须为数据表页的字符型 整型 浮点型 变长表合计行以及计算指标!"},
           Case{"CDHINOZ", "指标必须为数据表页的字符型 整型 浮点型 "
                           "变长表合计行以及计算指标且不能为变长表数据表元!"},
           Case{"AZ", "指标必须为报表的计算指标且不能为变长表数据表元!"},
           Case{"NP", "指标必须为数据表页的浮点型!"},
           Case{"DO", ""},
       })
    EXPECT_EQ(formula::BlockZbTypeHint(c.allowed), c.hint) << c.allowed;
}

// "拾取指标" with a block: cells picked on the source sheet fill the
// entries, a label of it is refused, lines are pasted, the ellipsis opens
// "编辑指标" for a method; Yes on closing writes the indicators, typed
// after their cells, in one undo step; No leaves every cell unchanged.
TEST_F(IndicatorCommandTest, TheBatchDialogWritesThePickedIndicators) {
  Grid().SetSelection(1, 4, 1, 3);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([this, &dialogs](QDialog &dialog) {
      auto &batch = dynamic_cast<TGetBlockZbForm &>(dialog);
      batch.show();
      EXPECT_EQ(gbk::FromQString(batch.windowTitle()), formula::ListPickCaption);
      EXPECT_EQ(batch.EntryText(2, 0), "乙");
      Click(2, 2); // B1->B2 into B2, then C2 is current
      EXPECT_EQ(batch.EntryText(1, 1), "B1->B2");
      dialogs.Then(Answer(QMessageBox::Ok));
      Click(2, 1); // a label: refused, C2 stays empty
      EXPECT_EQ(batch.EntryText(1, 2), "");
      EXPECT_EQ(batch.Entries().Col, 2);
      Click(3, 2); // B1->B3 into C2, then B3
      QApplication::clipboard()->setText(QStringLiteral("B1->B4\nB1->B2\n"));
      batch.aPaste->trigger(); // along row 3
      EXPECT_EQ(batch.EntryText(2, 2), "B1->B2");
      // The ellipsis of B4: 平均值 in "编辑指标", expression picked meanwhile.
      dialogs.Then([this](QDialog &edit) {
        auto &zb = dynamic_cast<TfrmEditZb &>(edit);
        zb.show();
        EXPECT_EQ(Text(zb.NameEdit), "丙");
        zb.MethodBox->setCurrentIndex(1);
        Click(2, 2);
        EXPECT_EQ(Text(zb.ExpEdit), "B2");
        testsupport::SavePicture(zb, "TfrmEditZb");
        zb.accept();
      });
      batch.EditEntry(3, 1);
      EXPECT_EQ(batch.EntryText(3, 1), "B2");
      testsupport::SavePicture(batch, "TGetBlockZbForm");
      dialogs.Then(Answer(QMessageBox::Yes));
      batch.reject();
    });
    form->RunCommand(PickZbCommand);
    ASSERT_GE(dialogs.texts.size(), 2u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[1]),
              "\"B1->A2\"非法!" + formula::BlockZbTypeHint(formula::ListPickTypes));
  }
  EXPECT_EQ(ZbOf("B2"), "B1->B2");
  EXPECT_EQ(ZbOf("C2"), "B1->B3");
  EXPECT_EQ(ZbOf("B3"), "B1->B4");
  EXPECT_EQ(ZbOf("C3"), "B1->B2");
  EXPECT_EQ(ZbOf("B4"), "B2");
  EXPECT_EQ(Zb("B4")->Method, 1);
  EXPECT_EQ(ZbOf("C4"), "");
  // Typed after the source: 收入 numeric, 人数 integer.
  EXPECT_EQ(list->Sheet().Report().DataCellByRef("B2")->TypeLetter(), 'N');
  EXPECT_EQ(list->Sheet().Report().DataCellByRef("C2")->TypeLetter(), 'I');
  EXPECT_TRUE(list->Surface().Modified());

  // Changes answered No: nothing moves; an emptied entry answered Yes
  // removes its indicator.
  list->Surface().SetModified(false);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([this, &dialogs](QDialog &dialog) {
      auto &batch = dynamic_cast<TGetBlockZbForm &>(dialog);
      batch.show();
      Click(4, 2);
      dialogs.Then(Answer(QMessageBox::No));
      batch.reject();
    });
    form->RunCommand(PickZbCommand);
  }
  EXPECT_EQ(ZbOf("B2"), "B1->B2");
  EXPECT_FALSE(list->Surface().Modified());
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&dialogs](QDialog &dialog) {
      auto &batch = dynamic_cast<TGetBlockZbForm &>(dialog);
      batch.show();
      batch.Grid->item(1, 1)->setText(QString());
      dialogs.Then(Answer(QMessageBox::Yes));
      batch.reject();
    });
    form->RunCommand(PickZbCommand);
  }
  EXPECT_EQ(ZbOf("B2"), "");
  EXPECT_EQ(Zb("B2"), nullptr);
  EXPECT_EQ(ZbOf("C2"), "B1->B3");
}

// "拾取指标" on one cell: "编辑指标" shows 求和 for a stored method it does
// not know, keeps a blank or failing expression open, and OK stores it.
TEST_F(IndicatorCommandTest, OneCellIsEditedInTheIndicatorDialog) {
  taskmodel::TDataCell &data = *list->Sheet().Report().DataCellByRef("C3");
  auto stored = std::make_unique<taskmodel::TZb>();
  stored->Name = "B2";
  stored->Method = 12;
  data.LinkedObject = std::move(stored);
  Grid().SetCurrent(3, 3);
  Grid().CollapseSelection();
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&dialogs](QDialog &dialog) {
      auto &zb = dynamic_cast<TfrmEditZb &>(dialog);
      EXPECT_EQ(zb.MethodBox->currentIndex(), 0);
      EXPECT_EQ(Text(zb.ExpEdit), "B2");
      zb.ExpEdit->setText(QStringLiteral("  "));
      dialogs.Then([](QDialog &box) { box.accept(); });
      zb.accept();
      EXPECT_FALSE(zb.result() == QDialog::Accepted);
      zb.ExpEdit->setText(QStringLiteral("B2+"));
      dialogs.Then([](QDialog &box) { box.accept(); });
      zb.accept();
      zb.reject();
    });
    form->RunCommand(PickZbCommand);
    ASSERT_EQ(dialogs.texts.size(), 3u);
    EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), formula::ZbEmptyText);
  }
  EXPECT_EQ(Zb("C3")->Method, 12); // cancelled: as it was
  EXPECT_FALSE(list->Surface().Modified());
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &zb = dynamic_cast<TfrmEditZb &>(dialog);
      zb.ExpEdit->setText(QStringLiteral(" B3 "));
      zb.MethodBox->setCurrentIndex(3);
      zb.accept();
    });
    form->RunCommand(PickZbCommand);
  }
  EXPECT_EQ(ZbOf("C3"), "B3");
  EXPECT_EQ(Zb("C3")->Method, 3);
  EXPECT_EQ(data.TypeLetter(), 'I');
  EXPECT_TRUE(list->Surface().Modified());
}

// The cell an indicator names lends it its definition, a header data item
// as much as a grid cell (width and all, its formula left behind); an
// expression only types the cell.
TEST_F(IndicatorCommandTest, ANamedCellOrHeaderItemLendsItsDefinition) {
  model::TRpProject &task = commands->Window()->Task();
  model::TRPForm &b1 = *task.SheetByName("B1");
  auto item = model::TRPDataHead::Create("HH1", model::hkDataItem, {40, 20, 140, 40}, b1);
  item->SetDataKind('C', true);
  item->Data().Def()->Len = 30;
  item->Data().SetFormula({"B4", "B4"});
  editor::TRPForm *b1Window = commands->Window()->WindowOf(b1);
  ASSERT_NE(b1Window, nullptr);
  b1Window->Mouse().Objects().Insert(surface::THeadObject("HH1", std::move(item)));

  struct Case {
    const char *expression;
    char letter;
    int len, dec;
  };
  const Case cases[] = {{"B1->HH1", 'C', 30, 0},
                        {"HH1", 'C', 30, 0},
                        {"B1->B4", 'C', 20, 0},
                        {"B1->B2", 'N', 14, 2},
                        {"B1->B3+1", 'I', 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expression);
    Grid().SetCurrent(3, 3);
    Grid().CollapseSelection();
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&c](QDialog &dialog) {
      auto &zb = dynamic_cast<TfrmEditZb &>(dialog);
      zb.ExpEdit->setText(QString::fromUtf8(c.expression));
      zb.accept();
    });
    form->RunCommand(PickZbCommand);
    EXPECT_EQ(ZbOf("C3"), c.expression);
    const taskmodel::TDataCell &data = *list->Sheet().Report().DataCellByRef("C3");
    EXPECT_EQ(data.TypeLetter(), c.letter);
    if (c.len) {
      EXPECT_EQ(data.Len, c.len);
      EXPECT_EQ(data.Dec, c.dec);
    }
    EXPECT_TRUE(data.FormulaZz.empty());
  }
}

// "整理指标模板": templates are added (an empty name shows the content, a
// shown name is taken once), saved and deleted; the built-in ones can be
// neither; OK writes the user's file, Cancel drops every change.
TEST_F(IndicatorCommandTest, IndicatorTemplatesAreKeptInTheUsersFile) {
  templates->Add(0, "$$-@@", "增减");
  const auto add = [](formula::forms::TManageModelFrm &m, const char *name, const char *content) {
    m.List->setCurrentRow(0);
    m.NameEdit->setText(gbk::ToQString(name));
    m.ContentEdit->setText(gbk::ToQString(content));
    m.AddButton->click();
  };
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &m = dynamic_cast<formula::forms::TManageModelFrm &>(dialog);
    ASSERT_EQ(m.List->count(), 8);
    EXPECT_EQ(gbk::FromQString(m.List->item(7)->text()), "增减");
    m.List->setCurrentRow(2); // built in
    EXPECT_FALSE(m.ContentEdit->isEnabled());
    EXPECT_FALSE(m.SaveButton->isEnabled());
    EXPECT_FALSE(m.DeleteButton->isEnabled());
    add(m, "", " $$ / @@@ ");
    ASSERT_EQ(m.List->count(), 9);
    EXPECT_EQ(gbk::FromQString(m.List->item(8)->text()), "$$/@@@");
    dialogs.Then([](QDialog &box) { box.accept(); });
    add(m, "增减", "$$+1"); // the name is taken
    EXPECT_EQ(m.List->count(), 9);
    m.List->setCurrentRow(7);
    m.NameEdit->setText(gbk::ToQString("差额"));
    m.SaveButton->click();
    EXPECT_EQ(gbk::FromQString(m.List->item(7)->text()), "差额");
    m.List->setCurrentRow(8);
    m.DeleteButton->click();
    EXPECT_EQ(m.List->count(), 8);
    add(m, "比值", "$$/@@");
    testsupport::SavePicture(m, "TManageModelFrm");
    m.accept();
  });
  form->RunCommand("managezbmodel");
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "增减已存在!");
  formula::TFxqmodelfactory read(fs::FromNative(dir.file("inst")) + "\\",
                                 fs::FromNative(dir.file("user")) + "\\");
  read.LoadAll();
  ASSERT_EQ(read.Count(0), 2u);
  EXPECT_EQ(read.At(0, 0).Caption, "差额");
  EXPECT_EQ(read.At(0, 0).Value, "$$-@@");
  EXPECT_EQ(read.At(1, 0).Caption, "比值");

  testsupport::TScriptedDialogs cancel;
  cancel.Then([&](QDialog &dialog) {
    auto &m = dynamic_cast<formula::forms::TManageModelFrm &>(dialog);
    m.List->setCurrentRow(7);
    m.DeleteButton->click();
    m.reject();
  });
  form->RunCommand("managezbmodel");
  EXPECT_EQ(templates->Count(0), 2u);
}

// The store keeps five: a sixth would push out the oldest unseen, so it is
// refused and the five stay.
TEST(IndicatorTemplateList, AFullListRefusesAnotherTemplate) {
  testsupport::TempDir dir;
  formula::TFxqmodelfactory store(fs::FromNative(dir.file("inst")) + "\\",
                                  fs::FromNative(dir.file("user")) + "\\");
  formula::TIndicatorTemplateList list(store);
  bool added = false;
  for (const char *content : {"$$+1", "$$+2", "$$+3", "$$+4", "$$+5"}) {
    EXPECT_EQ(list.Add("", content, added), "");
    EXPECT_TRUE(added);
  }
  EXPECT_EQ(list.Add("", "$$+6", added), formula::ZbTemplatesFullText);
  EXPECT_FALSE(added);
  list.StoreTo(store);
  ASSERT_EQ(store.Count(0), 5u);
  EXPECT_EQ(store.At(0, 0).Value, "$$+1");
}

} // namespace
} // namespace designer::shell
