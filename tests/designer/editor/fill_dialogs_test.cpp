// The fill dialogs and "查找和替换" on a sheet: what a clerk chooses in each
// reaches the cells or the series files, and each window leaves a picture.
#include "designer/editor/fill_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <cstdlib>

#include "designer/editor/find_replace_dialog.h"
#include "designer/editor/sheet_view.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/series_fill.h"
#include "designer/surface/sheet_search.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/undo_kinds.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor {
namespace {

// Gives each test a sheet of four rows and two columns of blank labels, an empty undo history and
// a series folder inside the temporary directory.
class FillDialogs : public testing::EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    surface::RegisterDesignUndoKinds();
    taskmodel::GetUndoFactory().Clear();
    // Must come before CustomSeriesFolder is asked for its path, so that the series files land in
    // the test's own directory. The variable holds for the whole process, which is why TearDown
    // removes it.
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    seriesFolder = surface::CustomSeriesFolder();
    auto made = task.NewSheet("B1", model::skBasic, 4, 2);
    // The plain pointer is taken before the sheet is moved into the task, which owns it from then
    // on.
    sheet = made.get();
    task.AddSheet(std::move(made));
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 2; ++c)
        sheet->Grid().Cell(r, c)->MakeFixed("", false);
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    // The undo history is shared by the whole process, so this test's steps are dropped before the
    // next one starts.
    taskmodel::GetUndoFactory().Clear();
    EditorFixture::TearDown();
  }
  std::string Text(int row, int col) { return sheet->Grid().Cell(row, col)->Text(); }

  model::TRpProject task;
  model::TRPForm *sheet = nullptr;
  std::string seriesFolder;
};

TEST_F(FillDialogs, SequenceFillFromTheDialog) {
  // Not one row or column: the box and no dialog.
  sheet->Grid().SetSelection(1, 2, 1, 2);
  // The selection covers two rows and two columns. The call has to return false after its box, and
  // no handler is queued for a dialog.
  EXPECT_FALSE(ShowSequenceFillDialog(*sheet));
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("提示|") + surface::NotLineBlockText});

  sheet->Grid().SetSelection(1, 3, 1, 1);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &fill = static_cast<TFormFill &>(dialog);
    EXPECT_EQ(gbk::FromQString(fill.windowTitle()), "填充");
    EXPECT_EQ(gbk::FromQString(fill.Directions()->itemText(1)), "从下往上");
    // Digits only for kind 0; a letter of the kind's case for kind 1.
    fill.StartBox()->selectAll();
    // The old text is selected, so the typed keys replace it; the "x" is turned away and just "2"
    // remains.
    QTest::keyClicks(fill.StartBox(), QStringLiteral("x2"));
    EXPECT_EQ(fill.StartBox()->text(), QStringLiteral("2"));
    fill.Kinds()->setCurrentIndex(1);
    QTest::keyClicks(fill.StartBox(), QStringLiteral("c"));
    // The box ends up with "C" alone: the lower-case key is refused, and the "2" typed for kind 0
    // is gone as well.
    QTest::keyClicks(fill.StartBox(), QStringLiteral("C"));
    EXPECT_EQ(fill.StartBox()->text(), QStringLiteral("C"));
    EXPECT_FALSE(fill.Digits()->isEnabled());
    fill.PrefixBox()->setText(gbk::ToQString("第"));
    fill.SuffixBox()->setText(gbk::ToQString("类"));
    EXPECT_TRUE(testsupport::SavePicture(fill, "fill_sequence"));
    fill.accept();
  });
  EXPECT_TRUE(ShowSequenceFillDialog(*sheet));
  // Counting starts at the letter C and runs down rows 1 to 3 as C, D, E, each between the prefix
  // and the suffix.
  EXPECT_EQ(Text(1, 1), "第C类");
  EXPECT_EQ(Text(3, 1), "第E类");
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoDescriptions(),
            std::vector<std::string>{surface::SequenceFillUndoText});
}

TEST_F(FillDialogs, FormulaFillMarksBoldText) {
  std::vector<std::string> column = {"keep", "", "", ""};
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &fill = static_cast<TmyFormFill &>(dialog);
    EXPECT_EQ(gbk::FromQString(fill.windowTitle()), "填充");
    // Accepting without a marked segment shows the error and keeps the dialog open, so the same
    // handler can go on to mark one.
    fill.accept(); // nothing marked yet
    EXPECT_EQ(boxes.back(), std::string("错误|") + surface::NoSegmentText);
    QTextCursor cursor = fill.FormulaBox()->textCursor();
    // Positions 1 to 3 select the "03" in "C03+1".
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    fill.FormulaBox()->setTextCursor(cursor);
    fill.MarkButton()->click();
    // A \x01 stands on each side of the marked part. The literal is split because a hex escape
    // takes in all hex digits that follow it, so "\x0103" would be read as one character.
    EXPECT_EQ(fill.MarkedText(), "C\x01"
                                 "03\x01"
                                 "+1");
    EXPECT_TRUE(testsupport::SavePicture(fill, "fill_formula"));
    fill.accept();
  });
  // Filling starts at index 1, so "keep" is untouched. Only the marked number counts up, keeping
  // its two digits: 03, 04, 05; the unmarked "+1" stays the same in each row.
  EXPECT_TRUE(ShowFormulaFillDialog(column, 1, "C03+1", "填充"));
  EXPECT_EQ(column, (std::vector<std::string>{"keep", "C03+1", "C04+1", "C05+1"}));
}

TEST_F(FillDialogs, CustomSeriesManager) {
  const std::string big = fs::FromNative(dir.path().string()) + "\\big.txt";
  // One byte over the limit, the smallest file the import has to refuse.
  fs::ReplaceFile(big, std::string(surface::SeriesImportLimit + 1, 'a'));
  const std::string small = fs::FromNative(dir.path().string()) + "\\small.txt";
  fs::ReplaceFile(small, "东\r\n南\r\n西\r\n北");
  Tfillform form;
  // The series folder is still empty, so the nine entries are the built-in ones, and index 9 is
  // where the first custom series will appear.
  EXPECT_EQ(form.List()->count(), 9);
  EXPECT_FALSE(form.AddButton()->isEnabled());
  form.Box()->setPlainText(gbk::ToQString("春\n夏\n秋\n冬\n"));
  EXPECT_TRUE(form.AddButton()->isEnabled());
  form.AddButton()->click();
  ASSERT_EQ(form.List()->count(), 10);
  // The list shows the first three items as a label, while the file read below keeps all four.
  EXPECT_EQ(gbk::FromQString(form.List()->item(9)->text()), "春,夏,秋");
  EXPECT_EQ(form.PathAt(9), seriesFolder + "txt.TXT");
  EXPECT_EQ(surface::ReadSeriesLines(seriesFolder + "txt.TXT"),
            (std::vector<std::string>{"春", "夏", "秋", "冬"}));
  // A built-in series is shown read-only.
  form.List()->setCurrentRow(4);
  EXPECT_TRUE(form.Box()->isReadOnly());
  EXPECT_EQ(gbk::FromQString(form.Box()->toPlainText()), "Ⅰ\nⅡ\nⅢ\nⅣ\nⅤ\nⅥ\nⅦ\nⅧ\nⅨ\nⅩ\n...");
  EXPECT_FALSE(form.SaveButton()->isEnabled());
  // The refused import adds no entry, so the good one after it takes the count from 10 to 11.
  form.ImportFile(big);
  EXPECT_EQ(boxes.back(), std::string("错误|") + surface::SeriesTooLargeText);
  form.ImportFile(small);
  ASSERT_EQ(form.List()->count(), 11);
  EXPECT_EQ(form.List()->currentRow(), 10);
  EXPECT_TRUE(form.SaveButton()->isEnabled());
  form.Box()->setPlainText(gbk::ToQString("东\n西"));
  // Save writes to the selected entry, which is the one just imported, and its label in the list
  // follows the new text.
  form.SaveButton()->click();
  EXPECT_EQ(gbk::FromQString(form.List()->item(10)->text()), "东,西");
  EXPECT_TRUE(testsupport::SavePicture(form, "fill_series_manager"));
  form.DeleteButton()->click();
  EXPECT_EQ(form.List()->count(), 10);
  // The second custom series was given the file name txt1.TXT, next to txt.TXT. Deleting the entry
  // removes the file as well.
  EXPECT_FALSE(fs::FileExists(seriesFolder + "txt1.TXT"));
}

TEST_F(FillDialogs, FindAndReplaceDialogIsOneUndoStep) {
  for (int r = 1; r <= 3; ++r)
    sheet->Grid().Cell(r, 1)->MakeFixed("元", false);
  QMainWindow frame;
  // The frame is the view's parent and destroys it, so the test keeps a plain pointer.
  auto *view = new TRPForm(std::make_unique<surface::TSheetSurface>(*sheet, ""), &frame);
  frame.setCentralWidget(view);
  frame.resize(360, 240);
  frame.show();
  QApplication::processEvents();
  // This call returns while the dialog is still open, so the test drives it directly instead of
  // queueing a handler.
  TFindReplaceDialog *dialog = StartFindReplace(*view, &frame);
  dialog->FindBox()->setText(gbk::ToQString("元"));
  // The new text contains the one searched for. The expected "万元" shows that replaced text is not
  // searched again, which would otherwise keep adding "万".
  dialog->ReplaceBox()->setText(gbk::ToQString("万元"));
  EXPECT_TRUE(testsupport::SavePicture(*dialog, "find_replace"));
  dialog->ReplaceAllButton()->click();
  // The closing message has an empty caption, so the recorded box begins with the bar.
  EXPECT_EQ(boxes.back(), std::string("|") + surface::SearchDoneText);
  EXPECT_EQ(Text(3, 1), "万元");
  dialog->close();
  QApplication::processEvents();
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoDescriptions(),
            std::vector<std::string>{surface::FindReplaceUndoText});
}

} // namespace
} // namespace designer::editor
