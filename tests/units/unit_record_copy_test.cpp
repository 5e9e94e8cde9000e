/*
 * Copies the records of a small built task into a second data set and checks what arrives there.
 * The fixture builds and opens the task, keeps its three source tables open and runs each copy
 * through one helper, while the helpers that read or change the target open its tables afresh.
 * Tests set the ask callback before copying, because its replies decide what happens to units the
 * target already has. Record numbers gather in a fixture member across copies.
 */
#include "units/records/unit_record_copy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/held_table.h"
#include "tests/support/temp_dir.h"
#include "units/records/data_module.h"
#include "units/records/record_search.h"

namespace units {
namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

class UnitRecordCopy : public ::testing::Test {
protected:
  void SetUp() override {
    samples::builder::BuiltTask built;
    built.name = "COPY";
    built.reports = {
        BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        BuiltReport{"ZCB", "资产", taskmodel::rkFixed, {{"资产", taskmodel::dtNumeric, 14, 2}}, {}},
        BuiltReport{
            "MXB", "明细", taskmodel::rkPlanar, {{"金额", taskmodel::dtNumeric, 14, 2}}, {}}};
    built.units = {
        {"R00", "总局", "", "9"}, {"A01", "企业甲", "R00", "0"}, {"A02", "企业乙", "R00", "0"}};
    built.periods = {"202401--"};
    // Each record gets one value: the unit's name in UNITS and 1 elsewhere, so a target value
    // changed to 99 shows whether it was overwritten.
    built.values = [](const BuiltReport &report, const BuiltUnit &unit,
                      const std::string &) -> std::vector<std::string> {
      return {report.name == "UNITS" ? unit.name : "1"};
    };
    built.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                          const std::string &) -> std::vector<std::vector<std::string>> {
      // Two detail rows per unit give the 2 in the texts that Held returns.
      return {{"10"}, {"20"}};
    };
    folder = samples::builder::BuildTask(dir.path(), built);
    task.OpenFolder(fs::FromNative(folder.string()), true);
    for (const char *name : {"UNITS", "ZCB", "MXB"}) {
      auto table = std::make_unique<taskmodel::TRpDataset>(dm().CBEngine1);
      table->OpenFile(
          fs::FromNative((folder / "data" / "main" / (std::string(name) + ".dbf")).string()));
      table->SetTag(taskmodel::MainIndexTag);
      // The entry only borrows the table. Moving the unique_ptr into sources leaves the table at
      // its address, so the pointer stays good.
      reports.push_back({taskmodel::FileReportOf(task, name), table.get()});
      sources.push_back(std::move(table));
    }
    options.UnitCodeWidth = task.Options().Option.UnitCodeWidth();
  }
  std::string Target(const std::string &set) const {
    return fs::FromNative((folder / "data" / set).string()) + "\\";
  }
  void Copy(const std::string &set) {
    // reports[0] is UNITS because SetUp opens that table first. recNos is not cleared here, so a
    // second copy in one test adds to it.
    CopyUnitRecordsToDataset("202401--", Target(set), reports, reports[0], options, dm().CBEngine1,
                             ask, recNos);
  }
  // "<ZCB value>/<MXB rows>" of the unit in the set's tables.
  std::string Held(const std::string &set, const std::string &unit) {
    std::string text;
    for (const char *name : {"ZCB", "MXB"}) {
      taskmodel::TRpDataset table(dm().CBEngine1);
      table.OpenFile(Target(set) + name + ".dbf");
      table.SetTag(taskmodel::MainIndexTag);
      // The type is fixed at 0, so this serves A01 and A02 but not R00, which has type 9.
      const std::vector<long> rows =
          taskmodel::UnitRecordNumbers(table, "202401--", unit, "0", options.UnitCodeWidth);
      if (std::string(name) == "ZCB") {
        // The comma operator moves to the unit's record before the field is read; a unit without a
        // record gives a dash.
        text +=
            rows.empty() ? "-" : (table.GotoBookmark(rows[0]), rtl::Trim(table.GetFieldText("B2")));
        text += "/";
      } else {
        text += std::to_string(rows.size());
      }
    }
    return text;
  }
  void SetTargetValue(const std::string &set, const std::string &unit, const std::string &value) {
    taskmodel::TRpDataset table(dm().CBEngine1);
    table.OpenFile(Target(set) + "ZCB.dbf");
    table.SetTag(taskmodel::MainIndexTag);
    // A failing ASSERT_TRUE leaves only this helper, not the test that called it.
    ASSERT_TRUE(SeekUnitRecord(table, "202401--", unit, "0", options.UnitCodeWidth));
    taskmodel::RewriteCurrentRecord(table, [&] { table.SetFieldText("B2", value); });
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  taskmodel::TReportFileLoader loader;
  // The task takes the loader's address, so the loader is declared before it and destroyed after
  // it.
  taskmodel::TTask task{&loader};
  // Owns the tables that the entries in reports point to.
  std::vector<std::unique_ptr<taskmodel::TRpDataset>> sources;
  std::vector<TCopiedReport> reports;
  taskmodel::TReportTableOptions options;
  TOverwriteQuestion ask;
  std::vector<long> recNos;
  std::vector<std::string> asked;
};

TEST_F(UnitRecordCopy, NewUnitsAreCopiedWithoutAQuestionIntoANewFolder) {
  ask.Ask = [&](const std::string &message) {
    asked.push_back(message);
    return TOverwriteReply{};
  };
  Copy("Main_PH");
  EXPECT_TRUE(asked.empty());
  // One number for each of the three units, not one for each table or row.
  EXPECT_EQ(recNos.size(), 3u);
  EXPECT_EQ(Held("Main_PH", "A01"), "1/2");
  EXPECT_EQ(Held("Main_PH", "A02"), "1/2");
}

TEST_F(UnitRecordCopy, AnswersDecideForExistingUnitsAndCopiedUnitsLoseRowsTheSourceLacks) {
  // The target now holds the same units as the source, so each of them raises a question.
  std::filesystem::copy(folder / "data" / "main", folder / "data" / "Main_PH");
  SetTargetValue("Main_PH", "A01", "99");
  SetTargetValue("Main_PH", "A02", "98");
  // The source no longer has A02's rows.
  taskmodel::DeleteUnitRecords(*sources[2], "202401--", "A02", "0", options.UnitCodeWidth);

  // A reply says first whether to overwrite, then whether to go on without asking. They are used
  // from the front: A01 is kept, A02 overwritten and R00 kept.
  std::vector<TOverwriteReply> replies = {{false, false}, {true, false}, {false, false}};
  ask.Ask = [&](const std::string &message) {
    asked.push_back(message);
    const TOverwriteReply reply = replies.front();
    replies.erase(replies.begin());
    return reply;
  };
  Copy("Main_PH");
  EXPECT_EQ(asked, (std::vector<std::string>{"用户：\"企业甲\"的数据存在，是否覆盖此用户的数据？",
                                             "用户：\"企业乙\"的数据存在，是否覆盖此用户的数据？",
                                             "用户：\"总局\"的数据存在，是否覆盖此用户的数据？"}));
  EXPECT_EQ(Held("Main_PH", "A01"), "99/2") << "ignored, rows and all";
  // The 98 gives way to the source's 1, and both detail rows go because the source has none left
  // for A02.
  EXPECT_EQ(Held("Main_PH", "A02"), "1/0");
  EXPECT_EQ(recNos.size(), 1u) << "one record number per copied unit";

  // Overwrite without asking again.
  asked.clear();
  replies = {{true, true}};
  Copy("Main_PH");
  // The reply to the first question also covers the two units after it.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(Held("Main_PH", "A01"), "1/2");
  // One number is left from the first copy and this one adds three.
  EXPECT_EQ(recNos.size(), 4u);
}

TEST_F(UnitRecordCopy, ATargetRecordHeldByAnotherProgramStopsTheCopyWithItsMessage) {
  std::filesystem::copy(folder / "data" / "main", folder / "data" / "Main_PH");
  SetTargetValue("Main_PH", "A01", "99");
  long held = 0;
  {
    taskmodel::TRpDataset table(dm().CBEngine1);
    table.OpenFile(Target("Main_PH") + "ZCB.dbf");
    table.SetTag(taskmodel::MainIndexTag);
    // The number is looked up in a scope of its own, so this table object is gone before the
    // holder locks the record.
    held =
        taskmodel::UnitRecordNumbers(table, "202401--", "A01", "0", options.UnitCodeWidth).front();
  }
  testsupport::THeldTable holder(Target("Main_PH") + "ZCB.dbf", {},
                                 testsupport::THeldTable::LockRecord(held));
  ASSERT_TRUE(holder.Holding());
  xbase::Code4 &engine = dm().CBEngine1;
  const int attempts = engine.LockAttempts;
  // With a single attempt the copy gives up on the locked record without retrying. The old count
  // is put back below because the engine belongs to dm() and not to this test.
  engine.LockAttempts = 1;
  ask.Ask = [](const std::string &) { return TOverwriteReply{true, true}; };
  // EXPECT_THROW does not leave the test on failure, so the attempts are restored either way.
  EXPECT_THROW(Copy("Main_PH"), rtl::Exception);
  engine.LockAttempts = attempts;
  EXPECT_TRUE(holder.Finish());
  EXPECT_EQ(Held("Main_PH", "A01"), "99/2") << "the held record kept its value";
}

} // namespace
} // namespace units
