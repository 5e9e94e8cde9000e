/*
 * Tests the windows in which formulas are entered: the editor that waits for a wizard, the plain
 * formula window, the evaluation dialog and the comparison dialog for cells with listed values.
 * Most tests install a fake wizard through the factory; its script runs while the editor waits,
 * sets the accepted text and then closes. The editor copies that text to the caller's formula only
 * when the wizard accepted and the task is still the same one. Modal dialogs are answered by
 * scripts queued before the call that shows them.
 */
#include "calc/forms/formula_windows.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "calc/audits/audit_note.h"
#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_side_install.h"
#include "controls/codeedit/code_dialogs.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/report_files/report_file.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using calc::forms::IFormulaWizard;
using calc::forms::TFormulaEditRequest;

// A wizard that, once shown, runs the script inside the editor's wait.
class FormulaWindowsFakeWizard : public IFormulaWizard {
public:
  // The script gets the wizard itself, so one class serves every test that needs a wizard to
  // accept, cancel or inspect its request.
  explicit FormulaWindowsFakeWizard(std::function<void(FormulaWindowsFakeWizard &)> script)
      : script_(std::move(script)) {}
  void Setup(const TFormulaEditRequest &request, const std::string &formula) override {
    SetupFormula = formula;
    SetupCaption = request.Caption;
    SetupReport = request.Report ? request.Report->Name : std::string();
    // A zero timer puts the script off until the event loop runs, by which time the editor is
    // waiting; run directly, it would close the wizard during Setup. With window_ as the context
    // the timer is dropped if the window goes first.
    QTimer::singleShot(0, &window_, [this] { script_(*this); });
  }
  QWidget &Window() override { return window_; }
  std::string AcceptedText() const override { return Accepted; }
  // A script must set Accepted before it calls this, because the result may be read as soon as the
  // close is reported.
  void Close(bool accepted) { OnClosed(accepted); }

  std::string SetupFormula, SetupCaption, SetupReport, Accepted;

private:
  std::function<void(FormulaWindowsFakeWizard &)> script_;
  QWidget window_;
};

class FormulaWindowsTest : public calctest::CalcTaskFixture {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("calcforms_tests"); }
  // The factory outlives the fixture, and scripts may hold references to a test's locals, so it is
  // cleared after each test.
  ~FormulaWindowsTest() override { calc::forms::SetFormulaWizardFactory(nullptr); }
  // Installs a fake wizard running the script.
  static void UseWizard(std::function<void(FormulaWindowsFakeWizard &)> script) {
    // The script is captured by value since the factory is called after UseWizard has returned.
    // Each call makes a fresh wizard with its own window and texts.
    calc::forms::SetFormulaWizardFactory([script](QWidget *) -> std::unique_ptr<IFormulaWizard> {
      return std::make_unique<FormulaWindowsFakeWizard>(script);
    });
  }
};

TEST_F(FormulaWindowsTest, EditorReturnsOnlyWhatTheWizardAccepted) {
  struct Case {
    bool accept;
    std::string typed;
    bool result;
    std::string formula;
  } cases[] = {
      {false, "A2+1", false, "A2"}, // close box or cancel
      {true, "", true, ""},         // a blank formula is accepted
      {true, "  B2*2 ", true, "B2*2"},
  };
  for (const Case &c : cases) {
    UseWizard([&](FormulaWindowsFakeWizard &w) {
      // Task changes are blocked exactly while the editor waits; the check behind the call sees
      // the block lifted, after a cancel as well.
      EXPECT_TRUE(calc::TaskChangeBlocked());
      EXPECT_EQ(w.SetupFormula, "A2");
      w.Accepted = c.typed;
      w.Close(c.accept);
    });
    // The formula goes both ways: it seeds the wizard and takes the result. A cancel leaves "A2"
    // in it although "A2+1" was typed, and an accepted "  B2*2 " arrives without its outer blanks.
    std::string formula = "A2";
    TFormulaEditRequest request;
    request.Report = &Report("LRB");
    request.Caption = "caption";
    EXPECT_EQ(calc::forms::ShowFormulaEditor(request, formula), c.result) << c.typed;
    EXPECT_EQ(formula, c.formula);
    EXPECT_FALSE(calc::TaskChangeBlocked());
  }
}

TEST_F(FormulaWindowsTest, StartUpGivesCodeDialogsTheEditorAndProgramTheNotesDefinition) {
  testsupport::TempDir program;
  calc::forms::InstallFormulaSide(fs::FromNative(program.path().string()));
  taskmodel::RegisterAuditNoteMaker(nullptr);
  taskmodel::TReport definition(nullptr);
  // The definition is loaded from the program folder that was empty before the install call, so
  // this also proves that the call put the file there.
  taskmodel::LoadReportFromFile(definition,
                                calc::TAuditNote::RpfPath(fs::FromNative(program.path().string())));
  for (const char *title : calc::AuditNoteCellTitles)
    EXPECT_NE(definition.DataCellByTitle(title), nullptr) << title;

  // The root formula of a code group is edited on the unit-list report.
  testsupport::WriteFileBytes(std::filesystem::path(fs::ToNative(task->Paths().ResourcePath())) /
                                  "HY.COD",
                              testsupport::SegmentCodeFile({2}, {{"01", {"农业"}}}));
  UseWizard([](FormulaWindowsFakeWizard &w) {
    EXPECT_EQ(w.SetupCaption, "子树根节点");
    EXPECT_EQ(w.SetupReport, "XXB");
    w.Accepted = "LEFT(A2,2)";
    w.Close(true);
  });
  controls::codeedit::TDefCodeForm form(*task);
  // The editor works on the grid's current cell, so column 2 of row 1 is selected first and later
  // read for the result.
  ASSERT_TRUE(form.Grid().SetCurrent(2, 1));
  form.EditCurrentFormula();
  EXPECT_EQ(form.Grid().Cells(2, 1), "LEFT(A2,2)");
  // The code dialogs' editor is a program-wide hook, so it is taken out again before the next
  // test.
  controls::codeedit::SetCodeFormulaEditor(nullptr);
}

TEST_F(FormulaWindowsTest, ResultAfterTheTaskWasReplacedIsDropped) {
  UseWizard([](FormulaWindowsFakeWizard &w) {
    // The generation changes during the wait, so the editor must return false and leave the
    // formula alone even though the wizard accepted.
    calc::AdvanceTaskGeneration(); // the task closed while the wizard waited
    w.Accepted = "A2+B2";
    w.Close(true);
  });
  std::string formula = "A2";
  TFormulaEditRequest request;
  request.Report = &Report("LRB");
  EXPECT_FALSE(calc::forms::ShowFormulaEditor(request, formula));
  EXPECT_EQ(formula, "A2");
}

TEST_F(FormulaWindowsTest, PlainFormulaWindowKeepsBadFormulasOpen) {
  calc::forms::TFormulaEditWindow window;
  TFormulaEditRequest request;
  request.Report = &Report("LRB");
  request.Caption = "合计";
  // With a numeric result type the window has two grounds to refuse: "A2>1" gives a logical value,
  // and "A2+" is incomplete.
  request.ResultType = 'N';
  window.Setup(request, "A2+1");
  EXPECT_EQ(gbk::FromQString(window.windowTitle()), "公式定义向导--合计");
  int closed = 0;
  // An accepted close adds 1 and any other adds 100, so a final count of 1 proves one acceptance,
  // no cancel and no close for the two refused texts.
  window.OnClosed = [&](bool accepted) { closed += accepted ? 1 : 100; };
  window.show();
  testsupport::SavePicture(window, "TFormulaEditWindow");

  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {{"A2>1", false}, {"A2+", false}, {"A2*2", true}};
  for (const Case &c : cases) {
    window.Box().SetText(c.text);
    window.TryAccept();
    EXPECT_EQ(window.isVisible(), !c.accepted) << c.text;
  }
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(window.AcceptedText(), "A2*2");
}

TEST_F(FormulaWindowsTest, EvaluateDialogComputesAndTakesWizardFormulas) {
  Cell("LRB", "A2").SetValue("4");
  calc::forms::TfmEvaluate dialog(*calc, Report("LRB"));
  dialog.Edit1().SetText("A2/3");
  dialog.BitBtn1().click();
  // A2 holds 4, so 4 / 3 is shown with five decimals.
  EXPECT_EQ(gbk::FromQString(dialog.Edit2().text()), "1.33333");
  EXPECT_EQ(gbk::FromQString(dialog.windowTitle()), "公式求值");
  testsupport::SavePicture(dialog, "TfmEvaluate");
  // The formula box stays one line high.
  EXPECT_EQ(dialog.Edit1().height(), dialog.Edit1().sizeHint().height());
  EXPECT_LT(dialog.Edit1().height(), 2 * dialog.Edit1().fontMetrics().height() + 4);

  // "..." twice: a cancelled wizard leaves formula and value, an accepted
  // one replaces the formula and empties the value.
  int round = 0;
  UseWizard([&](FormulaWindowsFakeWizard &w) {
    EXPECT_EQ(w.SetupCaption, "公式计算");
    w.Accepted = "A2*10";
    // The counter rises with every wizard shown: the first closes as cancelled, the second as
    // accepted.
    w.Close(++round == 2);
  });
  std::vector<std::string> seen;
  testsupport::TScriptedDialogs dialogs;
  // Each run notes what the dialog shows as "formula|value" before it presses the wizard button.
  // Only the first run enters and evaluates A2/3; the second leaves the formula that survived the
  // cancelled wizard.
  const auto pressWizard = [&](QDialog &d) {
    auto &e = dynamic_cast<calc::forms::TfmEvaluate &>(d);
    seen.push_back(e.Edit1().Text() + "|" + gbk::FromQString(e.Edit2().text()));
    e.Edit1().SetText(seen.size() == 1 ? "A2/3" : e.Edit1().Text());
    if (seen.size() == 1)
      e.Evaluate();
    e.BitBtn2().click();
  };
  // One ShowEvaluate call shows the dialog three times, since it comes back after each wizard. The
  // third script only notes the state and rejects, which ends the call.
  dialogs.Then(pressWizard).Then(pressWizard).Then([&](QDialog &d) {
    auto &e = dynamic_cast<calc::forms::TfmEvaluate &>(d);
    seen.push_back(e.Edit1().Text() + "|" + gbk::FromQString(e.Edit2().text()));
    d.reject();
  });
  calc::forms::ShowEvaluate(*calc, Report("LRB"));
  EXPECT_EQ(seen, (std::vector<std::string>{"|", "A2/3|1.33333", "A2*10|"}));
}

TEST_F(FormulaWindowsTest, CodeCellDialogBuildsTheComparison) {
  taskmodel::TDataCell &cell = Cell("MXB", "A2");
  std::string text = "x";
  // A cell without listed values has nothing to choose from: the call returns false, and no dialog
  // script is queued at this point.
  EXPECT_FALSE(calc::forms::ShowCodeCellWizard(*task, Report("MXB"), "A2", text));
  cell.EnumInput = true;
  cell.EditExtras().Enums.Add("甲");
  cell.EditExtras().Enums.Add("乙");

  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &d) {
        auto &w = dynamic_cast<calc::forms::TdefOperationItem &>(d);
        EXPECT_EQ(w.OperatCombo().count(), 6);
        EXPECT_EQ(gbk::FromQString(w.ValueCombo().currentText()), "x");
        testsupport::SavePicture(w, "TdefOperationItem");
        // Index 1 is "<>" among the operators and "乙" among the values; the result joins them with
        // the value in quotes.
        w.OperatCombo().setCurrentIndex(1);
        w.ValueCombo().setCurrentIndex(1);
        w.accept();
      })
      .Then([](QDialog &d) { d.reject(); });
  EXPECT_TRUE(calc::forms::ShowCodeCellWizard(*task, Report("MXB"), "A2", text));
  EXPECT_EQ(text, "<>\"乙\"");
  // The second script rejects the dialog, so the text must keep the comparison built before.
  EXPECT_FALSE(calc::forms::ShowCodeCellWizard(*task, Report("MXB"), "A2", text));
  EXPECT_EQ(text, "<>\"乙\"");
}

} // namespace
