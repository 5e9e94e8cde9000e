/*
 * Tests the designer's formula wizard at three depths: the acceptance rules as plain functions,
 * the wizard run through the installed editor service, and cell picks sent through the global
 * messenger. The service blocks until the wizard closes, so a test hands in an action that runs
 * inside the wizard's own event loop. The box function, the installed wizard and the pick handler
 * are process-wide, so the fixture sets them up and clears them for each test. The code-cell test
 * builds its own task and creates wizards directly.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "calc/forms/exp_edit.h"
#include "calc/forms/formula_windows.h"
#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/formula/forms/design_formula_wizard.h"
#include "designer/formula/formula_wizard_rules.h"
#include "designer/model/model_project.h"
#include "designer/model/task_side_files.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/codes/code_group.h"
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
using designer::formula::forms::TDesignFormulaWizard;

// Keeps compile messages in memory, so that formulas refused on purpose open no window.
class QuietSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &, const std::string &text) override {
    Messages.push_back(text);
  }
  std::vector<std::string> Messages;
};

// The tools task: BLK holds numbers in B2..D5, DWB a text cell B2.
class DesignWizardTest : public ::testing::Test {
protected:
  DesignWizardTest() {
    testsupport::EnsureApplication("design_formula_wizard_test");
    host = std::make_unique<testsupport::CalcTaskHost>(
        BuildTask(dir.path(), designertest::ToolsTask(4)), &sink, taskmodel::MainDataSetName);
    // Shared rather than unique, because the installed provider hands out shared pointers to this
    // compiler.
    compiler = std::make_shared<TDesignCompiler>(*host->task, &sink);
    sheet = taskmodel::FileReportOf(*host->task, "BLK");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned, QWidget *) {
          // Records caption and text as "caption|text" and answers OK at once, so a refusal never
          // waits for a click.
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          return lib::IDOK;
        });
    designer::formula::forms::InstallDesignFormulaWizard([this] { return compiler; });
  }
  // The installed functions capture this fixture, so they are cleared here, before the members
  // they use are destroyed.
  ~DesignWizardTest() override {
    designer::formula::forms::InstallDesignFormulaWizard(nullptr);
    designer::common::SetDesignerBoxFunction(nullptr);
    taskmodel::Messenger().SetCellPickHandler(nullptr);
  }

  // The expected type is the letter the acceptance rules test, such as 'F' or 'L'; short names
  // decide whether a pick on the wizard's own sheet drops its prefix.
  calc::forms::TFormulaEditRequest Request(char type, bool shortNames = false) const {
    calc::forms::TFormulaEditRequest request;
    request.Report = sheet;
    request.Caption = "B2";
    request.ResultType = type;
    request.ShortNames = shortNames;
    return request;
  }
  // Runs the editor service; `act` drives the wizard once it is shown.
  bool Edit(const calc::forms::TFormulaEditRequest &request, std::string &formula,
            std::function<void(TDesignFormulaWizard &)> act) {
    // Must be queued before the editor is shown, because that call returns only after the wizard
    // has closed. The timer then fires inside the wizard's event loop.
    QTimer::singleShot(0, [act] {
      // The service gives no access to the wizard it creates, so it is found among the visible
      // top-level windows by its type.
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *wizard = dynamic_cast<TDesignFormulaWizard *>(widget);
            wizard && wizard->isVisible()) {
          act(*wizard);
          return;
        }
      ADD_FAILURE() << "no wizard shown";
    });
    return calc::forms::ShowFormulaEditor(request, formula);
  }

  testsupport::TempDir dir;
  QuietSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::shared_ptr<TDesignCompiler> compiler;
  taskmodel::TReport *sheet = nullptr;
  std::vector<std::string> boxes;
};

// "确定" by expected type, batch formulas, conditions with arrays and
// "%code%": which texts pass and which box refuses the others.
TEST_F(DesignWizardTest, OkChecksTypeBatchAndConditions) {
  struct Case {
    char type;
    bool condition;
    const char *text;
    TWizardVerdict verdict;
  };
  // The same text can pass or fail by type: "1" is accepted for 'F' but not for 'N', and the text
  // cell DWB->B2 fails for 'F' but passes for '*'. A batch formula is refused with a verdict of
  // its own, different from that of a plain formula that does not compile.
  const Case cases[] = {
      {'F', false, "B2+C3", TWizardVerdict::Accepted},
      {'F', false, "1", TWizardVerdict::Accepted},
      {'F', false, "DWB->B2", TWizardVerdict::WrongType},
      {'N', false, "B2", TWizardVerdict::Accepted},
      {'N', false, "1", TWizardVerdict::WrongType}, // an integer is not a float here
      {'*', false, "DWB->B2", TWizardVerdict::Accepted},
      {'L', false, "  ", TWizardVerdict::Accepted},
      {'L', false, "%code%=DWB->B2", TWizardVerdict::Accepted},
      {'L', false, "B2>", TWizardVerdict::NotCompiled},
      {'L', false, "[B2:B4]>0", TWizardVerdict::Accepted},
      {'L', false, "[B2:B4]>NOSUCH", TWizardVerdict::BatchFailed},
      {'L', true, "[B2:B4]>0", TWizardVerdict::Accepted},
      {'L', true, "B2+1", TWizardVerdict::WrongType},
  };
  for (const Case &c : cases) {
    TWizardCheck check;
    check.ExpectedType = c.type;
    check.ConditionMode = c.condition;
    EXPECT_EQ(WizardAccepts(*compiler, *sheet, check, c.text), c.verdict) << c.type << c.text;
  }
  // The mark is matched in any letter case and becomes the string "CODE", which lets a condition
  // comparing it with a text cell compile. %cod% is not the mark and stays as it is.
  EXPECT_EQ(WithCodeMarksAsText("%Code%>'1' and %CODE%<>%cod%"),
            "\"CODE\">'1' and \"CODE\"<>%cod%");
}

// Through the editor service: a refused type keeps the wizard open with
// its box, an accepted "%code%" condition comes back as typed, Cancel
// after editing gives back the text passed in.
TEST_F(DesignWizardTest, EditorServiceRunsTheDesignerWizard) {
  std::string formula = "B2";
  bool stayed = false;
  ASSERT_TRUE(Edit(Request('F'), formula, [&](TDesignFormulaWizard &wizard) {
    EXPECT_EQ(gbk::FromQString(wizard.windowTitle()), "公式定义向导");
    wizard.ExpBox->SetText("DWB->B2");
    wizard.TryAccept();
    // Read inside the action, since the wizard has closed by the time the editor service returns.
    stayed = wizard.isVisible();
    testsupport::SavePicture(wizard, "design_formula_wizard");
    wizard.ExpBox->SetText("B2*2");
    wizard.TryAccept();
  }));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes, std::vector<std::string>{"公式定义|此处的公式只能为数值型！"});
  EXPECT_EQ(formula, "B2*2");

  formula = "";
  ASSERT_TRUE(Edit(Request('L'), formula, [](TDesignFormulaWizard &wizard) {
    wizard.ExpBox->SetText(" %code%=DWB->B2 ");
    wizard.TryAccept();
  }));
  // The blanks around the typed text are removed, but %code% comes back as typed: the quoted form
  // serves the check only.
  EXPECT_EQ(formula, "%code%=DWB->B2");

  formula = "B3";
  EXPECT_FALSE(Edit(Request('F'), formula, [](TDesignFormulaWizard &wizard) {
    wizard.ExpBox->SetText("B3+B4");
    wizard.reject();
  }));
  EXPECT_EQ(formula, "B3");

  // Drops the wrong-type box of the first edit, because the comparison below covers the whole
  // list.
  boxes.clear();
  formula = "";
  ASSERT_TRUE(Edit(Request('L'), formula, [](TDesignFormulaWizard &wizard) {
    // The first text is refused and leaves the wizard open; the second is accepted and ends the
    // edit. One recorded box therefore proves that only the first was refused.
    wizard.ExpBox->SetText("[B2:B4]>X9Y");
    wizard.TryAccept();
    wizard.ExpBox->SetText("[B2:B4]>0");
    wizard.TryAccept();
  }));
  EXPECT_EQ(boxes, std::vector<std::string>{"公式定义|批量公式定义错误[B2:B4]>X9Y！"});
}

// Picks: a block of the wizard's own sheet loses its sheet prefix with
// short names on; one from another task inside a TC call of that sheet
// keeps only its cell part.
TEST_F(DesignWizardTest, PicksStripOwnSheetAndTakeOtherTaskCells) {
  std::string formula;
  Edit(Request('F', true), formula, [&](TDesignFormulaWizard &wizard) {
    // The block is given as column, row, number of rows, number of columns, with the first two
    // counted from zero: {1, 1, 3, 1} is B2:B4.
    taskmodel::Messenger().NotifyCellsPicked(HubSheetOfReport(sheet), {1, 1, 3, 1});
    EXPECT_EQ(wizard.ExpBox->Text(), "B2:B4");
    wizard.ExpBox->SetText("");
    // The target for picks from another task exists only while a wizard is open; after the edit it
    // must be empty again.
    ASSERT_TRUE(designer::formula::forms::OtherTaskPickTarget());
    designer::formula::forms::OtherTaskPickTarget()("XB->C5");
    EXPECT_EQ(wizard.ExpBox->Text(), "XB->C5");
    wizard.reject();
  });
  EXPECT_FALSE(designer::formula::forms::OtherTaskPickTarget());

  struct Case {
    const char *expression, *picked, *inserted;
  };
  // The prefix goes only when the expression starts a TC call whose sheet part equals the picked
  // sheet, ignoring letter case and leading blanks. A different sheet, another function or a call
  // without a sheet part leaves the pick whole.
  const Case cases[] = {
      {" tc(\"ZJ:XB:", "xb->C5", "C5"},
      {"TC(\"ZJ:XB:A1\",\"\",\"\")", "YB->C5", "YB->C5"},
      {"SUM(1)", "XB->C5", "XB->C5"},
      {"TC(\"ZJ", "XB->C5", "XB->C5"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OtherTaskPickedText(c.expression, c.picked), c.inserted) << c.expression;
}

// With code picking asked (the cross-task fetch asks it), a code cell of a
// design task picked on its sheet offers the code dialog over the task's
// own code group, and the comparison chosen follows the name; a number
// cell, or a wizard without code picking, takes the name alone.
TEST(DesignWizardCodeCells, ACodeCellPickedOffersTheDesignTasksCodes) {
  testsupport::EnsureApplication("design_formula_wizard_test");
  testsupport::TempDir dir;
  BuiltTask spec;
  spec.name = "CODES";
  spec.caption = "代码";
  BuiltReport units{"XXB", "单位表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", taskmodel::dtChar, 60, 0, {}, {}, {}}};
  BuiltReport r1{"R1", "表一", taskmodel::rkFixed, {}, {}};
  r1.rows = {{"行业", taskmodel::dtChar, 4, 0, {}, "HY", {}},
             {"收入", taskmodel::dtNumeric, 14, 2, {}, {}, {}}};
  spec.reports = {units, r1};
  // The group's name matches the "HY" given in the row for 行业 above, which makes B2 of R1 a code
  // cell; 收入 below it is the plain number cell B3.
  spec.codeGroups = {{"HY", {2, 2}, {{"01", "农业"}, {"0101", "种植业"}}}};
  designer::model::TRpProject task;
  ASSERT_TRUE(task.OpenTask(0, fs::FromNative(BuildTask(dir.path(), spec).string()) + "\\"));
  taskmodel::TReport &report = task.SheetByName("R1")->Report();
  // Counts group reads over all three wizards. Just the first case should need the group, so the
  // total must stay 1.
  int loaded = 0;
  const auto groups = [&](const std::string &name) {
    ++loaded;
    return designer::model::LoadCodeGroup(task, name);
  };
  struct Case {
    const char *name;
    bool codeCells;
    int row;
    const char *expected;
  };
  const Case cases[] = {
      {"code cell", true, 1, "B2=\"0101\""},
      {"number cell", true, 2, "B3"},
      {"no code picking", false, 1, "B2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // No compiler is provided: these wizards take picks and are then rejected, so no formula is
    // checked.
    TDesignFormulaWizard wizard([] { return std::shared_ptr<TDesignCompiler>(); }, "", nullptr,
                                groups);
    calc::forms::TFormulaEditRequest request;
    request.Report = &report;
    request.ShortNames = true;
    request.CodeCells = c.codeCells;
    wizard.Setup(request, "");
    wizard.show();
    std::vector<std::string> offered;
    testsupport::TScriptedDialogs dialogs;
    // Only the case expecting a comparison scripts a dialog; for the other two the pick must
    // insert the bare name.
    if (std::string(c.expected).find('=') != std::string::npos)
      dialogs.Then([&](QDialog &dialog) {
        auto &codes = dynamic_cast<calc::forms::TdefOperationItem &>(dialog);
        for (int i = 0; i < codes.ValueCombo().count(); ++i)
          offered.push_back(gbk::FromQString(codes.ValueCombo().itemText(i)));
        // Selects "0101 种植业". Only the code before the blank enters the formula, giving B2="0101".
        codes.ValueCombo().setCurrentIndex(1);
        EXPECT_TRUE(testsupport::SavePicture(codes, "TdefOperationItem_designer"));
        dialog.accept();
      });
    // Rows count from zero here too, so row 1 in column 1 is B2 and row 2 is B3.
    taskmodel::Messenger().NotifyCellsPicked(HubSheetOfReport(&report), {1, c.row, 1, 1});
    EXPECT_EQ(wizard.ExpBox->Text(), c.expected);
    if (!offered.empty()) {
      EXPECT_EQ(offered, (std::vector<std::string>{"01 农业", "0101 种植业"}));
    }
    wizard.reject();
  }
  // The group is read once per wizard that needs it.
  EXPECT_EQ(loaded, 1);
}

} // namespace
