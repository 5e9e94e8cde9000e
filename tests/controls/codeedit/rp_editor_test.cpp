/*
 * Checks the report cell editor by binding it to one data cell and driving the control it chooses:
 * a code tree, a combo box or an edit field. Each test sets the cell's fields first and calls
 * BindCell afterwards, since binding picks the control; only then can the editor be shown and
 * given text. The host widget plays the grid and records the keys the editor passes on. A last
 * test binds a tree box to a code group without the editor and follows its stepwise loading.
 */
#include "controls/codeedit/rp_editor.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <filesystem>

#include "controls/codeedit/code_tree_binding.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_dictionary.h"
#include "taskmodel/codes/code_group_tree.h"
#include "taskmodel/reports/report.h"
#include "tests/support/code_cell_task.h"
#include "tests/support/code_file_builder.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace controls::codeedit {
namespace {

using namespace taskmodel;
using controls::TCheckTreeNode;

// The least a report needs from its task: a unit report name and no other reports to look up.
class RpEditorFakeTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

// Industries (2-2-2) and sexes (flat) in a _Resource folder.
class RpEditorFakeCodes : public testsupport::TCodeCellTask {
public:
  RpEditorFakeCodes()
      : TCodeCellTask(
            {{"HY.COD", testsupport::SegmentCodeFile({2, 2, 2}, {{"110000", {"农业"}},
                                                                 {"110100", {"种植业"}},
                                                                 {"110101", {"谷物"}},
                                                                 {"110200", {"林业"}},
                                                                 {"120000", {"工业"}},
                                                                 {"120100", {"采矿"}}})},
             {"XB.COD", testsupport::SegmentCodeFile({1}, {{"1", {"男"}}, {"2", {"女"}}})}}) {}
};

// A grid host that records the keys the editor hands back.
class RpEditorHost : public QWidget {
public:
  std::vector<int> Keys;

protected:
  // The base handler is not called, so a key ends here and is merely recorded in order of arrival.
  void keyPressEvent(QKeyEvent *event) override { Keys.push_back(event->key()); }
};

class RpEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("codeedit_tests"); }
  void SetUp() override {
    report.Name = "R1";
    report.SetGridSize(2, 2, 24, 160);
    // main and data point into the report, which owns the cell; tests change the cell through them
    // and then bind it again.
    main = report.CellAt(0, 0)->MainCell();
    main->Kind = ckData;
    data = main->DataCell();
    data->DataType = dtChar;
    data->Len = 6;
    host.resize(360, 120);
    host.show();
    // Focus and key events need a window that is really on screen, so the setup waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Call after BindCell: the active control that gets the focus depends on the bound cell.
  void Show() {
    editor.ShowEditor(true);
    editor.PlaceEditor(QRect(20, 30, 200, 24));
    editor.ActiveControl()->SetFocus();
  }
  controls::TTreeCombobox &Box() { return *editor.TreeComboBox(); }
  // Compares the code part of the node text, so 110101 finds the item 110101 谷物. The result is
  // null when no node of the tree has that code.
  QTreeWidgetItem *ItemOfCode(const std::string &code) {
    for (TCheckTreeNode *node : Box().Tree()->Tree().Nodes())
      if (CodeOfTreeItemText(node->Text) == code)
        return Box().Tree()->ItemOf(node);
    return nullptr;
  }

  // The order matters. The report keeps a pointer to the task, and the editor to the host and the
  // codes, so each is declared after what it uses and destroyed before it.
  RpEditorFakeTask task;
  TReport report{&task};
  RpEditorFakeCodes codes;
  RpEditorHost host;
  TRpEditor editor{&host, &codes};
  TMainCell *main = nullptr;
  TDataCell *data = nullptr;
};

TEST_F(RpEditorTest, CodeCellPicksALeafInTheTreeAndLocatesItsValue) {
  data->CodeBound = true;
  data->CodeName = "HY";
  data->OnlyAcceptLeaf = true;
  editor.BindCell(main);
  ASSERT_EQ(editor.ActiveControl(), editor.TreeComboBox());
  Show();

  // The value is three levels down; setting it must make that very item current, not just one of
  // its parents.
  editor.SetText("110101");
  QTreeWidgetItem *current = Box().Tree()->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(gbk::FromQString(current->text(0)), "110101 谷物");

  QTest::mouseClick(Box().Combo(), Qt::LeftButton);
  ASSERT_TRUE(Box().TreeShown());
  EXPECT_TRUE(testsupport::SavePicture(*Box().Tree(), "TRpEditor_code_tree"));
  // A group item is not taken in leaf-only mode: Enter expands it.
  Box().Tree()->setCurrentItem(ItemOfCode("120000"));
  QTest::keyClick(Box().Tree(), Qt::Key_Return);
  EXPECT_TRUE(Box().TreeShown());
  EXPECT_TRUE(ItemOfCode("120000")->isExpanded());
  // A leaf is a code without children, not one at full depth: 120100 stops at the second level but
  // has nothing below it, so Enter takes it and closes the tree.
  Box().Tree()->setCurrentItem(ItemOfCode("120100"));
  QTest::keyClick(Box().Tree(), Qt::Key_Return);
  EXPECT_FALSE(Box().TreeShown());
  EXPECT_EQ(editor.GetText(), "120100");
  EXPECT_TRUE(editor.AcceptsText("120100"));
  EXPECT_FALSE(Box().AcceptsText("120000")) << "the group's leaf rule is bound";
}

TEST_F(RpEditorTest, CheckedCodesRoundTrip) {
  data->CodeBound = true;
  data->CodeName = "HY";
  data->CellEdit = std::make_unique<TCellEditInfo>();
  data->CellEdit->InputMode = imDropDownCheck;
  // The joined value 110101,120100 has 13 characters, more than the length of 6 set up for single
  // codes.
  data->Len = 40;
  editor.BindCell(main);
  ASSERT_EQ(editor.Kind(), lib::ekCheckedCodeTree);
  Show();
  editor.SetText("110101,120100");
  EXPECT_EQ(Box().CheckedCodes(), "110101,120100");
  EXPECT_EQ(editor.GetText(), "110101,120100");
  // Setting a new value replaces the earlier checks instead of adding to them.
  editor.SetText("110200");
  EXPECT_EQ(Box().CheckedCodes(), "110200");
}

TEST_F(RpEditorTest, FlatAndLogicalCellsUseTheComboBox) {
  data->CodeBound = true;
  data->CodeName = "XB";
  editor.BindCell(main);
  ASSERT_EQ(editor.ActiveControl(), editor.ComboBox());
  EXPECT_EQ(editor.ComboBox()->Items(), (std::vector<std::string>{"1 男", "2 女"}));
  Show();
  // The items show code and text together, but the cell value is the code alone: 2 女 gives 2.
  editor.ComboBox()->SetItemIndex(1);
  EXPECT_EQ(editor.GetText(), "2");
  EXPECT_TRUE(testsupport::SavePicture(host, "TRpEditor_code_list"));

  // Type-ahead on the main text.
  editor.ComboBox()->SetEditText("女");
  // The typed text is a name, not a code; the lookup still finds the entry and lists it under its
  // code 2.
  editor.ComboBox()->Lookup();
  EXPECT_EQ(editor.ComboBox()->LookupMap().ValueOf("2"), "女");
  editor.ComboBox()->EndLookup();

  data->CodeBound = false;
  data->DataType = dtLogical;
  // Binding again refills the same combo box from the changed cell, with no code group this time.
  editor.BindCell(main);
  EXPECT_EQ(editor.ComboBox()->Items(), (std::vector<std::string>{"否", "是"}));
  // T selects index 1, 是, and reads back as T. A text that is no logical value leaves the cell
  // empty instead of keeping the previous choice.
  editor.SetText("T");
  EXPECT_EQ(editor.ComboBox()->GetItemIndex(), 1);
  EXPECT_EQ(editor.GetText(), "T");
  editor.SetText("?");
  EXPECT_EQ(editor.GetText(), "");
}

TEST_F(RpEditorTest, EditFieldChecksTypingAndHandsBackKeys) {
  data->DataType = dtNumeric;
  data->Len = 6;
  editor.BindCell(main);
  ASSERT_EQ(editor.ActiveControl(), editor.EditField());
  Show();
  QWidget *field = editor.EditField()->Edit();
  QTest::keyClicks(field, "-1x2");
  EXPECT_EQ(editor.GetText(), "-12") << "the letter is refused";
  EXPECT_TRUE(testsupport::SavePicture(host, "TRpEditor_edit"));

  // After typing, the caret is at 3, the end of -12, so Right has nowhere to go and is passed on.
  // Left then moves it to 2 and stays in the field.
  QTest::keyClick(field, Qt::Key_Right);
  QTest::keyClick(field, Qt::Key_Left);
  EXPECT_EQ(host.Keys, (std::vector<int>{Qt::Key_Right})) << "Right at the end goes to the grid";
  // At position 0 Left is passed on as well, and Enter leaves a one-line field wherever the caret
  // is.
  editor.EditField()->SetCaret(0);
  QTest::keyClick(field, Qt::Key_Left);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(host.Keys, (std::vector<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Return}));

  data->DataType = dtMemo;
  editor.BindCell(main);
  editor.SetText("ab");
  // Drops the three keys recorded above, so that an empty list proves the memo kept Enter.
  host.Keys.clear();
  QTest::keyClick(editor.EditField()->Edit(), Qt::Key_Return);
  EXPECT_TRUE(host.Keys.empty()) << "a memo keeps Enter";
  // Either line break character counts, as the test does not fix which one the memo stores.
  EXPECT_EQ(editor.GetText().find('\n') != std::string::npos ||
                editor.GetText().find('\r') != std::string::npos,
            true);
}

TEST_F(RpEditorTest, MissingGroupIsReportedWhenBinding) {
  data->CodeBound = true;
  data->CodeName = "无此组";
  // An unknown group name must fail at binding with an exception, not show up later as an empty
  // list.
  EXPECT_THROW(editor.BindCell(main), rtl::Exception);
}

TEST(CodeTreeBinding, ExpandingABoxBoundToAGroupLoadsExactlyTheChildren) {
  // This test does not use the fixture, so the fixture's suite setup cannot be relied on and the
  // application is ensured here.
  testsupport::EnsureApplication("codeedit_tests");
  RpEditorFakeCodes codes;
  TCode *group = codes.dictionary.LookupCodeGroup("HY");
  ASSERT_NE(group, nullptr);
  controls::TTreeCombobox box(nullptr);
  BindCodeGroup(box, group);
  // Loads the top level alone: 110000 and 120000, without their children.
  LoadCodeTree(box.TreeTarget(), *group, {}, {}, {}, 1, 0);
  ASSERT_EQ(box.Tree()->topLevelItemCount(), 2);
  QTreeWidgetItem *top = box.Tree()->topLevelItem(0);
  EXPECT_EQ(top->childCount(), 0);
  // Expanding fetches the next level from the bound group: 110100 and 110200 appear, while 110101
  // belongs to 110100 and is not loaded.
  top->setExpanded(true);
  ASSERT_EQ(top->childCount(), 2);
  EXPECT_EQ(gbk::FromQString(top->child(0)->text(0)), "110100 种植业");
  EXPECT_EQ(top->child(0)->childCount(), 0) << "grandchildren wait for their own expansion";

  // 110101 is accepted although its item was never loaded, so the leaf rule asks the group and not
  // the visible tree. 110100 is refused because it has a child.
  box.LeafOnly = true;
  EXPECT_TRUE(box.AcceptsText("110101"));
  EXPECT_FALSE(box.AcceptsText("110100"));
  // LeafOnly is still set here; without a group there is nothing to check against, so the text
  // refused above now passes.
  BindCodeGroup(box, nullptr);
  EXPECT_TRUE(box.AcceptsText("110100")) << "unbound, every text stands";
}

} // namespace
} // namespace controls::codeedit
