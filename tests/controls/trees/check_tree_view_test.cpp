/*
 * Drives the check tree view and the tool button's drop-down tree with real mouse, key and focus
 * events. In the view, input reaches the node tree, whose rules change states and images, and the
 * tests compare the nodes with what the widget items show. For the button they follow the form
 * that holds its tree: where it opens, what closes it, and how a double click is offered to a
 * handler that can refuse it. Both fixtures need the application object before their widgets are
 * built.
 */
#include "controls/trees/check_tree_view.h"
#include "controls/trees/tree_drop_button.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "common/widgets/message_boxes.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using namespace controls;

class CheckTreeView : public ::testing::Test {
protected:
  // Runs before the fixture object is made. The view is a member, and Qt allows no widget to be
  // built before the application exists.
  static void SetUpTestSuite() { testsupport::EnsureApplication("controls_tests"); }
  void SetUp() override {
    view.resize(260, 220);
    parent = view.AddNode(nullptr, "全部报表");
    for (const char *name : {"资产负债表", "利润表", "现金流量表"}) {
      children.push_back(view.AddNode(parent, name));
      view.Tree().SetNodeCheckKind(children.back(), kCheckBox);
    }
    view.Tree().SetNodeCheckKind(parent, kCheckBox);
    // Collapsed children have no visible rectangle, so the tests could not aim at their state
    // images without this.
    view.expandAll();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }

  QPoint ImageCentre(TCheckTreeNode *node) { return view.StateImageRect(node).center(); }
  // Reads the index stored on the widget item, not the node's own, and so proves that a change in
  // the node tree has reached the view.
  int ShownIndex(TCheckTreeNode *node) {
    return view.ItemOf(node)->data(0, common::widgets::kTreeStateIndexRole).toInt();
  }

  TCheckTreeView view;
  TCheckTreeNode *parent = nullptr;
  std::vector<TCheckTreeNode *> children;
};

TEST_F(CheckTreeView, ClickOnTheImageTogglesAndPasses) {
  ASSERT_FALSE(view.StateImageRect(children[0]).isEmpty());
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, ImageCentre(children[0]));
  EXPECT_EQ(children[0]->State(), kChecked);
  EXPECT_EQ(parent->State(), kGrayed);
  // One of three children is checked, so the parent shows 3, the flat grayed box.
  EXPECT_EQ(ShownIndex(parent), 3);
  EXPECT_EQ(view.ItemOf(children[0])->text(0), QString::fromUtf8(u8"资产负债表"));
  EXPECT_TRUE(testsupport::SavePicture(view, "TCheckTreeView"));

  // The text is no state image.
  const QRect text = view.visualItemRect(view.ItemOf(children[1]));
  // The point lies on the row but right of its middle, away from the state image. Such a click
  // makes the row current and leaves its state alone.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, text.center() + QPoint(20, 0));
  EXPECT_EQ(children[1]->State(), kUnchecked);
  EXPECT_EQ(view.currentItem(), view.ItemOf(children[1]));
}

TEST_F(CheckTreeView, SpaceTogglesTheCurrentNode) {
  view.setCurrentItem(view.ItemOf(parent));
  // The key acts on the current item as a click on its image does: the children follow the parent,
  // and the current item stays where it is.
  QTest::keyClick(&view, Qt::Key_Space);
  EXPECT_EQ(parent->State(), kChecked);
  EXPECT_EQ(children[2]->State(), kChecked);
  EXPECT_EQ(view.currentItem(), view.ItemOf(parent));
}

TEST_F(CheckTreeView, DoubleClickOnTheImageNeitherExpandsNorTogglesTwice) {
  // Through the window, as the platform delivers it: press, release, press
  // and double click, release.
  const QPoint at = view.viewport()->mapTo(&view, ImageCentre(parent));
  QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, at);
  // SetUp expanded the parent, and a Qt tree by default folds an expanded item on a double click.
  // Two toggles would have left the state unchecked.
  EXPECT_TRUE(view.ItemOf(parent)->isExpanded());
  EXPECT_EQ(parent->State(), kChecked);
}

TEST_F(CheckTreeView, HotTrackingFollowsTheMouse) {
  view.SetHotTrack(true);
  // Under cfHotTrack the unchecked box under the mouse shows image 6 and the others show 1, so
  // each move changes both the node left and the node entered.
  view.Tree().SetFlatness(TCheckFlatness::cfHotTrack);
  QTest::mouseMove(view.viewport(), ImageCentre(children[1]));
  EXPECT_EQ(view.Tree().HotNode(), children[1]);
  EXPECT_EQ(ShownIndex(children[1]), 6);
  QTest::mouseMove(view.viewport(), ImageCentre(children[2]));
  EXPECT_EQ(ShownIndex(children[1]), 1);
  EXPECT_EQ(ShownIndex(children[2]), 6);
  QEvent leave(QEvent::Leave);
  // The leave event is sent straight to the viewport; it clears the hot node and brings back the
  // flat image.
  QCoreApplication::sendEvent(view.viewport(), &leave);
  EXPECT_EQ(view.Tree().HotNode(), nullptr);
  EXPECT_EQ(ShownIndex(children[2]), 1);
}

TEST_F(CheckTreeView, DeletedNodesLeaveBothTrees) {
  view.DeleteNode(children[0]);
  EXPECT_EQ(view.ItemOf(children[1])->parent()->childCount(), 2);
  EXPECT_EQ(parent->Count(), 2);
  // With one child deleted, checking all nodes still ends with the parent at image 2, fully
  // checked, so the deleted node no longer counts.
  view.Tree().SetAllChecked(true);
  EXPECT_EQ(ShownIndex(parent), 2);
  view.ClearNodes();
  EXPECT_EQ(view.topLevelItemCount(), 0);
  EXPECT_EQ(view.Tree().TopCount(), 0);
}

TEST(DropDownPosition, OpensBelowUnlessTheScreenEndsFirst) {
  struct Case {
    QRect button;
    int screenBottom;
    QPoint expected;
  };
  // The form is 208 high and opens at the button's left edge. A button at 538 ends at 560, and 560
  // + 208 = 768 just fits; at 540 it would end at 770, so the form goes to 540 - 208 = 332. In the
  // last case 100 - 208 is negative and becomes 0.
  const Case cases[] = {
      {QRect(10, 20, 24, 22), 768, QPoint(10, 42)},
      {QRect(10, 538, 24, 22), 768, QPoint(10, 560)}, // exactly the form's height left
      {QRect(10, 540, 24, 22), 768, QPoint(10, 332)}, // two pixels short: above
      {QRect(300, 700, 24, 22), 768, QPoint(300, 492)},
      {QRect(0, 100, 24, 22), 200, QPoint(0, 0)}, // never above the screen
  };
  for (const Case &c : cases)
    EXPECT_EQ(DropDownPosition(c.button, 208, c.screenBottom), c.expected) << c.button.y();
}

class ToolButton2 : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("controls_tests"); }
  void SetUp() override {
    bar = window.addToolBar(QStringLiteral("bar"));
    bar->addAction(QStringLiteral("A"));
    button = new TToolButton2(bar);
    button->setText(gbk::ToQString("计算指标"));
    // The button becomes the last widget of the tool bar, after the action A, as the first test
    // checks.
    button->PlaceLast();
    QTreeWidget *tree = button->Tree();
    auto *group = new QTreeWidgetItem(tree, {gbk::ToQString("指标")});
    leaf = new QTreeWidgetItem(group, {gbk::ToQString("增长率")});
    tree->expandAll();
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Needs the drop-down to be shown: windowHandle is null until the form has a native window. The
  // leaf's centre is converted to that window's coordinates because the click is delivered there.
  void DoubleClickLeaf() {
    QTreeWidget *tree = button->Tree();
    const QPoint at = tree->viewport()->mapTo(tree->window(), tree->visualItemRect(leaf).center());
    QTest::mouseDClick(tree->window()->windowHandle(), Qt::LeftButton, {}, at);
  }

  QMainWindow window;
  QToolBar *bar = nullptr;
  TToolButton2 *button = nullptr;
  QTreeWidgetItem *leaf = nullptr;
};

TEST_F(ToolButton2, PressDropsTheTreeBelowTheButtonAndPressesAgainHide) {
  EXPECT_EQ(bar->widgetForAction(bar->actions().last()), button);
  // The press alone opens the form, and the release that follows must not close it. The button
  // does not stay down even while the mouse button is held.
  QTest::mousePress(button, Qt::LeftButton);
  ASSERT_TRUE(button->IsDropped());
  EXPECT_TRUE(button->Form()->isVisible());
  EXPECT_FALSE(button->isDown());
  EXPECT_EQ(button->Form()->size(), QSize(224, 208));
  EXPECT_EQ(button->Form()->pos(), button->mapToGlobal(QPoint(0, button->height())));
  EXPECT_TRUE(testsupport::SavePicture(*button->Form(), "TFormTreeView"));
  QTest::mouseRelease(button, Qt::LeftButton);
  EXPECT_TRUE(button->IsDropped());
  QTest::mousePress(button, Qt::LeftButton);
  EXPECT_FALSE(button->IsDropped());
  EXPECT_FALSE(button->Form()->isVisible());
}

TEST_F(ToolButton2, DoubleClickReportsTheItemAndClosesWhenAccepted) {
  std::vector<QTreeWidgetItem *> picked;
  bool accept = false;
  // The flag arrives as true, so a handler that leaves it alone accepts the item and the form
  // closes. Setting it to false keeps the form open, and the same leaf can be picked and reported
  // again.
  button->SetOnTreeSelect([&](QTreeWidget *sender, QTreeWidgetItem *item, bool &ok) {
    EXPECT_EQ(sender, button->Tree());
    EXPECT_TRUE(ok);
    picked.push_back(item);
    ok = accept;
  });
  button->ShowDropDown(true);
  DoubleClickLeaf();
  EXPECT_TRUE(button->IsDropped());
  accept = true;
  DoubleClickLeaf();
  EXPECT_FALSE(button->IsDropped());
  EXPECT_EQ(picked, (std::vector<QTreeWidgetItem *>{leaf, leaf}));
}

TEST_F(ToolButton2, EnterEscapeAndFocusLossCloseWithoutAPick) {
  int picks = 0;
  button->SetOnTreeSelect([&](QTreeWidget *, QTreeWidgetItem *, bool &) { ++picks; });
  // Each key closes the form, so it is opened anew in every round. Return closes it without
  // reporting the current item.
  for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
    button->ShowDropDown(true);
    QTest::keyClick(button->Tree(), static_cast<Qt::Key>(key));
    EXPECT_FALSE(button->IsDropped()) << key;
    EXPECT_FALSE(button->Form()->isVisible());
  }
  button->ShowDropDown(true);
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(button->Tree(), &out);
  EXPECT_FALSE(button->IsDropped());
  EXPECT_EQ(picks, 0);
}

TEST_F(ToolButton2, NearTheScreensBottomTheTreeOpensAbove) {
  const QRect screen = window.screen()->geometry();
  // The window's top is put 60 pixels above the screen's bottom, which leaves less than the 208
  // the form needs below the button. Pending events are then handled so that mapToGlobal sees the
  // new position.
  window.move(screen.left() + 10, screen.bottom() - 60);
  QCoreApplication::processEvents();
  button->ShowDropDown(true);
  const QPoint top = button->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(button->Form()->pos(), QPoint(top.x(), top.y() - 208));
}

} // namespace
