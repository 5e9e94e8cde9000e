/*
 * Builds a small report task in a temporary folder, opens its unit table and drives the unit tree
 * over it. The fixture hands the tree its data set, period, root and count field and then rebuilds
 * it, so a test starts from a fresh root whose children are read on demand. One test follows the
 * ordinary path of loading, finding and ticking nodes. The other steers the same calls into rings
 * of parents and checks the message and the nodes that remain.
 */
#include "units/forms/list/rp_tree.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace units {
namespace {

// The root R (whose own record names A as its parent), summary units A
// and B, a name with brackets, a summary unit without children, and two
// summary units L1 and L2 that name each other.
samples::builder::BuiltTask TreeTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "TREE";
  task.caption = "树";
  task.reports = {
      BuiltReport{"UNITS",
                  "单位",
                  taskmodel::rkFixed,
                  {{"名称", taskmodel::dtChar, 40, 0}, {"户数", taskmodel::dtChar, 6, 0}},
                  {}}};
  // The third value is the parent code, the fourth the unit type. R and A form one ring; L1 and L2
  // form a second one that never reaches R, and X hangs below it as the starting point for a
  // search that walks upward.
  task.units = {{"R", "总局", "A", "9"},         {"A", "一分局", "R", "9"},
                {"A1", "企业(甲)乙)", "A", "0"}, {"A2", "企业丙", "A", "0"},
                {"B", "二分局", "R", "9"},       {"L1", "环一", "L2", "9"},
                {"L2", "环二", "L1", "9"},       {"X", "环下", "L1", "0"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    // The count is fixed data and not a tally of children: B shows 【2户】 without having a child.
    // Units of type 0 get an empty text and therefore no suffix.
    return {unit.name, unit.btype == "9" ? "2" : ""};
  };
  return task;
}

class UnitTree : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    const auto folder = samples::builder::BuildTask(dir.path(), TreeTask());
    table.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
    table.SetTag(taskmodel::MainIndexTag);
    tree.DataSet = &table;
    tree.UnitCodeWidth = table.FieldByName("USERID")->len;
    tree.Bbq = "202401--";
    tree.RootCode = "R";
    // The root's parent is given here and not taken from its record. R's record names A, yet
    // NodeParentCode(root) answers "--".
    tree.RootUpid = "--";
    tree.RootName = "总局";
    tree.CountField = "B3";
    tree.resize(320, 260);
    // Rebuild comes last because the root's text, R(总局)【2户】, already depends on the settings
    // above.
    tree.Rebuild();
  }
  // Reads only nodes that are already loaded, so LoadChildren or a search has to run first.
  std::vector<std::string> Children(QTreeWidgetItem *node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i)
      texts.push_back(gbk::FromQString(node->child(i)->text(0)));
    return texts;
  }
  // Members are destroyed from the bottom up: the tree goes before the table it points to, the
  // table before its engine, the folder last.
  testsupport::TempDir dir;
  xbase::Code4 engine;
  taskmodel::TRpDataset table{engine};
  units::forms::TRpTree tree;
};

TEST_F(UnitTree, ExpandsLazilyKeepsNodeDataWholeAndTicksEachRecordOnce) {
  QTreeWidgetItem *root = tree.RootNode();
  EXPECT_EQ(gbk::FromQString(root->text(0)), "R(总局)【2户】");
  tree.LoadChildren(root);
  ASSERT_EQ(Children(root), (std::vector<std::string>{"A(一分局)【2户】", "B(二分局)【2户】"}));
  QTreeWidgetItem *a = root->child(0);
  tree.LoadChildren(a);
  ASSERT_EQ(a->childCount(), 3); // A1, A2 and the root's own record below A
  QTreeWidgetItem *a1 = tree.FindNode(nullptr, true, "A1", "0");
  ASSERT_NE(a1, nullptr);
  // The name holds an unpaired bracket. Cutting the shown text at its first closing bracket would
  // give 企业(甲 and lose the rest.
  EXPECT_EQ(units::forms::TRpTree::NodeName(a1), "企业(甲)乙)");
  EXPECT_EQ(units::forms::TRpTree::NodeCode(a1), "A1");
  EXPECT_EQ(tree.NodeParentCode(a1), "A");
  EXPECT_EQ(tree.NodeParentCode(root), "--");

  // B has no children: its expand button goes.
  QTreeWidgetItem *b = root->child(1);
  tree.LoadChildren(b);
  EXPECT_EQ(b->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

  tree.SelectChildren(a);
  tree.SetNodeSelected(a1, true);
  // SelectChildren ticks A1, A2 and R's record below A. Ticking A1 again adds nothing, so the set
  // stays at 3.
  EXPECT_EQ(tree.SelectedRecNos.size(), 3u);
  EXPECT_TRUE(tree.IsNodeSelected(a1));
  // A node without a record of the period cannot be ticked.
  QTreeWidgetItem *ghost = tree.AddUnitNode(b, "G", -1, "", "0", "无记录");
  tree.SetNodeSelected(ghost, true);
  EXPECT_FALSE(tree.IsNodeSelected(ghost));
  tree.DeselectAll();
  EXPECT_TRUE(tree.SelectedRecNos.empty());
  EXPECT_FALSE(tree.IsNodeSelected(a1));
  root->setExpanded(true);
  a->setExpanded(true);
  EXPECT_TRUE(testsupport::SavePicture(tree, "units_unit_tree"));
}

// Loops give their messages: expanding meets a summary code twice;
// locating a unit walks up into a ring of parents.
TEST_F(UnitTree, LoopsAreReportedNotFollowed) {
  QTreeWidgetItem *root = tree.RootNode();
  tree.LoadChildren(root);
  QTreeWidgetItem *a = root->child(0);
  tree.LoadChildren(a);
  // R is present twice, as the root and as a child of A. Starting at A yields the lower copy,
  // whose expansion would begin the ring again.
  QTreeWidgetItem *rootCopy = tree.FindNode(a, false, "R", "9");
  ASSERT_NE(rootCopy, nullptr);
  try {
    tree.LoadChildren(rootCopy);
    ADD_FAILURE() << "expanded a loop";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, units::forms::TreeDeadLockText);
  }
  try {
    // The arguments are parent code, type and code. The way up from X is L1, L2, then L1 again,
    // and the message names L1.
    tree.FindUnitNode("L1", "0", "X");
    ADD_FAILURE() << "located a unit in a ring";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "报表户:L1 (环一)发生上下级关系循环!");
  }

  // Filled whole, the tree stops at the loop with what it read before it.
  tree.Rebuild();
  root = tree.RootNode();
  try {
    tree.LoadSubtree(root);
    ADD_FAILURE() << "filled a loop";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, units::forms::TreeDeadLockText);
  }
  ASSERT_EQ(Children(root), (std::vector<std::string>{"A(一分局)【2户】", "B(二分局)【2户】"}));
  EXPECT_EQ(Children(root->child(0)),
            (std::vector<std::string>{"A1(企业(甲)乙))", "A2(企业丙)", "R(总局)【2户】"}));
  // B was already looked into when the exception came, although the loop lies below its earlier
  // sibling A. That fits a fill that goes level by level.
  EXPECT_EQ(root->child(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

  tree.Rebuild();
  // Nothing was expanded since Rebuild, so the search has to load the path to A2 itself. It also
  // makes the found node current.
  QTreeWidgetItem *found = tree.FindUnitNode("A", "0", "A2");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(units::forms::TRpTree::NodeName(found), "企业丙");
  EXPECT_EQ(tree.currentItem(), found);
  EXPECT_EQ(tree.FindUnitNode("--", "9", "R"), tree.RootNode());
  // An unknown code gives null and no exception, unlike a ring.
  EXPECT_EQ(tree.FindUnitNode("A", "0", "NONE"), nullptr);
}

} // namespace
} // namespace units
