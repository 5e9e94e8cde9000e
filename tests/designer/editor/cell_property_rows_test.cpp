// The enumeration, input-style, link, display-condition and border rows of
// the cell property dialog, each driven through the real dialog offscreen
// and checked in the model after the dialog wrote it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QListWidget>
#include <QTimer>

#include <functional>

#include "calc/forms/formula_windows.h"
#include "controls/grids/property_view.h"
#include "designer/editor/cell_borders_form.h"
#include "designer/editor/cell_property_form.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/sheet_surface.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report_links.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/designer/editor/editor_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace designer::editor::testing {
namespace {

// The formula editor answering with a set text, keeping each request.
class TAnsweringWizard : public calc::forms::IFormulaWizard {
public:
  // The request list is held by reference and belongs to the fixture, so requests stay readable
  // after the dialog has destroyed this editor.
  TAnsweringWizard(QWidget *host, std::string answer,
                   std::vector<calc::forms::TFormulaEditRequest> &seen)
      : window_(host), answer_(std::move(answer)), seen_(seen) {}
  void Setup(const calc::forms::TFormulaEditRequest &request, const std::string &) override {
    // The request is noted before the answer is posted, so a test can check its caption and result
    // type even when the answer is later turned down.
    seen_.push_back(request);
    // OnClosed is posted to the event loop instead of called here, so the caller gets back from
    // Setup before the answer arrives. Naming the window as context drops the call if the editor
    // is destroyed first.
    QTimer::singleShot(0, &window_, [this] { OnClosed(true); });
  }
  QWidget &Window() override { return window_; }
  std::string AcceptedText() const override { return answer_; }

private:
  QWidget window_;
  std::string answer_;
  std::vector<calc::forms::TFormulaEditRequest> &seen_;
};

// Adds to the base fixture a task with a table that labels can link and a formula editor that
// answers by itself. A test calls AnswerFormulas before it opens a dialog, and afterwards reads in
// requests what the dialog asked for.
class CellPropertyRowsTest : public EditorFixture {
protected:
  void TearDown() override {
    // The factory set by AnswerFormulas captures this fixture, so it is taken out while the
    // fixture still exists. Left in place, a later test could reach a destroyed requests vector.
    calc::forms::SetFormulaWizardFactory(nullptr);
    EditorFixture::TearDown();
  }
  // B1 with two rows of a label and a data cell; BV a variable-length
  // table the labels may link.
  std::unique_ptr<model::TRpProject> OpenLinkTask() {
    samples::builder::BuiltTask built;
    built.name = "ROWS";
    built.caption = "表元属性";
    for (const char *name : {"XXB", "B1", "BV"}) {
      samples::builder::BuiltReport report;
      report.name = name;
      report.caption = std::string(name) == "BV" ? "明细" : name;
      // BV alone gets the planar kind; XXB and B1 keep the builder's default. That is why the link
      // row's list later holds the single entry "BV 明细", made of the name, a blank and the
      // caption.
      if (std::string(name) == "BV")
        report.kind = taskmodel::rkPlanar;
      report.rows = {{"项目一"}, {"项目二"}};
      built.reports.push_back(report);
    }
    const std::filesystem::path folder = samples::builder::BuildTask(dir.path(), built);
    // Kept in a member because the test opens the same folder a second time to read back what was
    // written.
    linkFolder = fs::FromNative(folder.string()) + "\\";
    auto task = std::make_unique<model::TRpProject>();
    EXPECT_TRUE(task->OpenTask(0, linkFolder));
    return task;
  }
  void AnswerFormulas(const std::string &answer) {
    // The answer is captured by value, since the factory is called long after this function has
    // returned. Every editor it makes appends to the same requests vector, so the count runs over
    // all cases of a test.
    calc::forms::SetFormulaWizardFactory([this, answer](QWidget *host) {
      return std::make_unique<TAnsweringWizard>(host, answer, requests);
    });
  }

  std::vector<calc::forms::TFormulaEditRequest> requests;
  std::string linkFolder;
};

// How a case gives its value: typed into the row, through the memo box of
// the row's button, or through the formula editor of the row's button.
enum class TBy { Typing, Memo, Formula };

// One run of the dialog on one cell. The message decides the path: empty means the value must be
// stored with one undo step, otherwise the dialog must refuse it and write nothing.
struct TRowCase {
  // The cell's column in row 1 (2 the data cell) and the row name.
  int col;
  const char *row;
  std::string input;
  TBy by = TBy::Typing;
  // Rows typed first (their own values accepted).
  std::vector<std::pair<const char *, std::string>> before;
  // The refusal shown; empty when the value is stored.
  std::string message;
  // Runs after the dialog has closed and looks at the model cell, not at the grid row. Null skips
  // it.
  std::function<void(model::TRPCell &)> check;
};

TEST_F(CellPropertyRowsTest, EnumerationInputAndLinkRowsAreStoredByTheDialog) {
  auto task = OpenLinkTask();
  model::TRPForm &sheet = *task->SheetByName("B1");
  model::TRPdatagrid &grid = sheet.Grid();
  // Row 1: the label A1, a character cell B1 and a blank label C1.
  grid.InsertCols(2, 1, false);
  // Column 2 becomes the character cell that the enumeration and input-style cases edit; the
  // formula request for it is later expected to ask for result type 'C'.
  grid.Cell(1, 2)->SetDataKind('C', true);
  // An empty label is what a link needs: the same link text is refused in column 1, which still
  // holds a caption, and accepted here.
  grid.Cell(1, 3)->MakeFixed("", false);
  const auto def = [](model::TRPCell &cell) -> taskmodel::TDataCell & {
    return *cell.Data().Def();
  };
  // The list row is read-only until enumeration input is switched on, and the run asserts that the
  // row can be edited, so this value has to be typed first.
  const std::vector<std::pair<const char *, std::string>> enumOn = {{"IsMultiSel", "是"}};
  // The cases run in order on the same cells and build on each other. The layout 3, 1, 2 stored by
  // the first arrange case is the one that the refused "1,300" must leave in place, so moving a
  // case can break a later one.
  const TRowCase cases[] = {
      {2,
       "IsMultiSel",
       "是",
       TBy::Typing,
       {},
       "",
       [&](model::TRPCell &cell) { EXPECT_TRUE(def(cell).EnumInput); }},
      {2, "IsMultiSel.ListStr", "甲\n乙", TBy::Memo, enumOn, "",
       [&](model::TRPCell &cell) {
         // The line break in the memo text separates the items, so "甲\n乙" has to arrive as two
         // entries in the same order.
         const rtl::TStringList &items = def(cell).Extras().Enums;
         ASSERT_EQ(items.Count(), 2);
         EXPECT_EQ(items[0], "甲");
         EXPECT_EQ(items[1], "乙");
       }},
      {2,
       "IsMultiSel.MultiExp",
       "\"丙,丁\"",
       TBy::Formula,
       {{"IsMultiSel", "是"}, {"IsMultiSel.IsMultiExp", "是"}},
       "",
       [&](model::TRPCell &cell) {
         EXPECT_TRUE(def(cell).IsMultiExp);
         // MultiExpZz keeps the formula exactly as the editor returned it, quotes included;
         // MultiExpHz is checked only for being filled, since its form is the compiler's business.
         EXPECT_EQ(def(cell).Extras().MultiExpZz, "\"丙,丁\"");
         EXPECT_FALSE(def(cell).Extras().MultiExpHz.empty()) << "compiled";
       }},
      {2,
       "celledit",
       "单选框输入",
       TBy::Typing,
       {},
       "",
       [&](model::TRPCell &cell) {
         ASSERT_TRUE(def(cell).CellEdit);
         EXPECT_EQ(def(cell).CellEdit->InputMode, taskmodel::imRadioButtons);
       }},
      {2,
       "celledit.arrange",
       "3, 1,2",
       TBy::Typing,
       {},
       "",
       [&](model::TRPCell &cell) {
         ASSERT_TRUE(def(cell).CellEdit);
         // The blank after the first comma is ignored and the typed order is kept: "3, 1,2" gives
         // 3, 1, 2 and is not sorted.
         EXPECT_EQ(def(cell).CellEdit->ButtonArrange, (std::vector<std::uint8_t>{3, 1, 2}));
       }},
      {2,
       "celledit.onlyshowChecked",
       "是",
       TBy::Typing,
       {},
       "",
       [&](model::TRPCell &cell) {
         ASSERT_TRUE(def(cell).CellEdit);
         EXPECT_TRUE(def(cell).CellEdit->OnlyShowChecked);
       }},
      // A number past a byte would be cut: refused, the old layout kept.
      {2,
       "celledit.arrange",
       "1,300",
       TBy::Typing,
       {},
       surface::ArrangeRefusedText,
       [&](model::TRPCell &cell) {
         // The entries are bytes, so 300 does not fit. The whole text is turned down, not just its
         // second number: the layout does not become a lone 1.
         EXPECT_EQ(def(cell).CellEdit->ButtonArrange, (std::vector<std::uint8_t>{3, 1, 2}));
       }},
      {2, "celledit.arrange", "1;2", TBy::Typing, {}, surface::ArrangeRefusedText, nullptr},
      // The linked rows take the place of the label's text.
      {1,
       "LinkedPlanar",
       "BV 明细",
       TBy::Typing,
       {},
       surface::LinkNeedsBlankLabelText,
       [](model::TRPCell &cell) {
         // A missing link object and one with an empty text both count as no link, so either is
         // accepted here.
         EXPECT_TRUE(!cell.Main()->Link || cell.Main()->Link->LinkText().empty());
       }},
      {3,
       "LinkedPlanar",
       "BV 明细",
       TBy::Typing,
       {},
       "",
       [](model::TRPCell &cell) {
         ASSERT_TRUE(cell.Main()->Link);
         EXPECT_EQ(cell.Main()->Link->LinkText(), "BV 明细");
         // The report name is taken out of the text: "BV 明细" gives "BV", while LinkText still
         // returns name and caption together.
         EXPECT_EQ(cell.Main()->Link->LinkedReportName, "BV");
       }},
  };
  testsupport::TScriptedDialogs dialogs;
  for (const TRowCase &c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.input);
    // EditCellProperties is given only the sheet here, so the grid's current cell is what selects
    // the cell to edit. It must be set before the call.
    grid.SetCurrent(1, c.col);
    model::TRPCell &cell = *grid.Cell(1, c.col);
    boxes.clear();
    // Each case starts from an empty undo history, so the count after the dialog is exactly 1 or 0
    // and does not depend on the cases before it.
    taskmodel::GetUndoFactory().Clear();
    AnswerFormulas(c.input);
    // Queued before the dialog exists; EditCellProperties below opens it and this handler then
    // drives it. The references captured here stay valid because the dialog has closed before the
    // loop moves on.
    dialogs.Then([&](QDialog &dialog) {
      auto &form = dynamic_cast<TCellPropertyForm &>(dialog);
      controls::TPropertyView &view = form.PropertyView();
      for (const auto &[row, value] : c.before)
        SetRow(view, row, value);
      ASSERT_GE(view.FindRow(c.row), 0);
      ASSERT_FALSE(view.IsReadOnly(c.row));
      // Typing posts the value straight into the row. The other two ways press the row's button,
      // which opens the memo box or the formula editor, and the value comes back from there.
      if (c.by == TBy::Typing)
        SetRow(view, c.row, c.input);
      else
        view.OnBtnNotify(nullptr, c.row);
      if (c.message.empty()) {
        // Closing a changed form asks whether to save. Without a queued answer the fixture replies
        // Cancel, so Yes has to be in place before reject is called.
        answers = {lib::IDYES};
        form.reject();
        return;
      }
      // Shown explicitly so that isVisible below can tell a refused close from one that went
      // through.
      form.show();
      // Posting the value in SetRow has already raised the box, so the refusal is checked before
      // any attempt to close.
      EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
      // The refused value stays; neither closing nor Escape leaves.
      EXPECT_EQ(view.GetValue(c.row), c.input);
      form.reject();
      form.EscapeClose();
      EXPECT_TRUE(form.isVisible());
      // An empty text is accepted and ends the refusal, so the next EscapeClose can leave. Nothing
      // is stored on this way out: the call returns false and the earlier layout is still in the
      // cell.
      SetRow(view, c.row, "");
      form.EscapeClose();
    });
    if (c.by == TBy::Memo)
      dialogs.Then([&](QDialog &memo) {
        // This second handler serves the memo box that the first one opens through OnBtnNotify, so
        // the first is still waiting in that call while this one runs.
        auto &box = dynamic_cast<QInputDialog &>(memo);
        EXPECT_EQ(box.windowTitle(), gbk::ToQString("编辑枚举输入项"));
        box.setTextValue(gbk::ToQString(c.input));
        box.accept();
      });
    // Runs the queued handlers. The result tells whether the model was written, and it has to
    // agree with both the expected message and the undo count.
    const bool written = EditCellProperties(sheet);
    EXPECT_EQ(written, c.message.empty());
    EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), written ? 1 : 0);
    if (c.check)
      c.check(cell);
  }
  // The factory is set anew for each case, but only the MultiExp case presses a formula button, so
  // one request remains for the whole table.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Caption, "编辑枚举项公式");
  EXPECT_EQ(requests[0].ResultType, 'C');

  // The link row lists the task's variable-length tables, and only for a
  // label of a basic sheet.
  grid.SetCurrent(1, 3);
  EXPECT_EQ(surface::TCellPropertyItems(sheet).Find("LinkedPlanar")->List, "BV 明细");
  grid.SetCurrent(1, 2);
  EXPECT_EQ(surface::TCellPropertyItems(sheet).Find("LinkedPlanar"), nullptr);

  // What the rows wrote is what the task's files keep.
  boxes.clear();
  ASSERT_TRUE(task->WriteWholeTask(true)) << ::testing::PrintToString(boxes);
  // A second project reads the files from scratch, so a value that lived only in the first
  // project's memory would be missed here.
  model::TRpProject reopened;
  ASSERT_TRUE(reopened.OpenTask(0, linkFolder));
  model::TRPdatagrid &read = reopened.SheetByName("B1")->Grid();
  const taskmodel::TDataCell &kept = *read.Cell(1, 2)->Data().Def();
  EXPECT_TRUE(kept.EnumInput);
  EXPECT_EQ(kept.Extras().MultiExpZz, "\"丙,丁\"");
  ASSERT_TRUE(kept.CellEdit);
  EXPECT_EQ(kept.CellEdit->InputMode, taskmodel::imRadioButtons);
  EXPECT_EQ(kept.CellEdit->ButtonArrange, (std::vector<std::uint8_t>{3, 1, 2}));
  EXPECT_TRUE(kept.CellEdit->OnlyShowChecked);
  ASSERT_TRUE(read.Cell(1, 3)->Main()->Link);
  EXPECT_EQ(read.Cell(1, 3)->Main()->Link->LinkText(), "BV 明细");
}

// Checks which enumeration rows can be edited as the switches change, using a form made directly
// and never accepted, so the model's cell is not the subject.
TEST_F(CellPropertyRowsTest, EnumerationRowsFollowTheChoiceOfListOrFormula) {
  auto task = OpenTask();
  model::TRPForm &sheet = *task->SheetByName("B1");
  sheet.Grid().Cell(1, 2)->SetDataKind('C', true);
  sheet.Grid().SetCurrent(1, 2);
  TCellPropertyForm form(sheet);
  controls::TPropertyView &view = form.PropertyView();
  const char *rows[] = {"IsMultiSel.AllowKeyInput", "IsMultiSel.IsMultiExp", "IsMultiSel.ListStr",
                        "IsMultiSel.MultiExp"};
  // The steps add up on one form, and the four flags follow the order of rows. After the third
  // step, for instance, the formula is on, so ListStr is locked and MultiExp is open; the fourth
  // step swaps the two back.
  const struct {
    const char *row, *value;
    std::array<bool, 4> readOnly;
  } steps[] = {
      {"IsMultiSel", "否", {true, true, true, true}},
      {"IsMultiSel", "是", {false, false, false, true}},
      {"IsMultiSel.IsMultiExp", "是", {false, false, true, false}},
      {"IsMultiSel.IsMultiExp", "否", {false, false, false, true}},
      // Code input takes enumeration input away.
      {"IsCodeInput", "是", {true, true, true, true}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(std::string(step.row) + "=" + step.value);
    SetRow(view, step.row, step.value);
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(view.IsReadOnly(rows[i]), step.readOnly[i]) << rows[i];
    // The picture is taken at the fourth step, where the list row is open for editing again and
    // can be selected.
    if (std::string(step.row) == "IsMultiSel.IsMultiExp" && std::string(step.value) == "否") {
      // The groups opened, as the clerk opens them with their "+".
      for (const char *group : {"IsMultiSel", "celledit"})
        if (!view.IsExpanded(group))
          view.ToggleExpand(view.FindRow(group));
      view.SelectCell(1, view.FindRow("IsMultiSel.ListStr"));
      EXPECT_TRUE(testsupport::SavePicture(form, "SetObjPro_Enumeration"));
    }
  }
  // Switching code input on does more than lock the rows: it also sets IsMultiSel itself back to
  // "否".
  EXPECT_EQ(view.GetValue("IsMultiSel"), "否");
}

// A block's border row: the outer edges into the block's sides and the
// neighbours across them, the inner vertical line only between its
// columns; one undo step takes it all back.
TEST_F(CellPropertyRowsTest, BlockBordersAreWrittenByEdge) {
  auto sheet = surface::BuildNewSheet(nullptr, "B9", model::skBasic, 4, 4, 22, 72);
  model::TRPdatagrid &grid = sheet->Grid();
  // Taken before the dialog runs, as the reference for an outer edge that nobody chooses.
  const taskmodel::TLineRecord before = grid.Cell(2, 2)->LeftLine();
  grid.SetSelection(2, 3, 2, 3);
  taskmodel::GetUndoFactory().Clear();
  // The records the two choices should produce: the colour given to ChooseColour with line width
  // 1, and the width 3 that style 7 stands for in the default colour.
  const taskmodel::TLineRecord red{0x0000FF, 1, 0};
  const taskmodel::TLineRecord thick{0, 3, 0};
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &form = dynamic_cast<TCellPropertyForm &>(dialog);
    EXPECT_FALSE(form.PropertyView().IsReadOnly("Linesinf"));
    // Opens the border form and returns only when it has closed, so the second handler below runs
    // inside this call and the save question comes after it.
    form.PropertyView().OnBtnNotify(nullptr, "Linesinf");
    answers = {lib::IDYES};
    form.reject();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &borders = dynamic_cast<TCellBordersForm &>(dialog);
    ASSERT_EQ(borders.EdgeList()->count(), 6) << "a block has inner lines";
    // List rows count from 0 and the edge constants from 1, hence the minus 1. The current row
    // decides which edge the next style or colour goes to, so it must be set before each choice.
    borders.EdgeList()->setCurrentRow(surface::beRight - 1);
    borders.ChooseStyle(7);
    borders.EdgeList()->setCurrentRow(surface::beInnerV - 1);
    borders.ChooseColour(0x0000FF);
    EXPECT_TRUE(testsupport::SavePicture(borders, "TCellBordersForm"));
    borders.accept();
  });
  EXPECT_TRUE(EditCellProperties(*sheet));
  // The block covers rows 2 to 3 and columns 2 to 3, so column 4 lies outside it. A line between
  // two cells is stored in both: the right edge also appears as column 4's left line, and the
  // inner one as column 2's right and column 3's left.
  for (int r = 2; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(grid.Cell(r, 3)->RightLine(), thick);
    EXPECT_EQ(grid.Cell(r, 4)->LeftLine(), thick) << "the neighbour shares it";
    EXPECT_EQ(grid.Cell(r, 3)->LeftLine(), red);
    EXPECT_EQ(grid.Cell(r, 2)->RightLine(), red);
    EXPECT_EQ(grid.Cell(r, 2)->LeftLine(), before) << "outer left untouched";
  }
  EXPECT_EQ(grid.Cell(2, 2)->BottomLine(), grid.Cell(3, 2)->TopLine());
  EXPECT_NE(grid.Cell(2, 2)->TopLine(), red) << "no inner line at the block's top";
  // Lines were written into several cells and neighbours, yet it counts as one step, so a single
  // Undo must clear both sides of each line.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  taskmodel::GetUndoFactory().Undo();
  EXPECT_NE(grid.Cell(2, 3)->RightLine(), thick);
  EXPECT_NE(grid.Cell(2, 4)->LeftLine(), thick);
  EXPECT_NE(grid.Cell(2, 3)->LeftLine(), red);
}

// A header data item shows its display condition and no border or
// extension rows; what the dialog writes goes into the item.
TEST_F(CellPropertyRowsTest, AHeaderDataItemShowsAndStoresItsRows) {
  auto task = OpenTask();
  model::TRPForm &sheet = *task->SheetByName("B1");
  std::unique_ptr<model::TRPDataHead> item =
      model::TRPDataHead::Create("SJX1", model::hkDataItem, {10, 10, 90, 30}, sheet);
  // Emptied after the item is created, so the single step counted below belongs to the dialog.
  taskmodel::GetUndoFactory().Clear();
  AnswerFormulas("1>0");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &form = dynamic_cast<TCellPropertyForm &>(dialog);
    EXPECT_EQ(form.windowTitle(), gbk::ToQString("表元属性--SJX1"));
    controls::TPropertyView &view = form.PropertyView();
    EXPECT_GE(view.FindRow("DisplayCondition"), 0);
    EXPECT_GE(view.FindRow("DataKind"), 0);
    // FindRow gives a negative number for a row that does not exist, which is how an absent row is
    // told from a read-only one.
    EXPECT_LT(view.FindRow("Linesinf"), 0);
    EXPECT_LT(view.FindRow("LinkedPlanar"), 0);
    SetRow(view, "DataKind", "字符串");
    view.OnBtnNotify(nullptr, "DisplayCondition");
    // The button's call returns after the formula editor has answered, so the text already stands
    // in the row although nothing is stored until the form closes with Yes.
    EXPECT_EQ(view.GetValue("DisplayCondition"), "1>0");
    EXPECT_TRUE(testsupport::SavePicture(form, "SetObjPro_DataItem"));
    answers = {lib::IDYES};
    form.reject();
  });
  // The second argument makes the dialog edit this item instead of the grid's current cell.
  EXPECT_TRUE(EditCellProperties(sheet, item.get()));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Caption, "显示条件");
  EXPECT_EQ(requests[0].ResultType, 'L');
  EXPECT_EQ(item->Head().DisplayCondition.zzexp, "1>0");
  EXPECT_FALSE(item->Head().DisplayCondition.hzexp.empty()) << "compiled";
  EXPECT_EQ(item->Data().DataKind(), 'C');
  // No size was typed: choosing the character kind is enough to give the item a size of 24.
  EXPECT_EQ(item->Data().Size(), 24);
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  taskmodel::GetUndoFactory().Undo();
  EXPECT_NE(item->Data().DataKind(), 'C');
}

} // namespace
} // namespace designer::editor::testing
