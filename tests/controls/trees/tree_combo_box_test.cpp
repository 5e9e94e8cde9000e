/*
 * Tests a combo box whose drop-down is a tree of codes. Items are filled through the tree target,
 * missing children are loaded when a node is expanded, and a pick or a set of check marks becomes
 * the box's text. The leaf rule, the before-accept event and the excluded item each limit what may
 * be taken. A separate table checks where the tree is placed on the desktop.
 */
#include "controls/trees/tree_combo_box.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;
using TItem = lib::ITreeTarget::TItem;

// A box over a small code tree: 11 with the leaf 1101, 12 marked
// expandable and loaded on demand with 1201, and the leaf 13.
class TreeCombo : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("controls_tests"); }
  void Fill(bool checkBoxes) {
    box.CheckBoxes = checkBoxes;
    lib::ITreeTarget &t = box.TreeTarget();
    t.Clear();
    top = t.AddItem(nullptr, "11 北京");
    leaf = t.AddItem(top, "1101 东城");
    lazy = t.AddItem(nullptr, "12 天津");
    t.SetHasChildren(lazy, true);
    last = t.AddItem(nullptr, "13 河北");
    // Called for a node that is marked as having children but has none yet. The counter lets the
    // tests prove that a second expansion does not load again.
    box.OnLoadChildren = [this](lib::ITreeTarget &target, TItem item) {
      ++loads;
      if (target.ItemText(item) == "12 天津")
        target.AddItem(item, "1201 和平");
    };
    // The rule sees the code, not the whole item text. Four characters make a leaf, and 13 is
    // named because it is a leaf of only two.
    box.IsLeafCode = [](std::string_view code) { return code.size() == 4 || code == "13"; };
  }
  void SetUp() override {
    form.resize(320, 80);
    box.setParent(&form);
    box.SetBounds(10, 10, 220, 24);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Tree items travel as untyped handles that are really TCheckTreeNode pointers, hence the casts
  // here and in the tests.
  QTreeWidgetItem *ItemOf(TItem item) {
    return box.Tree()->ItemOf(static_cast<TCheckTreeNode *>(item));
  }
  QPoint Centre(TItem item) { return box.Tree()->visualItemRect(ItemOf(item)).center(); }
  void Check(TItem item) {
    QTest::mouseClick(box.Tree()->viewport(), Qt::LeftButton, {},
                      box.Tree()->StateImageRect(static_cast<TCheckTreeNode *>(item)).center());
  }

  // The form stands before the box, so the box is destroyed first and leaves its parent. In the
  // other order the form would delete a member as its child.
  QWidget form;
  TTreeCombobox box{nullptr};
  TItem top = nullptr, leaf = nullptr, lazy = nullptr, last = nullptr;
  int loads = 0;
};

TEST_F(TreeCombo, ClickOpensTheTreeAndADoubleClickPicksTheCode) {
  Fill(false);
  QTest::mouseClick(box.Combo(), Qt::LeftButton);
  ASSERT_TRUE(box.TreeShown());
  EXPECT_GE(box.Tree()->height(), 300);
  EXPECT_GE(box.Tree()->width(), 250);
  ItemOf(top)->setExpanded(true);
  // Lays the items out at once; the leaf's rectangle is needed for the clicks below.
  box.Tree()->doItemsLayout();
  ASSERT_FALSE(box.Tree()->visualItemRect(ItemOf(leaf)).isEmpty());
  EXPECT_TRUE(testsupport::SavePicture(*box.Tree(), "TTreeCombobox"));

  int afterAccept = 0;
  box.OnAfterAccept = [&](TWindow *) { ++afterAccept; };
  // A double click begins with a click, which selects the item.
  QTest::mouseClick(box.Tree()->viewport(), Qt::LeftButton, {}, Centre(leaf));
  QTest::mouseDClick(box.Tree()->viewport(), Qt::LeftButton, {}, Centre(leaf));
  EXPECT_EQ(box.GetText(), "1101 东城");
  EXPECT_EQ(box.Count(), 1);
  EXPECT_EQ(afterAccept, 1);
  QTRY_VERIFY(!box.TreeShown());
}

TEST_F(TreeCombo, LeafOnlyEnterExpandsParentsAndTakesLeaves) {
  Fill(false);
  box.LeafOnly = true;
  box.ShowTree(true);
  box.Tree()->setCurrentItem(ItemOf(lazy));
  // With LeafOnly, Return on a parent expands it and keeps the tree open. Expanding 12 also runs
  // the loader, which adds 1201.
  QTest::keyClick(box.Tree(), Qt::Key_Return);
  EXPECT_TRUE(box.TreeShown());
  EXPECT_TRUE(ItemOf(lazy)->isExpanded());
  ASSERT_EQ(ItemOf(lazy)->childCount(), 1); // loaded once, on demand
  EXPECT_EQ(loads, 1);
  EXPECT_NE(box.GetText(), "12 天津");

  box.Tree()->setCurrentItem(ItemOf(lazy)->child(0));
  QTest::keyClick(box.Tree(), Qt::Key_Return);
  EXPECT_EQ(box.GetText(), "1201 和平");
  EXPECT_FALSE(box.TreeShown());
  box.TreeTarget().Expand(lazy);
  EXPECT_EQ(loads, 1);

  EXPECT_TRUE(box.AcceptsText("1101"));
  EXPECT_FALSE(box.AcceptsText("11"));

  // The before-accept event may refuse; the excluded item is never taken.
  box.OnBeforeAccept = [](TTreeCombobox *, bool &accept) { accept = false; };
  box.Tree()->setCurrentItem(ItemOf(last));
  EXPECT_FALSE(box.Accept());
  // The refusing event is removed first, and 13 is a leaf, so the refusal below can come only from
  // the excluded item.
  box.OnBeforeAccept = nullptr;
  box.ExcludedItem = static_cast<TCheckTreeNode *>(last);
  EXPECT_FALSE(box.Accept());
}

TEST_F(TreeCombo, CheckedCodesMakeTheTextOnceEachAndParentsStayUnchecked) {
  Fill(true);
  box.LeafOnly = true;
  box.ShowTree(true);
  ItemOf(top)->setExpanded(true);
  box.Tree()->doItemsLayout();
  Check(top); // has children: refused with leaf only
  Check(leaf);
  Check(last);
  EXPECT_EQ(static_cast<TCheckTreeNode *>(top)->State(), kUnchecked);
  // The text joins the codes of the checked items with commas, in tree order, without their names.
  EXPECT_EQ(box.GetText(), "1101,13");
  EXPECT_TRUE(testsupport::SavePicture(*box.Tree(), "TTreeCombobox_Checks"));

  box.TreeTarget().AddItem(nullptr, "13 河北(重复)");
  // The added item becomes the sibling after last and has the same code. It is checked too, but 13
  // appears twice only once duplicates are allowed.
  Check(box.TreeTarget().NextSibling(last));
  EXPECT_EQ(box.CheckedCodes(), "1101,13");
  box.AllowDuplicates = true;
  EXPECT_EQ(box.CheckedCodes(), "1101,13,13");
  // An excluded item is left out even while its box stays checked.
  box.ExcludedItem = static_cast<TCheckTreeNode *>(leaf);
  EXPECT_EQ(box.CheckedCodes(), "13,13");
}

TEST(TreeComboPlacement, OpensBelowUnlessAboveHasMoreRoom) {
  const QRect desk(0, 0, 1000, 800);
  struct Case {
    QRect box;
    QSize current;
    // The tree is at least 250 by 300 and grows to its current size and the box's width. A box at
    // 600 has 180 left below and 600 above, so the tree opens at 600 - 300 = 300. If neither side
    // holds the height, the roomier one is used and the tree is cut: 900 becomes 680 below or 700
    // above. At x 900 the desktop's edge cuts the width to 100.
    QRect expected;
  } cases[] = {
      {QRect(10, 10, 100, 20), QSize(0, 0), QRect(10, 30, 250, 300)},
      {QRect(10, 10, 400, 20), QSize(300, 350), QRect(10, 30, 400, 350)},
      {QRect(10, 600, 100, 20), QSize(0, 0), QRect(10, 300, 250, 300)},
      {QRect(10, 100, 100, 20), QSize(0, 900), QRect(10, 120, 250, 680)},
      {QRect(10, 700, 100, 20), QSize(0, 900), QRect(10, 0, 250, 700)},
      {QRect(900, 10, 100, 20), QSize(0, 0), QRect(900, 30, 100, 300)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PlaceDropDownTree(c.box, desk, c.current), c.expected)
        << c.box.x() << "," << c.box.y();
}

} // namespace
