// The unit pane's marks, selections and returned-data marks on the demo
// task whose unit report carries the mark cells, through their commands.
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidgetItem>

#include "runtime/unitpanel/unit_marks.h"
#include "runtime/unitpanel/unit_panel.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/model_constants.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "units/forms/list/rp_tree.h"

namespace runtime::testing {
namespace {

// The mark cells of the unit report, with their widths.
constexpr std::pair<const char *, int> kMarkCells[] = {{"疑似填报有误企业", 2},
                                                       {"是否参与BI分析", 1},
                                                       {"是否修改过", 1},
                                                       {"BACKUSER", 20},
                                                       {"BACKUPDATE", 1}};

// Extends the demo's unit report with the five mark cells and offers short ways to read and write
// unit records past the commands, so that a test can prepare a state or check what a command
// stored.
class UnitMarks : public TCommandFixture {
protected:
  UnitMarks() {
    samples::builder::BuiltReport &units = demo.reports.front();
    // The row count is taken before the mark rows are added, because the demo's own value function
    // supplies texts only for these rows.
    const std::size_t plain = units.rows.size();
    for (const auto &[title, width] : kMarkCells)
      units.rows.push_back({title, taskmodel::dtChar, width, 0, "", "", title});
    // The new function holds a copy of the old one, made before the assignment, so it calls the
    // old one and not itself. It pads a unit's texts with five empty ones, one for each mark cell:
    // 8 plain rows would give 13 texts. A result without texts stays empty.
    demo.values = [values = demo.values, plain, name = units.name](
                      const samples::builder::BuiltReport &report,
                      const samples::builder::BuiltUnit &unit, const std::string &bbq) {
      std::vector<std::string> texts = values(report, unit, bbq);
      if (report.name == name && !texts.empty())
        texts.resize(plain + std::size(kMarkCells));
      return texts;
    };
  }

  taskmodel::TRpDataset &UnitTable() {
    return Book().TableOf(*taskmodel::FileReportOf(Task(), Task().UnitReportName))->Table();
  }
  // Moves the table to the record before reading. EXPECT is used because a function that returns a
  // string cannot contain an ASSERT.
  std::string Field(long record, const std::string &field) {
    EXPECT_TRUE(UnitTable().GotoRecNo(record));
    return UnitTable().GetFieldText(field);
  }
  // Locks the record before the change and flushes it before unlocking. The list on screen is not
  // told, so a test that depends on it must refresh it.
  void Write(long record, const std::string &field, const std::string &text) {
    taskmodel::TRpDataset &units = UnitTable();
    ASSERT_TRUE(units.GotoRecNo(record));
    units.RecordLock();
    units.SetFieldText(field, text);
    units.Handle()->FlushRecord();
    units.Unlock();
  }
  // The installation of area "000000", where the marks are offered.
  void AtTopArea() { Task().RegInfo.UserId = "000000"; }
  // Passing false first gives the units picked in the current view; the tests pass true where they
  // need every unit whatever is selected.
  std::vector<long> Selected() { return Book().SelectedUnitRecords(false, false); }
  std::string Status0() { return gbk::FromQString(form.StatusPanel(0)->text()); }
};

// One mark with its two commands. The field is a function because its name is known only from the
// context of the running task, and "on" is the text the field holds once the mark is set.
struct TPair {
  const char *set, *unset;
  std::function<std::string(taskmodel::TTaskContext &)> field;
  const char *on;
};

// If the changed mark came later, it would already be set by the others, and the check that its
// set command is still enabled would fail.
const std::vector<TPair> &Pairs() {
  static const std::vector<TPair> pairs = {
      // Setting the other marks marks the unit changed too, so it comes first.
      {"aSetMarkChanged", "aClearIsChangeMark",
       [](taskmodel::TTaskContext &c) { return c.ModifiedMarkFieldName(); }, "1"},
      {"aSetErrorBBH", "aUnSetErrorBBH",
       [](taskmodel::TTaskContext &c) { return c.SuspectFieldName(); }, "01"},
      {"aSetQMark", "aUnSetQMark", [](taskmodel::TTaskContext &c) { return c.BiMarkFieldName(); },
       "1"},
  };
  return pairs;
}

TEST_F(UnitMarks, MarksShowOnlyAtTheTopAreaWithAllThreeCells) {
  // Visibility is decided when this is called, so it has to run again after the area has changed.
  UpdateMarkActions(form);
  EXPECT_FALSE(Act("aSetQMark").isVisible()) << "own unit of area 330110";
  AtTopArea();
  UpdateMarkActions(form);
  for (const TPair &pair : Pairs())
    EXPECT_TRUE(Act(pair.set).isVisible() && Act(pair.unset).isVisible()) << pair.set;
  EXPECT_FALSE(Act("aQueryexport").isVisible());
  EXPECT_EQ(gbk::FromQString(Act("aSetMarkChanged").text()), "设置为\"曾修改过\"");
  // Opening the list's menu decides as well.
  auto *menu = form.Units().Grid().findChild<QMenu *>(QStringLiteral("PopupMenu3"));
  ASSERT_NE(menu, nullptr);
  // popup() returns at once, unlike exec(), so the test can look at the actions while the menu is
  // open and then hide it.
  menu->popup(form.mapToGlobal(QPoint(40, 40)));
  EXPECT_TRUE(Act("aSetErrorBBH").isVisible());
  EXPECT_TRUE(testsupport::SavePicture(*menu, "unit_list_menu_marks"));
  menu->hide();
}

TEST_F(UnitMarks, OneUnitEnablesOnlyTheCommandThatChangesIt) {
  AtTopArea();
  // The user picks the first firm in the list.
  const std::vector<TUnitListEntry> &rows = form.Units().Model().Rows();
  // The firm is searched by its code, so the test does not depend on the list's sorting. at()
  // throws past the end, which stops the loop if the firm is not listed.
  int row = 0;
  while (rows.at(static_cast<std::size_t>(row)).UnitId != demo.units[1].code)
    ++row;
  form.Units().Grid().selectRow(row);
  ASSERT_EQ(Task().Context().CurrentUnitId, demo.units[1].code);
  ASSERT_EQ(Selected().size(), 1u);
  const long firm = Selected().front();
  testsupport::TScriptedDialogs dialogs;
  // A single Yes is queued for three commands, so a question from either of the other two would
  // find no answer waiting.
  dialogs.Then(Press(QMessageBox::Yes));
  for (const TPair &pair : Pairs()) {
    const std::string field = pair.field(Task().Context());
    ASSERT_FALSE(field.empty()) << pair.set;
    // Enabling follows the stored mark: before the command only "set" is possible, and after it
    // only "unset". Each look needs a fresh update, as the state is worked out in this call.
    UpdateMarkActions(form);
    EXPECT_TRUE(Act(pair.set).isEnabled()) << pair.set;
    EXPECT_FALSE(Act(pair.unset).isEnabled()) << pair.set;
    Act(pair.set).trigger();
    EXPECT_EQ(Field(firm, field), pair.on) << pair.set;
    UpdateMarkActions(form);
    EXPECT_FALSE(Act(pair.set).isEnabled()) << pair.set;
    EXPECT_TRUE(Act(pair.unset).isEnabled()) << pair.set;
  }
  EXPECT_TRUE(Task().Context().IsSuspectUnit(demo.units[1].code));
  // Only the changed mark asks first, and one unit gets no batch report.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), MarkChangedQuestion);
  // A No leaves the mark alone.
  dialogs.Then(Press(QMessageBox::No));
  // The question is answered with No, so the field must still hold the "1" written in the loop.
  Act("aClearIsChangeMark").trigger();
  EXPECT_EQ(Field(firm, Task().Context().ModifiedMarkFieldName()), "1");
}

TEST_F(UnitMarks, SelectedUnitsAreMarkedTogether) {
  AtTopArea();
  Act("aGridSelectBase").trigger();
  const std::vector<long> base = Selected();
  EXPECT_EQ(base.size(), 30u);
  EXPECT_EQ(Status0(), "选择户数：30");
  // With 30 units selected both commands of each pair are offered, whereas a single unit enables
  // only the one that would change it.
  UpdateMarkActions(form);
  for (const TPair &pair : Pairs())
    EXPECT_TRUE(Act(pair.set).isEnabled() && Act(pair.unset).isEnabled()) << pair.set;
  testsupport::TScriptedDialogs dialogs;
  // Each batch command ends with one report, so two commands need two answers.
  dialogs.Then(Press(QMessageBox::Ok)).Then(Press(QMessageBox::Ok));
  Act("aSetErrorBBH").trigger();
  Act("aSetQMark").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), BatchMarksDoneText);
  const std::string suspect = Task().Context().SuspectFieldName();
  const std::string bi = Task().Context().BiMarkFieldName();
  // Goes through every unit, not just the selected ones, to show that the units outside the
  // selection were left without marks.
  for (long record : Book().SelectedUnitRecords(true, false)) {
    const bool isBase = std::find(base.begin(), base.end(), record) != base.end();
    EXPECT_EQ(Field(record, suspect), isBase ? "01" : "") << record;
    EXPECT_EQ(Field(record, bi), isBase ? "1" : "") << record;
  }
  EXPECT_EQ(Task().Context().SuspectUnits.Count(), 30);

  Act("aClearSelect").trigger();
  EXPECT_EQ(Status0(), "选择户数：0");
  Act("aGridSelectAll").trigger();
  EXPECT_EQ(Selected().size(), Book().SelectedUnitRecords(true, false).size());
  // Hovering over the list tells the count again.
  form.StatusPanel(0)->clear();
  // The move is sent to the viewport because that is the widget of a table view which receives
  // mouse events. sendEvent handles it before returning, so the panel can be read on the next
  // line.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(form.Units().Grid().viewport(), &move);
  EXPECT_EQ(Status0(), "选择户数：" + std::to_string(Selected().size()));
}

TEST_F(UnitMarks, ReturnedDataIsSelectedAndCleared) {
  const std::vector<long> all = Book().SelectedUnitRecords(true, false);
  // The two field names are read from the context right after this call, which has to fill them
  // first.
  Task().Context().LoadReturnedDataFields();
  const std::string user = Task().Context().BackUserField;
  const std::string updated = Task().Context().BackUpdateField;
  ASSERT_FALSE(user.empty());
  // A summary unit never counts as returned data.
  const long summary = all.front();
  ASSERT_EQ(Field(summary, taskmodel::BtypeField), "9");
  // Three situations are set up: a summary unit with a user, a firm with a user only, and a firm
  // with a user and the update mark. The first command must find the two firms, the second only
  // the last one.
  Write(summary, user, "张三");
  Write(all[1], user, "张三");
  Write(all[2], user, "李四");
  Write(all[2], updated, "1");
  form.RefreshUnitList();
  struct TCase {
    const char *command;
    std::vector<long> selected;
  } cases[] = {{"aGridSelectBackUser", {all[1], all[2]}}, {"aGridSelectBackUserUpdate", {all[2]}}};
  for (const TCase &c : cases) {
    Act(c.command).trigger();
    EXPECT_EQ(Selected(), c.selected) << c.command;
  }
  // Only the last firm is selected at this point, yet the marks of all three records have to be
  // gone, the summary unit's included.
  Act("aClearBackData").trigger();
  for (long record : {summary, all[1], all[2]}) {
    EXPECT_EQ(Field(record, user), "") << record;
    EXPECT_EQ(Field(record, updated), "") << record;
  }
  Act("aClearSelect").trigger();
  Act("aGridSelectBackUser").trigger();
  EXPECT_EQ(Status0(), "选择户数：0");
}

TEST_F(UnitMarks, TreeTicksFollowTheCurrentNode) {
  form.findChild<QToolButton *>(QStringLiteral("BtnTreeView"))->click();
  units::forms::TRpTree &tree = form.Units().Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  // The own unit, a district office of ten firms.
  QTreeWidgetItem *root = tree.topLevelItem(0);
  // The root has ten firms below it. Selecting all nodes ticks 11 with the root; children and
  // descendants both give 10, as no firm has units of its own; from a firm, its siblings and
  // itself make 10.
  struct TCase {
    const char *command;
    bool onFirm;
    std::size_t ticked;
  } cases[] = {{"aSelectAllNode", false, 11},
               {"aSelectChildren", false, 10},
               {"aSelectdescendant", false, 10},
               {"aSelectBrother", true, 10}};
  for (const TCase &c : cases) {
    // Ticks are cleared before each case so that the counts do not add up from one command to the
    // next.
    Act("aDeselectAllNode").trigger();
    EXPECT_TRUE(tree.SelectedRecNos.empty()) << c.command;
    tree.setCurrentItem(c.onFirm ? root->child(0) : root);
    Act(c.command).trigger();
    EXPECT_EQ(tree.SelectedRecNos.size(), c.ticked) << c.command;
  }
  // Batch commands act on the ticked units.
  EXPECT_EQ(Selected().size(), 10u);
}

} // namespace
} // namespace runtime::testing
