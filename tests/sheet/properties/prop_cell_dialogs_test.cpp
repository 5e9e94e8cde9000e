/*
 * Drives the property sheets for one cell and for several cells over a small task built on disk,
 * from the rows they offer to the values that reach the report file. A change is typed into a grid
 * row and stays in the sheet until it closes; closing with changes asks whether to save, while Esc
 * drops them. Dialogs opened from a row button run nested inside the sheet's handler, so handlers
 * are queued in opening order: sheet, sub-dialogs, save question. Undo is checked around the edit
 * and the outcome after a reopen. The undo list is shared by the whole process, so the fixture
 * clears it on both sides of a test.
 */
#include "sheet/properties/prop_cell_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>

#include "controls/grids/property_view.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

using gbk::ToQString;
using samples::builder::BuiltCell;
using taskmodel::TMainCell;
using testsupport::TScriptedDialogs;

// A built task with a unit list, a data report "ZCB" (B2 numeric, B3 a
// code cell, B4 logical, B5 date, B6 integer; B1 a blank label), an
// analysis report "FX" and a variable-length report "MX" a label may
// link. Reopen reads what was saved into a fresh task.
struct CellSheetTask {
  testsupport::TempDir dir;
  std::string folder;
  taskmodel::TReportFileLoader loader;
  // Declared after the loader whose address it is given, so it is destroyed first and does not
  // outlive it.
  std::unique_ptr<taskmodel::TTask> task;
  CellSheetTask() {
    testsupport::EnsureApplication("sheet_tests");
    // The undo list is global, so entries left by an earlier test could otherwise be undone
    // against this task.
    taskmodel::GetUndoFactory().Clear();
    samples::builder::BuiltTask built;
    built.name = "PROP";
    built.caption = "属性";
    built.reports = {
        {"XXB", "单位", taskmodel::rkFixed, {{"单位名称", taskmodel::dtChar, 40, 0}}},
        {"ZCB",
         "资产",
         taskmodel::rkFixed,
         {BuiltCell{"资产", taskmodel::dtNumeric, 14, 2},
          BuiltCell{"行业", taskmodel::dtChar, 6, 0, {}, "HY"},
          BuiltCell{"是否上市", taskmodel::dtLogical, 1, 0},
          BuiltCell{"成立日期", taskmodel::dtDate, 8, 0},
          BuiltCell{"人数", taskmodel::dtInteger, 8, 0}}},
        {"FX", "分析", taskmodel::rkFormatCalc, {BuiltCell{"比率", taskmodel::dtNumeric, 10, 2}}},
        {"MX", "明细", taskmodel::rkPlanar, {BuiltCell{"品名", taskmodel::dtChar, 20, 0}}}};
    // HY with {2} fits the six-wide code cell B3, while LONG with {4, 4} does not. LONG is there
    // to show that such a group is left out of the list.
    built.codeGroups = {{"HY", {2}, {{"01", "农业"}, {"02", "工业"}}},
                        {"LONG", {4, 4}, {{"0001", "甲"}}}};
    folder = fs::FromNative(samples::builder::BuildTask(dir.path(), built).string());
    Reopen();
  }
  // The destructor body runs before the members are destroyed, so the undo list is emptied while
  // the task still exists.
  ~CellSheetTask() { taskmodel::GetUndoFactory().Clear(); }
  void Reopen() {
    // The old task is destroyed before the new one is constructed; the assignment alone would
    // build the new one first. Cell and report references taken before a reopen are dangling
    // afterwards and must be fetched again.
    task.reset();
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(folder, true);
  }
  // The result is dereferenced without a check, so the name must be one of the built reports. The
  // same goes for the reference passed to Cell.
  taskmodel::TReport &Report(const char *name) { return *taskmodel::FileReportOf(*task, name); }
  TMainCell &Cell(const char *report, const char *ref) {
    return *Report(report).CellByRef(ref)->MainCell();
  }
  void SaveAndReopen() {
    task->SaveTaskAndReports();
    Reopen();
  }
};

// Types the value into the row's editor and posts it, as Enter does.
void SetRow(TCellPropertySheet &form, const std::string &name, const std::string &value) {
  controls::TPropertyView &grid = *form.Grid();
  const int row = grid.FindRow(name);
  // A missing row gives a negative index. The assertion returns from this helper only, so the
  // calling handler carries on and can still close its form.
  ASSERT_GE(row, 0) << name;
  // Column 1 holds the values. The row has to be selected first, because the grid has one in-place
  // editor that serves the selected cell.
  grid.SelectCell(1, row);
  grid.InplaceEditor().setText(ToQString(value));
  grid.CommitValue();
}

// Ctrl+Enter on a button row presses its button.
void PressRowButton(TCellPropertySheet &form, const std::string &name) {
  controls::TPropertyView &grid = *form.Grid();
  // The row index is not checked here, so the name must be a row that the sheet shows.
  grid.SelectCell(1, grid.FindRow(name));
  QTest::keyClick(&grid.InplaceEditor(), Qt::Key_Return, Qt::ControlModifier);
}

// This may be queued only where a message box with a Yes button is the next to open: the cast is
// unchecked and button() returns null for a button the box does not have.
void AnswerYes(QDialog &box) {
  static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click();
}

std::vector<std::string> RowNames(const std::vector<TCellPropRow> &rows) {
  std::vector<std::string> names;
  for (const TCellPropRow &row : rows)
    names.push_back(row.Name);
  return names;
}

// The lists are compared as whole vectors, so the order of the rows matters as much as their
// names.
const std::vector<std::string> kLabelRows = {
    "Font",       "HorzAlign",  "VertAlign",    "Ishorz",        "ReturnorFillfont",
    "PrintColor", "bkColorExp", "fontColorExp", "nonVisibleExp", "nonVisibleTextExp",
    "Borders"};

TEST(CellPropertySheet, RowsFollowTheKindOfCell) {
  CellSheetTask t;
  EXPECT_EQ(RowNames(CellPropertyRows(t.Cell("ZCB", "A2"), t.task.get())), kLabelRows);

  // A blank label can link a table, so four link rows come ahead of the usual label rows.
  std::vector<std::string> linked = {"LinkedPlanar", "LinkedPlanar.PrintRowcount",
                                     "LinkedPlanar._NeedHj", "LinkedPlanar._SortByKeyCell"};
  linked.insert(linked.end(), kLabelRows.begin(), kLabelRows.end());
  const std::vector<TCellPropRow> blank = CellPropertyRows(t.Cell("ZCB", "B1"), t.task.get());
  EXPECT_EQ(RowNames(blank), linked);
  EXPECT_EQ(blank[0].List.substr(0, 3), "MX ") << "variable-length reports only";
  // The unit list never links a table.
  EXPECT_EQ(RowNames(CellPropertyRows(t.Cell("XXB", "B1"), t.task.get())), kLabelRows);

  auto head = std::make_unique<taskmodel::THeadCell>(&t.Report("ZCB"));
  // The reference stays good after the move below, since moving a unique_ptr hands over the cell
  // without relocating it. The rows are read through it afterwards.
  taskmodel::THeadMainCell &floating = *head->HeadMainCell();
  floating.Kind = taskmodel::ckText;
  floating.Text = "编制单位";
  floating.DisplayCondition.zzexp = "B2>0";
  t.Report("ZCB").Labels().AddHeadCell(std::move(head));
  const std::vector<TCellPropRow> floatRows = CellPropertyRows(floating, t.task.get());
  EXPECT_EQ(RowNames(floatRows),
            (std::vector<std::string>{"DisplayCondition", "Font", "HorzAlign", "VertAlign",
                                      "Ishorz", "bkColorExp", "fontColorExp", "nonVisibleExp",
                                      "nonVisibleTextExp"}));
  EXPECT_EQ(floatRows[0].Value, "B2>0");

  // Decimals are fixed by the design program in data reports.
  auto dec = [&](const char *report) {
    for (const TCellPropRow &row : CellPropertyRows(t.Cell(report, "B2"), t.task.get()))
      if (row.Name == "Dec")
        return row.ReadOnly ? "fixed" : "editable";
    return "missing";
  };
  EXPECT_STREQ(dec("ZCB"), "fixed");
  EXPECT_STREQ(dec("FX"), "editable");
}

TEST(CellPropertySheet, SavedValuesReachTheReportFileAndUndoPutsThemBack) {
  CellSheetTask t;
  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TCellPropertyForm &>(d);
        // The two rows show different locks: Dec is fixed for a data report, while
        // NeedAdjust.SWOption follows NeedAdjust and becomes read-only once that is set to 否.
        EXPECT_TRUE(form.Grid()->IsReadOnly("Dec"));
        EXPECT_FALSE(form.Grid()->IsReadOnly("NeedAdjust.SWOption"));
        SetRow(form, "DetailName", "资产总计");
        SetRow(form, "Prefix", "约");
        SetRow(form, "Separate", "是");
        SetRow(form, "NeedAdjust", "否");
        EXPECT_TRUE(form.Grid()->IsReadOnly("NeedAdjust.SWOption"));
        SetRow(form, "HorzAlign", "右对齐");
        SetRow(form, "ReturnorFillfont", "自动换行");
        // The print colour is typed in hexadecimal, so FF is stored as 0xFF. The status line then
        // shows the caption of the row being edited.
        SetRow(form, "PrintColor", "FF");
        EXPECT_EQ(form.StatusLine()->text(), ToQString("打印颜色"));
        EXPECT_TRUE(testsupport::SavePicture(form, "TCellPropertyForm"));
        // The border form opens while the property sheet is still running, so its handler is the
        // second one and the save question that follows reject is the third.
        PressRowButton(form, "Borders");
        form.reject();
      })
      .Then([](QDialog &d) {
        auto &borders = static_cast<TSetBorderForm &>(d);
        QTest::mouseClick(borders.DrawingBox(), Qt::LeftButton, {}, QPoint(100, 121));
        ASSERT_EQ(borders.Rules().Selected(), taskmodel::bdBottom);
        borders.StyleList()->setCurrentIndex(7);
        emit borders.StyleList()->activated(7);
        borders.reject();
      })
      .Then(AnswerYes);
  // Copies are taken before the edit, because undo is judged against the values the cell was built
  // with.
  const std::uint8_t builtFlags = t.Cell("ZCB", "B2").Flags;
  const std::string builtDetail = t.Cell("ZCB", "B2").DataCell()->DetailName;
  // The edit runs inside one undo operation, so a single Undo must take back the data fields and
  // the layout flags together.
  taskmodel::BeginUndoOperation("表元属性");
  EXPECT_TRUE(EditCellProperty(t.Cell("ZCB", "B2"), t.task.get()));
  taskmodel::EndUndoOperation(true);
  EXPECT_EQ(dialogs.texts.at(2), ToQString(CellPropertySaveQuestion));

  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(t.Cell("ZCB", "B2").DataCell()->DetailName, builtDetail);
  EXPECT_EQ(t.Cell("ZCB", "B2").Flags, builtFlags);
  // Without this redo the file would be saved with the original values and the checks after the
  // reopen would fail.
  taskmodel::GetUndoFactory().Redo();

  t.SaveAndReopen();
  TMainCell &cell = t.Cell("ZCB", "B2");
  const taskmodel::TDataCell &data = *cell.DataCell();
  EXPECT_EQ(data.DetailName, "资产总计");
  EXPECT_EQ(data.Extras().Prefix, "约");
  EXPECT_TRUE(data.Havesprt);
  EXPECT_FALSE(data.IsUnitAdjust);
  const taskmodel::TLayout layout(cell.Flags);
  EXPECT_EQ(layout.HAlign, taskmodel::TLayout::haRight);
  EXPECT_TRUE(layout.IsWordWrap());
  EXPECT_EQ(cell.PrintColor, 0xFF);
  // The bottom side lies on the cell below, as the border rules keep it.
  EXPECT_EQ(t.Cell("ZCB", "B3").Borders[taskmodel::bdTop].Width, 3);
}

TEST(CellPropertySheet, ButtonsEditTheItemListAndTheFont) {
  CellSheetTask t;
  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TCellPropertyForm &>(d);
        EXPECT_EQ(
            form.Rows()[static_cast<std::size_t>(form.Grid()->FindRow("iscodeinput.CodeGroup"))]
                .List,
            "HY")
            << "groups longer than the cell are not offered";
        EXPECT_TRUE(form.Grid()->IsReadOnly("IsMultiSel.ItemList"));
        // The item list is locked until multiple selection is switched on, so this has to come
        // before its button is pressed.
        SetRow(form, "IsMultiSel", "是");
        EXPECT_FALSE(form.Grid()->IsReadOnly("IsMultiSel.ItemList"));
        PressRowButton(form, "IsMultiSel.ItemList");
        PressRowButton(form, "Font");
        // The font row is refreshed as soon as the nested font dialog is accepted, before anything
        // is saved to the cell.
        EXPECT_EQ(form.Grid()->GetValue("Font"), "宋体  14");
        SetRow(form, "iscodeinput.CodeDisplayfmt", "文字");
        form.reject();
      })
      .Then([](QDialog &d) {
        auto &lines = static_cast<TCellLinesForm &>(d);
        // The final line break must not add an empty item: the text gives two entries, 甲 and 乙.
        lines.Memo()->setPlainText(ToQString("甲\n乙\n"));
        EXPECT_TRUE(testsupport::SavePicture(lines, "TCellLinesForm"));
        lines.accept();
      })
      .Then([](QDialog &d) {
        auto &fonts = static_cast<QFontDialog &>(d);
        QFont font = fonts.currentFont();
        font.setPointSize(14);
        font.setUnderline(true);
        fonts.setCurrentFont(font);
        fonts.accept();
      })
      .Then(AnswerYes);
  EXPECT_TRUE(EditCellProperty(t.Cell("ZCB", "B3"), t.task.get()));
  t.SaveAndReopen();
  TMainCell &cell = t.Cell("ZCB", "B3");
  const taskmodel::TDataCell &data = *cell.DataCell();
  EXPECT_TRUE(data.EnumInput);
  ASSERT_EQ(data.Extras().Enums.Count(), 2);
  EXPECT_EQ(data.Extras().Enums[1], "乙");
  EXPECT_EQ(data.CodeDisplayFormat, 1);
  EXPECT_EQ(cell.Font.Name, "宋体");
  EXPECT_EQ(cell.Font.Size, 14);
  // The style is compared as a whole, so underline must be the only style set.
  EXPECT_EQ(cell.Font.Style, taskmodel::fsUnderline);
}

TEST(CellPropertySheet, RefusedValuesChangeNothingAndKeepTheSheetOpen) {
  struct Case {
    const char *row;
    const char *value;
  };
  // Saving used to store the rows before the one that did not convert.
  for (const Case &c : {Case{"LinkedPlanar.PrintRowcount", ""},
                        Case{"LinkedPlanar.PrintRowcount", "99999999999"}}) {
    SCOPED_TRACE(c.value);
    CellSheetTask t;
    TMainCell &cell = t.Cell("ZCB", "B1");
    const std::uint8_t flags = cell.Flags;
    bool closed = false;
    TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &d) {
          auto &form = static_cast<TCellPropertyForm &>(d);
          QObject::connect(&form, &QDialog::finished, [&] { closed = true; });
          SetRow(form, "LinkedPlanar", "MX ");
          // This row is valid and differs from the cell's value, so the unchanged flags below
          // prove that nothing was stored ahead of the failing row.
          SetRow(form, "HorzAlign", "右对齐");
          SetRow(form, c.row, c.value);
          // Reject asks whether to save, the Yes leads to the error box, and the sheet stays open
          // so that the value can be corrected.
          form.reject();
          EXPECT_FALSE(closed);
          // Esc released in the grid leaves without saving, which ends the dialog that reject
          // could not close.
          QTest::keyRelease(form.Grid(), Qt::Key_Escape);
          EXPECT_TRUE(closed);
        })
        .Then(AnswerYes)
        .Then([](QDialog &box) { box.accept(); });
    EXPECT_FALSE(EditCellProperty(cell, t.task.get()));
    EXPECT_EQ(dialogs.texts.at(2), ToQString("\"" + std::string(c.value) + "\"不是有效的整数"));
    EXPECT_EQ(cell.Flags, flags);
    EXPECT_EQ(cell.Link->LinkText(), "");
    EXPECT_FALSE(t.Report("ZCB").DefinitionChanged);
  }
}

TEST(CellPropertySheet, AListValueThatIsNoneOfItsItemsKeepsTheCellsOwn) {
  CellSheetTask t;
  TMainCell &cell = t.Cell("ZCB", "B4");
  cell.DataCell()->LogicFormat = 9; // written by a newer program
  std::vector<TCellPropInput> inputs;
  // Gathers the inputs as a save would: read-only rows are skipped, and the others keep their
  // shown value apart from HorzAlign, which is changed so that there is something to store.
  for (const TCellPropRow &row : CellPropertyRows(cell, t.task.get()))
    if (!row.ReadOnly)
      inputs.push_back({row.Name, row.Name == "HorzAlign" ? "右对齐" : row.Value, row.List});
  // Planning turns the texts into values and applying writes them. The value 9 matches no list
  // item, so the cell keeps it while the alignment from the same plan goes through.
  ApplyCellProperties(PlanCellProperties(inputs, CellPropertyObjects(cell)), cell);
  EXPECT_EQ(cell.DataCell()->LogicFormat, 9);
  EXPECT_EQ(taskmodel::TLayout(cell.Flags).HAlign, taskmodel::TLayout::haRight);
  EXPECT_TRUE(t.Report("ZCB").DefinitionChanged);
}

TEST(CellPropertySheet, DecimalsOutsideTheRangeAreRefusedAndCorrected) {
  struct Case {
    const char *typed;
    const char *shown;
  };
  // One task serves the whole loop because a refused value must leave the cell at 2 decimals. FX
  // is used since Dec is editable there.
  CellSheetTask t;
  for (const Case &c : {Case{"9", "5"}, Case{"-1", "0"}, Case{"", "0"}, Case{"x", "0"}}) {
    SCOPED_TRACE(c.typed);
    TScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog &d) {
          auto &form = static_cast<TCellPropertyForm &>(d);
          // Posting the value raises the error box at once, and the second handler closes it
          // before SetRow returns.
          SetRow(form, "Dec", c.typed);
          controls::TPropertyRows &rows = form.Grid()->Rows();
          EXPECT_EQ(rows.GetValue("Dec"), c.shown);
          // The grid shows the corrected number, but the accepted column still holds 2. For a
          // typed 9 the row reads 5, yet the sheet does not count as modified and closes without a
          // question.
          EXPECT_EQ(rows.Cells(controls::pcAccepted, rows.FindRow("Dec")), "2");
          EXPECT_FALSE(form.Modified());
          QTest::keyRelease(&form.Grid()->InplaceEditor(), Qt::Key_Escape);
        })
        .Then([](QDialog &box) { box.accept(); });
    EXPECT_FALSE(EditCellProperty(t.Cell("FX", "B2"), t.task.get()));
    EXPECT_EQ(dialogs.texts.at(1), ToQString("小数位数只能在0和5之间!"));
    EXPECT_EQ(dialogs.captions.at(1), ToQString("错误"));
    EXPECT_EQ(t.Cell("FX", "B2").DataCell()->Dec, 2);
  }
}

TEST(CellPropertySheet, EscInTheGridDiscardsEveryChangeWithoutAsking) {
  CellSheetTask t;
  const std::uint8_t builtFlags = t.Cell("ZCB", "B2").Flags;
  const std::string builtDetail = t.Cell("ZCB", "B2").DataCell()->DetailName;
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    // The cast goes to the type that the single-cell and multi-cell forms share, so the same
    // helpers drive both.
    auto &form = static_cast<TCellPropertySheet &>(d);
    SetRow(form, "Prefix", "约");
    EXPECT_TRUE(form.Modified());
    QTest::keyRelease(form.Grid(), Qt::Key_Escape);
  });
  EXPECT_FALSE(EditCellProperty(t.Cell("ZCB", "B2"), t.task.get()));
  EXPECT_EQ(t.Cell("ZCB", "B2").DataCell()->Extras().Prefix, "");

  // Queued on the same script once the first handler has been used up, so the captions add up
  // across both sheets. Here Esc comes from the in-place editor and not from the grid, and has to
  // discard as well.
  dialogs.Then([](QDialog &d) {
    auto &form = static_cast<TCellPropertySheet &>(d);
    SetRow(form, "HorzAlign", "右对齐");
    QTest::keyRelease(&form.Grid()->InplaceEditor(), Qt::Key_Escape);
  });
  EXPECT_FALSE(EditMultiCellProperty({&t.Cell("ZCB", "B2"), &t.Cell("ZCB", "B6")}, t.task.get()));
  EXPECT_EQ(t.Cell("ZCB", "B2").Flags, builtFlags);
  EXPECT_EQ(dialogs.captions.size(), 2u) << "no question asked";
}

TEST(MultiCellPropertySheet, ChangedRowsReachEveryCellAndOthersKeepTheirOwn) {
  CellSheetTask t;
  // Giving the two cells different extras makes those rows mixed, and a mixed row is shown blank.
  t.Cell("ZCB", "B2").DataCell()->EditExtras().Prefix = "约";
  t.Cell("ZCB", "B6").DataCell()->EditExtras().Suffix = "人";
  for (const char *ref : {"B2", "B6"})
    t.Cell("ZCB", ref).Selected = true;
  t.Cell("FX", "B2").Selected = true; // another side of the task
  const std::vector<TMainCell *> cells = SelectedCellsLike(t.Report("ZCB"));
  // The cell selected in FX must not be collected, and the order has to be B2 before B6.
  ASSERT_EQ(cells, (std::vector<TMainCell *>{&t.Cell("ZCB", "B2"), &t.Cell("ZCB", "B6")}));

  TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &form = static_cast<TfrmMultiCellProperty &>(d);
        controls::TPropertyView &grid = *form.Grid();
        EXPECT_EQ(grid.GetValue("Prefix"), "");
        EXPECT_EQ(grid.GetValue("Suffix"), "");
        EXPECT_EQ(grid.GetValue("FDataKind"), "") << "numeric and integer";
        EXPECT_EQ(grid.GetValue("HorzAlign"), "居中");
        EXPECT_LT(grid.FindRow("Dec"), 0) << "data report of a version-1 task";
        EXPECT_TRUE(testsupport::SavePicture(form, "TfrmMultiCellProperty"));
        // A blank typed over a blank still counts once the row changed.
        SetRow(form, "Suffix", "x");
        SetRow(form, "Suffix", "");
        SetRow(form, "HorzAlign", "右对齐");
        // The sheet tracks which rows were touched and not just what they show: Suffix and Prefix
        // are both blank now, but only Suffix will be written.
        EXPECT_TRUE(form.IsRowChanged("Suffix"));
        EXPECT_FALSE(form.IsRowChanged("Prefix"));
        form.reject();
      })
      .Then(AnswerYes);
  taskmodel::BeginUndoOperation("表元属性");
  EXPECT_TRUE(EditMultiCellProperty(cells, t.task.get()));
  taskmodel::EndUndoOperation(true);
  taskmodel::GetUndoFactory().Undo();
  // One undo gives each cell its own former value back, including the suffix that B2 did not have.
  EXPECT_EQ(t.Cell("ZCB", "B6").DataCell()->Extras().Suffix, "人");
  EXPECT_EQ(taskmodel::TLayout(t.Cell("ZCB", "B2").Flags).HAlign, taskmodel::TLayout::haCenter);
  taskmodel::GetUndoFactory().Redo();

  t.SaveAndReopen();
  for (const char *ref : {"B2", "B6"}) {
    SCOPED_TRACE(ref);
    // B6 loses its 人 because the blank suffix was typed on purpose.
    EXPECT_EQ(t.Cell("ZCB", ref).DataCell()->Extras().Suffix, "");
    EXPECT_EQ(taskmodel::TLayout(t.Cell("ZCB", ref).Flags).HAlign, taskmodel::TLayout::haRight);
  }
  // Prefix was shown blank but left alone, so B2 keeps 约. Writing what the sheet showed would have
  // erased it.
  EXPECT_EQ(t.Cell("ZCB", "B2").DataCell()->Extras().Prefix, "约");
  EXPECT_EQ(t.Cell("ZCB", "B6").DataCell()->Extras().Prefix, "");
}

TEST(MultiCellPropertySheet, ALabelAmongTheCellsLeavesOnlyLayoutAndFont) {
  CellSheetTask t;
  // A2 is a label without data properties, so B2's data rows drop out and the rows both cells can
  // take remain. With no cells at all there are no rows.
  const std::vector<TCellPropRow> rows =
      MultiCellPropertyRows({&t.Cell("ZCB", "B2"), &t.Cell("ZCB", "A2")}, t.task.get());
  EXPECT_EQ(RowNames(rows), (std::vector<std::string>{"HorzAlign", "VertAlign", "Ishorz",
                                                      "ReturnorFillfont", "Font", "PrintColor"}));
  EXPECT_TRUE(MultiCellPropertyRows({}, t.task.get()).empty());
}

TEST(MultiCellPropertySheet, DecimalsAreOfferedUnderTheSecondTableVersionOrInAnalyses) {
  CellSheetTask t;
  struct Case {
    const char *report;
    int dbVersion;
    bool offered;
  };
  for (const Case &c : {Case{"ZCB", 1, false}, Case{"ZCB", 2, true}, Case{"FX", 1, true}}) {
    SCOPED_TRACE(std::string(c.report) + " " + std::to_string(c.dbVersion));
    // The version is changed on the same open task, so the rows have to be worked out from the
    // option at each call.
    t.task->Options().DbVersion = c.dbVersion;
    const std::vector<std::string> names =
        RowNames(MultiCellPropertyRows({&t.Cell(c.report, "B2")}, t.task.get()));
    // Counting instead of searching also catches a row that is offered twice.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Dec"), c.offered ? 1 : 0);
  }
}

} // namespace
} // namespace sheet
