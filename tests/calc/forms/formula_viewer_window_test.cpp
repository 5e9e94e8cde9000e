/*
 * Opens the formula viewer on a task with two calculation formulas and one audit, and checks its
 * tree, its text export and its keys. The first top-level node holds the calculation formulas by
 * report and the second the audits. Menu and export depend on the tree's current node, so the
 * tests set that before they ask for either. The file dialogs are answered by scripts queued ahead
 * of the calls that open them.
 */
#include "calc/forms/formula_viewer_window.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "tests/calc/calc_task_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"

namespace {

class FormulaViewerWindowTest : public calctest::CalcTaskFixture {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("calcforms_tests"); }
  FormulaViewerWindowTest() {
    // D2 is given first, but the tree and the export are expected to list C2 before D2, as the
    // last argument does.
    SetFormulas("LRB", {{"D2", "A2+B2"}, {"C2", "A2*2"}}, "C2,D2");
    auto item = std::make_unique<taskmodel::TAuditItem>();
    item->SetTag("SH00000001");
    item->zz = "D2>=A2";
    item->note = "合计不小于";
    // The report's item list takes over ownership, so the item must be filled in before this call.
    Report("LRB").AuditItems.Add(std::move(item));
  }
  static std::string ItemText(QTreeWidgetItem *item) { return gbk::FromQString(item->text(0)); }
};

TEST_F(FormulaViewerWindowTest, ShowsTheTaskTreeAndExportsTheCurrentReport) {
  calc::forms::TFormFormula viewer(task);
  QTreeWidget &tree = viewer.Tree();
  EXPECT_EQ(gbk::FromQString(viewer.windowTitle()), "浏览计算公式");
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  QTreeWidgetItem *calcReport = tree.topLevelItem(0)->child(0);
  EXPECT_EQ(ItemText(calcReport), "LRB(LRB)");
  // The node text carries two leading blanks that the tooltip lacks. The export keeps them after
  // its tab.
  EXPECT_EQ(ItemText(calcReport->child(1)), "  D2:=A2+B2");
  EXPECT_EQ(gbk::FromQString(calcReport->child(1)->toolTip(0)), "D2:=A2+B2");
  EXPECT_EQ(gbk::FromQString(tree.topLevelItem(1)->child(0)->child(0)->toolTip(0)),
            "D2>=A2  提示：合计不小于");
  tree.expandAll();
  testsupport::SavePicture(viewer, "TFormFormula");

  // The current report's export is offered on report nodes only.
  tree.setCurrentItem(tree.topLevelItem(0));
  std::unique_ptr<QMenu> menu(viewer.CreatePopupMenu());
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_FALSE(menu->actions()[2]->isEnabled());
  tree.setCurrentItem(calcReport);
  // The menu is made again because the enabled state is checked for the node that is current when
  // the menu is built.
  menu.reset(viewer.CreatePopupMenu());
  EXPECT_TRUE(menu->actions()[2]->isEnabled());

  testsupport::TempDir out;
  const std::string file = out.file("lrb.txt");
  testsupport::TScriptedDialogs dialogs;
  // The scripts answer in order: the first picks the file for the current report, the second
  // cancels the dialog of ExportAll.
  dialogs
      .Then([&](QDialog &d) {
        auto &save = dynamic_cast<QFileDialog &>(d);
        EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
        save.selectFile(QString::fromStdString(file));
        d.setResult(QDialog::Accepted);
      })
      .Then([](QDialog &d) { d.setResult(QDialog::Rejected); });
  EXPECT_TRUE(viewer.ExportCurrentReport());
  // The bytes are compared, which pins the CR LF line ends and the tab in front of each formula as
  // well as the text.
  EXPECT_EQ(testsupport::ReadFileBytes(file), "LRB(LRB)\r\n\t  C2:=A2*2\r\n\t  D2:=A2+B2\r\n");
  EXPECT_FALSE(viewer.ExportAll()); // cancelled: nothing written
}

TEST_F(FormulaViewerWindowTest, EnterTogglesAndRefreshSeesNewFormulas) {
  calc::forms::TFormFormula viewer(task);
  QTreeWidget &tree = viewer.Tree();
  QTreeWidgetItem *root = tree.topLevelItem(0);
  tree.setCurrentItem(root);
  // The root is collapsed first so that the first Return has a known state to toggle. The key goes
  // to the viewer window, not to the tree.
  root->setExpanded(false);
  QTest::keyClick(&viewer, Qt::Key_Return);
  EXPECT_TRUE(root->isExpanded());
  QTest::keyClick(&viewer, Qt::Key_Return);
  EXPECT_FALSE(root->isExpanded());

  SetFormulas("ZCB", {{"A2", "B2+1"}}, "A2");
  // The viewer was built before ZCB had a formula. After the rebuild both reports hang under the
  // first node, which is fetched anew since a rebuild may replace the items behind older pointers.
  viewer.BuildTree();
  EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);

  // A null task is refused in the constructor, so no viewer exists without one.
  EXPECT_THROW(calc::forms::TFormFormula(nullptr), rtl::Exception);
}

} // namespace
