/*
 * Drives two windows, the definition dialog TDefExpForm and the text editor Tfrmeditexps, through
 * keys, button clicks and cell picks, and checks what reaches the cells of a task built in a
 * temporary folder. The fixture keeps the task, its compiler and two records: the sink collects
 * formula messages, and `boxes` collects message boxes, which are answered with `answer`. Picks
 * travel through the global messenger to the open dialog. Where the tested code opens a dialog
 * itself, the step that answers it has to be queued in TScriptedDialogs before the call, because
 * the call returns only after the dialog closes.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "calc/forms/exp_edit.h"
#include "common/files/file_texts.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/def_exp_form.h"
#include "designer/formula/forms/formula_text_editor.h"
#include "lib/class/message_box_kinds.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/designer/formula/tools_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using namespace designer::formula;
using designer::formula::forms::TDefExpForm;
using designer::formula::forms::Tfrmeditexps;

class FormsSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// The tools task (tools_task.h) with rows 2..5 in BLK, a calculated
// indicator ZB1 and boxes answered by `answer` and recorded.
class FormulaFormsTest : public ::testing::Test {
protected:
  // The application must exist before a test makes its first widget. The box function captures
  // `this` and is held outside the fixture, so the destructor has to take it out again.
  FormulaFormsTest() {
    testsupport::EnsureApplication("formula_forms_test");
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(4)), &sink, taskmodel::MainDataSetName);
    taskmodel::TCalcItem item;
    item.Name = "ZB1";
    item.Formula = "BLK->B2*2";
    item.Compiled = "N1";
    item.Group = "收入";
    host->task->CalcItems.push_back(item);
    compiler = std::make_unique<TDesignCompiler>(*host->task, &sink);
    sheet = taskmodel::FileReportOf(*host->task, "BLK");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          return answer;
        });
  }
  ~FormulaFormsTest() override {
    designer::common::SetDesignerBoxFunction(nullptr);
    taskmodel::Messenger().SetCellPickHandler(nullptr);
  }

  // Each call writes the same funclist.txt, so a second list replaces the first in the folder of
  // the test.
  std::string WriteFunctionList(const std::string &text) {
    const std::string path = (dir.path() / "funclist.txt").string();
    common::SaveFileText(text, path);
    return path;
  }
  // Takes inclusive rows and columns counted from 1 and gives left and top from 0, then the number
  // of rows and of columns. Range(3, 2, 5, 2), which is B3:B5, becomes {1, 2, 3, 1}.
  static taskmodel::TCellRange Range(int top, int left, int bottom, int right) {
    return {left - 1, top - 1, bottom - top + 1, right - left + 1};
  }
  // The pick is announced to the hub and not to a form, so the handler currently registered there
  // receives it. Row 4, column 4 is sent as position {3, 3} with a size of one cell.
  void Click(const char *code, int row, int col) {
    taskmodel::TReport *clicked = taskmodel::FileReportOf(*host->task, code);
    taskmodel::Messenger().NotifyCellsPicked(HubSheetOfReport(clicked), {col - 1, row - 1, 1, 1});
  }
  static std::string Text(const QString &text) { return gbk::FromQString(text); }
  // Compares the whole caption, including an "&" that marks a shortcut letter, and gives nullptr
  // when nothing matches. Callers hand the result straight to mouseClick, so a caption must be
  // spelled exactly as on the form.
  static QPushButton *Button(QWidget &form, const char *caption) {
    for (QPushButton *button : form.findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString(caption))
        return button;
    return nullptr;
  }
  // The looked-up pointer is dereferenced at once, so the name must be that of an existing data
  // cell of BLK.
  taskmodel::TDataCell &Data(const char *name) { return *sheet->DataCellByRef(name); }

  // Members are destroyed in reverse order: the compiler goes before the task and the sink it was
  // given, and the folder goes last. Keep this order when adding members.
  testsupport::TempDir dir;
  FormsSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<TDesignCompiler> compiler;
  taskmodel::TReport *sheet = nullptr;
  std::vector<std::string> boxes;
  // Returned for each box until a test changes it, so a test that needs No has to set it before
  // the action that asks.
  int answer = lib::IDYES;
};

// The dialog over a column of cells: typed keys, operator buttons, "##"
// with the caret between its signs, a function from the list, a click on
// a cell of the sheet and of another sheet, an indicator; OK stores each
// row's formula.
TEST_F(FormulaFormsTest, DefinitionDialogBuildsAndStoresTheExpression) {
  // In the list "##" opens a category, "@@" starts a function and the line after it is its
  // description. The text before the first heading is not listed, which leaves three categories,
  // the first with SUM and PI and the last empty.
  TDefExpForm form(*compiler,
                   WriteFunctionList("不属于任何类别\r\n##数学函数\r\n@@SUM(表元组)\r\n求和\r\n"
                                     "@@PI\r\n圆周率\r\n##日期函数\r\n@@YEAR(日期)\r\n##空类别"),
                   nullptr);
  ASSERT_EQ(form.ComboBox1->count(), 3);
  EXPECT_EQ(form.ListBox1->count(), 2);
  EXPECT_NE(Text(form.FuncMemo->toPlainText()).find("求和"), std::string::npos);
  form.ChooseCategory(2);
  EXPECT_EQ(form.ListBox1->count(), 0);
  form.ChooseCategory(0);

  // B3:B5 is a single column, so one expression serves three rows, with "$" standing for the row
  // of the cell being written.
  ASSERT_TRUE(form.BeginCellFormula(*sheet, Range(3, 2, 5, 2), fkFormula));
  form.show();
  QTest::keyClicks(form.ExpBox, "C$");
  QTest::mouseClick(Button(form, "+"), Qt::LeftButton);
  Click("BLK", 4, 4); // D4 while a column is edited: "D$"
  EXPECT_EQ(form.ExpBox->Text(), "C$+D$");
  EXPECT_EQ(form.PointedCell, "D$");
  form.InsertOp("*");
  form.InsertFunctionEntry(1); // "PI": no "(" of its own
  EXPECT_EQ(form.ExpBox->Text(), "C$+D$*PI()");
  EXPECT_EQ(form.ExpBox->textCursor().position(), 9); // between the brackets
  form.ShowPanel(totals::PressFunctions(form.Shown));
  EXPECT_TRUE(form.Panel->isVisible());
  testsupport::SavePicture(form, "def_exp_form");
  form.ShowPanel(totals::PressIndicators(form.Shown));
  ASSERT_GE(form.IndicatorBox->count(), 2);
  testsupport::SavePicture(form, "def_exp_form_indicators");

  // The caret is still inside the brackets of PI(); without this move the two signs would land
  // there.
  form.ExpBox->moveCursor(QTextCursor::End);
  QTest::mouseClick(Button(form, "##"), Qt::LeftButton);
  QTest::keyClicks(form.ExpBox, "2024-01-31");
  EXPECT_EQ(form.ExpBox->Text(), "C$+D$*PI()#2024-01-31#");
  form.ExpBox->SetText("C$+D$+@-1B2");
  // "$" is worked out for the first row of the range, 3, so C$ and D$ mark C3 and D3, while the
  // cell after "@-1" keeps its own row and marks B2.
  EXPECT_EQ(form.MarkedCells, (std::vector<std::string>{"C3", "D3", "B2"}));
  form.ExpBox->moveCursor(QTextCursor::End);
  // A cell of another sheet is inserted with its sheet code and without "$". No operator is put in
  // front of it, so this text is only a check of the insertion and is replaced before OK.
  Click("DWB", 2, 2);
  EXPECT_EQ(form.ExpBox->Text(), "C$+D$+@-1B2DWB->B2");
  // The row term is computed for each row: in row 3 D($-1) becomes D2, in row 5 it becomes D4.
  form.ExpBox->SetText("C$+D($-1)*2");
  QTest::mouseClick(Button(form, "确定"), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Data("B3").FormulaZz, "C3+D2*2");
  EXPECT_EQ(Data("B5").FormulaZz, "C5+D4*2");
  EXPECT_TRUE(form.MarkedCells.empty());
  EXPECT_TRUE(sink.Messages.empty());
}

TEST_F(FormulaFormsTest, DefinitionDialogKeepsOpenOnErrorsAndSaysWhyItDoesNotOpen) {
  // The folder "missing" is never created, so the list file cannot be read; the form must still
  // open, with both lists empty.
  TDefExpForm form(*compiler, (dir.path() / "missing" / "funclist.txt").string(), nullptr);
  EXPECT_EQ(form.ComboBox1->count(), 0);
  EXPECT_EQ(form.ListBox1->count(), 0);

  // B2:C3 has two rows and two columns, a shape the dialog refuses. The next call has a fitting
  // shape, a single cell, and is refused because of the formula kind.
  EXPECT_FALSE(form.BeginCellFormula(*sheet, Range(2, 2, 3, 3), fkFormula));
  EXPECT_FALSE(form.BeginCellFormula(*sheet, Range(2, 2, 2, 2), fkCalcCondition));
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("错误|") + FormulaBlockShapeText,
                                             std::string("错误|") + CalcConditionOnlyText}));

  Data("B2").FormulaZz = "C2";
  ASSERT_TRUE(form.BeginCellFormula(*sheet, Range(2, 2, 2, 2), fkFormula));
  form.show();
  EXPECT_EQ(form.ExpBox->Text(), "C2");
  form.ExpBox->SetText("C2+");
  QTest::keyClick(form.ExpBox, Qt::Key_Return); // the default button
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(sink.Messages.empty());
  // The text is compiled before anything is stored, so the faulty "C2+" leaves the old formula in
  // the cell.
  EXPECT_EQ(Data("B2").FormulaZz, "C2");
  // An empty text clears the expression.
  form.ExpBox->SetText(" ");
  EXPECT_TRUE(form.OKBtnClick());
  EXPECT_EQ(Data("B2").FormulaZz, "");

  // An empty list file and ones of odd lines list nothing or what they can;
  // double-clicking what is listed never fails.
  struct {
    const char *List;
    int Categories, Functions;
    // The whole text of the box after inserting entry 0. Where no function is listed, that index
    // lies outside the list and must insert nothing.
    const char *Inserted;
  } lists[] = {
      {"", 0, 0, ""},
      {"\r\n\r\n@@SUM(x)\r\n说明", 0, 0, ""}, // before any heading: never listed
      {"##", 1, 0, ""},                       // a heading as the last line
      {"##类\r\n@@", 1, 1, "()"},             // an entry without a name
      {"##类\r\n@@ABS(x)\n#注\r\n@", 1, 1, "ABS()"},
  };
  // The last list also has a line ended by "\n" alone, a single "#" and a single "@"; neither sign
  // counts as a heading or a function. The argument names are dropped on insertion: ABS(x) gives
  // "ABS()".
  for (const auto &l : lists) {
    TDefExpForm other(*compiler, WriteFunctionList(l.List), nullptr);
    EXPECT_EQ(other.ComboBox1->count(), l.Categories) << l.List;
    EXPECT_EQ(other.ListBox1->count(), l.Functions) << l.List;
    // B2 was cleared above, so the box starts empty and its text is exactly what the insertion
    // added. Rejecting at the end of the round keeps B2 empty for the next one.
    ASSERT_TRUE(other.BeginCellFormula(*sheet, Range(2, 2, 2, 2), fkFormula));
    other.InsertFunctionEntry(0);
    EXPECT_EQ(other.ExpBox->Text(), l.Inserted) << l.List;
    other.reject();
  }
}

// Object mode: a header data object's formula, a locked structure refusing
// another result type, a blank text clearing it.
TEST_F(FormulaFormsTest, DefinitionDialogEditsAHeaderDataObject) {
  taskmodel::THeadCell *head =
      sheet->Labels().AddHeadCell(std::make_unique<taskmodel::THeadCell>(sheet));
  taskmodel::THeadMainCell &object = *head->HeadMainCell();
  object.Kind = taskmodel::ckData;
  object.DataCell()->DataType = taskmodel::dtNumeric;
  TDefExpForm form(*compiler, std::string(), nullptr);
  EXPECT_FALSE(form.BeginHeadFormula(*sheet, object, fkFormula, true)); // no name
  object.Name = "HH1";
  object.DataCell()->FormulaZz = "B2";
  // No default value has been set on the object, and the box then opens with its formula, B2.
  ASSERT_TRUE(form.BeginHeadFormula(*sheet, object, fkDefaultValue, true));
  form.show();
  EXPECT_EQ(form.ExpBox->Text(), "B2");
  // A quoted text gives a character result while the object is numeric. With the last argument
  // true such a change of type is refused; B2*2 stays numeric and passes.
  form.ExpBox->SetText("\"元\"");
  EXPECT_FALSE(form.OKBtnClick());
  ASSERT_FALSE(sink.Messages.empty());
  EXPECT_EQ(sink.Messages.back(), DbStructureLockedText);
  form.ExpBox->SetText("B2*2");
  EXPECT_TRUE(form.OKBtnClick());
  EXPECT_EQ(object.DataCell()->Extras().DefaultValueZz, "B2*2");
  ASSERT_TRUE(form.BeginHeadFormula(*sheet, object, fkFormula, false));
  form.ExpBox->SetText("");
  EXPECT_TRUE(form.OKBtnClick());
  EXPECT_EQ(object.DataCell()->FormulaZz, "");
}

// --- the formula text editor ---------------------------------------------------------------

void TypeLine(Tfrmeditexps &editor, const char *text) {
  // The caret goes to the end first, so that Return opens a new last line instead of splitting the
  // current one.
  editor.Memo()->moveCursor(QTextCursor::End);
  QTest::keyClick(editor.Memo(), Qt::Key_Return);
  QTest::keyClicks(editor.Memo(), gbk::ToQString(text));
}

TEST_F(FormulaFormsTest, EditorChecksMarksAndRefusesToSaveFaultyText) {
  // The editor's checker holds a reference to `rules`, so `rules` is declared first and outlives
  // the editor.
  TTextEditExp rules(*compiler, *sheet, {"B2", "B3"});
  Tfrmeditexps editor(FormulaEditorCaption,
                      [&rules](const std::string &line) { rules.CheckLine(line); });
  editor.SetLines({"//BLK", "B2=C2+1"});
  editor.show();
  EXPECT_FALSE(editor.Modified());
  TypeLine(editor, "B3=C3+");
  TypeLine(editor, "b2 = 5");
  EXPECT_TRUE(editor.Modified());

  // Qt fires a shortcut only in the active window, so the test waits for activation before sending
  // Ctrl+F9.
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  QTest::keyClick(editor.Memo(), Qt::Key_F9, Qt::ControlModifier); // "语法检查"
  ASSERT_TRUE(editor.ErrorList()->isVisible());
  EXPECT_EQ(editor.ErrorList()->currentRow(), 0);
  EXPECT_EQ(Text(editor.ErrorList()->item(0)->text()).rfind("【错误】第【3】行的错误信息 ： ", 0),
            0u);
  EXPECT_EQ(editor.Memo()->extraSelections().size(), 1);
  testsupport::SavePicture(editor, "formula_text_editor_errors");

  // Closing asks; Yes with faults keeps the window open.
  answer = lib::IDYES;
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_TRUE(editor.isVisible());
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("确定|") + FormulaTextModifiedText,
                                             std::string("错误|") + FormulaCheckFailedText}));

  // Fixed, the same name twice is what is left.
  QTextBlock third = editor.Memo()->document()->findBlockByNumber(2);
  QTextCursor cursor(third);
  cursor.movePosition(QTextCursor::EndOfBlock);
  cursor.insertText("1");
  EXPECT_TRUE(editor.CheckAll());
  ASSERT_EQ(editor.ErrorList()->count(), 1);
  EXPECT_EQ(Text(editor.ErrorList()->item(0)->text()), "【重复】以下行含有相同的公式名 ： 2 , 4");
  editor.ShowErrorEntry(0);
  EXPECT_EQ(editor.Memo()->extraSelections().size(), 2);

  // "清除公式" keeps comments; then the check passes and closing accepts.
  editor.cmdRemoveAll();
  EXPECT_EQ(editor.Lines(), (std::vector<std::string>{"//BLK", "B2=", "B3=", "b2 ="}));
  editor.Memo()->undo();
  EXPECT_EQ(editor.Lines()[1], "B2=C2+1");
  editor.Memo()->redo();
  cursor = QTextCursor(editor.Memo()->document()->findBlockByNumber(3));
  // For a block that is not the first, this selection includes the separator before it, so the
  // removal takes the whole line away and leaves no empty one.
  cursor.select(QTextCursor::BlockUnderCursor);
  cursor.removeSelectedText();
  boxes.clear();
  editor.cmdCheck();
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("提示|") + FormulaCheckPassedText}));
  EXPECT_FALSE(editor.ErrorList()->isVisible());
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST_F(FormulaFormsTest, EditorFindsAndReplacesWithItsMessages) {
  Tfrmeditexps editor(FormulaEditorCaption, [](const std::string &) {});
  editor.SetLines({"//x", "B2=C2+C3", "B3=c2*2"});
  editor.show();
  editor.cmdFindNext();
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("公式编辑器|") + EmptySearchText}));
  boxes.clear();

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &search = static_cast<designer::formula::forms::TfrmEditorSearch &>(dialog);
    search.SearchText->setEditText(QStringLiteral("C2"));
    search.CaseSensitive->setChecked(true);
    testsupport::SavePicture(search, "formula_editor_search");
    dialog.accept();
  });
  editor.cmdFind();
  testsupport::SavePicture(*editor.ReplaceDialog(), "formula_editor_replace");
  EXPECT_EQ(editor.Memo()->textCursor().selectedText(), QStringLiteral("C2"));
  EXPECT_EQ(editor.Memo()->textCursor().blockNumber(), 1);
  editor.cmdFindNext(); // case sensitive: no "c2"
  EXPECT_EQ(boxes, (std::vector<std::string>{"公式编辑器|找不到 C2"}));

  // Replacing C2 by itself asks nothing; C3 by D3 asks and replaces.
  designer::formula::forms::TSearchOptions exact;
  exact.CaseSensitive = true;
  // No dialog step is queued here, so a question would have nobody to answer it; equal texts must
  // return 0 without asking.
  EXPECT_EQ(editor.ReplaceAll("C2", "C2", exact), 0);
  dialogs.Then([](QDialog &dialog) {
    auto &confirm = static_cast<designer::formula::forms::TfrmEditorConfirmReplace &>(dialog);
    EXPECT_EQ(gbk::FromQString(confirm.Question->text()), "要替换 \"C3\" 吗?");
    testsupport::SavePicture(confirm, "formula_editor_confirm_replace");
    QTest::mouseClick(Button(confirm, "全部替换(&A)"), Qt::LeftButton);
  });
  // The default options ignore case, so "c3" finds "C3", and the question quotes the text as
  // found.
  EXPECT_EQ(editor.ReplaceAll("c3", "D3", {}), 1);
  EXPECT_EQ(editor.Lines()[1], "B2=C2+D3");
}

// A list with a faulty line is exported only when the clerk says so, and
// comes back as it went.
TEST_F(FormulaFormsTest, EditorExportsAndImportsFormulaLists) {
  const auto checker = [](const std::string &line) {
    // back() needs a line that is not empty, which holds for the lines of this test. Throwing is
    // how a checker reports a fault to the editor.
    if (line.back() == '+')
      throw rtl::Exception("缺少操作数");
  };
  Tfrmeditexps editor(FormulaEditorCaption, checker);
  editor.SetLines({"//列表", "B2=C2+", "C3=1"});
  const std::string path = (dir.path() / "公式.txt").string();
  testsupport::TScriptedDialogs dialogs;
  const auto choose = [&path](QDialog &dialog) {
    static_cast<QFileDialog &>(dialog).selectFile(gbk::ToQString(path));
    dialog.accept();
  };
  answer = lib::IDNO;
  dialogs.Then(choose);
  editor.cmdOutPut();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "公式.txt"));
  EXPECT_EQ(boxes, (std::vector<std::string>{"提示|编辑框中有错误的公式存在\r\n是否继续导出?"}));
  // This editor is never shown, and a child of an unshown window is not visible; isHidden() tells
  // whether the list itself was hidden.
  EXPECT_FALSE(editor.ErrorList()->isHidden());
  EXPECT_EQ(editor.ErrorList()->count(), 1);
  answer = lib::IDYES;
  dialogs.Then(choose);
  editor.cmdOutPut();

  Tfrmeditexps other(FormulaEditorCaption, checker);
  dialogs.Then(choose);
  other.cmdInPut();
  EXPECT_EQ(other.Lines(), (std::vector<std::string>{"//列表", "B2=C2+", "C3=1"}));
  // Imported lines count as a change, unlike lines given through SetLines.
  EXPECT_TRUE(other.Modified());
}

// The sheet's "公式编辑器" end to end: the text shown, edited in the
// window, checked on closing and written into the cells.
TEST_F(FormulaFormsTest, SheetFormulasEditedAsTextAreApplied) {
  Data("B2").FormulaZz = "C2+1";
  Data("C3").FormulaZz = "B2*2";
  testsupport::TScriptedDialogs dialogs;
  std::vector<std::string> shown;
  dialogs.Then([&](QDialog &dialog) {
    auto &editor = static_cast<Tfrmeditexps &>(dialog);
    shown = editor.Lines();
    testsupport::SavePicture(editor, "formula_text_editor");
    // Blocks count from 0, so 5 is the sixth and last line, the one of C3; B2's is at index 4.
    QTextCursor cursor(editor.Memo()->document()->findBlockByNumber(5));
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.removeSelectedText(); // C3's line
    TypeLine(editor, "D4 = B4+C4");
    QTest::keyClick(&editor, Qt::Key_Escape);
  });
  EXPECT_TRUE(forms::EditSheetFormulasAsText(*compiler, *sheet, {"B2", "C3", "D4", "A2"}));
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[4], "B2=C2+1");
  EXPECT_EQ(Data("B2").FormulaZz, "C2+1");
  // C3 was among the cells edited, so the loss of its line empties its formula.
  EXPECT_EQ(Data("C3").FormulaZz, "");
  // The blank before "=" is not part of the name, but the text after "=" is stored as typed, with
  // its leading blank.
  EXPECT_EQ(Data("D4").FormulaZz, " B4+C4");
  EXPECT_FALSE(calc::IsFailedCompile(Data("D4").FormulaHz));
}

} // namespace
