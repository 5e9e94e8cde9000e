// Values of selected unit-list cells carried into the other periods.
#include "datatools/batch/cell_periods_apply.h"

#include <gtest/gtest.h>

#include "datatools/batch/unit_recode_sets.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/datatools/forms/data_set_fixture.h"

namespace {

using runtime::testing::Press;

// Column of the unit list's cell B6 (从业人数) in python3-dbf's records.
constexpr std::size_t kStaffColumn = 10;

// Shorthands over the demo data: Select marks cells in the open task, while Staff reads the stored
// table's record, so the expectations judge what was written and not what the task holds in
// memory.
class CellPeriodsApplyTest : public datatoolstest::DataSetFixture {
protected:
  std::string Firm(int i) const { return demo.units[static_cast<std::size_t>(i)].code; }
  // The flag goes on the linked main cell, which need not be the named cell itself.
  void Select(const char *report, const char *cell, bool on = true) {
    taskmodel::FileReportOf(Task(), report)->CellByRef(cell)->LinkedMaincell()->Selected = on;
  }
  std::string Staff(const std::string &bbq, const std::string &code) {
    return RecordOf("main", "FMB", bbq, code).at(kStaffColumn);
  }
  // Seeking moves the table's cursor. A failed seek is reported but does not stop the test, and
  // the number returned is then that of whatever record is current.
  long RecordNumber(taskmodel::TRpDataset &units, const std::string &code) {
    EXPECT_TRUE(taskmodel::SeekUnitKeyInTable(units, Task().Context().CurrentBbq, code, "0", 18));
    return units.RecNo();
  }
};

TEST_F(CellPeriodsApplyTest, EachUnitKeepsItsOwnValuesOrAllTakeTheCurrentUnits) {
  GoToFirm();
  const std::string bbq = Task().Context().CurrentBbq;
  Select("FMB", "B6");
  // This cell lies in another report; the count of one below shows that its selection is left out.
  Select("ZCFZB", "B2");
  const std::vector<taskmodel::TDataCell *> cells = datatools::SelectedUnitReportCells(Task());
  ASSERT_EQ(cells.size(), 1u) << "only the unit list's cells";
  datatools::TEverySetRecode tables(form.Session().Calc());
  taskmodel::TRpDataset &units = *tables.CurrentUnitTable();
  const std::vector<long> records = {RecordNumber(units, Firm(1)), RecordNumber(units, Firm(2))};
  const std::string own1 = Staff(bbq, Firm(1)), own2 = Staff(bbq, Firm(2));
  // With equal values the checks below could not tell a unit's own value from its neighbour's.
  ASSERT_NE(own1, own2);

  EXPECT_GT(datatools::ApplyCellsToPeriods(Task(), units, cells, records, false), 0);
  for (const std::string &period : demo.periods) {
    EXPECT_EQ(Staff(period, Firm(1)), own1) << period;
    EXPECT_EQ(Staff(period, Firm(2)), own2) << period;
    EXPECT_NE(Staff(period, Firm(3)), own1) << "not selected";
  }
  // The fixed value is the current unit's (firm 1), the current period too.
  EXPECT_GT(datatools::ApplyCellsToPeriods(Task(), units, cells, {records[1]}, true), 0);
  // records[1] alone was passed, so firm 2 now holds own1 where it held own2 a moment ago.
  for (const std::string &period : demo.periods)
    EXPECT_EQ(Staff(period, Firm(2)), own1) << period;

  // The protected state is refused by an exception, not by a count of 0; the flag is lowered again
  // after the check.
  Task().Options().InProtect = true;
  EXPECT_THROW(datatools::ApplyCellsToPeriods(Task(), units, cells, records, false),
               rtl::Exception);
  Task().Options().InProtect = false;
}

TEST_F(CellPeriodsApplyTest, CommandWritesOneUnitWithoutAskingAndSaysWhenNothingWasWritten) {
  GoToFirm();
  Show("FMB");
  ASSERT_TRUE(Act("abatchUpdateCell").isEnabled());
  const std::string bbq = Task().Context().CurrentBbq;
  testsupport::TScriptedDialogs dialogs;
  // The answer is queued before the trigger, because the message box opens and closes inside it.
  dialogs.Then(Press(QMessageBox::Ok));
  Act("abatchUpdateCell").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), datatools::CellPeriodsNothingText);

  Select("FMB", "B6");
  const std::string own = Staff(bbq, Firm(1));
  dialogs.Then(Press(QMessageBox::Ok));
  Act("abatchUpdateCell").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), "完成");
  for (const std::string &period : demo.periods)
    EXPECT_EQ(Staff(period, Firm(1)), own) << period;
}

} // namespace
