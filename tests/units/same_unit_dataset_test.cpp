/*
 * Checks BuildSameUnitDataSet, which fills a target data set with the records of those units that
 * report in each of the chosen periods of a source set. The fixture builds a source called main,
 * copies its unit table to a target called same and fills in the build settings that the tests
 * share. After a build the tests read the target table and its Userinfo.ini back from disk. They
 * also check that a refused build leaves both alone and that a process already holding the target
 * open sees the new records.
 */
#include "units/records/same_unit_dataset.h"

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "tests/support/held_table.h"
#include "tests/support/temp_dir.h"
#include "units/record_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace units {
namespace {

// Unit A reports in 202301-- to 202303--, B in the first two, C in the last
// two; "d" is written in lower case and reports in all three.
samples::builder::BuiltTask SameUnitTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "SAMEUNIT";
  task.caption = "同户";
  task.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}}};
  task.units = {{"A", "总局", "", "9"},
                {"B", "分局", "A", "0"},
                {"C", "三局", "A", "0"},
                {"d", "四局", "A", "0"}};
  task.periods = {"202301--", "202302--", "202303--"};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    // No values means no record for that unit and period, so the source has 4 x 3 - 2 = 10
    // records.
    if ((unit.code == "B" && bbq == "202303--") || (unit.code == "C" && bbq == "202301--"))
      return {};
    return {unit.name};
  };
  return task;
}

using SameUnitRows = std::vector<std::pair<std::string, std::string>>;

class SameUnitDataSet : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), SameUnitTask());
    // The target set starts as a copy of main, so that a refused build has
    // records to lose.
    std::filesystem::create_directories(folder / "data" / "same");
    // Matching on the stem takes the table together with its companion files of the same name,
    // such as an index, and leaves the other files of main behind.
    for (const auto &entry : std::filesystem::directory_iterator(folder / "data" / "main"))
      if (entry.path().stem() == "UNITS")
        std::filesystem::copy_file(entry.path(),
                                   folder / "data" / "same" / entry.path().filename());
    build.DataRoot = fs::FromNative((folder / "data").string()) + "\\";
    build.UnitTableName = "UNITS";
    // Width opens the built table, so this can only follow BuildTask.
    build.UnitCodeWidth = Width();
    build.BbqKind = taskmodel::Pro_Type_month;
    build.OwnUnit = {"--", "A", "总局", "", "123"};
    // The build leaves opening the target to its caller; the main index tag is selected here as
    // part of that.
    build.OpenTarget = [](taskmodel::TRpDataset &table, const std::string &path) {
      table.OpenFile(path);
      table.SetTag(taskmodel::MainIndexTag);
    };
  }
  int Width() {
    taskmodel::TRpDataset table(engine);
    table.OpenFile(fs::FromNative((folder / "data" / "main" / "UNITS.dbf").string()));
    return table.FieldByName("USERID")->len;
  }
  SameUnitRows TargetRows() {
    // A new table object on each call reads what is on disk. No tag is selected, so the rows come
    // in the order they were written; that is how the tests can see the last period placed first.
    taskmodel::TRpDataset table(engine);
    table.OpenFile(fs::FromNative((folder / "data" / "same" / "UNITS.dbf").string()));
    SameUnitRows rows;
    for (table.GoTop(); !table.AtEnd(); table.NextRecord())
      rows.emplace_back(GetRecordBbq(table), GetRecordUserId(table));
    return rows;
  }
  std::string UserInfo() const {
    return fs::FromNative((folder / "data" / "same" / "Userinfo.ini").string());
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  xbase::Code4 engine;
  TSameUnitBuild build;
};

TEST_F(SameUnitDataSet, KeepsTheUnitsOfEveryPeriodLastPeriodFirstInUpperCase) {
  // B has no record in 202303-- and C none in 202301--, so only A and d are in all three periods,
  // and d is written as D. The last period comes first and the others follow in order: 202303--,
  // 202301--, 202302--.
  const SameUnitRows allThree = {{"202303--", "A"}, {"202303--", "D"}, {"202301--", "A"},
                                 {"202301--", "D"}, {"202302--", "A"}, {"202302--", "D"}};
  struct Case {
    std::vector<std::string> periods;
    SameUnitRows rows;
  } cases[] = {
      {{"202301--", "202302--", "202303--"}, allThree},
      {{}, allThree}, // every period of the source
      {{"202302--", "202303--"},
       {{"202303--", "A"},
        {"202303--", "C"},
        {"202303--", "D"},
        {"202302--", "A"},
        {"202302--", "C"},
        {"202302--", "D"}}},
      {{"202301--"}, {{"202301--", "A"}, {"202301--", "B"}, {"202301--", "D"}}},
  };
  // The cases build into the same target one after another, so each build must also replace the
  // records of the one before.
  for (const Case &c : cases) {
    BuildSameUnitDataSet(build, engine, "main", "same", c.periods);
    EXPECT_EQ(TargetRows(), c.rows) << c.periods.size();
  }
  taskmodel::TUserInfo info;
  taskmodel::ReadUserInfoFile(UserInfo(), info);
  EXPECT_EQ(info.UserId, "A");
  EXPECT_EQ(info.NSRSBH, "123");
  EXPECT_TRUE(taskmodel::ReadBoolValue(UserInfo(), taskmodel::OwnUnitFileSameUnitKey, false));
}

// A refused build leaves the target's records and its Userinfo.ini alone.
TEST_F(SameUnitDataSet, ARefusedBuildEmptiesNothing) {
  const SameUnitRows before = TargetRows();
  // Makes sure there are records to lose; with an empty target the comparison below would prove
  // nothing.
  ASSERT_EQ(before.size(), 10u);
  struct Case {
    std::string source;
    std::vector<std::string> periods;
    std::string message;
  } cases[] = {
      {"main", {"202301--", "202304--"}, ""}, // a period without records: silent
      {"same", {"202301--"}, SameUnitSelfText},
  };
  for (const Case &c : cases) {
    // The second case names the target as its own source, which would empty the records it is
    // about to read. Reaching ADD_FAILURE means that no exception came.
    try {
      BuildSameUnitDataSet(build, engine, c.source, "same", c.periods);
      ADD_FAILURE() << "built from " << c.source;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(TargetRows(), before);
    // The fixture copies no Userinfo.ini to the target, so its absence shows that the refusal came
    // before the file was written.
    EXPECT_FALSE(std::filesystem::exists(fs::ToNative(UserInfo())));
  }
}

// Another clerk's program holds the target table open while the set is
// built; it then reads the records the build left, and only those.
TEST_F(SameUnitDataSet, ASetBuiltWhileAnotherProcessHoldsTheTargetReachesIt) {
  // The check runs over the live records as the other process sees them: A and D for each of three
  // periods join to ADADAD. Any of the ten earlier records still live would lengthen the string,
  // and a new record not visible there would shorten it.
  testsupport::THeldTable other(fs::FromNative((folder / "data" / "same" / "UNITS.dbf").string()),
                                [](xbase::Data4 *d) {
                                  std::string seen;
                                  for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
                                    if (!xbase::d4deleted(d))
                                      seen += rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID")));
                                  return seen == "ADADAD";
                                });
  ASSERT_TRUE(other.Holding()) << "the other process could not open the table";
  BuildSameUnitDataSet(build, engine, "main", "same", {"202301--", "202302--", "202303--"});
  EXPECT_TRUE(other.Finish()) << "the other process did not read the built set";
}

} // namespace
} // namespace units
