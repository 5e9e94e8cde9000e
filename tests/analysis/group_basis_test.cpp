// The grouping-basis dialog on the demo task (industry code group "HY" of
// two levels bound to FMB->B4, "DJZCLX" to FMB->B5, people FMB->B6): the
// reactions to a code group and an expression, the preview, the checks of
// "确定" and what it stores; a picture of the window.
#include "analysis/lists/group_basis.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "analysis/forms/group_basis_form.h"
#include "analysis/lists/list_segments.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace {

using analysis::TGroupBasisModel;

// Drives the grouping-basis model against the demo task and checks what it offers, refuses and
// stores. A test fills a TGroupDefCell, hands it to a TGroupBasisModel with the task, the
// calculator and the units report, then changes the model's public fields. The cell is written
// back when Accept() returns an empty message, so the tests look at the same basis object before
// and after. The last test puts the dialog on top of the model and takes the same route through
// its widgets.
class GroupBasisTest : public runtime::testing::TCommandFixture {
protected:
  taskmodel::TReport *Units() { return taskmodel::FileReportOf(Task(), "FMB"); }
  calc::TTaskCalc &Calc() { return form.Session().Calc(); }
};

TEST_F(GroupBasisTest, ACodeGroupFillsTheExpressionAndOffersItsLevels) {
  taskmodel::TGroupDefCell basis;
  // A new cell holds "ID()" as its expression, so it has to be emptied before the code group can
  // supply one.
  basis.SelectExp.zzexp.clear();
  basis.CodeGroup = "HY";
  basis.Selectfileds = 5;
  TGroupBasisModel model(Task(), Calc(), Units(), basis);
  EXPECT_EQ(model.Expression, "FMB->B4");
  EXPECT_EQ(model.Levels(), (std::vector<std::string>{"前1段", "前2段"}));
  // Level is a zero-based index into Levels(): the two levels of HY give 0 and 1, so the stored
  // count of 5 comes down to 1.
  EXPECT_EQ(model.Level, 1); // 5 levels stored: the last offered

  // Joins text and parent into one string, so a mismatch prints the whole list; a tab separates
  // code and name, and a parent of -1 marks a top-level code.
  auto texts = [](const std::vector<TGroupBasisModel::TPreviewCode> &codes) {
    std::vector<std::string> out;
    for (const auto &code : codes)
      out.push_back(code.Text + "@" + std::to_string(code.Parent));
    return out;
  };
  // The first level alone gives a flat list in which no code has a parent.
  model.Level = 0;
  EXPECT_EQ(texts(model.Preview()), (std::vector<std::string>{"C\t制造业@-1", "E\t建筑业@-1",
                                                              "G\t交通运输、仓储和邮政业@-1"}));
  model.Level = 1;
  const auto all = model.Preview();
  // Stops the test here on a wrong size, because the next lines index into the list. Parent is a
  // position in this same list: C17 at 2 points to 0, where C stands.
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(all[2].Text, "C17\t纺织业");
  EXPECT_EQ(all[2].Parent, 0);

  // A code cell typed chooses its group; a numeric one names the segments.
  model.ChangeExpression("FMB->B5");
  EXPECT_EQ(model.CodeGroupText, "DJZCLX");
  EXPECT_EQ(model.SegmentCaption, "分段");
  model.ChangeExpression("FMB->B6*2");
  EXPECT_EQ(model.SegmentCaption, "数值型分段");
}

// Each case ends in one of two ways: a message and an untouched basis, or an empty message and
// every checked field stored.
TEST_F(GroupBasisTest, ConfirmingChecksTheKindOfGroupingAndStoresIt) {
  struct Case {
    const char *what;
    std::uint8_t type;
    const char *expression;
    const char *fields;
    const char *displays;
    std::string message;
  };
  using namespace analysis;
  // The refused cases fail one check each: empty text, syntax, value type against grouping kind,
  // brackets, then counts. For instance "(-~,10](10,~)" holds two segments, so three display texts
  // are refused and two are accepted.
  const Case cases[] = {
      {"no expression", taskmodel::gt_codegroup, "  ", "", "", GroupBasisEmptyText},
      {"no formula", taskmodel::gt_codegroup, "FMB->B4+(", "", "", GroupBasisInvalidText},
      {"codes of a number", taskmodel::gt_codegroup, "FMB->B6", "", "", GroupBasisCodeTypeText},
      {"segments of a text", taskmodel::gt_numfields, "FMB->B4", "(0,10]", "[a]",
       GroupBasisNumTypeText},
      {"open segment", taskmodel::gt_numfields, "FMB->B6", "(0,10", "[a]",
       std::string(GroupBasisSegmentsText) + "(" + UnmatchedBracketText},
      {"open display", taskmodel::gt_numfields, "FMB->B6", "(0,10]", "[a",
       std::string(GroupBasisDisplaysText) + "[" + UnmatchedBracketText},
      {"two segments, three texts", taskmodel::gt_numfields, "FMB->B6", "(-~,10](10,~)",
       "[少][多][更多]", GroupBasisCountsText},
      {"segments", taskmodel::gt_numfields, "FMB->B6", "(-~,10](10,~)", "[少][多]", ""},
      {"values of a number", taskmodel::gt_normal, "FMB->B6", "", "", ""},
      {"codes", taskmodel::gt_codegroup, "FMB->B4", "", "", ""},
  };
  for (const Case &c : cases) {
    // A new basis for each case keeps the result of an accepted one out of the next.
    taskmodel::TGroupDefCell basis;
    basis.CodeGroup = "HY";
    TGroupBasisModel model(Task(), Calc(), Units(), basis);
    model.Grouptype = c.type;
    model.Expression = c.expression;
    model.Fields = c.fields;
    model.FieldsDisp = c.displays;
    // Set in every case, though just the plain grouping by values may store it; the display check
    // below relies on this.
    model.DisplayExp = "FMB->B2";
    EXPECT_EQ(model.Accept(), c.message) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(basis.SelectExp.zzexp, "ID()") << c.what; // unchanged
      continue;
    }
    EXPECT_EQ(basis.SelectExp.zzexp, c.expression) << c.what;
    EXPECT_EQ(basis.Grouptype, c.type) << c.what;
    // Indexed by grouping type, so the order must follow the enum values: code group, segments,
    // plain values. The last two store a fixed word in place of the code group's name.
    const std::string group[] = {"HY", "分段", "分组"};
    EXPECT_EQ(basis.CodeGroup, group[c.type]) << c.what;
    EXPECT_EQ(basis.Fields, c.type == taskmodel::gt_numfields ? c.fields : "") << c.what;
    // FieldsDisp serves two kinds: it takes the display texts for segments and the display
    // expression for plain values, and stays empty for a code group.
    const std::string displays[] = {"", c.displays, "FMB->B2"};
    EXPECT_EQ(basis.FieldsDisp, displays[c.type]) << c.what;
  }
}

// Presses the OK button twice on one dialog: the first press is refused and must leave the basis
// alone, the second stores the corrected input.
TEST_F(GroupBasisTest, TheWindowShowsTheCodeGroupAndRefusesABadSegmentText) {
  taskmodel::TGroupDefCell basis;
  basis.SelectExp.zzexp = "FMB->B4";
  basis.CodeGroup = "HY";
  basis.Selectfileds = 2;
  TGroupBasisModel model(Task(), Calc(), Units(), basis);
  analysis::forms::TfrmEditGroupdefCell dialog(model);
  dialog.show();
  EXPECT_EQ(gbk::FromQString(dialog.windowTitle()), analysis::GroupBasisCaption);
  EXPECT_TRUE(testsupport::SavePicture(dialog, "TfrmEditGroupdefCell"));
  // TypeButtons is indexed by the grouping type, as the stored field is.
  dialog.TypeButtons[taskmodel::gt_numfields]->setChecked(true);
  dialog.SelectExpEdit->setText(QStringLiteral("FMB->B6"));
  dialog.FieldsEdit->setText(QStringLiteral("(0,10](10,~)"));
  // One display text against two segments, so the counts differ while both texts are well formed.
  dialog.FieldsDispEdit->setText(gbk::ToQString("[少]"));
  testsupport::TScriptedDialogs dialogs;
  // The answer must be queued before the click, since the message box opens inside click() and
  // waits there. It closes that box, not the editor.
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialog.OkButton->click();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), analysis::GroupBasisCountsText);
  EXPECT_EQ(basis.Grouptype, taskmodel::gt_codegroup);
  // Correcting this one field is enough; the type, expression and segments entered earlier are
  // still in the dialog.
  dialog.FieldsDispEdit->setText(gbk::ToQString("[少][多]"));
  dialog.OkButton->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(basis.CodeGroup, "分段");
  EXPECT_EQ(basis.Fields, "(0,10](10,~)");
}

} // namespace
