/*
 * Drives a TTreeview through a small tree of coded rows and checks how selection, check boxes,
 * expansion, double clicks and deletion behave and what its handlers hear of them. The fixture
 * builds a new window before each test, so a test may delete rows or the window itself. Most
 * expectations are lists of strings made from row codes, gathered by walking the items or by
 * handlers that append to a log. Tests that click show the window first and take the click
 * position from the control's own hit test, so they don't depend on fixed pixel positions.
 */
#include "controls/window/tree_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

// 01 东城 / 0101 东一 / 0102 东二;  02 西城 / 0201 西一 / 020101 西一甲;  03 南城
class TreeView : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("controls_tests");
    tree = std::make_unique<TTreeview>();
    tree->resize(260, 220);
    QTreeWidget *t = tree->Tree();
    // The last argument is the sibling to insert after. Null appends, so the rows stand in the
    // order of these calls.
    east = InsertTreeItem(t, nullptr, "01 东城", nullptr);
    InsertTreeItem(t, east, "0101 东一", nullptr);
    InsertTreeItem(t, east, "0102 东二", nullptr);
    west = InsertTreeItem(t, nullptr, "02 西城", nullptr);
    west1 = InsertTreeItem(t, west, "0201 西一", nullptr);
    InsertTreeItem(t, west1, "020101 西一甲", nullptr);
    south = InsertTreeItem(t, nullptr, "03 南城", nullptr);
  }

  // Yields entries such as "0102=2" in pre-order. The number is the state image: 0 without a box,
  // 1 unchecked, 2 checked.
  std::vector<std::string> States() const {
    std::vector<std::string> states;
    tree->ForEachItem(nullptr, true, [&](QTreeWidgetItem *item) {
      states.push_back(CodeOf(item) + "=" + std::to_string(GetTreeItemStateImage(item)));
    });
    return states;
  }
  // Cuts at the first space, so "0102 东二" gives "0102". A text without a space comes back whole,
  // because substr then takes everything up to npos.
  static std::string CodeOf(QTreeWidgetItem *item) {
    const std::string text = GetTreeItemText(item);
    return text.substr(0, text.find(' '));
  }
  // A point of the item's row where the hit test finds the flag.
  QPoint PointOn(QTreeWidgetItem *item, unsigned flag) const {
    const QRect row = tree->Tree()->visualItemRect(item);
    // Scans the middle line of the row from the left and returns the first pixel that hits both
    // the item and the flag. The row must be visible, so a child of a collapsed item has no such
    // point. A miss records a failure but still returns a null point, and the test goes on.
    for (int x = 0; x < tree->Tree()->viewport()->width(); ++x) {
      const QPoint p(x, row.center().y());
      const TTreeHit hit = HitTestTree(tree->Tree(), p);
      if (hit.Item == item && (hit.Flags & flag))
        return p;
    }
    ADD_FAILURE() << "no point with flag " << flag;
    return {};
  }

  // The window owns the rows; the pointers below only borrow them and dangle once a test deletes
  // the items or resets the window.
  std::unique_ptr<TTreeview> tree;
  QTreeWidgetItem *east, *west, *west1, *south;
};

TEST_F(TreeView, SelectByPrefixSearchesTheWholeTree) {
  struct TCase {
    const char *prefix;
    const char *selected;
  };
  // The order of the cases matters, since they share one selection: "0" selects 01, and the two
  // cases after it expect to find 01 still selected.
  const TCase cases[] = {
      {"0102", "0102"}, {"020101", "020101"}, // below the second top-level item
      {"03", "03"},     {"0", "01"},          // first in pre-order
      {"99", "01"},     {"", "01"},           // no match leaves the selection
  };
  for (const TCase &c : cases) {
    tree->SelectByPrefix(c.prefix);
    ASSERT_NE(tree->GetSelected(), nullptr) << c.prefix;
    EXPECT_EQ(CodeOf(tree->GetSelected()), c.selected) << c.prefix;
  }
  // This routine looks only below the given item: 0201 is found from 02 but not from 01. An empty
  // prefix matches nothing here, although every text begins with it.
  EXPECT_EQ(SearchTreeItemByPrefix(west, "0201"), west1);
  EXPECT_EQ(SearchTreeItemByPrefix(east, "0201"), nullptr);
  EXPECT_EQ(SearchTreeItemByPrefix(west, ""), nullptr);
}

TEST_F(TreeView, CheckBoxesFollowCodeLists) {
  tree->SetCheckedCodes("01", true); // no boxes: nothing happens
  EXPECT_EQ(GetTreeItemStateImage(east), 0);

  tree->SetCheckBoxes(true);
  EXPECT_TRUE(tree->HasCheckBoxes());
  // A row inserted while the boxes are on must get its own unchecked box at once, without another
  // SetCheckBoxes call.
  QTreeWidgetItem *added = InsertTreeItem(tree->Tree(), south, "0301 南一", nullptr);
  EXPECT_EQ(GetTreeItemStateImage(added), 1);
  EXPECT_EQ(added->data(0, Qt::CheckStateRole).toInt(), Qt::Unchecked);

  // Codes are compared whole and marks don't spread: 0102 leaves its parent 01 at 1, and 03 leaves
  // its child 0301 at 1. The unknown code x is skipped.
  tree->SetCheckedCodes("0102,020101,03,x", true);
  const std::vector<std::string> some{"01=1",   "0101=1",   "0102=2", "02=1",
                                      "0201=1", "020101=2", "03=2",   "0301=1"};
  EXPECT_EQ(States(), some);
  EXPECT_TRUE(tree->IsChecked(south));
  tree->SetCheckBoxes(true); // already on: nothing changes
  EXPECT_EQ(States(), some);
  // 020101 was checked by the earlier list and isn't named here, yet it must end unchecked too:
  // its old mark doesn't survive this call.
  tree->SetCheckedCodes("0102,03", false);
  for (const std::string &state : States())
    EXPECT_EQ(state.back(), '1') << state;

  // The mark sits on a second-level row, so the loop below also covers a checked box under a
  // collapsed parent.
  tree->SetChecked(west1, true);
  tree->SetCheckBoxes(false); // every level loses its box
  for (const std::string &state : States())
    EXPECT_EQ(state.back(), '0') << state;
  // The role has to be empty, not Unchecked, because Qt draws a box for any valid check state.
  EXPECT_FALSE(west1->data(0, Qt::CheckStateRole).isValid());
}

TEST_F(TreeView, ClickOnACheckBoxAsksFirst) {
  tree->SetCheckBoxes(true);
  tree->show();
  bool allow = false;
  std::vector<std::string> log;
  // The handler answers through ok. Both outcomes are logged, so a refused click still leaves its
  // "changing" entry.
  tree->OnCheckChanging = [&](TTreeview *, QTreeWidgetItem *item, bool &ok) {
    log.push_back("changing " + CodeOf(item));
    ok = allow;
  };
  tree->OnCheckChanged = [&](TTreeview *, QTreeWidgetItem *item) {
    log.push_back("changed " + CodeOf(item) + " " + std::to_string(GetTreeItemStateImage(item)));
  };
  QWidget *viewport = tree->Tree()->viewport();
  const QPoint box = PointOn(south, TVHT_ONITEMSTATEICON);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, box);
  EXPECT_FALSE(tree->IsChecked(south));
  allow = true;
  QTest::mouseClick(viewport, Qt::LeftButton, {}, box);
  EXPECT_TRUE(tree->IsChecked(south)); // the release does not toggle it back
  QTest::mouseClick(viewport, Qt::LeftButton, {}, PointOn(south, TVHT_ONITEMLABEL));
  EXPECT_TRUE(tree->IsChecked(south));
  // One entry for the refused click, two for the allowed one and none for the click on the label.
  // The 2 in the last entry shows that the new state is already in place when OnCheckChanged runs.
  const std::vector<std::string> expected{"changing 03", "changing 03", "changed 03 2"};
  EXPECT_EQ(log, expected);
  tree->SetCheckedCodes("01,0201", true);
  EXPECT_TRUE(testsupport::SavePicture(*tree, "TTreeview"));
}

TEST_F(TreeView, ChangingCanRefuseEverySelection) {
  tree->show();
  std::vector<std::string> log;
  bool allow = true;
  tree->OnChanging = [&](TTreeview *, QTreeWidgetItem *, QTreeWidgetItem *to, bool &ok) {
    log.push_back("changing " + CodeOf(to));
    ok = allow;
  };
  tree->OnChange = [&](TTreeview *, QTreeWidgetItem *now, QTreeWidgetItem *) {
    log.push_back("change " + CodeOf(now));
  };
  tree->Select(west);
  allow = false;
  tree->Select(south);
  // 02 is collapsed and still current after the refusal, so the Down key aims at 03. That is the
  // second "changing 03" in the log.
  QTest::keyClick(tree->Tree(), Qt::Key_Down);
  QTest::mouseClick(tree->Tree()->viewport(), Qt::LeftButton, {}, PointOn(east, TVHT_ONITEMLABEL));
  EXPECT_EQ(tree->GetSelected(), west);
  // Qt keeps the current item and the selected items apart, so a refusal must leave both on 02.
  EXPECT_EQ(tree->Tree()->selectedItems(), QList<QTreeWidgetItem *>{west});
  const std::vector<std::string> expected{"changing 02", "change 02", "changing 03", "changing 03",
                                          "changing 01"};
  EXPECT_EQ(log, expected);
}

TEST_F(TreeView, ExpandingMayRefuseCollapsingNever) {
  tree->show();
  int asked = 0;
  bool allow = false;
  tree->OnExpanding = [&](TTreeview *, QTreeWidgetItem *, bool &ok) {
    ++asked;
    ok = allow;
  };
  tree->Expand(west);
  EXPECT_FALSE(west->isExpanded());
  QTest::mouseClick(tree->Tree()->viewport(), Qt::LeftButton, {}, PointOn(west, TVHT_ONITEMBUTTON));
  EXPECT_FALSE(west->isExpanded());
  EXPECT_EQ(asked, 3); // once for Expand, twice for the button: before and while expanding
  allow = true;
  tree->Expand(west);
  EXPECT_TRUE(west->isExpanded());
  // Refusing again makes the collapse below meaningful: it would fail if OnExpanding had a say in
  // it.
  allow = false;
  tree->Tree()->collapseItem(west);
  EXPECT_FALSE(west->isExpanded());

  // An item marked as having children is filled when it is about to open.
  SetTreeItemHasChildren(south, true);
  EXPECT_TRUE(tree->HasChildren(south));
  // The button asks twice, as counted above, so the childCount test is needed: without it the
  // second call would insert another 0301 and the count below would be 2. Leaving the bool alone
  // lets the row open.
  tree->OnExpanding = [&](TTreeview *, QTreeWidgetItem *item, bool &) {
    if (item->childCount() == 0)
      InsertTreeItem(tree->Tree(), item, "0301 南一", nullptr);
  };
  QTest::mouseClick(tree->Tree()->viewport(), Qt::LeftButton, {},
                    PointOn(south, TVHT_ONITEMBUTTON));
  EXPECT_TRUE(south->isExpanded());
  EXPECT_EQ(south->childCount(), 1);
}

TEST_F(TreeView, DoubleClickOnALabelCanBeSwallowed) {
  tree->show();
  int dblClicks = 0;
  tree->OnDblClick = [&](TWindow *) { ++dblClicks; };
  bool go = false;
  // One flag holds back two effects: with false the row neither expands nor fires OnDblClick, with
  // true it does both.
  tree->OnDblClickItem = [&](QTreeWidgetItem *item, bool &continueClick) {
    EXPECT_EQ(item, east);
    continueClick = go;
  };
  QWidget *viewport = tree->Tree()->viewport();
  const QPoint label = PointOn(east, TVHT_ONITEMLABEL);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, label); // the tree takes the focus first
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, label);
  EXPECT_FALSE(east->isExpanded());
  EXPECT_EQ(dblClicks, 0);
  go = true;
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, label);
  EXPECT_TRUE(east->isExpanded());
  EXPECT_EQ(dblClicks, 1);
}

TEST_F(TreeView, DeletedItemsAreReportedChildrenFirst) {
  std::vector<std::string> gone;
  // The handler reads the item's text, so a row must be reported while it is still intact.
  tree->OnDeleteItem = [&](TTreeview *, QTreeWidgetItem *item) { gone.push_back(CodeOf(item)); };
  delete west;
  EXPECT_EQ(gone, (std::vector<std::string>{"020101", "0201", "02"}));
  gone.clear();
  tree->Tree()->clear();
  EXPECT_EQ(gone, (std::vector<std::string>{"0101", "0102", "01", "03"}));
  // Gives the window a row to lose; with an empty tree the last check would pass whatever the
  // destructor did.
  InsertTreeItem(tree->Tree(), nullptr, "04 北城", nullptr);
  gone.clear();
  tree.reset(); // destroying the window reports nothing
  EXPECT_TRUE(gone.empty());
}

TEST_F(TreeView, ItemRoutines) {
  QTreeWidget *t = tree->Tree();
  // After a sibling, or last without one.
  QTreeWidgetItem *between = InsertTreeItem(t, nullptr, "015 中", east);
  EXPECT_EQ(t->indexOfTopLevelItem(between), 1);
  int value = 7;
  QTreeWidgetItem *withData = InsertTreeItemEx(t, east, "0103 东三", 2, 3, &value);
  EXPECT_EQ(east->indexOfChild(withData), 2);
  EXPECT_EQ(GetTreeItemData(withData), &value);
  SetTreeItemData(withData, nullptr);
  EXPECT_EQ(GetTreeItemData(withData), nullptr);

  // Texts are read through a 512-byte buffer, never cutting a character.
  std::string longText = "a";
  // In UTF-8 this makes 1 + 300 × 3 = 901 bytes. The 511 bytes that fit beside the terminator are
  // 1 + 170 × 3, so the cut falls exactly between two characters.
  for (int i = 0; i < 300; ++i)
    longText += "字";
  EXPECT_EQ(GetTreeItemText(InsertTreeItem(t, nullptr, longText, nullptr)),
            longText.substr(0, 511));

  // Recursion follows the has-children flag, which the children set unless
  // it was set.
  SetTreeItemHasChildren(west, false);
  std::vector<std::string> seen;
  tree->ForEachItem(nullptr, true, [&](QTreeWidgetItem *item) {
    // The long row has no space, so CodeOf would return all 511 bytes of it; the size test keeps
    // it out of the list.
    if (GetTreeItemText(item).size() < 40)
      seen.push_back(CodeOf(item));
  });
  // 0201 and 020101 are missing because the flag of 02 was cleared, although its children still
  // exist.
  EXPECT_EQ(seen, (std::vector<std::string>{"01", "0101", "0102", "0103", "015", "02", "03"}));
  seen.clear();
  // A walk from an item visits its children and leaves out the item itself.
  tree->ForEachItem(east, false, [&](QTreeWidgetItem *item) { seen.push_back(CodeOf(item)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"0101", "0102", "0103"}));

  tree->show();
  const QPoint label = PointOn(south, TVHT_ONITEMLABEL);
  const QPoint global = t->viewport()->mapToGlobal(label);
  EXPECT_EQ(TreeItemAtPoint(t, global.x(), global.y()), south);
  // TreeItemAtPoint takes screen coordinates, HitTestTree viewport ones. Two pixels from the right
  // edge the row is blank, so the hit test reports only the right side and the lookup finds no
  // item.
  const QPoint right = t->viewport()->mapToGlobal(QPoint(t->viewport()->width() - 2, label.y()));
  EXPECT_EQ(HitTestTree(t, QPoint(t->viewport()->width() - 2, label.y())).Flags, TVHT_ONITEMRIGHT);
  EXPECT_EQ(TreeItemAtPoint(t, right.x(), right.y()), nullptr);
}

} // namespace
