/*
 * Drives two frame commands, the cross-task fetch and the note import, against a small built task,
 * with scripted dialogs in the place of a user. The fixture installs both command sets on the
 * frame, and each test opens sheet B1. Answers must be queued before RunCommand, because the
 * dialogs are answered while the command is still running. Results are then read back from data
 * cell B2 of the open sheet and from the texts the script recorded.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "designer/common/command_line.h"
#include "designer/formula/cross_task_fetch.h"
#include "designer/formula/forms/cross_task_fetch_form.h"
#include "designer/model/model_shell_seams.h"
#include "designer/shell/cross_task_commands.h"
#include "designer/shell/designer_start.h"
#include "designer/shell/main_form.h"
#include "designer/shell/note_commands.h"
#include "designer/shell/task_commands.h"
#include "designer/shell/task_window.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/shell/task_frame_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

namespace builder = samples::builder;

// FETCH: the unit list, then B1 with a number in B2 and a text in B3.
builder::BuiltTask FetchTask() {
  builder::BuiltTask task;
  task.name = "FETCH";
  task.caption = "取数";
  builder::BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  builder::BuiltReport sheet{"B1", "表一", taskmodel::rkFixed, {}, {}};
  sheet.rows = {{"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}},
                {"名称", taskmodel::dtChar, 20, 0, {}, {}, {}}};
  task.reports = {units, sheet};
  return task;
}

class CrossTaskCommandTest : public TaskFrameFixture {
protected:
  void InstallCommands() override {
    fetches = InstallCrossTaskCommands(*form, *commands);
    notes = InstallNoteCommands(*form, *commands);
  }
  // Releases the sets in the reverse of the order in which InstallCommands created them.
  void ReleaseCommands() override {
    notes.reset();
    fetches.reset();
  }
  editor::TRPForm *OpenSheet() { return TaskFrameFixture::OpenSheet(FetchTask(), "B1"); }

  std::unique_ptr<TCrossTaskCommands> fetches;
  std::unique_ptr<TNoteCommands> notes;
};

// "跨任务取数" from the frame: a label or a text cell is refused with its
// message; a number cell opens the dialog, whose OK stores the fetch.
TEST_F(CrossTaskCommandTest, TheFrameCommandChecksTheSelectionAndStoresTheFetch) {
  editor::TRPForm *sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  model::TRPdatagrid &grid = sheet->Sheet().Grid();
  struct Case {
    int row, col;
    const char *refusal;
  };
  // In the grid, (2, 1) is the label of the first built row and (3, 2) is data cell B3, which is
  // dtChar. The first is refused for being fixed, the second for not being numeric.
  for (const Case &c : {Case{2, 1, FixedCellNoFormulaText}, Case{3, 2, NumericOnlyFetchText}}) {
    grid.SetCurrent(c.row, c.col);
    grid.CollapseSelection();
    // A new script for each case starts with no recorded texts, so a size of 1 means the refusal
    // was the only box and no fetch dialog followed it.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    form->RunCommand("gettaskzb");
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts.at(0), gbk::ToQString(c.refusal));
  }

  grid.SetCurrent(2, 2);
  grid.CollapseSelection();
  // Cleared so that the Modified check at the end can only be met by the command itself.
  sheet->Surface().SetModified(false);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    // The cast to a reference throws if some other box, such as a refusal, came up instead of the
    // fetch dialog.
    auto &fetch = dynamic_cast<formula::forms::Tselecttaskcell &>(dialog);
    ASSERT_EQ(fetch.TaskList->topLevelItemCount(), 1); // no related task installed
    EXPECT_EQ(gbk::FromQString(fetch.TaskList->topLevelItem(0)->text(0)), formula::OwnTaskRowName);
    ASSERT_EQ(fetch.Rows().size(), 1u);
    fetch.Rows()[0].Alias = "";
    fetch.Rows()[0].SheetCode = "B1";
    fetch.Rows()[0].CellName = "B2";
    fetch.Rows()[0].Unit = "0101";
    testsupport::SavePicture(fetch, "Tselecttaskcell");
    fetch.accept();
  });
  form->RunCommand("gettaskzb");
  // The row's sheet code B1 and cell name B2 are joined by a colon in the first argument of TC,
  // and the unit 0101 becomes the third.
  EXPECT_EQ(sheet->Sheet().Report().DataCellByRef("B2")->FormulaZz, "TC(\":B1:B2\",\"\",\"0101\")");
  EXPECT_TRUE(sheet->Surface().Modified());
}

// "导入填报说明" from the frame: the chosen file's notes land in the cells;
// a dialog given up changes nothing.
TEST_F(CrossTaskCommandTest, NotesAreImportedThroughTheFrame) {
  editor::TRPForm *sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  const std::filesystem::path file = dir.path() / "Notes.TXT"; // the name's case is kept
  // The first line names the sheet; the next gives a cell, a tab and its note. The temporary
  // stream closes at the end of the statement, so the file is complete before the command reads
  // it.
  std::ofstream(file) << gbk::FromQString(QStringLiteral("B1\r\nB2\t按月填写\r\n")).c_str();
  const auto choose = [](const std::filesystem::path &path) {
    return [path](QDialog &dialog) {
      auto &files = dynamic_cast<QFileDialog &>(dialog);
      files.selectFile(QString::fromStdString(path.string()));
      // QFileDialog declares accept as protected, so it is called through QDialog, where it is
      // public; being virtual, it still runs the file dialog's own version.
      static_cast<QDialog &>(files).accept();
    };
  };
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then(choose(file));
    form->RunCommand("aImportNote");
  }
  EXPECT_EQ(sheet->Sheet().Report().DataCellByRef("B2")->EditExtras().Note.Text(),
            gbk::FromQString(QStringLiteral("按月填写\r\n")));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) { dialog.reject(); });
  // The file now holds a different note, so an import that went ahead after the rejection would
  // show up as X in B2.
  std::ofstream(file) << "B1\r\nB2\tX\r\n";
  form->RunCommand("aImportNote"); // given up: the file is not read
  EXPECT_EQ(sheet->Sheet().Report().DataCellByRef("B2")->EditExtras().Note.Text(),
            gbk::FromQString(QStringLiteral("按月填写\r\n")));
  EXPECT_EQ(dialogs.texts.size(), 1u); // the file dialog, no box after it
}

} // namespace
} // namespace designer::shell
