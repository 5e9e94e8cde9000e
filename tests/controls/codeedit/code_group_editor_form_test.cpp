/*
 * Runs the code group editor form against real code files in a temporary folder. The fixture
 * writes two groups, opens the folder and selects the first; the tests then edit through the grid,
 * the text memo and the dialogs and compare widgets, rules object and files. Message boxes and
 * dialogs are modal, so their answers are queued in TScriptedDialogs before the action that raises
 * them, in the order in which they will appear. The texts list of that object keeps one entry per
 * dialog, which is why later checks index into it.
 */
#include "controls/codeedit/code_group_editor_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>

#include "controls/codeedit/code_editor_dialogs.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace controls::codeedit {
namespace {

using testsupport::TScriptedDialogs;

// Literals here are GBK strings as the rules use them, while widgets hold QString; converting the
// expected side keeps comparisons in one encoding.
QString EditorQ(const char *gbk) {
  return gbk::ToQString(gbk);
}

// Answers a message box with a button.
TScriptedDialogs::Answer Press(QMessageBox::StandardButton button) {
  // The button is captured by value because the answer runs after Press has returned. The assert
  // stops the answer if a different kind of dialog turns up, before the null pointer is used.
  return [button](QDialog &dialog) {
    auto *box = qobject_cast<QMessageBox *>(&dialog);
    ASSERT_NE(box, nullptr);
    box->button(button)->click();
  };
}

// A code folder with 行政区划 (2-2-2) and 行业 (2), opened in the editor.
class CodeGroupEditorForm : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("codeedit_tests"); }
  void SetUp() override {
    Write("行政区划.COD", testsupport::SegmentCodeFile({2, 2, 2}, {{"110000", {"北京"}},
                                                                   {"110100", {"市辖区"}},
                                                                   {"110101", {"东城"}},
                                                                   {"120000", {"天津"}}}));
    Write("行业.COD", testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}, {"02", {"工业"}}}));
    // The files must be on disk before this point, since opening the folder fills the group list
    // from them.
    form = std::make_unique<TFormEditCode>(Folder());
    form->OpenFolder(Folder());
    form->GroupList()->setCurrentRow(Row("行政区划"));
  }
  // Rows are looked up by name so that the tests do not depend on how the groups are sorted.
  int Row(const char *name) const { return form->Rules().IndexOfGroup(name); }
  // Builds the path in the backslash form used by the rules; Native turns it into one the file
  // system of the host accepts.
  std::string Sys(const std::string &name) const { return Folder() + "\\" + name; }
  std::string Folder() const { return fs::FromNative(dir.path().string()); }
  std::filesystem::path Native(const std::string &name) const { return fs::ToNative(Sys(name)); }
  void Write(const std::string &name, const std::string &bytes) {
    testsupport::WriteFileBytes(Native(name), bytes);
  }
  void SetCell(int row, int col, const char *text) {
    QTableWidget *grid = form->Grid();
    // The cell is made current before its text changes, so that a later move away from it sets off
    // the check as it would for a user.
    grid->setCurrentCell(row, col);
    if (!grid->item(row, col))
      grid->setItem(row, col, new QTableWidgetItem);
    grid->item(row, col)->setText(EditorQ(text));
  }

  // Declared before form, so the form is destroyed while its folder still exists.
  testsupport::TempDir dir;
  std::unique_ptr<TFormEditCode> form;
};

TEST_F(CodeGroupEditorForm, ShowsAGroupInThreeViews) {
  EXPECT_EQ(form->GroupList()->count(), 2);
  EXPECT_EQ(form->Rules().Current(), "行政区划");
  QTableWidget *grid = form->Grid();
  ASSERT_EQ(grid->rowCount(), 4);
  EXPECT_EQ(grid->item(1, 1)->text(), EditorQ("110100"));
  EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), EditorQ("主文字串"));
  EXPECT_EQ(form->Status(2)->text(), EditorQ("当前代码结构：2-2-2"));
  EXPECT_TRUE(testsupport::SavePicture(*form, "TFormEditCode_grid"));

  // Row 3 is 120000. The choice has to survive the change of page, first as the memo's cursor line
  // and then as the tree's current item.
  grid->setCurrentCell(3, 1);
  form->Pages()->setCurrentIndex(TFormEditCode::pgText);
  EXPECT_EQ(form->Memo()->toPlainText().split('\n').first(), EditorQ("2\t2\t2"));
  EXPECT_EQ(form->Memo()->textCursor().block().text(), EditorQ("120000\t天津"))
      << "the code chosen in the grid stays chosen";
  EXPECT_FALSE(form->GridBar()->isVisible());
  EXPECT_TRUE(testsupport::SavePicture(*form, "TFormEditCode_text"));

  form->Pages()->setCurrentIndex(TFormEditCode::pgTree);
  EXPECT_EQ(form->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(form->Tree()->currentItem()->text(0), EditorQ("120000 天津"));
  EXPECT_TRUE(testsupport::SavePicture(*form, "TFormEditCode_tree"));
}

TEST_F(CodeGroupEditorForm, AFaultyCodeKeepsTheUserInItsCellAndSavingWritesSortedLines) {
  TScriptedDialogs dialogs;
  SetCell(3, 1, "1301");
  // Answers the error message raised by the move on the next line; it has to be queued first
  // because that call does not return until the box is closed.
  dialogs.Then([](QDialog &d) { d.reject(); });
  // 1301 has four characters where 2-2-2 needs 2 + 2 + 2 = 6. The message counts from one, so row
  // 3 is reported as the fourth code, and the move to row 0 is undone.
  form->Grid()->setCurrentCell(0, 1);
  EXPECT_EQ(dialogs.texts.back(), EditorQ("第4个代码不符合结构(长度为：6位)！"));
  EXPECT_EQ(form->Grid()->currentRow(), 3) << "refused";

  // A valid code that sorts before 110000: on leaving the cell the entry moves from row 3 to row 0
  // and takes its text along.
  SetCell(3, 1, "100000");
  form->Grid()->setCurrentCell(0, 2);
  EXPECT_EQ(form->Grid()->item(0, 1)->text(), EditorQ("100000")) << "applied and sorted";
  EXPECT_TRUE(form->Save());
  // The first line holds the structure; then come the codes in order, with tabs between fields and
  // CRLF at the line ends.
  EXPECT_EQ(testsupport::ReadFileBytes(Native("行政区划.COD")),
            "2\t2\t2\r\n100000\t天津\r\n110000\t北京\r\n110100\t市辖区\r\n110101\t东城\r\n");
  EXPECT_EQ(form->Status(1)->text(), EditorQ("已保存"));
}

TEST_F(CodeGroupEditorForm, LeavingAChangedGroupAsks) {
  TScriptedDialogs dialogs;
  form->Pages()->setCurrentIndex(TFormEditCode::pgText);
  // The blank inside the last code breaks a rule on purpose. Nothing checks it yet, as the text is
  // still unapplied.
  form->Memo()->setPlainText(EditorQ("2\t2\t2\n110000\t北京\n1 01\tX\n"));
  ASSERT_TRUE(form->HasUnappliedEdits());

  // Cancel has to restore the list selection too, otherwise the list would point to one group
  // while the rules hold another.
  dialogs.Then(Press(QMessageBox::Cancel));
  form->GroupList()->setCurrentRow(Row("行业"));
  EXPECT_EQ(form->Rules().Current(), "行政区划");
  EXPECT_EQ(form->GroupList()->currentRow(), Row("行政区划"));

  // Yes raises two boxes: the question, then the error about the blank. Applying fails, so the
  // group is not left and the edits remain for the No step below.
  dialogs.Then(Press(QMessageBox::Yes)).Then([](QDialog &d) { d.reject(); });
  form->GroupList()->setCurrentRow(Row("行业"));
  EXPECT_EQ(dialogs.texts.back(), EditorQ("代码中不能包含\" \"(空格)"));
  EXPECT_EQ(form->Rules().Current(), "行政区划") << "edits that break the rules stop the change";

  dialogs.Then(Press(QMessageBox::No));
  form->GroupList()->setCurrentRow(Row("行业"));
  EXPECT_EQ(form->Rules().Current(), "行业");
  form->GroupList()->setCurrentRow(Row("行政区划"));
  // Five lines are the structure and the four codes of the file; the memo text that was dropped
  // had three.
  EXPECT_EQ(form->Rules().Lines().size(), 5u) << "No read the group again from its file";
}

TEST_F(CodeGroupEditorForm, LocatingCodesAndAddingGroups) {
  // A leading blank asks for a match at the end of a code. 110100 contains 01 as well, but 110101
  // ends with it, hence row 2. Without the blank, 12 finds the code that starts with it.
  EXPECT_TRUE(form->LocateEntry(" 01"));
  EXPECT_EQ(form->Grid()->currentRow(), 2);
  EXPECT_TRUE(form->LocateEntry("12"));
  EXPECT_EQ(form->Grid()->currentRow(), 3);
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) { d.reject(); });
  EXPECT_FALSE(form->LocateEntry("99"));
  EXPECT_EQ(dialogs.texts.back(), EditorQ("没找到与 \"99\" 匹配的代码！"));

  dialogs.Then([](QDialog &d) {
    auto &setting = static_cast<TSettingForm &>(d);
    EXPECT_FALSE(setting.OkButton()->isEnabled());
    setting.NameEdit()->setText(EditorQ("税种"));
    // Typed keys pass through the field's input check, which setText would bypass; that is how the
    // point gets lost while a and b are kept.
    QTest::keyClicks(setting.NameEdit(), "a.b");
    EXPECT_EQ(setting.NameEdit()->text(), EditorQ("税种ab")) << "the point is refused";
    setting.StructureEdit()->setText(QStringLiteral("3--1"));
    EXPECT_TRUE(testsupport::SavePicture(setting, "TSettingForm"));
    // This click opens the format message while the present answer is still running, so the answer
    // to it is queued further down, before AddGroup starts.
    setting.OkButton()->click();
    EXPECT_EQ(setting.result(), QDialog::Rejected) << "a bad structure keeps the dialog";
    setting.StructureEdit()->setText(QStringLiteral("3-1"));
    setting.OkButton()->click();
  });
  dialogs.Then([](QDialog &d) { d.reject(); }); // the format message
  form->AddGroup();
  // Index 0 is the failed search, 1 the settings dialog and 2 the format message raised from
  // within it.
  EXPECT_EQ(dialogs.texts[2], EditorQ("数据格式不正确!"));
  EXPECT_EQ(form->Rules().Current(), "税种ab");
  EXPECT_EQ(form->GroupList()->count(), 3);
  // The new group is listed and current but has not been written to a file.
  EXPECT_EQ(form->Status(1)->text(), EditorQ("未保存"));
  EXPECT_EQ(form->Status(2)->text(), EditorQ("当前代码结构：3-1"));
}

TEST_F(CodeGroupEditorForm, PickerAndCaptionDialogsCheckTheirInput) {
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &d) {
    auto &picker = static_cast<Tsysycodeform &>(d);
    EXPECT_EQ(picker.Files()->count(), 2);
    EXPECT_TRUE(picker.Memo()->toPlainText().startsWith(EditorQ("结构:2")));
    EXPECT_TRUE(testsupport::SavePicture(picker, "Tsysycodeform"));
    // With no file checked, accept must leave the dialog open after a message; the result stays
    // Rejected until one file is checked again.
    picker.CheckAll(false);
    picker.accept();
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    picker.Files()->item(1)->setCheckState(Qt::Checked);
    picker.accept();
  });
  dialogs.Then([](QDialog &d) { d.reject(); }); // "请先选择一个代码!"
  std::vector<std::string> paths;
  ASSERT_TRUE(PickCodeFiles(Folder(), paths));
  EXPECT_EQ(dialogs.texts[1], EditorQ("请先选择一个代码!"));
  ASSERT_EQ(paths.size(), 1u);

  // The hash and the topcode line are unrelated to captions. They are planted here to show at the
  // end that saving captions keeps them.
  Write("行政区划.CO$", testsupport::CodeOptionsFile(testsupport::DefaultCodeCaptionLines(),
                                                     {{"code.hash", "abc"}}, {"code.topcode=11"}));
  dialogs.Then([](QDialog &d) {
    auto &captions = static_cast<TFormEditCodeCaption &>(d);
    EXPECT_EQ(captions.Captions()->item(2, 0)->text(), EditorQ("代码："));
    EXPECT_TRUE(testsupport::SavePicture(captions, "TFormEditCodeCaption"));
    // Column 0 holds the label and column 1 the editable caption. An empty main text caption is
    // refused, so the same dialog goes on with a valid one.
    captions.Captions()->item(3, 1)->setText(QString());
    captions.accept();
    EXPECT_EQ(captions.result(), QDialog::Rejected);
    captions.Captions()->item(3, 1)->setText(EditorQ("名称"));
    // The blanks around the name are expected to be trimmed: the file ends up with 省 as its first
    // level name.
    captions.Levels()->item(1, 1)->setText(EditorQ(" 省 "));
    captions.accept();
  });
  dialogs.Then([](QDialog &d) { d.reject(); }); // the empty caption
  form->EditCaptions();
  EXPECT_EQ(dialogs.texts[3], EditorQ("主文字串 不能为空！"));
  EXPECT_EQ(form->Grid()->horizontalHeaderItem(2)->text(), EditorQ("名称"));
  // Read back with a fresh object, so the checks see what is in the file and not what the form
  // remembers.
  taskmodel::TCodeOptionsFile options;
  options.LoadFromFile(form->Rules().OptionsPath());
  EXPECT_EQ(options.LevelNames().front(), "省");
  EXPECT_EQ(options.Hash(), "abc") << "the rest of the options file stays";
  EXPECT_EQ(options.Lines()[13], "code.topcode=11");
}

} // namespace
} // namespace controls::codeedit
