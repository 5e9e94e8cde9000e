// The task-structure commands driven through the frame: "用户代码结构" on
// the open task, and the main key of a variable-length sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <utility>

#include "designer/common/command_line.h"
#include "designer/editor/sheet_view.h"
#include "designer/formula/forms/select_sheets_form.h"
#include "designer/model/forms/main_key_form.h"
#include "designer/model/forms/new_sheet_form.h"
#include "designer/model/forms/sheet_order_form.h"
#include "designer/model/forms/sheet_property_form.h"
#include "designer/model/forms/template_library.h"
#include "designer/model/main_key.h"
#include "designer/model/model_shell_seams.h"
#include "designer/model/sheet_code_rule.h"
#include "designer/model/sheet_management.h"
#include "designer/model/sheet_properties.h"
#include "designer/model/task_undo.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/structure_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "designer/shell/undo_commands.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/streams.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/codes/code_structure_rules.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/shell/structure_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// Four sheets that the tests address by code and position: XXB is the information sheet, B1 and B2
// are variable-length, and B3 is of an analysis kind. The order given here is the task's order, so
// adding or moving a sheet breaks the counts and item indexes used below.
builder::BuiltTask StructureTask() {
  builder::BuiltTask task;
  task.name = "STRUCT";
  task.caption = "结构";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {{"单位名称"}}, {}};
  builder::BuiltReport list{"B1", "清单", taskmodel::rkPlanar, {}, {}};
  // The rows become the data cells A3, B3 and C3. The first two are strings; the third is declared
  // without a type and is the one refused as a key cell.
  list.rows = {{"名称", taskmodel::dtChar, 20, 0, {}, {}, {}},
               {"代码", taskmodel::dtChar, 10, 0, {}, {}, {}},
               {"金额"}};
  builder::BuiltReport wide{"B2", "长关键字", taskmodel::rkPlanar, {}, {}};
  // The lengths are picked around the key limit: 120 + 119 = 239 is accepted, and the third cell's
  // 1 brings the sum to 240, which is refused.
  wide.rows = {{"甲", taskmodel::dtChar, 120, 0, {}, {}, {}},
               {"乙", taskmodel::dtChar, 119, 0, {}, {}, {}},
               {"丙", taskmodel::dtChar, 1, 0, {}, {}, {}}};
  builder::BuiltReport stat{"B3", "分析", taskmodel::rkFormatCalc, {{"项目"}}, {}};
  task.reports = {units, list, wide, stat};
  // The levels of 1 and 2 characters make a full code of 1 + 2 = 3, as in "101". The structure
  // test relies on this when a segment of length 2 is corrected to 3.
  task.codeGroups = {{"HY", {1, 2}, {{"1", "农业"}, {"101", "种植"}}}};
  return task;
}

class StructureCommandsTest : public StructureFrameFixture {
protected:
  builder::BuiltTask Built() const override { return StructureTask(); }
  // The undo items are added to what the base fixture installs, because the sheet order test runs
  // "undo" and "Redo" as frame commands.
  void InstallCommands() override {
    StructureFrameFixture::InstallCommands();
    InstallUndoCommands(*form, *commands);
  }
};

// Fills one segment row: the length is a plain item in column 1, the code group a combo box set as
// cell widget in column 3. Both must already exist in that row. If the box is not editable,
// setCurrentText changes nothing for a text it does not offer, so a misspelt group would pass
// unnoticed here.
void SetRow(QTableWidget &grid, int row, const char *length, const char *group) {
  grid.item(row, 1)->setText(gbk::ToQString(length));
  static_cast<QComboBox *>(grid.cellWidget(row, 3))->setCurrentText(gbk::ToQString(group));
}

// The structure is edited from the task menu: a gap between segments is
// refused, a segment's length is corrected to its code group's, and OK
// stores the segments and the national-standard flag and changes the task.
TEST_F(StructureCommandsTest, UnitCodeStructureFromTheTaskMenu) {
  // Cleared so that the flag seen after OK can only come from the command.
  Task().Modified = false;
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();
  // The undo list is shared by the whole process; steps left by another test would spoil the
  // comparison with exactly one description below.
  undo.Clear();
  const std::string before = Task().TaskFileBytes();
  testsupport::TScriptedDialogs dialogs;
  // Answers are used in the order the dialogs appear. The two message boxes open from inside
  // accept() while the first answer is still running, so they are the second and third answers,
  // and texts index 1 is the gap message.
  dialogs
      .Then([](QDialog &dialog) {
        EXPECT_EQ(gbk::FromQString(dialog.windowTitle()), taskmodel::CodeStructureCaption);
        auto &grid = *dialog.findChild<QTableWidget *>(QStringLiteral("structureGrid"));
        auto *groups = static_cast<QComboBox *>(grid.cellWidget(0, 3));
        EXPECT_GE(groups->findText(QStringLiteral("HY")), 0);
        // Rows 0 and 2 are filled and row 1 is left empty, which makes the gap. The 2 typed for HY
        // is deliberately not the group's own length.
        SetRow(grid, 0, "6", "");
        SetRow(grid, 2, "2", "HY");
        dialog.accept(); // the second row is empty
        // A refused OK leaves the dialog open, and the result still has its initial value, which
        // equals Rejected.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(grid.currentRow(), 2);
        grid.item(1, 1)->setText(QStringLiteral("9"));
        dialog.findChild<QCheckBox *>(QStringLiteral("nationalCode"))->setChecked(true);
        EXPECT_TRUE(testsupport::SavePicture(dialog, "DefUseridStruct"));
        // With the gap filled this OK gets as far as the length check, which raises the question
        // answered by the third script. Yes changes 2 to 3 and lets the dialog finish.
        dialog.accept();
      })
      .Then([](QDialog &box) { box.accept(); }) // the gap
      .Then([](QDialog &box) {                  // correct to 3?
        static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click();
      });
  form->RunCommand("DefUseridStruct");
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), taskmodel::SegmentGapText);
  ASSERT_EQ(Task().Header.UnitCodeSources.Count(), 3);
  // A segment is stored as its length, two bytes of value 2 and the group name; without a group
  // the text ends after the two bytes.
  EXPECT_EQ(Task().Header.UnitCodeSources[1], "9\x02\x02");
  // The hex escape ends before H because H is no hex digit. A group name beginning with a digit or
  // with A to F would need a split literal, or its first letters would be read into the escape.
  EXPECT_EQ(Task().Header.UnitCodeSources[2], "3\x02\x02HY");
  EXPECT_EQ(Task().Header.StoredBits, taskmodel::EditedCodeStructureFormat);
  EXPECT_TRUE(Task().IsNationalStandardCode());
  EXPECT_TRUE(Task().Modified);

  // Cancelled, nothing changes.
  Task().Modified = false;
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  form->RunCommand("DefUseridStruct");
  EXPECT_FALSE(Task().Modified);
  EXPECT_EQ(Task().Header.UnitCodeSources.Count(), 3);

  // The stored structure is one undo step, the task file back as before.
  ASSERT_EQ(undo.UndoDescriptions(), std::vector<std::string>{model::CodeStructureUndoText});
  // Comparing the bytes of the task file covers whatever the step touches, not just the segments
  // and the flag checked above.
  const std::string after = Task().TaskFileBytes();
  undo.Undo();
  EXPECT_EQ(Task().TaskFileBytes(), before);
  EXPECT_FALSE(Task().IsNationalStandardCode());
  undo.Redo();
  EXPECT_EQ(Task().TaskFileBytes(), after);
}

// Reading is lenient and writing is strict: names are split at commas, outer blanks go and empty
// pieces are dropped, while the written text has a comma after every name, the last included.
// Written text therefore reads back to the same names.
TEST(MainKey, NamesAndText) {
  EXPECT_EQ(model::MainKeyNames(" A1,B1 "), (std::vector<std::string>{"A1", "B1"}));
  EXPECT_EQ(model::MainKeyNames("A1,,B1,"), (std::vector<std::string>{"A1", "B1"}));
  EXPECT_TRUE(model::MainKeyNames("").empty());
  EXPECT_EQ(model::MainKeyText({"A1", "B1"}), "A1,B1,");
  EXPECT_EQ(model::MainKeyText({}), "");
}

// The key's cells leave the field list; moved in order they are stored as
// "B2,B3," and the runtime reads them from the saved sheet.
TEST_F(StructureCommandsTest, MainKeyOfAVariableLengthSheet) {
  model::TRPForm &sheet = *Task().SheetByName("B1");
  const std::vector<std::string> cells = model::DataCellNamesById(sheet);
  ASSERT_GE(cells.size(), 3u);
  // The sheet starts with its third cell as key, so the dialog has something to show as chosen and
  // one field fewer to offer.
  model::SetSheetMainKey(sheet, cells[2] + ",");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &keys = dynamic_cast<model::forms::Tdefinindexform &>(dialog);
    EXPECT_EQ(keys.Fields()->count(), static_cast<int>(cells.size()) - 1);
    EXPECT_EQ(keys.KeyNames(), std::vector<std::string>{cells[2]});
    // Empties the key first; otherwise the old third cell would stay in front of the two added
    // next.
    keys.findChild<QPushButton *>(QStringLiteral("removeAllButton"))->click();
    EXPECT_TRUE(keys.KeyNames().empty());
    for (int i = 0; i < 2; ++i) {
      // The item is looked up by name on each pass, because an added cell leaves the field list
      // and shifts the rows after it.
      keys.Fields()->setCurrentItem(
          keys.Fields()
              ->findItems(gbk::ToQString(cells[static_cast<std::size_t>(i)]), Qt::MatchExactly)
              .front());
      keys.findChild<QPushButton *>(QStringLiteral("addButton"))->click();
    }
    EXPECT_TRUE(testsupport::SavePicture(dialog, "Tdefinindexform"));
    dialog.accept();
  });
  // The call returns only when the dialog has closed, so the answer has to be queued before it.
  ASSERT_TRUE(model::forms::EditMainKey(sheet, form.get()));
  const std::string key = cells[0] + "," + cells[1] + ",";
  EXPECT_EQ(model::SheetMainKey(sheet), key);
  EXPECT_TRUE(sheet.Modified());

  // A fresh report reads the sheet's bytes from memory. This proves that the key is in the stored
  // form and not only in the open sheet, without saving a file.
  std::unique_ptr<taskmodel::TReport> read = taskmodel::CreateReport(&Task());
  rtl::TMemoryStream in(sheet.FileBytes());
  taskmodel::ReadReportFromStream(*read, in);
  EXPECT_EQ(read->MainKeyCells, key);
}

TEST(SheetCodeRule, CodesOfLettersDigitsAndUnderscore) {
  // The two long codes mark the limit: the one of 20 characters is valid, the one of 21 is not. An
  // underscore may come first, a digit may not. Lower case is refused here, so a caller that
  // accepts "b9" has to upper-case it before asking.
  const std::pair<const char *, bool> cases[] = {
      {"B1", true},  {"XXB_2", true}, {"_A", true},   {"A23456789012345678_0", true},
      {"b1", false}, {"1B", false},   {"B-1", false}, {"A234567890123456789_0", false},
      {"", false},   {"B表", false},  {"B 1", false},
  };
  for (const auto &[code, valid] : cases)
    EXPECT_EQ(model::IsValidSheetCode(code), valid) << code;
}

// The key lists of a variable-length sheet: string data cells of the sheet
// only, their lengths together under 240.
TEST_F(StructureCommandsTest, KeyCellChecks) {
  model::TRPForm &wide = *Task().SheetByName("B2");
  model::TRPForm &list = *Task().SheetByName("B1");
  // The head of the messages: the title handed to CheckKeyCells followed by fixed words. The
  // cell's name and the reason come after it.
  const std::string t = "自定义主关键字变长表关键字表元";
  struct Case {
    model::TRPForm *sheet;
    const char *keys;
    std::string error;
  };
  // An empty error means accepted. Blanks, lower case and a closing comma do no harm. A1 lies on
  // the sheet but is no string data cell, so it gets the type message, while Z99 and a reference
  // into a sheet get the one for an invalid definition, even though B1 does have an A3.
  const Case cases[] = {
      {&wide, "A3,B3", ""},
      {&wide, " a3 , b3 ,", ""},
      {&wide, "A3,B3,C3", "自定义主关键字变长表关键字表元长度超长，最大为240!"},
      {&list, "A3,C3", t + "C3必须为字符表元!"},
      {&list, "A1", t + "A1必须为字符表元!"},
      {&list, "Z99", t + "Z99定义非法!"},
      {&list, "B1->A3", t + "B1->A3定义非法!"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(model::CheckKeyCells(*c.sheet, c.keys, "自定义主关键字"), c.error) << c.keys;
}

// The sheet properties from the task menu: the code is checked and
// upper-cased, a total by code needs a code cell, the keys are checked;
// the tab follows the new code, and the old file goes only with the save
// of the task, after which the runtime reads the sheet's keys and total
// mode from its new file.
TEST_F(StructureCommandsTest, SheetPropertiesRenameRekeyAndSave) {
  TChildForm &window = *commands->Window();
  // The property command works on the sheet shown in front, so B1 has to be brought there first.
  for (editor::TRPForm *sheet : window.SheetWindows())
    if (sheet->SheetCode() == "B1")
      window.ShowSheet(sheet);
  ASSERT_EQ(window.CurrentSheetWindow()->SheetCode(), "B1");
  testsupport::TScriptedDialogs dialogs;
  auto refuse = [](QDialog &box) { box.accept(); };
  // One property dialog stays open through four refused attempts and a good one. Each refusal
  // opens a box that takes the next answer, so the number and order of the refuse entries must
  // match the failing accept() calls.
  dialogs
      .Then([](QDialog &dialog) {
        auto &p = dynamic_cast<model::forms::TRpPropertyForm &>(dialog);
        EXPECT_EQ(gbk::FromQString(p.windowTitle()), model::forms::SheetPropertiesCaption);
        EXPECT_EQ(p.TypeBox()->currentIndex(), 1);
        p.CodeEdit()->setText(QStringLiteral("1B"));
        p.accept();
        // Well formed once upper-cased, but then equal to the information sheet's XXB, so the
        // duplicate check answers and not the check of the form.
        p.CodeEdit()->setText(QStringLiteral("xxb"));
        p.accept();
        // From here on the code is good and stays as typed, so each later OK gets past the code
        // checks and fails on the total mode or the keys.
        p.CodeEdit()->setText(QStringLiteral("b9"));
        p.findChild<QCheckBox *>(QStringLiteral("NeedSumCheck"))->setChecked(true);
        // This mode needs a code cell, and none is chosen. Mode 1, set further down, needs none
        // and turns the box off again, which leaves the keys as the only fault.
        p.TotalModeBox()->setCurrentIndex(3);
        EXPECT_EQ(gbk::FromQString(p.TotalModeNote()->text()), model::TotalModes[3].note);
        EXPECT_TRUE(p.CodeCellBox()->isEnabled());
        p.accept(); // no code cell
        p.TotalModeBox()->setCurrentIndex(1);
        EXPECT_FALSE(p.CodeCellBox()->isEnabled());
        p.KeyEdit()->setText(QStringLiteral("A3,C3"));
        p.accept();
        p.KeyEdit()->setText(QStringLiteral("A3,B3"));
        EXPECT_TRUE(testsupport::SavePicture(p, "TRpPropertyForm"));
        p.Pages()->setCurrentIndex(1);
        EXPECT_TRUE(testsupport::SavePicture(p, "TRpPropertyForm_planar"));
        p.accept();
        EXPECT_EQ(p.result(), QDialog::Accepted);
      })
      .Then(refuse)
      .Then(refuse)
      .Then(refuse)
      .Then(refuse);
  form->RunCommand("SetRPPro");
  // The dialog's own entry plus the four refusals; the accepted attempt raises no box.
  ASSERT_EQ(dialogs.texts.size(), 5u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), model::BadSheetCodeRuleText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), model::DuplicateSheetCodeText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), model::NoCodeCellText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[4]), "自定义主关键字变长表关键字表元C3必须为字符表元!");

  EXPECT_EQ(window.CurrentSheetWindow()->SheetCode(), "B9");
  EXPECT_TRUE(Task().HasSheet("B9"));
  EXPECT_FALSE(Task().HasSheet("B1"));
  // Both names are worked out from a code alone, so the old sheet's file can still be named after
  // the rename. Until the save the rename exists only in memory: the old file is there and the new
  // one is not.
  const std::string oldFile = fs::ToNative(Task().SheetFileName("B1"));
  const std::string newFile = fs::ToNative(Task().SheetFileName("B9"));
  EXPECT_TRUE(std::filesystem::exists(oldFile));
  EXPECT_FALSE(std::filesystem::exists(newFile));

  form->RunCommand("SaveAllRP");
  EXPECT_FALSE(std::filesystem::exists(oldFile));
  ASSERT_TRUE(std::filesystem::exists(newFile));
  std::unique_ptr<taskmodel::TReport> read = taskmodel::CreateReport(&Task());
  // Read back from disk into a fresh report, so the values come from what the save wrote.
  taskmodel::LoadReportFromFile(*read, Task().SheetFileName("B9"));
  EXPECT_EQ(read->Name, "B9");
  EXPECT_EQ(read->AuxKeyCells, "A3,B3");
  EXPECT_EQ(read->D2GatherType, 1);
  EXPECT_EQ(read->Kind, taskmodel::rkPlanar);
}

// Renaming the information sheet renames the task's main table too; the
// same code in other letters is no change.
TEST_F(StructureCommandsTest, InformationSheetRename) {
  model::TRPForm &info = *Task().SheetByName("XXB");
  model::TSheetProperties edit = model::SheetPropertiesOf(info);
  ASSERT_TRUE(edit.InfoPage);
  // Upper-cased this is the code the sheet already has, so it must not be refused as a duplicate
  // of itself.
  edit.Code = "xxb";
  info.SetModified(false);
  // An empty text means the properties were applied; otherwise it would hold the message.
  EXPECT_EQ(model::ApplySheetProperties(info, edit), "");
  EXPECT_EQ(info.SheetCode(), "XXB");
  edit.Code = "dwb";
  // Given along with the new code, yet kept in the task's header and not in the sheet, as the last
  // check shows.
  edit.UnitNameCell = "B1";
  EXPECT_EQ(model::ApplySheetProperties(info, edit), "");
  EXPECT_EQ(info.SheetCode(), "DWB");
  EXPECT_EQ(Task().InfoSheetCodeStored(), "DWB");
  EXPECT_EQ(Task().Header.UnitNameCell, "B1");
}

// Sheets chosen at once: the information sheet is never listed, the
// analysis kinds alone leave out the basic kinds, labels fall back to the
// code, and OK with nothing ticked adds nothing.
TEST_F(StructureCommandsTest, SeveralSheetsChosenByKindAndLabel) {
  // One sheet with an alias and one without, to show both the label and its fallback to the code.
  Task().SheetByName("B1")->Report().Alias = "清单表";
  Task().SheetByName("B2")->Report().Alias = "";
  using Chosen = std::vector<std::pair<std::string, model::TRPForm *>>;
  Chosen chosen;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<formula::forms::TselectPrintReports &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), "分析范围设置");
    ASSERT_EQ(form.List()->count(), 3);
    EXPECT_EQ(gbk::FromQString(form.List()->item(0)->text()), "清单表");
    EXPECT_EQ(gbk::FromQString(form.List()->item(1)->text()), "B2");
    EXPECT_TRUE(testsupport::SavePicture(form, "TselectPrintReports"));
    form.SetLabels(formula::forms::TSheetLabel::Code);
    EXPECT_EQ(gbk::FromQString(form.List()->item(0)->text()), "B1");
    // Sheets start out ticked: taking the tick from B2, the second of three, leaves B1 and B3 as
    // the result.
    form.List()->item(1)->setCheckState(Qt::Unchecked);
    form.accept();
  });
  // The third argument narrows the list to the analysis kinds. False lists all but the information
  // sheet, true leaves only B3 in this task.
  ASSERT_TRUE(formula::forms::SelectSheets(Task(), chosen, false, "分析范围设置", form.get()));
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].first, "B1");
  EXPECT_EQ(chosen[1].second, Task().SheetByName("B3"));

  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<formula::forms::TselectPrintReports &>(dialog);
    ASSERT_EQ(form.List()->count(), 1);
    form.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    form.accept();
  });
  // Emptied so that the check after the next call does not see the two sheets chosen before.
  chosen.clear();
  // True says the dialog was closed with OK, not that something was chosen; a caller has to look
  // at the list itself. Only a cancelled dialog gives false.
  EXPECT_TRUE(formula::forms::SelectSheets(Task(), chosen, true, "分析范围设置", form.get()));
  EXPECT_TRUE(chosen.empty());
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  EXPECT_FALSE(formula::forms::SelectSheets(Task(), chosen, true, "分析范围设置", form.get()));
}

TEST(SheetManagement, KindsPresetsAndSizes) {
  const std::vector<model::TNewSheetKind> locked = model::OfferedSheetKinds(false);
  ASSERT_EQ(locked.size(), 5u);
  EXPECT_EQ(std::string(locked.front().caption), "固定分析表");
  EXPECT_EQ(model::OfferedSheetKinds(true).size(), 7u);
  EXPECT_EQ(model::PresetRows(model::skVarLength), 3);
  EXPECT_EQ(model::PresetRows(model::skListQuery), 3);
  EXPECT_EQ(model::PresetRows(model::skFloatStat), 4);
  // The basic kind has no preset, which is told by an empty optional and not by 0.
  EXPECT_FALSE(model::PresetRows(model::skBasic));
  // The flag says whether the text is in centimetres. Here 2 becomes 76 pixels, and 76 pixels are
  // written back as "2.00".
  EXPECT_EQ(model::SizeInPixels("2", true), 76);
  EXPECT_EQ(model::SizeInPixels(" 72 ", false), 72);
  // The whole text has to be a number; the leading 7 is not taken by itself.
  EXPECT_FALSE(model::SizeInPixels("7x", false));
  EXPECT_EQ(model::PixelsToCentimetreText(76), "2.00");
}

// "新建报表": the kind's rows are preset, a width typed in centimetres
// comes back in pixels, a bad size is refused; the sheet is listed and
// shown. Cancel after typing makes none.
TEST_F(StructureCommandsTest, NewSheetOfAKindAndSize) {
  // Serves also as the index of the new sheet, which is appended at the end of the task's list.
  const int before = Task().SheetCount();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<model::forms::TNewItemForm &>(dialog);
    form.Kinds()->setCurrentRow(3); // 浮动分析表
    EXPECT_EQ(form.RowsEdit()->text(), QStringLiteral("4"));
    // Choosing another kind replaces the preset of the one before, 4 rows by 3. The rows are not
    // typed afterwards, so the finished sheet shows that the preset itself is used.
    form.Kinds()->setCurrentRow(1); // 变长表
    EXPECT_EQ(form.RowsEdit()->text(), QStringLiteral("3"));
    // Changing the unit converts the width already in the box, so the typed 2 that follows is read
    // as centimetres.
    form.ColWidthUnit()->setCurrentIndex(1);
    EXPECT_EQ(form.ColWidthEdit()->text(), QStringLiteral("1.90"));
    form.ColWidthEdit()->setText(QStringLiteral("2"));
    // Too many columns: OK is refused with a box and the dialog stays open, so the number can be
    // put right in the same run.
    form.ColsEdit()->setText(QStringLiteral("300"));
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    form.ColsEdit()->setText(QStringLiteral("4"));
    EXPECT_TRUE(testsupport::SavePicture(form, "TNewItemForm"));
    form.accept();
  });
  // Answers the box about the 300 columns, which opens while the first answer is still at work.
  dialogs.Then([](QDialog &box) { box.accept(); });
  form->RunCommand("NewData");
  EXPECT_EQ(gbk::FromQString(dialogs.texts.at(1)), model::forms::BadSheetSizeText);
  ASSERT_EQ(Task().SheetCount(), before + 1);
  model::TRPForm &made = *Task().Sheet(before);
  EXPECT_EQ(made.SheetKind(), model::skVarLength);
  EXPECT_EQ(made.Grid().Rows(), 3);
  EXPECT_EQ(made.Grid().Cols(), 4);
  // Its first layout: row 2 holds the data cells, row 3 is the total row.
  EXPECT_TRUE(made.Grid().Cell(1, 1)->IsFixed());
  EXPECT_FALSE(made.Grid().Cell(2, 4)->IsFixed());
  EXPECT_TRUE(made.Grid().Cell(3, 1)->IsFixed());
  EXPECT_EQ(commands->Window()->CurrentSheetWindow()->SheetCode(), made.SheetCode());

  // The typed rows must not reach the task when the dialog is cancelled.
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<model::forms::TNewItemForm &>(dialog);
    form.RowsEdit()->setText(QStringLiteral("9"));
    form.reject();
  });
  form->RunCommand("NewData");
  EXPECT_EQ(Task().SheetCount(), before + 1);
}

// The order dialog never lists the information sheet, which stays first;
// the tabs and the task's list take the new order as one undo step, which
// undo and redo put back and forth (the task file's bytes too); a cancelled
// dialog leaves no step.
TEST_F(StructureCommandsTest, SheetOrderKeepsTheInformationSheetFirstAndUndoes) {
  // Without an alias the order dialog shows this sheet as "未命名", unlike the sheet choice dialog,
  // which falls back to the code.
  Task().SheetByName("B2")->Report().Alias = "";
  // Takes the task's list and the window's tabs together, so a change that reaches only one of
  // them fails. The tabs carry the sheet codes, which is why one expected list can stand for both.
  const auto codesAndTabs = [this] {
    std::vector<std::string> codes;
    for (int i = 0; i < Task().SheetCount(); ++i)
      codes.push_back(Task().SheetCode(i));
    std::vector<std::string> tabs;
    for (int i = 0; i < commands->Window()->Tabs()->count(); ++i)
      tabs.push_back(gbk::FromQString(commands->Window()->Tabs()->tabText(i)));
    return std::make_pair(codes, tabs);
  };
  const std::vector<std::string> before = {"XXB", "B1", "B2", "B3"};
  const std::vector<std::string> after = {"XXB", "B2", "B1", "B3"};
  ASSERT_EQ(codesAndTabs(), std::make_pair(before, before));
  const std::string fileBefore = Task().TaskFileBytes();
  taskmodel::TundoFactory &undo = taskmodel::GetUndoFactory();
  // The shared undo list is not cleared here, so the steps are counted from whatever it holds now.
  const int steps = undo.UndoCount();
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &order = dynamic_cast<model::forms::TSetOrderForm &>(dialog);
    QListWidget &list = *order.List();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(gbk::FromQString(list.item(1)->text()), "未命名");
    order.SetLabels(model::forms::TOrderLabel::Code);
    EXPECT_EQ(gbk::FromQString(list.item(0)->text()), "B1");
    EXPECT_FALSE(order.findChild<QPushButton *>(QStringLiteral("UpButton"))->isEnabled());
    list.setCurrentRow(1); // B2
    // B1, B2, B3 becomes B2, B1, B3. The selection goes with the moved sheet, which the disabled
    // top button then shows.
    order.MoveTop();
    EXPECT_FALSE(order.findChild<QPushButton *>(QStringLiteral("TopButton"))->isEnabled());
    list.setCurrentRow(2); // B3
    EXPECT_FALSE(order.findChild<QPushButton *>(QStringLiteral("BottomButton"))->isEnabled());
    // Up and down cancel out, B2, B3, B1 and back to B2, B1, B3, but only if the selection follows
    // B3 on its way.
    order.MoveUp();
    order.MoveDown();
    EXPECT_TRUE(testsupport::SavePicture(order, "TSetOrderForm"));
    order.accept();
  });
  form->RunCommand("SetRpOrder");
  EXPECT_EQ(codesAndTabs(), std::make_pair(after, after));
  EXPECT_TRUE(Task().Modified);
  const std::string fileAfter = Task().TaskFileBytes();
  EXPECT_NE(fileAfter, fileBefore);
  ASSERT_EQ(undo.UndoCount(), steps + 1);
  // The newest step stands first in the descriptions.
  EXPECT_EQ(undo.UndoDescriptions().front(), "调整报表顺序");

  form->RunCommand("undo");
  EXPECT_EQ(codesAndTabs(), std::make_pair(before, before));
  EXPECT_EQ(Task().TaskFileBytes(), fileBefore);
  form->RunCommand("Redo");
  EXPECT_EQ(codesAndTabs(), std::make_pair(after, after));
  EXPECT_EQ(Task().TaskFileBytes(), fileAfter);

  dialogs.Then([](QDialog &dialog) {
    auto &order = dynamic_cast<model::forms::TSetOrderForm &>(dialog);
    // Moves B3 to the top before cancelling, so the dialog really has a changed order to throw
    // away.
    order.List()->setCurrentRow(2);
    order.MoveTop();
    order.reject();
  });
  form->RunCommand("SetRpOrder");
  EXPECT_EQ(codesAndTabs(), std::make_pair(after, after));
  EXPECT_EQ(undo.UndoCount(), steps + 1);
}

// The template library over a folder of the test: a bad or taken name is
// refused, a name of the other group is allowed and the picture follows;
// deleting takes the picture too, and a template without one loses only
// its sheet file.
TEST_F(StructureCommandsTest, TemplateLibraryRenamesAndDeletes) {
  const std::filesystem::path lib = dir.path() / "template";
  std::filesystem::create_directories(lib / "xxb");
  // The subfolder xxb holds the information sheet group and the folder itself the other one. DW
  // has the same name as a later rename target, and B has no picture on purpose.
  for (const char *file : {"xxb/DW.RPF", "xxb/DW.emf", "A.RPF", "A.emf", "B.RPF"})
    std::ofstream(lib / file) << "x";
  // The library gets the folder in the program's own path form with a closing backslash.
  structure->TemplateFolder = fs::FromNative(lib.string()) + "\\";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &manager = dynamic_cast<model::forms::TManageSysReport &>(dialog);
    QTreeWidget &tree = *manager.Tree();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(gbk::FromQString(tree.topLevelItem(0)->text(0)), "信息表");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1);
    // A and B only: the pictures and the subfolder are not listed as templates.
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 2);
    EXPECT_FALSE(manager.RenameSelected("X")); // a group node
    QTreeWidgetItem *a =
        tree.findItems(QStringLiteral("A"), Qt::MatchExactly | Qt::MatchRecursive).front();
    tree.setCurrentItem(a);
    EXPECT_FALSE(manager.RenameSelected("A*")); // refused, box 1
    // Names are compared without regard to case, so "b" collides with B in the same group.
    EXPECT_FALSE(manager.RenameSelected("b"));  // refused, box 2
    // DW is taken only in the information sheet group, so it is free here.
    EXPECT_TRUE(manager.RenameSelected("DW"));
    EXPECT_TRUE(testsupport::SavePicture(manager, "TManageSysReport"));
    tree.setCurrentItem(
        tree.findItems(QStringLiteral("B"), Qt::MatchExactly | Qt::MatchRecursive).front());
    EXPECT_TRUE(manager.DeleteSelected());
    // Two items are now called DW, one in each group; the last match is the renamed one in the
    // second group.
    tree.setCurrentItem(
        tree.findItems(QStringLiteral("DW"), Qt::MatchExactly | Qt::MatchRecursive).back());
    manager.accept();
  });
  // These two close the boxes of the refused names "A*" and "b", which open while the first answer
  // is running.
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  form->RunCommand("ManageSysReport");
  ASSERT_GE(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), model::forms::BadTemplateNameText);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "\"b\"已经存在!");
  EXPECT_TRUE(std::filesystem::exists(lib / "DW.RPF"));
  EXPECT_TRUE(std::filesystem::exists(lib / "DW.emf"));
  EXPECT_FALSE(std::filesystem::exists(lib / "A.RPF"));
  EXPECT_FALSE(std::filesystem::exists(lib / "B.RPF"));
  // The template of the same name in the other group is untouched by the rename.
  EXPECT_TRUE(std::filesystem::exists(lib / "xxb" / "DW.RPF"));

  // A move that fails is told and changes nothing.
  std::filesystem::create_directories(lib / "C.RPF" / "inside");
  // C.RPF is a directory with something in it, so no file can be moved onto that name. It is not
  // listed as a template either, so "C" is not refused as taken and the failure comes from the
  // move itself.
  model::forms::TTemplateGroup data =
      model::forms::ReadTemplateLibrary(structure->TemplateFolder)[1];
  const std::string error = model::forms::RenameTemplate(data, "DW", "C");
  // Only the start of the message is compared; what follows is left open.
  EXPECT_EQ(error.rfind("不能移动文件:", 0), 0u) << error;
  EXPECT_EQ(data.Names, std::vector<std::string>{"DW"});
  EXPECT_TRUE(std::filesystem::exists(lib / "DW.RPF"));
  // The picture must stay too, or template and picture would end up under different names.
  EXPECT_TRUE(std::filesystem::exists(lib / "DW.emf"));
}

} // namespace
} // namespace designer::shell
