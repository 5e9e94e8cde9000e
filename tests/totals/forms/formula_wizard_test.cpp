// The formula definition wizard: its rules over tables of cases, and the
// window as the formula editor service shows it once the totals start-up
// installed it.
#include "totals/forms/formula_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "calc/forms/exp_edit.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "totals/forms/totals_commands.h"

namespace {

// Runs the formula wizard at three depths: the rules for parsing the function list and inserting
// text, a wizard window on a small built task, and a wizard fed by cell clicks from the main
// window. The request carries the report and the result type, and the expression box collects what
// is set, inserted or picked until the wizard is accepted or rejected. Where a dialog blocks the
// test, the callback that drives it is set before the dialog opens.
const char *const kFunctionList = "##数学函数\r\n"
                                  "@@ABS(数值)\r\n"
                                  "求绝对值\r\n"
                                  "例：ABS(-1)=1\r\n"
                                  "@@ROUND(数值,位数)\r\n"
                                  "四舍五入\r\n"
                                  "##日期函数\r\n"
                                  "@@YEAR()\r\n";

TEST(FormulaWizardModelTest, FunctionListGivesCategoriesDescriptionsAndHints) {
  totals::TFunctionList list;
  // A ## line opens a category and an @@ line a function; the lines up to the next mark are that
  // function's description. The text gives 2 + 1 functions.
  list.Parse(kFunctionList);
  ASSERT_EQ(list.Categories().size(), 2u);
  EXPECT_EQ(list.Categories()[0].Title, "数学函数");
  ASSERT_EQ(list.Categories()[0].Functions.size(), 2u);
  EXPECT_EQ(list.Categories()[1].Functions[0].Signature, "YEAR()");
  // Description lines are joined with a line break in front of each, so the text begins with an
  // empty line; the hint puts the signature there.
  EXPECT_EQ(list.Description("ABS(数值)"), "\r\n求绝对值\r\n例：ABS(-1)=1");
  // Looked up by the bare name in whatever case; an unknown name gives an empty text.
  EXPECT_EQ(list.Hint("round"), "ROUND(数值,位数)\r\n四舍五入");
  EXPECT_EQ(list.Hint("MAX"), "");
  totals::TFunctionList missing;
  // A file that cannot be read leaves the list empty and throws nothing.
  missing.Load("/nonexistent/funclist.txt");
  EXPECT_TRUE(missing.Categories().empty());
}

TEST(FormulaWizardModelTest, InsertedTextLeavesTheCursorWhereTheNextTextGoes) {
  struct Case {
    std::string expression;
    int cursor;
    std::string text;
    bool function;
    std::string result;
    int after;
  };
  // The cursor counts bytes: 中 takes two, so inserting three after it gives 2 + 3 = 5. A cursor
  // beyond the end is moved to it, so 99 in A1 becomes 2 and ends at 3. A function loses its
  // parameter names and the cursor stands between the brackets: 3 + 6 = 9 for ROUND after A1+.
  const Case cases[] = {
      {"", 0, "+", false, "+", 1},
      {"A1B2", 2, ">=", false, "A1>=B2", 4},
      {"A1", 2, "##", false, "A1##", 3}, // ready for a date
      {"中", 2, "@-1", false, "中@-1", 5},
      {"A1", 99, "+", false, "A1+", 3},
      {"A1+", 3, "ROUND(数值,位数)", true, "A1+ROUND()", 9},
      {"", 0, "YEAR()", true, "YEAR()", 5},
  };
  for (const Case &c : cases) {
    const totals::TInsertion got = c.function
                                       ? totals::InsertFunction(c.expression, c.cursor, c.text)
                                       : totals::InsertAtCursor(c.expression, c.cursor, c.text);
    EXPECT_EQ(got.Text, c.result) << c.text;
    EXPECT_EQ(got.Cursor, c.after) << c.text;
  }
}

TEST(FormulaWizardModelTest, PanelButtonsAndPickedNamesFollowTheirRules) {
  using totals::TWizardPanel;
  // A button closes the panel it has already opened and otherwise switches to its own.
  EXPECT_EQ(totals::PressFunctions(TWizardPanel::Closed), TWizardPanel::Browser);
  EXPECT_EQ(totals::PressFunctions(TWizardPanel::Browser), TWizardPanel::Closed);
  EXPECT_EQ(totals::PressFunctions(TWizardPanel::Picker), TWizardPanel::Browser);
  EXPECT_EQ(totals::PressIndicators(TWizardPanel::Browser), TWizardPanel::Picker);
  EXPECT_EQ(totals::PressIndicators(TWizardPanel::Picker), TWizardPanel::Closed);
  EXPECT_EQ(totals::PanelHeight(TWizardPanel::Browser), 220);
  EXPECT_EQ(totals::PanelHeight(TWizardPanel::Picker), 32);
  // With short names on, the report is dropped from cells of the wizard's own report, whatever the
  // case of its name. NSB is another report and keeps it; an empty second cell means a single one.
  EXPECT_EQ(totals::PickedCellsText("LRB->B2", "LRB->B5", "lrb", true), "B2:B5");
  EXPECT_EQ(totals::PickedCellsText("LRB->B2", "LRB->B5", "LRB", false), "LRB->B2:LRB->B5");
  EXPECT_EQ(totals::PickedCellsText("NSB->B2", "", "LRB", true), "NSB->B2");
  EXPECT_EQ(totals::WizardOperators().size(), 20u);
}

class FormulaWizardTest : public ::testing::Test {
protected:
  // Qt needs an application object before the first widget is made.
  static void SetUpTestSuite() { testsupport::EnsureApplication("totals_tests"); }
  void SetUp() override {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "WIZARD";
    BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
    units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
    BuiltReport fix{"FIX", "表", taskmodel::rkFixed, {}, {}};
    fix.rows = {{"甲", taskmodel::dtNumeric, 14, 2}, {"乙", taskmodel::dtNumeric, 14, 2}};
    BuiltReport var{"VAR", "明细", taskmodel::rkPlanar, {}, {}};
    var.rows = {{"金额", taskmodel::dtNumeric, 14, 2}};
    task.reports = {units, fix, var};
    task.units = {{"A", "企业A", "", "0"}};
    task.periods = {"202401--"};
    task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &,
                     const std::string &) -> std::vector<std::string> { return {}; };
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), task), nullptr);
  }

  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(FormulaWizardTest, TheEditorServiceShowsTheWizardWhichKeepsAWrongTypeOpen) {
  // As the program's start installs it (once per program).
  totals::InstallTotalsCommands();
  int tries = 0;
  bool stayed = false;
  // ShowFormulaEditor blocks until the wizard closes, so the work is queued first and runs inside
  // its event loop. The count of tries proves that the window was found.
  QTimer::singleShot(0, [&] {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *wizard = dynamic_cast<totals::TExpFormWis *>(widget);
          wizard && wizard->isVisible()) {
        ++tries;
        EXPECT_EQ(gbk::FromQString(wizard->windowTitle()), "公式定义向导--过滤条件");
        EXPECT_TRUE(wizard->OperatorButtons.back()->isEnabled());
        // A filter condition cannot be a sum.
        wizard->ExpBox->SetText("B2+B3");
        wizard->TryAccept();
        stayed = wizard->isVisible();
        // Clearing the box lets the three insertions build B2>B3 from the start. The second
        // TryAccept must close the window, or ShowFormulaEditor would not return.
        wizard->ExpBox->SetText("");
        wizard->InsertText("B2");
        wizard->InsertText(">");
        wizard->InsertText("B3");
        wizard->TryAccept();
      }
  });
  calc::forms::TFormulaEditRequest request;
  request.Report = &host->Report("FIX");
  // L asks for a condition, hence the refusal of B2+B3 above. The formula goes in as B2>0 and
  // comes back as the accepted text.
  request.ResultType = 'L';
  std::string formula = "B2>0";
  ASSERT_TRUE(calc::forms::ShowFormulaEditor(request, formula));
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(formula, "B2>B3");
}

TEST_F(FormulaWizardTest, TheFunctionBrowserInsertsTheChosenFunctionAndDatesStandReady) {
  const std::string path = fs::FromNative((dir.path() / "funclist.txt").string());
  fs::ReplaceFile(path, kFunctionList);
  totals::TExpFormWis wizard(path);
  calc::forms::TFormulaEditRequest request;
  request.Report = &host->Report("VAR");
  request.Caption = "计算公式";
  request.ResultType = '*';
  wizard.Setup(request, "");
  // No earlier period in a variable-length table.
  EXPECT_FALSE(wizard.OperatorButtons.back()->isEnabled());
  EXPECT_EQ(wizard.ComboBox1->count(), 2);
  EXPECT_EQ(wizard.ListBox1->count(), 2);
  EXPECT_EQ(gbk::FromQString(wizard.FuncMemo->toPlainText()), "\n求绝对值\n例：ABS(-1)=1");
  wizard.FunctionsButton->click();
  EXPECT_EQ(wizard.Shown, totals::TWizardPanel::Browser);
  wizard.show();
  EXPECT_TRUE(testsupport::SavePicture(wizard, "TExpFormWis"));
  // Inserting leaves the cursor between the brackets, so the B2 inserted next lands inside them;
  // the date between the two # marks below works the same way.
  emit wizard.ListBox1->itemDoubleClicked(wizard.ListBox1->item(1));
  wizard.InsertText("B2");
  EXPECT_EQ(wizard.ExpBox->Text(), "ROUND(B2)");
  wizard.ExpBox->SetText("");
  wizard.InsertText("##");
  wizard.InsertText("2024-01-31");
  EXPECT_EQ(wizard.ExpBox->Text(), "#2024-01-31#");
  wizard.IndicatorsButton->click();
  EXPECT_EQ(wizard.Shown, totals::TWizardPanel::Picker);
  wizard.IndicatorsButton->click();
  EXPECT_EQ(wizard.Shown, totals::TWizardPanel::Closed);
  wizard.reject();
}

// Cells clicked on the main window's sheets while the wizard is shown.
class FormulaWizardPickTest : public totalstest::TTotalsCommandFixture {
protected:
  // The selection of the report's sheet from one cell to another, told as
  // the sheet tells a click.
  void Pick(const char *report, const char *from, const char *to = nullptr) {
    // Show selects a cell, and its selection is copied before the next call changes it. The span
    // runs from the first cell to the end of the last: B2 to B4 gives 3 rows. The last cell must
    // not lie above or left of the first, or the span would come out too small.
    Show(report, to ? to : from);
    const taskmodel::TCellRange last = Book().CurrentReport()->Selection;
    Show(report, from);
    taskmodel::TCellRange range = Book().CurrentReport()->Selection;
    range.RowSpan = last.Row + last.RowSpan - range.Row;
    range.ColSpan = last.Col + last.ColSpan - range.Col;
    Book().CellsPicked(range);
  }
};

TEST_F(FormulaWizardPickTest, PickedCellsGoIntoTheExpressionWhileTheWizardIsShown) {
  int before = 0;
  // Counts the clicks that bypass the wizard: none while it is shown, one after it is rejected.
  taskmodel::Messenger().SetCellPickHandler(
      [&before](taskmodel::TRpSheet *, taskmodel::TCellRange) { ++before; });
  std::unique_ptr<calc::forms::IFormulaWizard> made = totals::MakeFormulaWizard(&form);
  auto &wizard = dynamic_cast<totals::TExpFormWis &>(*made);
  calc::forms::TFormulaEditRequest request;
  request.Report = taskmodel::FileReportOf(Task(), "LRB");
  request.ShortNames = true;
  request.CodeCells = true;
  wizard.Setup(request, "");
  wizard.show();
  Pick("LRB", "B2"); // the wizard's own report: the cell's own name
  wizard.InsertText("+");
  Pick("LRB", "B2", "B4"); // a range
  wizard.InsertText("+");
  Pick("ZCFZB", "B3"); // another report's cell keeps its report
  wizard.InsertText("+");
  std::string comparison;
  testsupport::TScriptedDialogs dialogs;
  // The code dialog opens inside the Pick below, so its answer is queued first, and the comparison
  // is read while the dialog still exists.
  dialogs.Then([&](QDialog &dialog) {
    EXPECT_FALSE(wizard.isVisible()); // hidden while the code is chosen
    auto &code = dynamic_cast<calc::forms::TdefOperationItem &>(dialog);
    code.ValueCombo().setCurrentIndex(1);
    comparison = code.Comparison();
    dialog.accept();
  });
  Pick("FMB", "B4"); // a code cell: its comparison follows the name
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_TRUE(wizard.isVisible());
  EXPECT_FALSE(comparison.empty());
  EXPECT_EQ(wizard.ExpBox->Text(), "B2+B2:B4+ZCFZB->B3+FMB->B4" + comparison);
  EXPECT_EQ(before, 0);

  // Closed: the clicks go to the handler before it again.
  wizard.reject();
  Pick("LRB", "B5");
  EXPECT_EQ(before, 1);
  EXPECT_EQ(wizard.ExpBox->Text(), "B2+B2:B4+ZCFZB->B3+FMB->B4" + comparison);
  // The handler is shared through the messenger and refers to a local counter, so it is removed
  // before the test returns.
  taskmodel::Messenger().SetCellPickHandler(nullptr);
}

} // namespace
