/*
 * Builds a small task on disk, opens it and drives the unit-list editor window: its tree, field
 * panel, record list and bulk commands. A test sets its hooks before calling Open, because the
 * window receives them in its constructor. Outcomes are read from the node texts, from the
 * Editor's records looked up by code and type, and from the texts of the message boxes. A box must
 * be scripted before the call that raises it, since that call waits for the answer.
 */
#include "units/forms/list/usr_list_form.h"

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_reports.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace units {
namespace {

using gbk::FromQString;
using gbk::ToQString;
using units::forms::TfrmUsrList;

// The cast is unchecked, so the dialog must really be a QMessageBox, and it must offer the given
// button: button() returns null for one it does not have.
void PressUnitListBox(QDialog &box, QMessageBox::StandardButton button) {
  static_cast<QMessageBox &>(box).button(button)->click();
}

// Root 110000 over two offices, one with three enterprises (A3 without a
// return in January), the other empty; an orphan; GBK names with brackets.
samples::builder::BuiltTask EditorTask() {
  samples::builder::BuiltTask task;
  task.name = "ULED";
  task.caption = "报表户";
  task.reports = {samples::builder::BuiltReport{
      "UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
  task.units = {{"110000", "北京市局", "", "9"},  {"110100", "东城分局(一)", "110000", "9"},
                {"A1", "企业甲", "110100", "0"},  {"A2", "企业(乙)", "110100", "0"},
                {"A3", "企业丙", "110100", "0"},  {"110200", "西城分局", "110000", "9"},
                {"O1", "孤儿单位", "NOBODY", "0"}};
  task.periods = {"202401--"};
  // An empty result leaves a unit without a return. A3 and O1 are the two such units, which the
  // submission marks and the lfNotSubmitted filter rely on later.
  task.values = [](const samples::builder::BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (unit.code == "A3" || unit.code == "O1")
      return {};
    return {unit.name};
  };
  task.userList = true;
  return task;
}

// Opens the built task with 110000 as the own unit, which becomes the root of the tree. Windows
// are made by the tests through Open, so that a test can still change the task or the hooks.
class UnitListEditorWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { testsupport::EnsureApplication("unitsforms_tests"); }
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), EditorTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    taskmodel::TTask &task = *host->task;
    task.RegInfo.UserId = "110000";
    task.RegInfo.UserName = "北京市局";
    task.RegInfo.UpId = "--";
    task.Context().CurrentBbq = "202401--";
    // The unit directory as the open task holds it.
    task.Reports().OpenReportTables({task.Reports().UnitReport()});
    // Accepts any code by default, so that only the test that installs the task's own rule depends
    // on it.
    hooks.RulePasses = [](const std::string &, const std::string &) { return true; };
  }
  std::unique_ptr<TfrmUsrList> Open() {
    auto window =
        std::make_unique<TfrmUsrList>(*host->task, host->task->Paths().UserListPath(), hooks);
    window->resize(743, 467);
    return window;
  }
  // Lists the direct children in display order; deeper levels are not visited.
  static std::vector<std::string> Texts(QTreeWidgetItem *node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i)
      texts.push_back(FromQString(node->child(i)->text(0)));
    return texts;
  }
  // setText emits textChanged but not textEdited, unlike real typing.
  static void Type(QLineEdit *edit, const std::string &text) { edit->setText(ToQString(text)); }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  units::forms::TUnitListEditorHooks hooks;
  // A box no test expects fails the test instead of waiting.
  testsupport::TScriptedDialogs unexpected;
};

TEST_F(UnitListEditorWindow, ShowsTheTreeUnderTheOwnUnitWithTheRootReadOnly) {
  auto window = Open();
  QTreeWidgetItem *root = window->RootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(FromQString(root->text(0)), "北京市局(110000)");
  // Seven units are in the list, yet only the two offices stand below the root: the enterprises
  // sit one level deeper, and O1 has a parent that does not exist.
  EXPECT_EQ(Texts(root), (std::vector<std::string>{"东城分局(一)(110100)", "西城分局(110200)"}));
  QTreeWidgetItem *office = root->child(0);
  // Expanded first, so the children are there to read even if the tree fills a node only when it
  // opens.
  office->setExpanded(true);
  EXPECT_EQ(Texts(office), (std::vector<std::string>{"企业甲(A1)", "企业(乙)(A2)", "企业丙(A3)"}));
  EXPECT_EQ(office->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
  EXPECT_FALSE(window->edtUserName->isEnabled()) << "the root's fields stay";
  EXPECT_TRUE(window->edtYSBHS->isEnabled());
  EXPECT_EQ(window->EditState(), 0);
  EXPECT_FALSE(window->btnOk->isEnabled());
  // A pixel near the corner keeps clear of any text. The panel turns dark blue in the list view,
  // as a later test checks, and must not be so in the tree view.
  EXPECT_NE(window->Panel1->grab().toImage().pixelColor(4, 4), QColor(Qt::darkBlue))
      << "an empty block in the tool bar";
  EXPECT_TRUE(testsupport::SavePicture(*window, "units_unit_list_editor"));

  ASSERT_TRUE(window->ChangeTo(office->child(1)));
  EXPECT_EQ(FromQString(window->edtUserName->text()), "企业(乙)");
  EXPECT_EQ(FromQString(window->edtUpid->text()), "110100");
  EXPECT_TRUE(window->edtUserName->isEnabled());
}

TEST_F(UnitListEditorWindow, AddsSavesAndCancelsUnitsThroughThePanel) {
  auto window = Open();
  QTreeWidgetItem *root = window->RootNode();
  QTreeWidgetItem *west = root->child(1);
  ASSERT_TRUE(window->ChangeTo(west));
  window->AddChildUnit();
  // EditState is 0 with nothing pending, 1 while an existing unit is being changed and 2 while a
  // new one waits to be saved.
  EXPECT_EQ(window->EditState(), 2);
  EXPECT_EQ(FromQString(window->CurrentNode()->text(0)), NewUnitNodeText);
  EXPECT_EQ(FromQString(window->edtUpid->text()), "110200");
  EXPECT_TRUE(window->btnAddContinue->isEnabled());
  EXPECT_TRUE(testsupport::SavePicture(*window, "units_unit_list_editor_adding"));

  // Cancelled: no node and no record stay behind.
  window->CancelEdit();
  EXPECT_EQ(west->childCount(), 0);
  EXPECT_EQ(window->Editor().Children("110200").size(), 0u);

  // A unit of a taken key is refused and stays pending; then saved.
  window->AddChildUnit();
  // A1 hangs under the other office, so the clash has to be found across the list and not just
  // among the children of 110200.
  Type(window->edtUserIdOther, "A1");
  Type(window->edtUserName, "重复企业");
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
    window->Save();
    EXPECT_EQ(FromQString(dialogs.texts.at(0)), DuplicateUnitText);
  }
  EXPECT_EQ(window->EditState(), 2);
  // Just the code and the mail address change here. The name typed for the refused attempt is
  // still in the panel, which is why B1 is saved as "重复企业".
  Type(window->edtUserIdOther, "B1");
  Type(window->edtEmail, "b1@units");
  window->AddAndContinue();
  EXPECT_EQ(window->EditState(), 2) << "the next new unit waits beside it";
  EXPECT_EQ(window->Editor().Find("B1", "0").Name, "重复企业");
  // The office's count takes in saved units only: 1 now, with B1 stored and the next unit still
  // pending, and 2 once B2 is saved.
  EXPECT_EQ(window->Editor().Find("110200", "9").Ysbhs, 1);
  Type(window->edtUserIdOther, "B2");
  Type(window->edtUserName, "企业（二）");
  window->Save();
  EXPECT_EQ(window->EditState(), 0);
  EXPECT_EQ(Texts(west), (std::vector<std::string>{"重复企业(B1)", "企业（二）(B2)"}));
  EXPECT_EQ(window->Editor().Find("110200", "9").Ysbhs, 2);

  // Brothers of the root are refused.
  ASSERT_TRUE(window->ChangeTo(root));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
  window->AddBrotherUnit();
  EXPECT_EQ(FromQString(dialogs.texts.at(0)), NoBrotherOfRootText);
  EXPECT_EQ(window->EditState(), 0);
}

TEST_F(UnitListEditorWindow, ChecksTypedCodesByTheTasksRuleAsPlainTexts) {
  host->task->UnitCodeCheckText = "LEN(@Id)=4";
  // Takes the place of the accept-all hook and must do so before Open hands the hooks to the
  // window.
  hooks.RulePasses = forms::TaskUnitCodeRule(*host->task);
  auto window = Open();
  ASSERT_TRUE(window->ChangeTo(window->RootNode()->child(1)));
  // "B12" fails with three characters. The second code has nine, quotes among them, and fails in
  // the same way because the rule measures it as a text value instead of reading it as part of the
  // formula.
  for (const char *code : {"B12", "A\"=\"A\"OR\""}) {
    window->AddChildUnit();
    Type(window->edtUserIdOther, code);
    Type(window->edtUserName, "企业");
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
    window->Save();
    EXPECT_EQ(FromQString(dialogs.texts.at(0)), "\r\n单位代码未通过审核！(审核公式：LEN(@Id)=4)")
        << code;
    EXPECT_EQ(window->EditState(), 2);
    // The refused unit is still pending, so it is dropped before the next round adds another.
    window->CancelEdit();
  }
  window->AddChildUnit();
  Type(window->edtUserIdOther, "B123");
  Type(window->edtUserName, "企业");
  window->Save();
  EXPECT_EQ(window->EditState(), 0);
  EXPECT_EQ(window->Editor().Find("B123", "0").Upid, "110200");
}

TEST_F(UnitListEditorWindow, ChangesAUnitAndRefusesBadFieldsKeepingTheEdit) {
  auto window = Open();
  QTreeWidgetItem *east = window->RootNode()->child(0);
  ASSERT_TRUE(window->ChangeTo(east));
  // Index 0 is the summary type and index 1 the base type. Changing the box is enough to start an
  // edit, and this one cannot be saved because the office has three children.
  window->cbbBtype->setCurrentIndex(1);
  EXPECT_EQ(window->EditState(), 1);
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
    // Leaving a node with a pending edit saves it first; when the save is refused, ChangeTo
    // returns false and the node stays current.
    EXPECT_FALSE(window->ChangeTo(window->RootNode()->child(1))) << "a failed save keeps the node";
    EXPECT_EQ(FromQString(dialogs.texts.at(0)),
              "\r\n节点“东城分局(一)(110100)” 有下级节点不能改变它的节点类型！");
  }
  EXPECT_EQ(window->CurrentNode(), east);
  // The refused edit is still open, so the type is put back by hand before the code is changed;
  // then a single save goes through.
  window->cbbBtype->setCurrentIndex(0);
  Type(window->edtUserIdOther, "110300");
  window->Save();
  EXPECT_EQ(window->EditState(), 0);
  EXPECT_EQ(FromQString(east->text(0)), "东城分局(一)(110300)");
  // A1, A2 and A3 had 110100 as their parent, and the save moves them to 110300, or they would
  // drop out of the tree.
  EXPECT_EQ(window->Editor().Children("110300").size(), 3u) << "the children follow the code";
}

TEST_F(UnitListEditorWindow, MovesAndDeletesUnitsWithTheirSubtrees) {
  auto window = Open();
  QTreeWidgetItem *root = window->RootNode();
  QTreeWidgetItem *east = root->child(0), *west = root->child(1);
  east->setExpanded(true);
  ASSERT_TRUE(window->ChangeTo(root));
  EXPECT_FALSE(window->AcceptsDropOn(east)) << "the root moves nowhere";
  ASSERT_TRUE(window->ChangeTo(east));
  EXPECT_FALSE(window->AcceptsDropOn(root)) << "the current parent";
  EXPECT_FALSE(window->AcceptsDropOn(east->child(0))) << "a base unit";
  ASSERT_TRUE(window->ChangeTo(east->child(0)));
  // False does not mean failure here: Ctrl adds A3 to the selection while A1 remains the current
  // node.
  EXPECT_FALSE(window->ChangeTo(east->child(2), Qt::ControlModifier)) << "Ctrl keeps the node";
  EXPECT_EQ(window->Selection().size(), 2u);
  // The west office is a child of the root, whereas the selected units are children of the east
  // office, so the selection stays at two.
  EXPECT_FALSE(window->ChangeTo(west, Qt::ControlModifier));
  EXPECT_EQ(window->Selection().size(), 2u) << "another parent's node does not join";
  ASSERT_TRUE(window->AcceptsDropOn(west));
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Yes); });
    window->DropOn(west);
    EXPECT_EQ(FromQString(dialogs.texts.at(0)),
              "你确定将所选择的2个报表户的上级代码号改为：“110200”吗？");
  }
  // A2 was not selected and stays behind under 110100; the later deletion of that office depends
  // on it.
  EXPECT_EQ(Texts(west), (std::vector<std::string>{"企业甲(A1)", "企业丙(A3)"}));
  EXPECT_EQ(window->Editor().Find("A3", "0").Upid, "110200");

  // Moving an office below its own child is not accepted.
  ASSERT_TRUE(window->ChangeTo(east));
  window->AddChildUnit();
  Type(window->edtUserIdOther, "111100");
  Type(window->edtUserName, "东城所");
  // Saved as a summary unit, so that the drop refused below is due to the loop it would make and
  // not to the rule about base units.
  window->cbbBtype->setCurrentIndex(0);
  window->Save();
  ASSERT_EQ(window->EditState(), 0);
  // Adding made the new unit the current node, so the office is chosen again before the drop is
  // tried.
  ASSERT_TRUE(window->ChangeTo(east));
  QTreeWidgetItem *inner = window->FindNode("111100", "9");
  ASSERT_NE(inner, nullptr);
  EXPECT_FALSE(window->AcceptsDropOn(inner));

  // "删除单位" on the office hangs its children under the root.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Yes); });
  window->DeleteSingle();
  EXPECT_EQ(FromQString(dialogs.texts.at(0)),
            "你确定删除选择的1个节点，\r\n并将其下级节点变为他的上级节点的下级节点吗？");
  // Find reports a unit that no longer exists with RecNo 0.
  EXPECT_EQ(window->Editor().Find("110100", "9").RecNo, 0);
  EXPECT_EQ(window->Editor().Find("A2", "0").Upid, "110000");
  EXPECT_NE(window->FindNode("A2", "0"), nullptr);
  EXPECT_EQ(window->FindNode("A2", "0")->parent(), root);

  // "删除单位及其下级单位" on the other office takes its subtree.
  ASSERT_TRUE(window->ChangeTo(window->FindNode("110200", "9")));
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Yes); });
  window->DeleteAll();
  EXPECT_EQ(window->Editor().Find("A1", "0").RecNo, 0);
  EXPECT_EQ(window->FindNode("A1", "0"), nullptr);

  ASSERT_TRUE(window->ChangeTo(root));
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
  window->DeleteSingle();
  // The same script object has gone on collecting, so the third box is at index 2.
  EXPECT_EQ(FromQString(dialogs.texts.at(2)), RootNotDeletableText);
}

TEST_F(UnitListEditorWindow, ListsRecordsByFilterAndMarksSubmissions) {
  auto window = Open();
  window->ToggleSubmitView();
  QTreeWidgetItem *root = window->RootNode();
  QTreeWidgetItem *east = root->child(0);
  east->setExpanded(true);
  // The figure after the colon counts the submitted enterprises: A1 and A2 have a return, A3 has
  // none and is shown grey without a mark. The empty office shows 0.
  EXPECT_EQ(FromQString(east->text(0)), "东城分局(一) [?:2]");
  EXPECT_EQ(FromQString(east->child(0)->text(0)), "企业甲[√]");
  EXPECT_EQ(FromQString(east->child(2)->text(0)), "企业丙");
  EXPECT_EQ(east->child(2)->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(FromQString(root->child(1)->text(0)), "西城分局 [?:0]");
  ASSERT_TRUE(window->ChangeTo(east));
  EXPECT_EQ(FromQString(window->labelyb->text()), "实际上报户数：2");
  EXPECT_TRUE(testsupport::SavePicture(*window, "units_unit_list_editor_submission"));
  window->ToggleSubmitView();
  EXPECT_EQ(FromQString(east->text(0)), "东城分局(一)(110100)");

  window->SwitchToList();
  EXPECT_EQ(window->GridRecNos().size(), 7u);
  // Four base units (A1, A2, A3, O1) and three summary units (110000, 110100, 110200) make up the
  // seven rows. Unlike the tree, the list includes the orphan.
  EXPECT_EQ(FromQString(window->Panel1->text()), UnitCountsText(4, 3));
  EXPECT_EQ(window->Panel1->grab().toImage().pixelColor(4, 4), QColor(Qt::darkBlue));
  EXPECT_EQ(FromQString(window->DBGrid1->item(1, 3)->text()), "汇总");
  window->SetDisplayFilter(lfNotInTree);
  ASSERT_EQ(window->GridRecNos().size(), 1u);
  EXPECT_EQ(FromQString(window->DBGrid1->item(0, 1)->text()), "O1");
  window->SetDisplayFilter(lfNotSubmitted);
  // A3 and O1, the two units without a return in the period.
  EXPECT_EQ(window->GridRecNos().size(), 2u);
  EXPECT_TRUE(testsupport::SavePicture(*window, "units_unit_list_editor_list"));

  // The root refuses; a summary unit deleted here leaves its children
  // outside the tree.
  window->SetDisplayFilter(lfAll);
  // Raises the root's due count beforehand, so that its fall to 1 after an office is deleted can
  // be seen.
  window->Editor().AddToDue("110000", 2);
  testsupport::TScriptedDialogs dialogs;
  window->DBGrid1->setCurrentCell(0, 0);
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
  window->DeleteSingle();
  EXPECT_EQ(FromQString(dialogs.texts.at(0)), RootNotDeletableListText);
  window->DBGrid1->setCurrentCell(1, 0);
  ASSERT_EQ(FromQString(window->DBGrid1->item(1, 1)->text()), "110100");
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Yes); });
  window->DeleteFromToolBar();
  window->SetDisplayFilter(lfNotInTree);
  // The orphan O1 is joined by A1, A2 and A3, whose parent 110100 has just been deleted, which
  // makes 4. In the tree the same deletion would have hung them under the root.
  EXPECT_EQ(window->GridRecNos().size(), 4u);
  EXPECT_EQ(window->Editor().Find("110000", "9").Ysbhs, 1) << "the parent's due count falls";
  window->SwitchToTree();
  EXPECT_EQ(Texts(window->RootNode()), (std::vector<std::string>{"西城分局(110200)"}));

  window->DBGrid1->setColumnWidth(2, 150);
  window->SaveColumnWidths();
  // A second window has to pick up the stored width, which shows that it outlives the window that
  // set it.
  auto again = Open();
  EXPECT_EQ(again->DBGrid1->columnWidth(2), 150);
}

TEST_F(UnitListEditorWindow, ClicksAndKeysSelectSiblingsAndDelete) {
  auto window = Open();
  // The tree must be on screen for its nodes to have rectangles that can be clicked.
  window->show();
  QTreeWidgetItem *east = window->RootNode()->child(0);
  east->setExpanded(true);
  auto click = [&](QTreeWidgetItem *node, Qt::KeyboardModifiers modifiers) {
    // The click goes to the viewport because visualItemRect gives its rectangle in viewport
    // coordinates.
    QTest::mouseClick(window->TrvUserList->viewport(), Qt::LeftButton, modifiers,
                      window->TrvUserList->visualItemRect(node).center());
  };
  click(east->child(0), Qt::NoModifier);
  EXPECT_EQ(window->CurrentNode(), east->child(0));
  QTest::keyClick(window->TrvUserList, Qt::Key_Down);
  EXPECT_EQ(window->CurrentNode(), east->child(1));
  EXPECT_EQ(FromQString(window->edtUserName->text()), "企业(乙)");
  // Back to A1, so that the Shift click on A3 spans all three siblings; from A2 it would cover
  // two.
  QTest::keyClick(window->TrvUserList, Qt::Key_Up);
  click(east->child(2), Qt::ShiftModifier);
  EXPECT_EQ(window->Selection().size(), 3u) << "a range of siblings";
  click(east->child(1), Qt::ControlModifier);
  EXPECT_EQ(window->Selection().size(), 2u) << "Ctrl takes a node out";
  EXPECT_EQ(window->CurrentNode(), east->child(2));
  EXPECT_EQ(FromQString(window->StatusText->text()), "已选择2户");
  click(window->RootNode()->child(1), Qt::ControlModifier);
  EXPECT_EQ(window->Selection().size(), 2u) << "another parent's node stays out";

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Yes); });
  // One Yes covers both selected units, A1 and A3. A2 was taken out by the Ctrl click and
  // survives.
  QTest::keyClick(window->TrvUserList, Qt::Key_Delete);
  EXPECT_EQ(FromQString(dialogs.texts.at(0)), "你确定要删除选择的2个节点吗？");
  EXPECT_EQ(Texts(east), (std::vector<std::string>{"企业(乙)(A2)"}));
  EXPECT_EQ(window->Editor().Find("A1", "0").RecNo, 0);

  // Esc drops a new unit.
  window->ChangeTo(east);
  window->AddChildUnit();
  // Sent to the window and not to the tree. The new node goes away and A2 is again the office's
  // only child.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->EditState(), 0);
  EXPECT_EQ(east->childCount(), 1);
}

TEST_F(UnitListEditorWindow, WithoutSummaryInputNewUnitsAreBaseUnits) {
  hooks.CanInputSummaryUnits = false;
  auto window = Open();
  window->show();
  // isVisible is false for any widget in a window that is not shown, so this check means something
  // only after show().
  EXPECT_FALSE(window->cbbBtype->isVisible());
  ASSERT_TRUE(window->ChangeTo(window->RootNode()->child(1)));
  window->AddFromToolBar();
  EXPECT_EQ(FromQString(window->edtUpid->text()), "110200") << "below a summary unit";
  Type(window->edtUserIdOther, "B9");
  Type(window->edtUserName, "企业");
  window->Save();
  // Found under type "0": with the type box hidden, the new unit is stored as a base unit.
  EXPECT_EQ(window->Editor().Find("B9", "0").Upid, "110200");
}

TEST_F(UnitListEditorWindow, BulkCommandsRunTheirHandlersOrSayTheyAreMissing) {
  int exported = 0;
  // Only the export handler is set; the import one stays empty, so its menu entry answers with a
  // box made of the command's caption and the common tail.
  hooks.ExportText = [&](TfrmUsrList &window) {
    ++exported;
    // A freshly opened window already has one node selected, so a handler has a unit to work on.
    EXPECT_EQ(window.Selection().size(), 1u);
  };
  auto window = Open();
  window->exportText->trigger();
  EXPECT_EQ(exported, 1);
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
  window->importText->trigger();
  EXPECT_EQ(FromQString(dialogs.texts.at(0)),
            std::string("从文本文件导入") + forms::NotAvailableTail);

  // A task whose own unit is a base unit has no list to edit.
  host->task->RegInfo.RegisterType = 1;
  dialogs.Then([](QDialog &box) { PressUnitListBox(box, QMessageBox::Ok); });
  // The editor returns 0 after the message; the box is the second one of this script, hence index
  // 1.
  EXPECT_EQ(forms::RunUnitListEditor(nullptr, *host->task, hooks), 0);
  EXPECT_EQ(FromQString(dialogs.texts.at(1)), NotSummaryUnitListText);
}

} // namespace
} // namespace units
