// The pickers of calculated indicators: grouping and type choice as a
// table, the menu, the tool button's tree and the wizard's tree box.
#include "totals/forms/calc_item_pickers.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTextCursor>
#include <QToolBar>
#include <QTreeWidget>

#include "calc/forms/exp_edit.h"
#include "controls/trees/check_tree_view.h"
#include "controls/trees/tree_combo_box.h"
#include "controls/trees/tree_drop_button.h"
#include "lib/class/tree_target.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"
#include "totals/forms/formula_wizard.h"

namespace {

// The first letter of the compiled text is what the type filter goes by, "N" or "C" in these
// tests. An empty compiled text also empties the formula, which gives an indicator without a type.
taskmodel::TCalcItem PickerItem(const std::string &name, const std::string &compiled,
                                const std::string &group) {
  taskmodel::TCalcItem item;
  item.Name = name;
  item.Formula = compiled.empty() ? "" : "B2";
  item.Compiled = compiled;
  item.Group = group;
  return item;
}

// The set covers the awkward cases: "a" and "A" differ only in case, MC has no group, KONG has no
// formula, and LR returns to a group used earlier.
const std::vector<taskmodel::TCalcItem> kPickerItems = {
    PickerItem("ZC", "N..", "a"), PickerItem("MC", "C..", ""), PickerItem("FZ", "N..", "A"),
    PickerItem("KONG", "", "b"), PickerItem("LR", "N..", "a")};

// "group: names" per group.
std::vector<std::string> PickerGroups(const std::vector<totals::TCalcItemGroup> &groups) {
  // One line per group, such as "a: ZC FZ LR", lets a whole grouping be compared at once,
  // including the order of groups and names.
  std::vector<std::string> out;
  for (const totals::TCalcItemGroup &group : groups) {
    std::string line = group.Name + ":";
    for (const std::string &name : group.Items)
      line += " " + name;
    out.push_back(line);
  }
  return out;
}

TEST(CalcItemPickers, IndicatorsStandUnderTheirGroupsInOrderOfFirstUse) {
  struct Case {
    const char *types;
    bool exact;
    std::vector<std::string> groups;
  };
  // With exact false, "a" and "A" fall together under the spelling met first; with exact true they
  // stay apart. An empty group name is shown as 默认分组, and a group left without a matching
  // indicator is dropped, so "L" gives no groups.
  const Case cases[] = {
      {"*", false, {"a: ZC FZ LR", "默认分组: MC", "b: KONG"}},
      {"*", true, {"a: ZC LR", "默认分组: MC", "A: FZ", "b: KONG"}},
      // An empty formula has no type: listed only under "*".
      {"N", false, {"a: ZC FZ LR"}},
      {"NC", false, {"a: ZC FZ LR", "默认分组: MC"}},
      {"L", false, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PickerGroups(totals::CalcItemGroups(kPickerItems, c.types, c.exact)), c.groups)
        << c.types << " " << c.exact;
}

TEST(CalcItemPickers, MenuToolButtonAndTreeBoxHandOverTheChosenIndicator) {
  testsupport::EnsureApplication("totals_tests");
  QMenu menu;
  // This submenu with one foreign entry exists beforehand, to show that indicators are added
  // behind what it already holds.
  menu.addMenu(gbk::ToQString("a"))->addAction("x");
  std::string picked;
  // The four entries expected below are the existing "a", the default group, "A" and "b". No type
  // filter is passed here, so KONG brings "b" in.
  totals::AddCalcItemsMenu(kPickerItems, menu,
                           [&picked](const std::string &name) { picked = name; });
  // The existing "a" is reused; "A" is a group of its own in a menu.
  ASSERT_EQ(menu.actions().size(), 4);
  QMenu *a = menu.actions()[0]->menu();
  // The submenu now holds "x", ZC and LR, which puts LR at index 2; FZ went into "A".
  ASSERT_EQ(a->actions().size(), 3);
  EXPECT_EQ(gbk::FromQString(a->actions()[2]->text()), "%LR%");
  a->actions()[2]->trigger();
  // The entry's text carries percent signs, but the callback receives the bare name.
  EXPECT_EQ(picked, "LR");

  QToolBar bar;
  controls::TToolButton2 *button = totals::AddCalcItemsButton(
      kPickerItems, bar, "N", [&picked](const std::string &name) { picked = name; });
  EXPECT_EQ(gbk::FromQString(button->text()), "计算指标");
  // Unlike the menu, the button's tree ignores case, so FZ joins ZC and LR and the "N" filter
  // leaves a single group of three.
  ASSERT_EQ(button->Tree()->topLevelItemCount(), 1);
  QTreeWidgetItem *group = button->Tree()->topLevelItem(0);
  ASSERT_EQ(group->childCount(), 3);
  button->Tree()->setCurrentItem(group->child(1));
  // The signal is emitted by hand in place of a mouse double click, with the current item set
  // first so that both name the same indicator. Child 1 is FZ, in the order ZC, FZ, LR.
  emit button->Tree()->itemDoubleClicked(group->child(1), 0);
  EXPECT_EQ(picked, "FZ");
}

// The wizard's request needs a real report, so the fixture builds a task with one unit and one
// period and opens it. The indicators themselves come from the test, not from this task.
class WizardPickerTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("totals_tests");
    samples::builder::BuiltTask built;
    built.name = "PICK";
    samples::builder::BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
    list.rows = {{"名称", taskmodel::dtChar, 40, 0}, {"金额", taskmodel::dtNumeric, 14, 2}};
    built.reports = {list};
    built.units = {{"A", "企业A", "", "0"}};
    built.periods = {"202401--"};
    folder = samples::builder::BuildTask(dir.path(), built);
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  }
  // Declared first and therefore destroyed last, after the host that has the task in this
  // directory open.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(WizardPickerTest, TheWizardsTreeBoxInsertsTheIndicatorBetweenPercentSigns) {
  totals::TExpFormWis wizard("");
  std::vector<taskmodel::TCalcItem> items = kPickerItems;
  // The lambda captures items by reference, so replacing the vector later in the test changes what
  // the next Setup finds. For the same reason items must live as long as the wizard may ask.
  wizard.CalcItemsSource = [&items] { return items; };
  calc::forms::TFormulaEditRequest request;
  request.Report = &host->Report("UL");
  wizard.Setup(request, "B3+");
  lib::ITreeTarget &tree = wizard.IndicatorBox->TreeTarget();
  lib::ITreeTarget::TItem first = tree.FirstChild(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tree.ItemText(first), "a");
  // A group is not taken; an indicator is.
  tree.Select(first);
  EXPECT_FALSE(wizard.IndicatorBox->Accept());
  // The first child of "a" is ZC and its next sibling FZ, so the box too puts "A" and "a"
  // together.
  tree.Select(tree.NextSibling(tree.FirstChild(first)));
  wizard.ExpBox->setFocus();
  QTextCursor end = wizard.ExpBox->textCursor();
  end.movePosition(QTextCursor::End);
  // The indicator goes in at the text cursor, so the cursor is moved behind "B3+" to make the
  // expected text certain.
  wizard.ExpBox->setTextCursor(end);
  EXPECT_TRUE(wizard.IndicatorBox->Accept());
  EXPECT_EQ(wizard.ExpBox->Text(), "B3+%FZ%");

  // Shown again, the box lists the indicators as they are then.
  items = {PickerItem("XJ", "N..", "")};
  wizard.Setup(request, "");
  // The target is fetched again after the second Setup, and the items taken from the first tree
  // are not used any more. XJ has no group, so the default group now comes first.
  lib::ITreeTarget &again = wizard.IndicatorBox->TreeTarget();
  EXPECT_EQ(again.ItemText(again.FirstChild(nullptr)), "默认分组");
  wizard.ShowPanel(totals::TWizardPanel::Picker);
  wizard.show();
  EXPECT_TRUE(testsupport::SavePicture(wizard, "TExpFormWis_indicators"));
  wizard.reject();
}

} // namespace
