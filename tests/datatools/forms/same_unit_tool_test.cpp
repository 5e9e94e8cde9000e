// The same-unit adjustment tool: the listed units, ticked, lose their unit
// records of every period in the same-unit set, while another program
// holds the table open; refusals change nothing.
#include "datatools/sameunits/same_unit_tool.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTableWidget>
#include <QTimer>

#include "datatools/forms/data_set_manager.h"
#include "datatools/forms/sameunits/same_unit_tool_form.h"
#include "datatools/same_unit_match.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/support/held_table.h"
#include "tests/support/pictures.h"
#include "units/records/record_fields.h"

namespace {

// A same-unit set of the demo's 30 units over three periods is current;
// the product list stands in for a list query whose first column holds
// unit codes.
class SameUnitToolTest : public datatoolstest::DataSetFixture {
protected:
  // The three calculation steps fill the new set before it becomes the current one, and the record
  // count of main is taken first, so that a test can show later that main did not change. The list
  // report then becomes a list query and gets both rows the tool must list and rows it must leave
  // out.
  void SetUp() override {
    DataSetFixture::SetUp();
    set = datatools::TDataSetManager(Task()).Add(datatools::SameUnitSet, "main");
    datatools::TSameBbhCalcFactory engine(Task());
    engine.Option.Periods = {"202410--", "202411--", "202412--"};
    engine.LoadPeriodUnits();
    engine.FindMatches();
    engine.ImportMatches(set);
    list = taskmodel::FileReportOf(Task(), "CPMX");
    auto zb = std::make_unique<taskmodel::TZb>();
    zb->Name = "id()";
    list->DataCells.front()->LinkedObject = std::move(zb);
    list->Kind = taskmodel::rkList;
    mainRecords = Records("main", "FMB").size();
    form.DataSets().ChangeDataset(set);
    // firm[0] stays empty, so that firm[n] is the demo's unit n.
    for (int i = 1; i <= 4; ++i)
      firm[i] = demo.units[static_cast<std::size_t>(i)].code;
    // A summary record under a listed firm's code stays.
    AppendRecord("FMB", {{"BBQ", "202411--"}, {"USERID", firm[1]}, {"BTYPE", "9"}});

    codeField = list->DataCells.front()->FieldName();
    const std::vector<std::vector<std::pair<std::string, std::string>>> rows = {
        {{codeField, firm[1]}},
        {{codeField, firm[2]}},
        {{codeField, firm[1]}},
        {{codeField, firm[3]}, {"ISHJ", "1"}},
        {{codeField, firm[4]}, {"OPTION", "1"}},
        {{codeField, ""}}};
    for (auto row : rows) {
      // The loop works on a copy because rows is const. The three key fields go in front, so
      // AppendRecord sets them before the unit code.
      row.insert(row.begin(), {{"BBQ", "202411--"}, {"USERID", "LIST"}, {"BTYPE", "0"}});
      AppendRecord("CPMX", row);
    }
  }
  // Writes to the report's table in the same-unit set, not in main. The fields are set in the
  // order given, between AppendStart and Post.
  void AppendRecord(const std::string &report,
                    const std::vector<std::pair<std::string, std::string>> &fields) {
    taskmodel::TRpDataset table(*Task().DataSets().TableEngine());
    table.OpenFile(TablePath(set, report));
    table.AppendStart(true);
    for (const auto &[field, value] : fields)
      table.SetFieldText(field, value);
    table.Post();
  }
  // The fixture owns the dataset and hands out a reference, which must outlive the tool built on
  // it. A second call replaces the dataset and leaves the earlier reference dangling, so a test
  // calls this once.
  taskmodel::TRpDataset &ListTable() {
    listTable = std::make_unique<taskmodel::TRpDataset>(*Task().DataSets().TableEngine());
    listTable->OpenFile(TablePath(set, "CPMX"));
    return *listTable;
  }
  // The unit's FMB records of the set, by unit type.
  std::map<std::string, int> UnitRecords(const std::string &code) {
    // Position 1 of a record is the unit code and position 2 its type. A type without records has
    // no entry, so indexing the returned map with "0" then gives 0 instead of failing.
    std::map<std::string, int> types;
    for (const auto &record : Records(set, "FMB"))
      if (record.size() > 2 && record[1] == code)
        ++types[record[2]];
    return types;
  }
  // Keeps the order of the rows and their duplicates, so a unit listed twice shows up twice.
  std::vector<std::string> ListedCodes(const datatools::TSameUnitTool &tool) {
    std::vector<std::string> codes;
    for (const auto &row : tool.Rows())
      codes.push_back(row.Code);
    return codes;
  }

  std::string set;
  std::string firm[5];
  taskmodel::TReport *list = nullptr;
  std::string codeField;
  std::size_t mainRecords = 0;
  std::unique_ptr<taskmodel::TRpDataset> listTable;
};

TEST_F(SameUnitToolTest, TickedUnitsLoseEveryPeriodWhileAnotherProgramHoldsTheTable) {
  ASSERT_TRUE(datatools::CanUseSameUnitTool(Task(), *list));
  datatools::TSameUnitTool tool(Task(), *list, ListTable());
  tool.Fill();
  // Total rows, rows marked by OPTION and rows without a code stay out.
  EXPECT_EQ(ListedCodes(tool), (std::vector<std::string>{firm[1], firm[2], firm[1]}));
  EXPECT_EQ(tool.TickedCount(), 3);
  // Row 1 is firm[2]. The rows left ticked, 0 and 2, both carry firm[1].
  tool.SetTicked(1, false);

  // Refused inside the operation: nothing goes.
  struct Refusal {
    // Each case pairs the state that must block the deletion with the step that undoes it, so the
    // next case meets its own obstacle alone.
    const char *what;
    std::function<void()> set, reset;
  };
  const Refusal refusals[] = {
      {"protected", [&] { Task().Options().InProtect = true; },
       [&] { Task().Options().InProtect = false; }},
      {"read-only login",
       [&] {
         Task().SetRegUser("clerk");
         Task().SetPasswordNeeded(true);
         Task().LoginUser.UserRole = 2;
       },
       [&] {
         Task().LoginUser.UserRole = 0;
         Task().SetPasswordNeeded(false);
         Task().SetRegUser("");
       }},
      {"not a same-unit set",
       [&] {
         // The tool was built while the same-unit set was current. Switching to main afterwards
         // must still stop it, or the deletion could reach the records of the linked set.
         form.DataSets().ChangeDataset("main");
         EXPECT_FALSE(datatools::CanUseSameUnitTool(Task(), *list));
       },
       [&] { form.DataSets().ChangeDataset(set); }},
  };
  for (const Refusal &r : refusals) {
    r.set();
    EXPECT_THROW(tool.DeleteTicked(), rtl::Exception) << r.what;
    r.reset();
  }
  // Three records of type 0, one for each period, show that none of the refused calls deleted a
  // part before it threw.
  EXPECT_EQ(UnitRecords(firm[1])["0"], 3);
  EXPECT_EQ(Records("main", "FMB").size(), mainRecords);

  testsupport::THeldTable other(TablePath(set, "FMB"), {});
  // Asserted before the deletion, since without a holder the next step would prove nothing about a
  // table that is in use.
  ASSERT_TRUE(other.Holding());
  // The result counts units, not rows: two ticked rows with the same code give 1.
  EXPECT_EQ(tool.DeleteTicked(), 1);
  EXPECT_TRUE(other.Finish());
  // Both rows of the deleted unit leave the list, while the unticked one remains.
  EXPECT_EQ(ListedCodes(tool), std::vector<std::string>{firm[2]});
  // The whole map is compared, so this shows two things at once: the type 0 records are gone in
  // all three periods, and the summary record under the same code is still there.
  EXPECT_EQ(UnitRecords(firm[1]), (std::map<std::string, int>{{"9", 1}}));
  // firm[2] was unticked, firm[3] stands only on a total row and firm[4] only on a row marked by
  // OPTION, so all three keep their records.
  for (int i = 2; i <= 4; ++i)
    EXPECT_EQ(UnitRecords(firm[i])["0"], 3) << firm[i];
  // 30 units over 3 periods make 90 records; the appended summary record makes 91, and the 3
  // deleted ones leave 88.
  EXPECT_EQ(Records(set, "FMB").size(), 88u);
  EXPECT_EQ(Records("main", "FMB").size(), mainRecords) << "the linked set is untouched";
}

TEST_F(SameUnitToolTest, TheMainWindowOffersTheToolOnAListQueryOfASameUnitSet) {
  list->IsVisible = true;
  Show("CPMX");
  form.UpdateActionStates();
  EXPECT_TRUE(Act("aSamebbhTool").isEnabled());
  bool seen = false;
  // The wait window of the filling runs first; look until the tool is up.
  QTimer poll;
  // The command runs its window before trigger() returns, so the window can only be inspected and
  // closed from a timer that fires meanwhile.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *f = dynamic_cast<datatools::TSameUnitToolForm *>(w); f && f->isVisible()) {
        // Stopped first, so that a later tick cannot enter this block again while the picture is
        // taken.
        poll.stop();
        seen = true;
        EXPECT_EQ(f->Grid()->rowCount(), 3);
        EXPECT_TRUE(testsupport::SavePicture(*f, "TSameUnitToolForm"));
        f->accept();
      }
  });
  poll.start(20);
  Act("aSamebbhTool").trigger();
  // Without this a window that never appeared would go unnoticed, as the checks inside the timer
  // would simply not have run.
  ASSERT_TRUE(seen);

  // The window's buttons: untick, delete, refill.
  datatools::TSameUnitTool tool(Task(), *list, ListTable());
  tool.Fill();
  datatools::TSameUnitToolForm window(tool);
  QTableWidget &grid = *window.Grid();
  // Still three rows: accepting the first window deleted nothing.
  ASSERT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(gbk::FromQString(grid.horizontalHeaderItem(0)->text()), datatools::DeleteTickCaption);
  // Column 0 holds the tick, and row 1 is firm[2].
  grid.item(1, 0)->setCheckState(Qt::Unchecked);
  testsupport::TScriptedDialogs dialogs;
  // The answer has to be queued before the trigger, because the question is asked while the action
  // is still running.
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  window.DeleteAction()->trigger();
  EXPECT_EQ(grid.rowCount(), 1);
  // Refilling lists every unit still in the query again, ticked.
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  window.RefillAction()->trigger();
  // The deletion took records out of FMB but left the rows of the list query alone, so firm[1] is
  // listed twice again beside firm[2].
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.item(1, 0)->checkState(), Qt::Checked);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), datatools::DeleteTickedQuestion);
  // Refilling brings back the rows only; the deleted unit records stay deleted.
  EXPECT_EQ(UnitRecords(firm[1]), (std::map<std::string, int>{{"9", 1}}));
  EXPECT_EQ(UnitRecords(firm[2])["0"], 3);
  EXPECT_EQ(Task().DataSetName, set);
}

} // namespace
