/*
 * Checks how units recorded in a task's report table are copied into a separate user list. The
 * fixture builds a small task and a list that holds only part of its units, opens both tables and
 * picks the contact fields. The tests then run the extraction, or the choice of contact cells, and
 * read the outcome back from the list by code and type. The list works on one current record, so a
 * unit has to be located before its fields are read or changed.
 */
#include "units/list/unit_extraction.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/temp_dir.h"
#include "units/list/user_list.h"
#include "units/records/data_module.h"

namespace units {
namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// A unit report with a name, a telephone and an e-mail cell; R00 is the own
// unit.
samples::builder::BuiltTask ExtractionTask() {
  samples::builder::BuiltTask task;
  task.name = "EXTRACT";
  task.reports = {BuiltReport{"UNITS",
                              "单位",
                              taskmodel::rkFixed,
                              {{"名称", taskmodel::dtChar, 40, 0},
                               {"联系电话", taskmodel::dtChar, 18, 0, "", "", "联系电话"},
                               {"户数", taskmodel::dtNumeric, 6, 0},
                               {"E-Mail", taskmodel::dtChar, 30, 0, "", "", "E-Mail"}},
                              {}}};
  // C0000001 has eight characters, which the task can store but a list of width 6 cannot. A02 sits
  // one level deeper than B01, so direct children of R00 can be told from the rest.
  task.units = {{"R00", "总局", "", "9"},        {"A00", "一分局", "R00", "9"},
                {"A01", "企业甲", "A00", "0"},   {"A02", "企业乙", "A00", "0"},
                {"B01", "直属企业", "R00", "0"}, {"C0000001", "代码太长", "R00", "0"}};
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    return {unit.name, "010-" + unit.code, "1", unit.code + "@mail"};
  };
  return task;
}

class UnitExtraction : public ::testing::Test {
protected:
  void SetUp() override {
    const auto folder = samples::builder::BuildTask(dir.path(), ExtractionTask());
    task.OpenFolder(fs::FromNative(folder.string()), true);
    unitTable.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
    unitTable.SetTag(taskmodel::MainIndexTag);
    // The list is narrower than the report's code field.
    samples::builder::WriteUserList(
        dir.path() / "userlist.dbf",
        {{"R00", "总局", "", "9"}, {"A00", "一分局", "R00", "9"}, {"A01", "旧名", "A00", "0"}}, 6);
    list.Open(fs::FromNative((dir.path() / "userlist.dbf").string()), false);
    // The rewrite applies to the current record, hence the Locate first. A starting count of 4
    // makes the later rise visible: A02 is new under A00, so extraction must leave 5.
    list.Locate("A00", "9");
    taskmodel::RewriteCurrentRecord(list.Table(), [&] { list.SetYsbhs(4); });
    // 户数 is numeric and is no contact choice, so three of the four cells remain.
    const std::vector<TContactCell> cells =
        ContactCellChoices(*taskmodel::FileReportOf(task, "UNITS"));
    EXPECT_EQ(cells.size(), 3u) << "the character cells";
    // PresetContactCell gives -1 when no title matches. The cast turns that into a huge index, and
    // at() then throws instead of reading outside the vector.
    options.OwnCode = "R00";
    options.TelField =
        cells.at(static_cast<std::size_t>(PresetContactCell(cells, TContactKind::Telephone))).Field;
    options.MailField =
        cells.at(static_cast<std::size_t>(PresetContactCell(cells, TContactKind::Email))).Field;
  }
  std::string Unit(const std::string &code, const std::string &type) {
    if (!list.Locate(code, type))
      return "(none)";
    return list.GetUpid() + "/" + list.GetUserName() + "/" + list.GetTel1() + "/" +
           list.GetEmail() + "/" + std::to_string(list.GetYsbhs());
  }

  // Members are destroyed in reverse order, so the tables and the task go before the folder
  // object, and the task goes before the loader it points to.
  testsupport::TempDir dir;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  taskmodel::TRpDataset unitTable{dm().CBEngine1};
  TUserList list{6};
  TExtractOptions options;
};

TEST_F(UnitExtraction, ContactCellsArePresetByTheWordsOfTheirTitles) {
  const std::vector<TContactCell> cells = {
      {"名称", "B2"}, {"办公PHONE", "B3"}, {"传真号", "B4"}, {"电邮地址", "B5"}};
  EXPECT_EQ(PresetContactCell(cells, TContactKind::Telephone), 1);
  EXPECT_EQ(PresetContactCell(cells, TContactKind::Fax), 2);
  EXPECT_EQ(PresetContactCell(cells, TContactKind::Email), 3);
  EXPECT_EQ(PresetContactCell({{"名称", "B2"}}, TContactKind::Fax), -1);
}

TEST_F(UnitExtraction, UnitsAreFoundAtTheListsCodeWidthAndNewOnesRaiseTheirParentsDueCount) {
  // R00, A00 and A01 are in the list beforehand; only A02 and B01 add records, so 3 + 2 gives the
  // 5 counted below.
  EXPECT_EQ(ExtractUnits(list, unitTable, "202401--", options), 5)
      << "a code wider than the list is left out";
  EXPECT_EQ(Unit("A01", "0"), "A00/企业甲/010-A01/A01@mail/0") << "overwritten, not doubled";
  EXPECT_EQ(Unit("A02", "0"), "A00/企业乙/010-A02/A02@mail/0");
  EXPECT_EQ(Unit("A00", "9"), "R00/一分局/010-A00/A00@mail/5");
  EXPECT_EQ(Unit("B01", "0"), "R00/直属企业/010-B01/B01@mail/0");
  ASSERT_TRUE(list.Locate("R00", "9"));
  EXPECT_EQ(list.GetYsbhs(), 1) << "a blank due count becomes 1";
  EXPECT_EQ(list.Table().RecordCount(), 5);

  // Again without overwriting: nothing is written or counted.
  options.Overwrite = false;
  EXPECT_EQ(ExtractUnits(list, unitTable, "202401--", options), 0);
  EXPECT_EQ(ExtractUnits(list, unitTable, "209901--", options), 0);
}

TEST_F(UnitExtraction, OnlyDirectChildrenAndAStoppedWalkKeepWhatWasWritten) {
  options.OnlyDirectChildren = true;
  options.TelField.clear();
  options.MailField.clear();
  // R00 has two direct children that fit the list, A00 and B01.
  EXPECT_EQ(ExtractUnits(list, unitTable, "202401--", options), 2);
  EXPECT_EQ(Unit("B01", "0"), "R00/直属企业///0") << "no contact cell chosen";
  EXPECT_EQ(Unit("A02", "0"), "(none)");

  options.OnlyDirectChildren = false;
  int records = 0;
  // The callback agrees on calls 1 to 3 and refuses on call 4, which ends the walk: three units
  // are written while the counter stands at 4.
  EXPECT_EQ(ExtractUnits(list, unitTable, "202401--", options, [&] { return ++records <= 3; }), 3);
  EXPECT_EQ(records, 4);
}

} // namespace
} // namespace units
