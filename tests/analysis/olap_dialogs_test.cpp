// The dialogs of multi-dimensional analyses on the demo task: the rules of
// the indicator, dimension and definition dialogs, and the main window's
// commands that run them ("新建多维分析", "按年月(季)分列", the report
// properties and the refresh of an analysis sheet).
#include "analysis/forms/olap_forms.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "analysis/areas/indicator_rules.h"
#include "analysis/filters/filter_option.h"
#include "analysis/forms/compare_forms.h"
#include "analysis/forms/olap_commands.h"
#include "analysis/forms/range_forms.h"
#include "analysis/olap/compare_edit.h"
#include "analysis/olap/olap_definition.h"
#include "analysis/olap/olap_definition_edit.h"
#include "analysis/olap/olap_dimension_edit.h"
#include "analysis/olap/olap_indicator_edit.h"
#include "analysis/olap/olap_presets.h"
#include "calc/forms/formula_windows.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "tests/analysis/olap_command_fixture.h"
#include "tests/analysis/planar_total_row.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace {

using analysis::TOLAP;
using analysis::TOlapAnalyseObj;
using analysis::TOlapDefinitionEdit;
using analysis::TolapZb;
using testsupport::TScriptedDialogs;

// Checks the dialogs of multi-dimensional and comparison analyses, first through the edit objects
// that hold their rules, then through the main window's commands. An edit object gathers changes
// and writes them to the analysis in Confirm, which reports a refusal text when something is
// wrong. In the window tests the answers are queued in TScriptedDialogs before the command is
// triggered, because the dialogs run inside the trigger; they are used up in the order the dialogs
// open, nested ones included. As finds the expected dialog class, and Confirmed builds an answer
// that adjusts the dialog and presses Button1.
template <typename T> T &As(QDialog &dialog) {
  auto *form = dynamic_cast<T *>(&dialog);
  if (!form)
    ADD_FAILURE() << "another dialog: " << dialog.windowTitle().toStdString();
  return *form;
}

// Closes the dialog with "确定" after `before`.
template <typename T> TScriptedDialogs::Answer Confirmed(std::function<void(T &)> before = {}) {
  // The callback is captured by value because the answer runs later, when the dialog opens, and
  // the argument is gone by then. An empty callback means the dialog is confirmed as it stands.
  return [before](QDialog &dialog) {
    T &form = As<T>(dialog);
    if (before)
      before(form);
    form.Button1->click();
  };
}

class OlapDialogsTest : public analysistest::TOlapCommandFixture {
protected:
  // The calculator of the main window's own session, so formulas are judged against the same task
  // the commands work on.
  calc::TTaskCalc &Calc() { return form.Session().Calc(); }
  taskmodel::TReport &Report(const char *name) { return *taskmodel::FileReportOf(Task(), name); }
  std::string Title(const char *report, const char *cell) {
    return Report(report).DataCellByRef(cell)->DetailName;
  }
  // A total cell of the variable-length table and the title of the data
  // cell above it.
  taskmodel::TCellRange PlanarTotal(std::string &above) {
    taskmodel::TReport &planar = Report("CPMX");
    analysistest::AppendPlanarTotalRow(planar);
    // Rows begin at 1 because each cell is compared with the one above it. The first total cell
    // under a data cell with a title wins; the range is column, row, width and height, counted
    // from 0. Either linked cell may be null and is then passed over.
    for (int r = 1; r < planar.RowCount; ++r)
      for (int c = 0; c < planar.ColCount; ++c) {
        taskmodel::TMainCell *cell = planar.CellAt(r, c)->LinkedMaincell();
        taskmodel::TMainCell *up = planar.CellAt(r - 1, c)->LinkedMaincell();
        if (cell && up && up->Kind == taskmodel::ckData && analysis::IsPlanarTotalCell(*cell) &&
            !up->DataCell()->DetailName.empty()) {
          above = up->DataCell()->DetailName;
          return {c, r, 1, 1};
        }
      }
    ADD_FAILURE() << "no total cell";
    return {};
  }
};

// --- The indicator dialog ------------------------------------------------------------

TEST_F(OlapDialogsTest, IndicatorMethodsAndComparisonsFollowTheirRules) {
  TolapZb zb;
  zb.zbname = "LRB->B2";
  zb.ZbCaption = "收入";
  analysis::TOlapIndicatorEdit edit(Calc(), Report("LRB"), zb,
                                    analysis::MakeRuleSet(analysis::OlapIndicatorRules), true);
  EXPECT_FALSE(edit.AdvancedVisible);
  edit.SetMethod(7); // 降序排名
  edit.SetMethod(6); // 升序排名: no second word
  EXPECT_EQ(edit.Caption, "收入排名");

  // Hiding the indicator's own figures makes sense only while a comparison is shown. With
  // comparisons 1 and 3 on, removing 1 keeps Hide; removing 3 as well disables the option and also
  // clears it, so no stale true is stored.
  EXPECT_FALSE(edit.HideEnabled());
  edit.SetComparison(1, true);
  edit.SetComparison(3, true);
  edit.Hide = true;
  edit.SetComparison(1, false);
  EXPECT_TRUE(edit.Hide); // one comparison left
  edit.SetComparison(3, false);
  EXPECT_FALSE(edit.HideEnabled());
  EXPECT_FALSE(edit.Hide);

  edit.SetComparison(2, true);
  edit.Hide = true;
  EXPECT_EQ(edit.Confirm(), "");
  EXPECT_EQ(zb.CalcMethod, 6);
  // Only comparison 2 is still ticked, so Flags equals that single constant: 1 and 3, switched on
  // and off above, have left no bits behind.
  EXPECT_EQ(zb.Flags, analysis::OLAP_Greateness_PreBBq);
  EXPECT_EQ(zb.Hide, 1);

  // The method may be locked to 求和.
  analysis::TOlapIndicatorEdit locked(Calc(), Report("LRB"), zb, analysis::MakeRuleSet("IN"),
                                      false);
  // The indicator handed in still carries method 6 from the confirmation above; the last
  // constructor argument, false, overrides it with 0 and makes SetMethod do nothing.
  EXPECT_EQ(locked.Method, 0);
  locked.SetMethod(7);
  EXPECT_EQ(locked.Method, 0);
}

TEST_F(OlapDialogsTest, APickedCellBecomesTheFormulaUnderTheRule) {
  TolapZb zb;
  analysis::TOlapIndicatorEdit edit(Calc(), Report("LRB"), zb,
                                    analysis::MakeRuleSet(analysis::OlapIndicatorRules), true);
  // A refused pick returns false and leaves the formula as it was. The range {1, 1, 1, 1} counts
  // from 0, so it means B2.
  EXPECT_FALSE(edit.Pick(Report("FMB"), {1, 1, 1, 1})); // a text cell is not in the rule
  EXPECT_EQ(edit.Formula, "");
  ASSERT_TRUE(edit.Pick(Report("LRB"), {1, 1, 1, 1}));
  EXPECT_EQ(edit.Formula, "LRB->B2");
  EXPECT_EQ(edit.Caption, Title("LRB", "B2"));

  std::string above;
  const taskmodel::TCellRange total = PlanarTotal(above);
  ASSERT_TRUE(edit.Pick(Report("CPMX"), total));
  // A total cell takes its caption from the data cell above it with "合计" added, since that is the
  // title PlanarTotal reports back.
  EXPECT_EQ(edit.Caption, above + "合计");

  analysis::TOlapIndicatorEdit plain(Calc(), Report("LRB"), zb, analysis::MakeRuleSet("IN"), true);
  EXPECT_FALSE(plain.Pick(Report("CPMX"), total)); // total cells only under "H"
}

TEST_F(OlapDialogsTest, IndicatorConfirmRefusesMissingAndBadFormulas) {
  const analysis::TRuleSet rules = analysis::MakeRuleSet(analysis::OlapIndicatorRules);
  // Blank text counts as a missing formula, and that refusal names the indicator by its caption.
  // "LRB->B2+" is unfinished and gets the text of the rule set; the sum of two cells passes.
  const struct {
    const char *formula;
    std::string refusal;
  } cases[] = {
      {"  ", "指标税收没有定义!"},
      {"LRB->B2+", analysis::CellTypeRuleText(rules, true)},
      {"LRB->B2+LRB->B3", ""},
  };
  // Each case has its own indicator, so an empty zbname after a refusal shows that Confirm stored
  // nothing.
  for (const auto &c : cases) {
    TolapZb zb;
    analysis::TOlapIndicatorEdit edit(Calc(), Report("LRB"), zb, rules, true);
    edit.Formula = c.formula;
    edit.Caption = "税收";
    EXPECT_EQ(edit.Confirm(), c.refusal) << c.formula;
    EXPECT_EQ(zb.zbname, c.refusal.empty() ? c.formula : "") << c.formula;
  }
}

TEST_F(OlapDialogsTest, TheIndicatorDialogTakesAClickedCellAndCancellingLeavesNoIndicator) {
  TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &form = As<analysis::forms::Teditzbform>(dialog);
    Show("LRB");
    // Stands in for a mouse click on the sheet while the dialog is open. Column 1 and row 2,
    // counted from 0, are B3; the dialog must fill in both the formula and the caption from the
    // cell.
    taskmodel::Messenger().NotifyCellsPicked(sheet::model::HubSheet(Book().CurrentSheet()),
                                             {1, 2, 1, 1});
    EXPECT_EQ(form.nameedit->text(), QStringLiteral("LRB->B3"));
    EXPECT_EQ(gbk::FromQString(form.captionedit->text()), Title("LRB", "B3"));
    form.Button3->click(); // the comparisons
    EXPECT_TRUE(testsupport::SavePicture(form, "Teditzbform"));
    form.Button2->click();
  });
  std::unique_ptr<TolapZb> zb;
  // The indicator is passed as an empty pointer; a cancelled dialog returns false and must leave
  // it empty, even though a formula had already been picked.
  EXPECT_FALSE(analysis::forms::NewOlapIndicator(
      Calc(), Report("LRB"), zb, analysis::MakeRuleSet(analysis::OlapIndicatorRules), true));
  EXPECT_FALSE(zb);
}

// A formula editor that notes the sheet shown meanwhile and accepts a
// formula of its own.
class OlapFakeWizard : public calc::forms::IFormulaWizard {
public:
  OlapFakeWizard(sheet::model::TBookModel &book, std::string &shown) : book_(book), shown_(shown) {}
  void Setup(const calc::forms::TFormulaEditRequest &, const std::string &) override {
    // Closing is put off to the event loop so that OnClosed is not called from within Setup,
    // before the caller has finished starting the editor. With window_ as the context, Qt drops
    // the call if the wizard is destroyed first.
    QTimer::singleShot(0, &window_, [this] {
      shown_ = book_.CurrentReport() ? book_.CurrentReport()->Name : std::string();
      OnClosed(true);
    });
  }
  QWidget &Window() override { return window_; }
  std::string AcceptedText() const override { return "FMB->B6"; }

private:
  sheet::model::TBookModel &book_;
  // Refers to a string of the test, which must outlive every wizard the factory makes.
  std::string &shown_;
  QWidget window_;
};

TEST_F(OlapDialogsTest, TheFormulaButtonEditsOnTheUnitReportAndComesBack) {
  Show("LRB", "B2");
  {
    // The inner block ends this script before the next one is set up, so the two never compete for
    // a dialog.
    TScriptedDialogs preset;
    preset.Then(Confirmed<analysis::forms::Tdefolapfrom>());
    Act("aOlap_DW").trigger();
  }
  taskmodel::TReport *sheet = Book().CurrentReport();
  ASSERT_TRUE(sheet && sheet->IsTemporary);
  std::string shown;
  calc::forms::SetFormulaWizardFactory(
      [this, &shown](QWidget *) { return std::make_unique<OlapFakeWizard>(Book(), shown); });
  // Leaving the analysis sheet for the editor asks nothing about keeping it.
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &zb = As<analysis::forms::Teditzbform>(dialog);
    // Opens the fake wizard, which closes itself. The next line can already read the accepted
    // formula, so the click returns only after the wizard has finished.
    zb.FormulaButton->click();
    EXPECT_EQ(zb.nameedit->text(), QStringLiteral("FMB->B6"));
    zb.Button2->click();
  });
  TolapZb zb;
  analysis::forms::EditOlapIndicator(Calc(), Report("LRB"), zb,
                                     analysis::MakeRuleSet(analysis::OlapIndicatorRules), true);
  // The factory is shared by the process and holds a reference to the local string shown; left in
  // place, it would refer to a dead variable once this test returns.
  calc::forms::SetFormulaWizardFactory(nullptr);
  // The wizard noted FMB, so the window had moved to the unit report for the editing. The same
  // sheet pointer afterwards shows a return to the analysis sheet, not a rebuilt one.
  EXPECT_EQ(shown, "FMB");
  EXPECT_EQ(Book().CurrentReport(), sheet);
  EXPECT_TRUE(sheet->IsTemporary);
}

// --- The dimension dialog ------------------------------------------------------------

TEST_F(OlapDialogsTest, ATextDimensionChangesOnlyItsLayoutOptions) {
  TOlapAnalyseObj olap(Task());
  TOLAP &dimension = olap.AddDimension("FMB->B4", "所属行业");
  analysis::TOlapDimensionEdit edit(Calc(), dimension, false);
  EXPECT_FALSE(edit.FormulaShown());
  EXPECT_FALSE(edit.FieldsEnabled());
  EXPECT_FALSE(edit.PeriodBoxesVisible());
  EXPECT_FALSE(edit.XjontopVisible());
  // The choice of where subtotals stand appears only once subtotals are wanted.
  edit.Needxj = true;
  EXPECT_TRUE(edit.XjontopVisible());
  edit.Xjontop = false;
  edit.Align = 0;
  edit.BiasName = "行业";
  // The formula part is not shown for this kind of dimension, so Confirm must leave name and
  // caption alone and store only the layout options.
  edit.Caption = "ignored";
  EXPECT_EQ(edit.Confirm(), "");
  EXPECT_EQ(dimension.Caption, "所属行业");
  EXPECT_EQ(dimension.Name, "FMB->B4");
  EXPECT_TRUE(dimension.Needxj);
  EXPECT_FALSE(dimension.isxjontop);
  EXPECT_EQ(dimension.Align, 0);
  EXPECT_EQ(dimension.BiasDiapName, "行业");

  TOLAP &period = olap.AddDimension("报表期", "[报表期]");
  // A period dimension offers the period boxes but no subtotals.
  EXPECT_TRUE(analysis::TOlapDimensionEdit(Calc(), period, true).PeriodBoxesVisible());
  EXPECT_FALSE(analysis::TOlapDimensionEdit(Calc(), period, true).SubtotalEnabled());
}

TEST_F(OlapDialogsTest, ANumericDimensionIsCheckedBeforeItIsStored) {
  // Refusals come in order: an empty formula, a formula of an unsuitable kind, then missing
  // intervals. LRB->B2 is a floating-point figure and needs intervals, for which a blank does not
  // count; FMB->B6 passes without any.
  const struct {
    const char *formula;
    const char *fields;
    std::string refusal;
  } cases[] = {
      {"", "", "维指标不能为空!"},
      {"FMB->B6>0", "", "多维分析指标:FMB->B6>0不合法!\r\n必须为数值型、字符型、逻辑性指标!"},
      {"FMB->B6+", "", "多维分析指标:FMB->B6+不合法!\r\n必须为数值型、字符型、逻辑性指标!"},
      {"LRB->B2", " ", "浮点型指标必须定义分段！"},
      {"LRB->B2", "(0,100](100,~)", ""},
      {"FMB->B6", "", ""},
  };
  for (const auto &c : cases) {
    TOlapAnalyseObj olap(Task());
    TOLAP &dimension = olap.AddDimension("0", analysis::OlapIntervalDimensionName);
    analysis::TOlapDimensionEdit edit(Calc(), dimension, true);
    ASSERT_TRUE(edit.FormulaShown());
    EXPECT_EQ(edit.Formula, ""); // the placeholder is not shown
    edit.Formula = c.formula;
    edit.Fields = c.fields;
    edit.Refresh();
    edit.Caption = "收入段";
    EXPECT_EQ(edit.Confirm(), c.refusal) << c.formula;
    if (c.refusal.empty()) {
      EXPECT_EQ(dimension.Name, c.formula);
      EXPECT_EQ(dimension.Caption, "收入段");
      EXPECT_EQ(dimension.Fields, c.fields);
    } else {
      // A refused dialog leaves the placeholder "0" in the definition: nothing is stored halfway.
      EXPECT_EQ(dimension.Name, "0");
    }
  }
}

// --- The definition dialog -----------------------------------------------------------

TEST_F(OlapDialogsTest, DimensionsAreLimitedAndSpecialOnesStandAlone) {
  // At most three dimensions fit. "历年同期" may join one ordinary dimension, but then no further one
  // may follow; the period and unit dimensions tolerate no neighbour. The name with and without
  // brackets is the same dimension, and that duplicate is reported ahead of the rule about special
  // ones.
  const struct {
    std::vector<const char *> added;
    std::string lastRefusal;
  } cases[] = {
      {{"FMB->B4", "FMB->B5", "FMB->B2", "FMB->B3"}, analysis::OlapDimensionLimitText},
      {{"[报表期]", "FMB->B4"}, analysis::OlapSpecialDimensionText},
      {{"FMB->B4", "下级单位"}, analysis::OlapSpecialDimensionText},
      {{"FMB->B4", "历年同期"}, ""},
      {{"FMB->B4", "历年同期", "FMB->B5"}, analysis::OlapSpecialDimensionText},
      {{"报表期", "[报表期]"}, "[报表期]已存在!"},
  };
  for (const auto &c : cases) {
    TOlapAnalyseObj olap(Task());
    analysis::TOlapDefinitionEdit edit(Calc(), olap, true, nullptr);
    std::string refusal;
    // Each call overwrites the refusal, so only the answer to the last addition is compared.
    for (const char *expression : c.added)
      refusal = edit.AddDimension(expression, expression);
    EXPECT_EQ(refusal, c.lastRefusal) << c.added.back();
  }
}

TEST_F(OlapDialogsTest, TheDimensionMenuOffersTheUnitFieldsAndTheTablesFields) {
  TOlapAnalyseObj olap(Task());
  analysis::TOlapDefinitionEdit edit(Calc(), olap, true, &Report("CPMX"));
  ASSERT_EQ(edit.Sources().size(), 2u);
  EXPECT_EQ(edit.Sources()[0].Caption, analysis::OlapAllReportsCaption);
  EXPECT_EQ(edit.SourceIndex, 1); // the variable-length table shown
  EXPECT_EQ(edit.PickReport(), &Report("CPMX"));
  std::vector<std::string> captions;
  // A menu entry without a caption is a separator. It is noted as "-" so that the place and number
  // of separators can be checked along with the entries.
  for (const analysis::TOlapDimensionChoice &choice : edit.DimensionChoices())
    captions.push_back(choice.Caption.empty() ? "-" : choice.Caption + "=" + choice.Expression);
  // Must be an ASSERT: the indexes up to 4 below would run past a shorter list.
  ASSERT_GE(captions.size(), 7u);
  EXPECT_EQ(captions[0], "数值型分段=数值型分段");
  EXPECT_EQ(captions[4], "-");
  EXPECT_NE(std::find(captions.begin(), captions.end(), Title("FMB", "B4") + "=FMB->B4"),
            captions.end());
  // Two separators split the menu into three groups; the first one closes the four leading
  // entries.
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "-"), 2);
  EXPECT_EQ(std::find(captions.begin(), captions.end(), Title("FMB", "B6") + "=FMB->B6"),
            captions.end()); // a number is no field to cut by
}

TEST_F(OlapDialogsTest, ConfirmingChecksIndicatorsRanksAndAxes) {
  TOlapAnalyseObj olap(Task());
  analysis::TOlapDefinitionEdit edit(Calc(), olap, true, nullptr);
  // Confirm asks yes or no through a callback. This one fails the test when called, for the places
  // where the rules must decide without the user.
  const auto never = [](const std::string &) {
    ADD_FAILURE() << "no question expected";
    return false;
  };
  EXPECT_EQ(edit.Confirm(never).Refusal, analysis::OlapNoIndicatorText);

  auto cost = std::make_unique<TolapZb>();
  cost->zbname = "LRB->B3";
  cost->ZbCaption = "成本";
  edit.AddIndicator(std::move(cost));
  auto rank = std::make_unique<TolapZb>();
  rank->zbname = "LRB->B2";
  rank->ZbCaption = "税收排名";
  // Method 7 is a ranking, and no plain indicator on LRB->B2 exists for it: the cost indicator has
  // another formula. That gap is what Confirm asks about.
  rank->CalcMethod = 7;
  edit.AddIndicator(std::move(rank));
  std::string asked;
  const auto no = [&asked](const std::string &question) {
    asked = question;
    return false;
  };
  // Answering no is neither success nor refusal: Done is false and the text is empty, so a dialog
  // simply stays open without a message.
  const TOlapDefinitionEdit::TConfirm stay = edit.Confirm(no);
  EXPECT_FALSE(stay.Done);
  EXPECT_EQ(stay.Refusal, "");
  EXPECT_EQ(asked, "排名指标税收排名未找到对应指标!要系统自动添加吗?");

  for (const char *field : {"FMB->B4", "FMB->B5", "FMB->B2"})
    ASSERT_EQ(edit.AddDimension(field, field), "");
  // The indicator item between two dimensions of the left axis, the top
  // axis empty, then holding the last dimension.
  edit.MoveAxisItem(true, 0, false, 1);
  ASSERT_EQ(edit.Left.size(), 4u);
  EXPECT_TRUE(edit.Left[1].Indicator);
  const auto yes = [](const std::string &) { return true; };
  EXPECT_EQ(edit.Confirm(yes).Refusal, "顶轴不能为空");
  // Takes the last of the three dimensions to the top. The left axis is then dimension, indicator,
  // dimension, which gives the second layout refusal.
  edit.MoveAxisItem(false, 3, true, -1);
  EXPECT_EQ(edit.Confirm(yes).Refusal, "左轴指标不能在维的中间");
  // The added indicator stays although the layout was refused, and the second Confirm did not add
  // it again: 2 + 1 = 3. Its caption is the ranking's without "排名".
  ASSERT_EQ(edit.Indicators.size(), 3u); // the plain indicator was put before the rank
  EXPECT_EQ(edit.Indicators[1]->ZbCaption, "税收");
  EXPECT_EQ(edit.Indicators[1]->zbname, "LRB->B2");
  EXPECT_EQ(edit.Indicators[1]->CalcMethod, 0);
  EXPECT_EQ(edit.Indicators[2]->ZbCaption, "税收排名");

  // Puts the indicator item back on top and the dimensions on the left. The ranking has its plain
  // indicator by now, so the callback that forbids questions can be used.
  edit.ResetLayout();
  EXPECT_TRUE(edit.Confirm(never).Done);
  ASSERT_EQ(olap.Indicators.size(), 3u);
  // The axes are stored as keys, not captions: "zb" is the indicator item and "olap0" to "olap2"
  // number the dimensions by their place in the definition.
  EXPECT_EQ(olap.TopAxis, (std::vector<std::string>{"zb"}));
  EXPECT_EQ(olap.LeftAxis, (std::vector<std::string>{"olap0", "olap1", "olap2"}));
  EXPECT_FALSE(olap.RowIsZb);
}

TEST_F(OlapDialogsTest, LayoutsTellCrossFromListAndRotateIntoRowIndicators) {
  TOlapAnalyseObj olap(Task());
  olap.AddIndicator("LRB->B2", "收入", 0);
  olap.AddIndicator("LRB->B3", "成本", 0);
  analysis::TOlapDefinitionEdit edit(Calc(), olap, true, nullptr);
  ASSERT_EQ(edit.AddDimension("FMB->B4", "行业"), "");
  ASSERT_EQ(edit.AddDimension("FMB->B5", "类型"), "");
  EXPECT_FALSE(edit.IsCrossLayout());
  // Positions are counted from 0 and shown from 1; the top axis is made of rows, the left one of
  // columns.
  EXPECT_EQ(analysis::TOlapDefinitionEdit::PositionText(true, 0), "第1行");
  EXPECT_EQ(analysis::TOlapDefinitionEdit::PositionText(false, 1), "第2列");

  // A table is a cross table as soon as both axes hold a dimension; the totals option is then off.
  edit.MoveAxisItem(false, 1, true, -1); // a dimension on each axis
  EXPECT_TRUE(edit.IsCrossLayout());
  EXPECT_FALSE(edit.TotalsEnabled());
  // Index 1, since the indicator item still stands first on the top axis.
  edit.MoveAxisItem(true, 1, false, -1);
  EXPECT_FALSE(edit.IsCrossLayout());

  // Swaps the two axes: both dimensions go to the top and the indicator item to the left, which
  // Confirm stores as RowIsZb.
  edit.Rotate();
  ASSERT_EQ(edit.Top.size(), 2u);
  EXPECT_EQ(edit.Top[0].Dimension->Caption, "行业");
  EXPECT_TRUE(edit.Left[0].Indicator);
  ASSERT_TRUE(edit.Confirm([](const std::string &) { return false; }).Done);
  EXPECT_TRUE(olap.RowIsZb);
  EXPECT_EQ(olap.TopAxis, (std::vector<std::string>{"olap0", "olap1"}));
  EXPECT_EQ(olap.LeftAxis, (std::vector<std::string>{"zb"}));
  ASSERT_EQ(olap.Dimensions.size(), 2u);
  EXPECT_EQ(olap.Dimensions[1]->Caption, "类型");
}

TEST_F(OlapDialogsTest, ASingleIndicatorLeavesACrossLayoutAndReturnsToAList) {
  TOlapAnalyseObj olap(Task());
  olap.AddIndicator("LRB->B2", "收入", 0);
  olap.AddDimension("FMB->B4", "行业");
  olap.AddDimension("FMB->B5", "类型");
  olap.TopAxis = {"zb", "olap1"};
  // The definition has dimensions 0 and 1 only, so "olap7" matches nothing and the left axis
  // starts with one item instead of two.
  olap.LeftAxis = {"olap0", "olap7"}; // a dimension that is not there is dropped
  analysis::TOlapDefinitionEdit edit(Calc(), olap, false, nullptr);
  ASSERT_EQ(edit.Left.size(), 1u);
  // Dropping the indicator item onto the left axis makes a cross table of
  // one indicator: it stands in the title, not on an axis.
  edit.MoveAxisItem(true, 0, false, -1);
  EXPECT_TRUE(edit.IsCrossLayout());
  EXPECT_EQ(edit.Top.size() + edit.Left.size(), 2u);
  // Index 0 now means the dimension, because the indicator item has left the axis. With both
  // dimensions on the left the table is a list again, and the indicator item returns to the
  // emptied top.
  edit.MoveAxisItem(true, 0, false, -1); // both dimensions on the left
  ASSERT_EQ(edit.Top.size(), 1u);
  EXPECT_TRUE(edit.Top[0].Indicator);
}

TEST_F(OlapDialogsTest, IndicatorCaptionsBecomeTheUnitFieldsTitles) {
  TOlapAnalyseObj olap(Task());
  olap.AddIndicator("FMB->B6", "职工人数", 0);
  // A ranking of the same cell. Its plain partner is present, so no question comes up, and the
  // cell must be titled by the plain indicator's caption, not by this one.
  olap.AddIndicator("FMB->B6", "人数排名", 7);
  analysis::TOlapDefinitionEdit edit(Calc(), olap, true, nullptr);
  // Cleared first, so that the true seen below can only come from Confirm changing the title.
  Report("FMB").DefinitionChanged = false;
  ASSERT_TRUE(edit.Confirm([](const std::string &) { return false; }).Done);
  EXPECT_EQ(Title("FMB", "B6"), "职工人数");
  EXPECT_TRUE(Report("FMB").DefinitionChanged);
}

// --- Through the main window -----------------------------------------------------------

TEST_F(OlapDialogsTest, NewOlapAnalysisIsDefinedInItsDialogAndShown) {
  Show("LRB", "B2");
  {
    // Cancelled: nothing is built or kept.
    TScriptedDialogs cancelled;
    cancelled.Then(
        [](QDialog &dialog) { As<analysis::forms::Tdefolapfrom>(dialog).Button2->click(); });
    Act("aOlap").trigger();
    EXPECT_EQ(analysis::TaskDynamicAnalyses(Task()).Count(), 0);
    EXPECT_EQ(Book().CurrentReport()->Name, "LRB");
  }
  TScriptedDialogs dialogs;
  dialogs.Then(Confirmed<analysis::forms::Tdefolapfrom>([](analysis::forms::Tdefolapfrom &form) {
    // The selected cell B2 has already been made the first indicator when the dialog opens.
    EXPECT_EQ(form.zbListview->topLevelItemCount(), 1);
    // A dimension from the menu, the advanced page's title.
    form.AddDimension("下级单位", "下级单位");
    form.titleEdit->setText(gbk::ToQString("收入分析"));
    // The names are taken by page index, so their order has to follow the order of the tabs.
    const char *pages[] = {"Tdefolapfrom-indicators", "Tdefolapfrom-dimensions",
                           "Tdefolapfrom-layout", "Tdefolapfrom-options"};
    for (int page = 0; page < 4; ++page) {
      form.Pages->setCurrentIndex(page);
      EXPECT_TRUE(testsupport::SavePicture(form, pages[page]));
    }
  }));
  Act("aOlap").trigger();
  taskmodel::TReport *sheet = Book().CurrentReport();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->Name, "OLAP_0");
  EXPECT_TRUE(sheet->IsTemporary);
  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  ASSERT_EQ(kept.Count(), 1);
  auto &olap = dynamic_cast<TOlapAnalyseObj &>(kept.ObjAt(0));
  EXPECT_EQ(olap.Title, "收入分析");
  ASSERT_EQ(olap.Dimensions.size(), 1u);
  EXPECT_EQ(olap.Dimensions[0]->Name, "下级单位");
  EXPECT_TRUE(fs::FileExists(analysis::AnalyseObjFileName(olap)));
  EXPECT_TRUE(testsupport::SavePicture(form, "OlapDefinedSheet"));
}

TEST_F(OlapDialogsTest, TheDialogsIndicatorAndDimensionButtonsRunTheirDialogs) {
  Show("LRB", "B2");
  TScriptedDialogs dialogs;
  // The first answer is still running when the other two are used: NewIndicator and
  // NewIntervalDimension open their dialogs from inside it. The queue must therefore be in the
  // order of opening, not of closing.
  dialogs
      .Then([](QDialog &dialog) {
        auto &form = As<analysis::forms::Tdefolapfrom>(dialog);
        form.NewIndicator();         // the indicator dialog, answered next
        form.NewIntervalDimension(); // the dimension dialog, answered after it
        EXPECT_EQ(form.zbListview->topLevelItemCount(), 2);
        EXPECT_EQ(form.olapListView->topLevelItemCount(), 1);
        // Both indicators share a single item on the top axis, and the new dimension is the only
        // one on the left.
        EXPECT_EQ(form.tAxisLstV->topLevelItemCount(), 1);
        EXPECT_EQ(form.lAxislstV->topLevelItemCount(), 1);
        form.Button1->click();
      })
      .Then(Confirmed<analysis::forms::Teditzbform>([](analysis::forms::Teditzbform &zb) {
        zb.nameedit->setText(QStringLiteral("LRB->B3"));
        zb.captionedit->setText(gbk::ToQString("营业成本"));
      }))
      .Then(Confirmed<analysis::forms::Teditolapform>([](analysis::forms::Teditolapform &dim) {
        EXPECT_FALSE(dim.needxjCheckBox->isEnabled());
        dim.expolap->setText(QStringLiteral("FMB->B6"));
        // In Qt, setText does not emit textEdited, which only typing does. It is emitted by hand
        // so that the dialog judges the new formula and enables the intervals.
        emit dim.expolap->textEdited(dim.expolap->text());
        EXPECT_TRUE(dim.FieldsEdit->isEnabled());
        // The bracket pair leaves neither gap nor overlap: 100 belongs to the second interval
        // alone.
        dim.FieldsEdit->setText(QStringLiteral("[0,100)[100,~)"));
        EXPECT_TRUE(testsupport::SavePicture(dim, "Teditolapform"));
      }));
  Act("aOlap").trigger();
  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  ASSERT_EQ(kept.Count(), 1);
  auto &olap = dynamic_cast<TOlapAnalyseObj &>(kept.ObjAt(0));
  ASSERT_EQ(olap.Indicators.size(), 2u);
  EXPECT_EQ(olap.Indicators[1]->zbname, "LRB->B3");
  ASSERT_EQ(olap.Dimensions.size(), 1u);
  EXPECT_EQ(olap.Dimensions[0]->Name, "FMB->B6");
  EXPECT_EQ(olap.Dimensions[0]->Fields, "[0,100)[100,~)");
  EXPECT_EQ(Book().CurrentReport()->Name, "OLAP_0");
}

TEST_F(OlapDialogsTest, ASheetNotKeptLeavesItsDefinitionWithoutTheSheet) {
  Show("LRB", "B2");
  TScriptedDialogs dialogs;
  // The first answer serves the preset, the second the question that comes only at Show("LRB"),
  // when the window leaves the analysis sheet.
  dialogs.Then(Confirmed<analysis::forms::Tdefolapfrom>())
      .Then(runtime::testing::Press(QMessageBox::No)); // leaving the analysis sheets
  Act("aOlap_DW").trigger();
  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  ASSERT_EQ(kept.Count(), 1);
  ASSERT_TRUE(kept.ObjAt(0).BuiltReport);
  // Leaving with "No" removes the temporary report from the task. The definition must drop its
  // pointer to it as well, or BuiltReport would refer to a report that is gone; the definition
  // file stays.
  Show("LRB");
  EXPECT_EQ(taskmodel::FileReportOf(Task(), "OLAP_0"), nullptr);
  EXPECT_EQ(kept.ObjAt(0).BuiltReport, nullptr);
  EXPECT_TRUE(fs::FileExists(analysis::AnalyseObjFileName(kept.ObjAt(0))));
  // Built again from its definition.
  taskmodel::TReport *again = analysis::CreateDynamicReport(kept.ObjAt(0), Task());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Name, "OLAP_0");
}

TEST_F(OlapDialogsTest, ThePeriodPartPresetCutsByYearAndMonth) {
  Show("LRB", "B2");
  TScriptedDialogs dialogs;
  dialogs.Then(Confirmed<analysis::forms::Tdefolapfrom>());
  Act("aolap_BBQOLAP").trigger();
  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  ASSERT_EQ(kept.Count(), 1);
  auto &olap = dynamic_cast<TOlapAnalyseObj &>(kept.ObjAt(0));
  ASSERT_EQ(olap.Dimensions.size(), 2u);
  // The preset cuts by two expressions on the period, the year part before the month part; the
  // order of the dimensions is part of what is checked.
  EXPECT_EQ(olap.Dimensions[0]->Name, "t(1)");
  EXPECT_EQ(olap.Dimensions[0]->Caption, "年份");
  EXPECT_EQ(olap.Dimensions[1]->Name, "t(2)");
  EXPECT_EQ(olap.Dimensions[1]->Caption, "月份");
  taskmodel::TReport *sheet = Book().CurrentReport();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->Name, "OLAP_0");
  EXPECT_TRUE(testsupport::SavePicture(form, "OlapPeriodPartsSheet"));
}

TEST_F(OlapDialogsTest, ReportPropertiesEditTheAnalysisAndRefreshBuildsItAgain) {
  Show("LRB", "B2");
  {
    TScriptedDialogs dialogs;
    dialogs.Then(Confirmed<analysis::forms::Tdefolapfrom>());
    Act("aOlap_DW").trigger();
  }
  taskmodel::TReport *first = Book().CurrentReport();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->Name, "OLAP_0");
  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  auto &olap = dynamic_cast<TOlapAnalyseObj &>(kept.ObjAt(0));
  {
    TScriptedDialogs dialogs;
    dialogs.Then(Confirmed<analysis::forms::Tdefolapfrom>([](analysis::forms::Tdefolapfrom &f) {
      EXPECT_EQ(f.olapListView->topLevelItemCount(), 1);
      f.titleEdit->setText(gbk::ToQString("各单位收入"));
    }));
    // On an analysis sheet the properties command runs the definition dialog; at the end of this
    // test it opens another dialog for a data report.
    Act("aRpfprop").trigger();
  }
  EXPECT_EQ(olap.Title, "各单位收入");
  // Read through a fresh object, so the title can only come from the file and not from the
  // definition in memory.
  TOlapAnalyseObj reread(Task());
  reread.LoadFromFile(analysis::AnalyseObjFileName(olap));
  EXPECT_EQ(reread.Title, "各单位收入");
  // Asked for again instead of using first, since confirming the dialog may replace the report
  // under the same name.
  taskmodel::TReport *edited = Book().CurrentReport();
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->Name, "OLAP_0");
  EXPECT_TRUE(edited->IsTemporary);
  // Compares addresses: the edit has changed the kept definition itself, so the reference taken
  // earlier is still the right one.
  EXPECT_EQ(analysis::forms::DynamicAnalysisOfReport(Task(), *edited), &olap);

  {
    // The range edited on the sheet is the definition's.
    TScriptedDialogs range;
    range.Then([](QDialog &dialog) {
      auto &f = As<analysis::forms::TfrmEditAnalyOption>(dialog);
      f.RangeButtons[2]->setChecked(true); // the selected units
      f.OkButton->click();
    });
    // The enabled state is worked out only when this runs, so it has to come before the check of
    // the action.
    form.UpdateActionStates();
    ASSERT_TRUE(Act("aeditanysysrange").isEnabled());
    Act("aeditanysysrange").trigger();
    ASSERT_EQ(range.captions.size(), 1u);
  }
  EXPECT_EQ(dynamic_cast<analysis::TFilterOption &>(*olap.FilterOption()).BBhRange,
            analysis::brSelected);
  reread.LoadFromFile(analysis::AnalyseObjFileName(olap));
  EXPECT_EQ(dynamic_cast<analysis::TFilterOption &>(*reread.FilterOption()).BBhRange,
            analysis::brSelected);
  // Taken as a number because the report behind edited may not outlive the refresh. It still
  // counts the units of the old range, as editing the range alone has not rebuilt the sheet.
  const int rowsBefore = edited->RowCount;
  {
    // An empty script: refreshing has to work without opening a dialog.
    TScriptedDialogs none;
    ASSERT_TRUE(Act("aRefreshAnalysis").isEnabled());
    Act("aRefreshAnalysis").trigger();
  }
  taskmodel::TReport *refreshed = Book().CurrentReport();
  ASSERT_TRUE(refreshed);
  EXPECT_LT(refreshed->RowCount, rowsBefore); // built again over the selected unit only
  EXPECT_EQ(refreshed->Name, "OLAP_0");
  EXPECT_TRUE(refreshed->IsTemporary);
  // The task finds the new report under the old name, so the rebuilt sheet has taken the place of
  // the previous one.
  EXPECT_EQ(taskmodel::FileReportOf(Task(), "OLAP_0"), refreshed);

  // A data report's properties still open the report property dialog.
  TScriptedDialogs property;
  // Two dialogs are due, in this order: the question on leaving the analysis sheet, then the
  // properties of LRB. The count of captions below makes sure that both came.
  property
      .Then(runtime::testing::Press(QMessageBox::Yes)) // the analysis table is kept
      .Then([](QDialog &dialog) { dialog.reject(); });
  Show("LRB");
  Act("aRpfprop").trigger();
  ASSERT_EQ(property.captions.size(), 2u);
  EXPECT_NE(property.captions[1], gbk::ToQString(analysis::OlapDefinitionDialogCaption));
}

} // namespace

// --- Comparison analyses ---------------------------------------------------------------

namespace {

// Tests of the comparison dialog, which picks kinds of comparison for a list of indicators. The
// kinds serve as indexes into the check boxes and as bit positions in TypeMask.
class CompareDialogsTest : public analysistest::TOlapCommandFixture {
protected:
  calc::TTaskCalc &Calc() { return form.Session().Calc(); }
  // A comparison of two income lines whose increase-rate column the file
  // renamed.
  std::unique_ptr<analysis::TCompareAnalyse> Comparison() {
    auto cmp = std::make_unique<analysis::TCompareAnalyse>(Task());
    cmp->Name = "CMP_1";
    cmp->SourceRptName = "LRB";
    cmp->Zbs = {{"LRB->B2", "收入"}, {"LRB->B3", "成本"}};
    cmp->SetType(analysis::caIncrerate, true);
    // Finds the column by its kind rather than its position, and gives it a caption other than the
    // standard one, so that a later reset can be noticed.
    for (analysis::TCompareAnalyTypeRec &type : cmp->Types)
      if (type.Kind == analysis::caIncrerate)
        type.disp = "增长率";
    return cmp;
  }
};

TEST_F(CompareDialogsTest, ConfirmChecksTheChoiceAndTheFormulasAndRestoresStandardColumns) {
  std::unique_ptr<analysis::TCompareAnalyse> cmp = Comparison();
  analysis::TCompareAnalysisEdit edit(Calc(), *cmp);
  ASSERT_EQ(edit.Indicators.size(), 2u);
  // Comparison() did not switch this kind on: a new analysis starts with it. It is the one that
  // uses the total formula, which is why the total is enabled and the base is not.
  EXPECT_TRUE(edit.Checks[analysis::caStruct]);
  EXPECT_TRUE(edit.Checks[analysis::caIncrerate]);
  EXPECT_TRUE(edit.TotalEnabled());
  EXPECT_FALSE(edit.BaseEnabled());

  // A formula is checked only when a ticked kind needs it. The fourth case has the unfinished
  // total "LRB->B2+" but is refused for its blank base, as kind 0 is off there. Kinds 3 and 4 both
  // need a base, and a base that is a comparison is no figure.
  const struct {
    std::array<bool, 5> checks;
    const char *total;
    const char *base;
    std::string refusal;
  } cases[] = {
      {{false, false, false, false, false}, "", "", analysis::CompareNoComparisonText},
      {{true, false, false, false, false}, "LRB->B2+", "", "合计指标:定义不合法!"},
      {{true, false, false, false, false}, "FMB->B2", "", "合计指标:定义不合法!"}, // text
      {{false, false, false, true, false}, "LRB->B2+", " ", "基准指标不能为空!"},
      {{false, false, false, false, true}, "", "LRB->B2>1", "基准指标:定义不合法!"},
      {{true, false, true, false, true}, "LRB->B2+LRB->B3", "LRB->B2", ""},
  };
  // One edit object runs through all the cases, so a refusal must not spoil the next attempt. Only
  // the last case is accepted, and the checks below the loop see its values.
  for (const auto &c : cases) {
    edit.Checks = c.checks;
    edit.TotalFormula = c.total;
    edit.BaseFormula = c.base;
    edit.Title = "收支对比";
    EXPECT_EQ(edit.Confirm(), c.refusal) << c.total << " " << c.base;
  }
  EXPECT_EQ(cmp->Title, "收支对比");
  EXPECT_EQ(cmp->Name, "CMP_1");
  // Kinds 0, 2 and 4 are ticked: 1 + 4 + 16 = 21.
  EXPECT_EQ(cmp->TypeMask(), 1 | 4 | 16);
  ASSERT_EQ(cmp->Types.size(), 3u);
  EXPECT_EQ(cmp->Types[1].disp, "增幅"); // the standard caption again
  EXPECT_EQ(cmp->hjexp.zzexp, "LRB->B2+LRB->B3");
  EXPECT_EQ(cmp->baseexp.zzexp, "LRB->B2");

  // No sheet is shown in this test, so there are no selected cells to take indicators from, and
  // Confirm refuses for the lack of any.
  analysis::TCompareAnalyse empty(Task());
  analysis::TCompareAnalysisEdit none(Calc(), empty);
  EXPECT_EQ(none.Confirm(), analysis::OlapNoIndicatorText);
}

TEST_F(CompareDialogsTest, AnAnalysisWithoutIndicatorsStartsFromTheSelectedCells) {
  Show("LRB", "B3");
  analysis::TCompareAnalyse empty(Task());
  analysis::TCompareAnalysisEdit edit(Calc(), empty);
  // The list is filled from the selection when the edit is created; the cell must be selected
  // before that.
  ASSERT_EQ(edit.Indicators.size(), 1u);
  EXPECT_EQ(edit.Indicators[0].ZbName, "LRB->B3");
}

TEST_F(CompareDialogsTest, ReportPropertiesOfAComparisonSheetRunItsDialog) {
  analysis::TdynamicAnalyseObjs &kept = analysis::TaskDynamicAnalyses(Task());
  // The list takes ownership of the comparison, so from here on it is used through the returned
  // reference.
  analysis::TdynamicAnalyseObj &cmp = kept.Add(Comparison());
  analysis::SaveAnalyseObj(cmp);
  taskmodel::TReport *sheet = analysis::CreateDynamicReport(cmp, Task());
  ASSERT_TRUE(sheet);
  Book().ShowReport(sheet);
  // The sheet was built and shown directly, not by a command, so the states of the actions are
  // brought up to date by hand.
  form.UpdateActionStates();

  TScriptedDialogs dialogs;
  dialogs
      .Then(Confirmed<analysis::forms::TfrmCompareAna>([](analysis::forms::TfrmCompareAna &f) {
        EXPECT_EQ(f.zbListview->topLevelItemCount(), 2);
        EXPECT_FALSE(f.baseexpedit->isEnabled());
        // Ticking a comparison with a base switches the base field on at once; it was off when the
        // dialog opened.
        f.TypeBoxes[analysis::caBaseIncrement]->setChecked(true);
        EXPECT_TRUE(f.baseexpedit->isEnabled());
        f.baseexpedit->setText(QStringLiteral("LRB->B2"));
        f.CaptionEdit->setText(gbk::ToQString("收支对比"));
        f.NewIndicator(); // the indicator dialog, cancelled below
        // Still two: the formula typed into the cancelled dialog has added nothing.
        EXPECT_EQ(f.zbListview->topLevelItemCount(), 2);
        for (int page = 0; page < 2; ++page) {
          f.Pages->setCurrentIndex(page);
          EXPECT_TRUE(testsupport::SavePicture(f, page ? "TfrmCompareAna-options"
                                                       : "TfrmCompareAna-indicators"));
        }
      }))
      .Then([](QDialog &dialog) {
        auto &zb = As<analysis::forms::Tfrmeditzb>(dialog);
        zb.nameedit->setText(QStringLiteral("LRB->B4"));
        EXPECT_TRUE(testsupport::SavePicture(zb, "Tfrmeditzb"));
        zb.Button2->click();
      });
  Act("aRpfprop").trigger();
  analysis::TCompareAnalyse reread(Task());
  reread.LoadFromFile(analysis::AnalyseObjFileName(cmp));
  EXPECT_EQ(reread.Title, "收支对比");
  // The box ticked in the dialog adds 8 to the 1 and 4 that Comparison() began with.
  EXPECT_EQ(reread.TypeMask(), 1 | 4 | 8);
  EXPECT_EQ(reread.baseexp.zzexp, "LRB->B2");
  taskmodel::TReport *rebuilt = Book().CurrentReport();
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->Name, "CMP_1");
  EXPECT_EQ(rebuilt->ColCount, 2 + 3); // a column per comparison
  // The column title joins the indicator's caption with that of the comparison kind, here "收入" and
  // "结构比".
  EXPECT_EQ(rebuilt->DataCellByRef("C2")->DetailName, "收入结构比");
}

} // namespace
