// The plan list of a variable-length table: plans moved, deleted and
// written back in list order, a plan of a type this program does not know
// kept byte for byte, the types offered by table kind, and the window
// reached from the report property dialog's "自动添加数据".
#include "analysis/initplans/init_plan_list.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "analysis/forms/code_group_plan_form.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/fix_rows_plan_form.h"
#include "analysis/forms/init_plan_list_form.h"
#include "analysis/forms/other_table_plan_form.h"
#include "analysis/initplans/code_group_editor.h"
#include "analysis/initplans/fix_rows_editor.h"
#include "analysis/initplans/init_plan_codes.h"
#include "analysis/initplans/init_plan_rows.h"
#include "analysis/initplans/other_table_editor.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "sheet/properties/rp_property_form.h"
#include "taskmodel/report_files/report_constants.h"
#include "tests/analysis/trade_book_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// Fixture whose report MX starts with three stored plans: typed rows, a code group, and a text of
// a type the program does not know. The three texts stay in members, so a test can compare
// InitData with them byte for byte after plans were moved or deleted.
class InitPlanListTest : public analysistest::TradeBookFixture {
protected:
  InitPlanListTest() {
    analysis::TinitplaDataPlan_FixRows rows;
    // When is a set of bits, one per occasion, so an occasion is stored as 1 shifted by its
    // enumerator, and several are joined with "|".
    rows.When = 1 << analysis::WManual;
    rows.Cells = {"A3"};
    rows.Rows = {{"x"}};
    analysis::TinitplaDataPlan_CODEGROUP codes;
    codes.When = 1 << analysis::wNewUser;
    codes.CellId = 1;
    fixText = rows.SaveToText();
    codeText = codes.SaveToText();
    otherText = fixText;
    // The 8 is the length of "_fixrows", so just the type name is swapped and the rest of the text
    // stays a valid plan body. The first match is the one on the "type=" line, which opens a
    // plan's text.
    otherText.replace(otherText.find("_fixrows"), 8, "pastetable");
    Report("MX").InitData = taskmodel::InitDataText({fixText, codeText, otherText});
  }
  // Lists the plans by the second column of their rows. For a known type that column holds its
  // Chinese hint; for an unknown type it holds the type name as stored, here "pastetable".
  std::vector<std::string> Types(const analysis::TInitPlanListModel &model) {
    std::vector<std::string> types;
    for (std::size_t i = 0; i < model.Count(); ++i)
      types.push_back(model.Columns(i)[1]);
    return types;
  }
  // The plan window of MX without plans, its editors installed.
  analysis::TInitPlanListModel &OpenEmptyList() {
    // Qt needs the application object before the first widget exists, so this comes ahead of the
    // window built below.
    testsupport::EnsureApplication("analysis_tests");
    analysis::forms::InstallAnalysisCommands();
    // The constructor has already stored three plans in MX. They must be cleared before the model
    // is built, because the model takes its plans from the report at that point.
    Report("MX").InitData.clear();
    listModel = std::make_unique<analysis::TInitPlanListModel>(Report("MX"));
    listWindow = std::make_unique<analysis::forms::Tfrminitplanardata>(*listModel);
    return *listModel;
  }
  std::string fixText, codeText, otherText;
  // The model is declared before the window, so it is destroyed after it: the window is built on
  // *listModel and must not outlive it.
  std::unique_ptr<analysis::TInitPlanListModel> listModel;
  std::unique_ptr<analysis::forms::Tfrminitplanardata> listWindow;
};

TEST_F(InitPlanListTest, PlansAreWrittenBackInListOrderUnknownTypesWhole) {
  analysis::TInitPlanListModel model(Report("MX"));
  const std::string fix = "自定义列表初始化数据行", code = "代码组初始化数据行";
  EXPECT_EQ(Types(model), (std::vector<std::string>{fix, code, "pastetable"}));
  // The four columns are the number counted from 1, the type, the plan's description and its
  // occasions.
  EXPECT_EQ(model.Columns(0),
            (std::vector<std::string>{"1", fix, "添加由A3等指定的1行数据!", "手工添加"}));
  // No codes were chosen in this plan, so the description shows "(空)" where the codes would stand.
  EXPECT_EQ(model.Columns(1)[2], "添加由A3指定的选定的:(空)等代码。");
  // A plan of an unknown type has a row in the list but no plan object, so callers must test
  // PlanAt for null before they use it.
  EXPECT_EQ(model.PlanAt(2), nullptr);

  // The third dropped on the first goes first; the first dropped on the
  // third goes third.
  model.Move(2, 0);
  EXPECT_EQ(Types(model), (std::vector<std::string>{"pastetable", fix, code}));
  model.Move(0, 2);
  EXPECT_EQ(Types(model), (std::vector<std::string>{fix, code, "pastetable"}));

  // Starting from fix, code, pastetable: the move gives fix, pastetable, code, and the deletion
  // leaves pastetable, code. Confirm then has to write the unknown text first, unchanged, followed
  // by the code group.
  model.Move(2, 1);
  model.Delete(0);
  model.Confirm();
  EXPECT_EQ(Report("MX").InitData, taskmodel::InitDataText({otherText, codeText}));
  // Confirm also marks the report's definition as changed, besides rewriting InitData.
  EXPECT_TRUE(Report("MX").DefinitionChanged);

  analysis::TInitPlanListModel again(Report("MX"));
  // Positions close up after a deletion, so index 0 is used twice to remove both plans. An emptied
  // list is written back as an empty text.
  again.Delete(0);
  again.Delete(0);
  again.Confirm();
  EXPECT_EQ(Report("MX").InitData, "");

  // The order of these names matters to the dialog tests below: the type buttons stand in the same
  // order, so button 1 is "_fixrows" and button 2 is "outtable".
  EXPECT_EQ(analysis::OfferedInitPlanTypes(Report("MX")),
            (std::vector<std::string>{"_codegroup", "_fixrows", "outtable"}));
  // ZB1 is offered no plan type at all.
  EXPECT_TRUE(analysis::OfferedInitPlanTypes(Report("ZB1")).empty());
}

TEST_F(InitPlanListTest, ThePropertyDialogsButtonEditsTheListAndOnlyOkKeepsIt) {
  testsupport::EnsureApplication("analysis_tests");
  analysis::forms::InstallAnalysisCommands();
  sheet::TRpPropertyForm property(Report("MX"), task.get());
  QPushButton *button = nullptr;
  // The button is looked up by its caption. The caption literal has to go through gbk::ToQString,
  // since the program's own strings are bytes and Qt's are Unicode.
  for (QPushButton *b : property.findChildren<QPushButton *>())
    if (b->text() == gbk::ToQString("自动添加数据"))
      button = b;
  // The fatal form of the check stops the test here, before a null button would be dereferenced on
  // the next lines.
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());

  // Cancelled: nothing changes whatever was deleted.
  testsupport::TScriptedDialogs cancelled;
  // The steps are queued before the click, because the click opens the dialog and the step has to
  // be there to answer it.
  cancelled.Then([](QDialog &dialog) {
    // The cast to a reference throws std::bad_cast when another dialog turns up, so a step cannot
    // go on with the wrong window.
    auto &form = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    form.DeleteButton->click();
    form.CancelButton->click();
  });
  button->click();
  EXPECT_EQ(Report("MX").InitData, taskmodel::InitDataText({fixText, codeText, otherText}));

  testsupport::TScriptedDialogs dialogs;
  // Four dialogs are expected from one click, answered in the order they open: this list window,
  // the type choice, the other-table editor and a message box. The last three open while this
  // first step is still running.
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrminitplanardata &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), analysis::InitPlanListCaption);
    EXPECT_EQ(form.List->topLevelItemCount(), 3);
    EXPECT_TRUE(testsupport::SavePicture(form, "Tfrminitplanardata"));
    // This click opens the type choice and then the editor, which the second and third steps
    // answer. The list still holds three plans afterwards.
    form.NewButton->click(); // its editor is cancelled
    // The third plan is of the unknown type, so the edit request ends in the message box of the
    // fourth step, not in an editor.
    form.List->setCurrentItem(form.List->topLevelItem(2));
    form.EditButton->click(); // nor has the plan of an unknown type
    form.List->setCurrentItem(form.List->topLevelItem(0));
    // The order goes from fixed, code, other to code, fixed, other. The selection travels with the
    // moved row, which is why the delete that follows hits the fixed rows and leaves code, other.
    form.MovePlan(0, 1);
    form.DeleteButton->click(); // the fixed rows, now second
    EXPECT_EQ(form.List->topLevelItemCount(), 2);
    form.OkButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &types = dynamic_cast<analysis::forms::TfrmSltinitplaDatatype &>(dialog);
    ASSERT_EQ(types.TypeButtons.size(), 3u);
    // The first type is checked when the dialog opens, so pressing OK at once would pick the code
    // group.
    EXPECT_TRUE(types.TypeButtons[0]->isChecked());
    types.TypeButtons[1]->setChecked(true);
    // The hint has to follow the checked button. It is compared with the hint of the plan class
    // itself, so the two cannot drift apart.
    EXPECT_EQ(gbk::FromQString(types.HintLabel->text()),
              analysis::TinitplaDataPlan_FixRows().Hint());
    EXPECT_TRUE(testsupport::SavePicture(types, "TfrmSltinitplaDatatype"));
    // Button 2 stands for "outtable", and this choice decides which editor the next step receives.
    types.TypeButtons[2]->setChecked(true);
    types.OkButton->click();
  });
  // The other-table editor, cancelled: no plan is added.
  dialogs.Then([](QDialog &editor) {
    EXPECT_NE(dynamic_cast<analysis::forms::Tfrmeditinitpla_othertable *>(&editor), nullptr);
    editor.reject();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  button->click();
  // One text is kept per dialog shown, so four entries prove that no further dialog came up, and
  // index 3 is the message box.
  ASSERT_EQ(dialogs.texts.size(), 4u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[3]), analysis::NoEditRoutineText);
  EXPECT_EQ(Report("MX").InitData, taskmodel::InitDataText({codeText, otherText}));
}

TEST_F(InitPlanListTest, TickedColumnsAndFilledRowsMakeTheTypedRowsPlan) {
  // A null plan means a new one: the columns come from the report, and the grid starts with 18
  // blank rows.
  analysis::TFixRowsEditModel fresh(Report("MX"), nullptr);
  ASSERT_EQ(fresh.Columns.size(), 2u);
  EXPECT_EQ(fresh.Columns[0].Cell, "A3");
  EXPECT_EQ(fresh.Columns[0].Caption, "纳税人");
  EXPECT_EQ(fresh.Rows.size(), 18u);
  // Blank rows do not count as input. The columns and occasions pass with their starting values,
  // so the missing rows are what gets reported.
  EXPECT_EQ(fresh.CheckInput(), analysis::NoRowText);
  fresh.Columns[1].Ticked = false;
  // B3 is unticked, so "y" is dropped on saving and this row becomes {"x"}. Row 3 has a value in
  // B3 alone and vanishes, which leaves a single row in the plan.
  fresh.Rows[0] = {"x", "y"};
  fresh.Rows[3] = {"", "w"}; // only an unticked column filled: left out
  analysis::TinitplaDataPlan_FixRows plan;
  fresh.SaveTo(plan);
  // The editor writes the cell names with a leading "*", the mark of a key cell.
  EXPECT_EQ(plan.Cells, (std::vector<std::string>{"*A3"}));
  EXPECT_EQ(plan.Rows, (std::vector<std::vector<std::string>>{{"x"}}));
  // A new plan starts with two occasions set, a new unit and manual adding; the test never touched
  // them.
  EXPECT_EQ(plan.When, (1 << analysis::wNewUser) | (1 << analysis::WManual));

  // A plan of 45 rows opens whole; its values fill the ticked columns
  // from the left, also when one of its cells left the report.
  plan.Cells = {"*Z9", "*b3"};
  plan.Rows.assign(45, {"a", "b"});
  analysis::TFixRowsEditModel edit(Report("MX"), &plan);
  // There are 58 grid rows for 45 stored ones, so blank rows remain below for typing more.
  EXPECT_EQ(edit.Rows.size(), 58u);
  EXPECT_FALSE(edit.Columns[0].Ticked);
  // Row 44 is the last stored one, {"a", "b"}. B3 is the sole ticked column, so it takes the first
  // value, "a", although that was stored for Z9; "b" finds no column and A3 stays blank.
  EXPECT_EQ(edit.Rows[44], (std::vector<std::string>{"", "a"}));
  struct Case {
    bool newUser, manual, change;
    bool tick;
    std::string message;
  } cases[] = {
      {false, false, false, true, analysis::NoOccasionText},
      {false, false, true, false, analysis::NoColumnText},
      {false, false, true, true, ""},
  };
  // The cases share one model, so the loop sets the three occasions and the ticks anew for each.
  // The last case leaves both columns ticked and report change as the one occasion, which the
  // SaveTo checks below depend on.
  for (const Case &c : cases) {
    edit.Occasions.OnNewUser = c.newUser;
    edit.Occasions.OnManual = c.manual;
    edit.Occasions.OnReportChange = c.change;
    for (auto &column : edit.Columns)
      column.Ticked = c.tick;
    EXPECT_EQ(edit.CheckInput(), c.message);
  }
  edit.Occasions.SkipWhenDataExists = true;
  edit.SaveTo(plan);
  EXPECT_EQ(plan.When, 1 << analysis::wrptChange);
  EXPECT_TRUE(plan.RptChangeDataExists);
  // Of the 58 grid rows the 13 blank ones are dropped again, so opening and saving does not make a
  // plan grow.
  EXPECT_EQ(plan.Rows.size(), 45u);
}

TEST_F(InitPlanListTest, TheTypedRowsEditorMakesAPlanAndEditsItInPlace) {
  analysis::TInitPlanListModel &model = OpenEmptyList();
  analysis::forms::Tfrminitplanardata &list = *listWindow;

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &types = dynamic_cast<analysis::forms::TfrmSltinitplaDatatype &>(dialog);
    types.TypeButtons[1]->setChecked(true); // "_fixrows"
    types.OkButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrmeditinitpla_fixrows &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), analysis::FixRowsEditorCaption);
    // Grid row 0 holds the tick boxes of the columns and cell (0, 0) the box for all of them.
    // Typed values start at row 1, column 1, so item (r, c) is value c-1 of plan row r-1.
    form.Grid->item(0, 2)->setCheckState(Qt::Unchecked); // B3
    EXPECT_EQ(form.Grid->item(0, 0)->checkState(), Qt::PartiallyChecked);
    form.Grid->item(1, 1)->setText(gbk::ToQString("甲"));
    // This 7 goes into the unticked B3 and must not reach the plan, which keeps the row as {"甲"}.
    form.Grid->item(1, 2)->setText("7");
    EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmeditinitpla_fixrows"));
    form.OkButton->click();
  });
  // NewPlan returns after both dialogs are closed, so the plan can be checked right away.
  list.NewPlan();
  ASSERT_EQ(model.Count(), 1u);
  // The reference is kept on purpose: after the edit below its address is compared with the plan
  // in the list, which fails if editing replaced the object.
  auto &plan = dynamic_cast<analysis::TinitplaDataPlan_FixRows &>(*model.PlanAt(0));
  EXPECT_EQ(plan.Cells, (std::vector<std::string>{"*A3"}));
  EXPECT_EQ(plan.Rows, (std::vector<std::vector<std::string>>{{"甲"}}));

  // Editing rewrites the same plan: the list keeps one.
  testsupport::TScriptedDialogs edits;
  edits.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrmeditinitpla_fixrows &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.Grid->item(1, 1)->text()), "甲");
    form.Grid->item(0, 0)->setCheckState(Qt::Checked); // mixed: every column ticked
    EXPECT_EQ(form.Grid->item(0, 2)->checkState(), Qt::Checked);
    form.Grid->item(2, 2)->setText("8");
    form.OkButton->click();
  });
  // EditPlan works on the current row, so a row has to be selected first.
  list.List->setCurrentItem(list.List->topLevelItem(0));
  list.EditPlan();
  ASSERT_EQ(model.Count(), 1u);
  EXPECT_EQ(&*model.PlanAt(0), &plan);
  EXPECT_EQ(plan.Cells, (std::vector<std::string>{"*A3", "*B3"}));
  // B3 is empty in the first row because the earlier 7 was never saved. The 8 sits in a row of its
  // own, whose A3 is saved as an empty string to keep the values in step with the cells.
  EXPECT_EQ(plan.Rows, (std::vector<std::vector<std::string>>{{"甲", ""}, {"", "8"}}));
}

TEST_F(InitPlanListTest, TheCodeGroupEditorChecksItsFilterAndKeepsTheTickedCodes) {
  analysis::TCodeGroupEditModel model(*calc, Report("MX"), nullptr);
  ASSERT_EQ(model.Cells.size(), 1u);
  EXPECT_EQ(model.Cells[0].Cell, "A3");
  std::vector<std::string> codes;
  std::vector<int> parents;
  for (const auto &item : model.Codes()) {
    // Parent is an index into this same list, with -1 for a top code: 0101 and 0102 both point to
    // 0, the place of "01 农业".
    codes.push_back(item.Text);
    parents.push_back(item.Parent);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"01 农业", "0101 种植", "0102 养殖", "02 工业"}));
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 0, -1}));
  // The mode decides which input is checked and kept. By filter, the ticked "02" is ignored and
  // the plan gets no codes. By list, the filter " x " is not checked as an expression, yet it is
  // still stored, trimmed to "x".
  struct Case {
    bool byFilter;
    const char *filter;
    std::vector<std::string> chosen;
    std::string message;
  } cases[] = {
      {true, "%CODE%>\"01\"", {"02"}, ""},
      {true, "%code%+", {}, analysis::BadCodeFilterText},
      {false, "", {}, analysis::NoCodeChosenText},
      {false, " x ", {"02"}, ""},
  };
  for (const Case &c : cases) {
    model.SltByExp = c.byFilter;
    model.Filter = c.filter;
    model.Chosen = c.chosen;
    EXPECT_EQ(model.CheckInput(), c.message) << c.filter;
    analysis::TinitplaDataPlan_CODEGROUP plan;
    // SaveTo is called even for refused input and must cope with it; what it stored is compared
    // for accepted input alone.
    model.SaveTo(plan);
    if (!c.message.empty())
      continue;
    EXPECT_EQ(plan.CellId, 1);
    EXPECT_EQ(plan.Filter, rtl::Trim(c.filter));
    EXPECT_EQ(plan.Codes, c.byFilter ? std::vector<std::string>{} : c.chosen);
  }

  // The editor model raises in its constructor when it has nothing to edit. This helper returns
  // the message, or an empty string if the model opened.
  auto raised = [this](taskmodel::TReport &report,
                       const analysis::TinitplaDataPlan_CODEGROUP *plan) {
    try {
      analysis::TCodeGroupEditModel open(*calc, report, plan);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string();
  };
  EXPECT_EQ(raised(Report("ZB1"), nullptr), analysis::NoCodeGroupCellsText);
  analysis::TinitplaDataPlan_CODEGROUP gone;
  // Cell ids can go stale when a report is redesigned. The id 99 belongs to no cell of MX, and the
  // message has to name it.
  gone.CellId = 99;
  EXPECT_EQ(raised(Report("MX"), &gone), "找不到id=99对应的表元!");
}

TEST_F(InitPlanListTest, TickedCodesSurviveTheSwitchBetweenListAndTree) {
  analysis::TInitPlanListModel &model = OpenEmptyList();
  analysis::forms::Tfrminitplanardata &list = *listWindow;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    // OK is enough here, because the code group is the type checked at the start.
    dynamic_cast<analysis::forms::TfrmSltinitplaDatatype &>(dialog).OkButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrmeditinitpla_codegroup &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), analysis::CodeGroupEditorCaption);
    // This switches from the filter to the list of codes; the saved plan shows it as SltByExp
    // being false.
    form.RadioButton1->setChecked(true);
    ASSERT_EQ(form.CkBox->count(), 4);
    form.CkBox->item(2)->setCheckState(Qt::Checked); // 0102
    // The button changes from list to tree, and its caption then names the view it leads back to.
    // The tick set in the list must show in the tree, where 0102 is the second child of 01.
    form.ViewButton->click();
    EXPECT_EQ(gbk::FromQString(form.ViewButton->text()), "列表显示");
    QTreeWidgetItem *farming = form.Ckview->topLevelItem(0);
    EXPECT_EQ(farming->child(1)->checkState(0), Qt::Checked);
    form.Ckview->topLevelItem(1)->setCheckState(0, Qt::Checked); // 02
    form.Pages->setCurrentIndex(1);
    EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmeditinitpla_codegroup"));
    // OK is pressed in the tree with one tick made in each view, so the result must hold both.
    // Their parent 01 was never ticked and is not added.
    form.OkButton->click();
  });
  list.NewPlan();
  ASSERT_EQ(model.Count(), 1u);
  auto &plan = dynamic_cast<analysis::TinitplaDataPlan_CODEGROUP &>(*model.PlanAt(0));
  EXPECT_FALSE(plan.SltByExp);
  EXPECT_EQ(plan.Codes, (std::vector<std::string>{"0102", "02"}));
}

TEST_F(InitPlanListTest, TheOtherTableEditorChecksItsFormulasAndPairs) {
  analysis::TOtherTableEditModel model(*calc, Report("MX"), nullptr);
  ASSERT_FALSE(model.Tasks.empty());
  EXPECT_EQ(model.Tasks[0].Text, analysis::ThisTaskEntry);
  // MX is the one source on offer, so the case naming ZB1 below is refused even though that report
  // exists.
  ASSERT_EQ(model.Reports().size(), 1u);
  EXPECT_EQ(model.Reports()[0].Name, "MX");
  // Period and unit are formulas. A period may be a number, counted from the current one, or a
  // quoted string, but not a truth value such as 1>0. A unit must be a quoted string or use the
  // star form; the number 1 is refused. Pairs stand one per line, with outer spaces and blank
  // lines ignored. Messages count from 1: in "C3>A_3" the "_" is the fifth character.
  struct Case {
    const char *report;
    const char *period;
    const char *unit;
    const char *pairs;
    std::string message;
  } cases[] = {
      {"MX", "-1", "", "*A3>A3\r\nB3>B3", ""},
      {"MX", "\"200401--\"", "\"0002\"", " *A3>A3 \r\n\r\n", ""},
      {"ZB1", "", "", "*A3>A3", analysis::NoSourceReportText},
      {"MX", "1>0", "", "*A3>A3", analysis::BadPeriodFormulaText},
      {"MX", "", "1", "*A3>A3", analysis::BadUnitFormulaText},
      // "*": the current unit as a summary unit; "*0002" that unit as one.
      {"MX", "", " * ", "*A3>A3", ""},
      {"MX", "", "*0002", "*A3>A3", ""},
      {"MX", "", "*00 02", "*A3>A3", analysis::BadUnitFormulaText},
      {"MX", "", "", " ", analysis::NoCellPairsText},
      {"MX", "", "", "A3>A3\r\nC3=A3", "第2行没有找到对应关系符号：>"},
      {"MX", "", "", "C3>A_3", "第1行第5处出现非法字符：_"},
  };
  for (const Case &c : cases) {
    model.SourceReport = c.report;
    model.FromBbq = c.period;
    model.SrcId = c.unit;
    model.Pairs = c.pairs;
    EXPECT_EQ(model.CheckInput(), c.message) << c.report << c.period << c.unit << c.pairs;
  }
  // The pairs of the last case are still faulty here, so this also shows that the occasions, and
  // below them the source task, are checked before the pairs.
  model.Occasions.OnNewUser = model.Occasions.OnManual = false;
  EXPECT_EQ(model.CheckInput(), analysis::NoOtherOccasionText);
  // -1 stands for no task selected. Manual adding is switched on again so that the missing
  // occasion is not what gets reported.
  model.Task = -1;
  model.Occasions.OnManual = true;
  EXPECT_EQ(model.CheckInput(), analysis::NoSourceTaskText);
}

TEST_F(InitPlanListTest, TheOtherTableEditorMakesAPlanAndEditsItInPlace) {
  analysis::TInitPlanListModel &model = OpenEmptyList();
  analysis::forms::Tfrminitplanardata &list = *listWindow;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &types = dynamic_cast<analysis::forms::TfrmSltinitplaDatatype &>(dialog);
    ASSERT_EQ(types.TypeButtons.size(), 3u);
    types.TypeButtons[2]->setChecked(true);
    types.OkButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrmeditinitpla_othertable &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), analysis::OtherTableEditorCaption);
    EXPECT_EQ(gbk::FromQString(form.TaskAliasComboBox->itemText(0)), analysis::ThisTaskEntry);
    ASSERT_EQ(form.RpfCombobox->count(), 1);
    form.RpfCombobox->setCurrentIndex(0);
    form.bbqedit->setText("-1");
    // The lines are typed with "\n" here, while the edit model below returns the same pairs joined
    // by "\r\n". The plan itself keeps them as separate entries.
    form.Memo1->setPlainText("*A3>A3\nB3>B3");
    form.Pages->setCurrentIndex(0);
    EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmeditinitpla_othertable"));
    form.OkButton->click();
  });
  list.NewPlan();
  ASSERT_EQ(model.Count(), 1u);
  auto &plan = dynamic_cast<analysis::TinitplaDataPlan_othertable &>(*model.PlanAt(0));
  EXPECT_EQ(plan.OtherRpt, "MX");
  EXPECT_EQ(plan.FromBbq, "-1");
  EXPECT_EQ(plan.Cells, (std::vector<std::string>{"*A3>A3", "B3>B3"}));
  // The description turns the formula -1 into "上1期", one period back.
  EXPECT_EQ(plan.Description(), "从本任务报表:MX的上1期数据添加.");

  // Editing keeps the plan where it stands; a cancel changes nothing.
  analysis::TOtherTableEditModel again(*calc, Report("MX"), &plan);
  EXPECT_EQ(again.SourceReport, "MX");
  EXPECT_EQ(again.Pairs, "*A3>A3\r\nB3>B3");
  again.SrcId = "\"0002\"";
  again.SaveTo(plan);
  EXPECT_EQ(model.Count(), 1u);
  EXPECT_EQ(dynamic_cast<analysis::TinitplaDataPlan_othertable &>(*model.PlanAt(0)).SrcId,
            "\"0002\"");
}

} // namespace
