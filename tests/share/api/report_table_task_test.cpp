/*
 * Runs a task opened from a generated folder through the life of its report tables. The fixture
 * writes a project and one RPF report to a temporary folder and lets a TTask with a file loader
 * open it. The tests fetch that report by name as a TFileTaskReport and look at the table that
 * SelectDataSet, OpenTable or DatasetOf gives for it. Values pass through the report's data cells:
 * SetValue fills a cell, SaveRecord stores the cells under a record key and LoadRecord brings them
 * back.
 */
#include "taskmodel/task/report_file_loader.h"

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tests/support/rpf_builder.h"
#include "tests/support/task_prj_builder.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using namespace testsupport;

// A fixed report of one row: a label, then a numeric and a text cell.
RpfFields OneRowFixedReport() {
  RpfFields f;
  f.kindCode = 0;
  f.extProps = {CanonicalExtProps(false)};
  f.fontNames = {"宋体"};
  f.rows = 1;
  f.cols = 3;
  RpfPosition label;
  label.main.props = CanonicalCellStyleProps();
  label.main.text = "金额";
  f.positions.push_back(label);
  for (std::uint8_t type : {std::uint8_t(1), std::uint8_t(3)}) {
    RpfPosition data;
    data.main.kind = 0;
    data.main.props = CanonicalDataCellProps(type);
    // The id is the list's size before the append. The label already sits at index 0, so the
    // numeric cell gets 1 and the text cell gets 2.
    data.main.data.id = static_cast<std::int32_t>(f.positions.size());
    data.main.data.type = type;
    f.positions.push_back(data);
  }
  return f;
}

// A task whose one data report, ZCB, is its unit list.
class ReportTablesOfATask : public ::testing::Test {
protected:
  // The report file has to carry the name listed in the project and be on disk before OpenFolder
  // runs, so the order is project, report, open.
  void SetUp() override {
    PrjFields prj;
    prj.reports = {"ZCB"};
    prj.unitReport = "ZCB";
    auto folder = MakeTaskFolder(dir.path(), "TEST", BuildTaskPrj(prj), {});
    WriteFileBytes(folder / "_Reports" / "ZCB.RPF", BuildRpf(OneRowFixedReport()));
    task.OpenFolder(fs::FromNative(folder.string()), true);
  }

  // Members are destroyed in reverse order: the task goes first, then the loader it points to,
  // then the folder that holds the open table files.
  TempDir dir;
  TReportFileLoader loader;
  TTask task{&loader};
};

TEST_F(ReportTablesOfATask, DataReportsOpenTheirTablesInTheCurrentDataSet) {
  auto *zcb = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName("ZCB"));
  ASSERT_NE(zcb, nullptr);

  task.DataSets().SelectDataSet("main");
  // The pointer is tested before IsOpen, and the assertion stops the test here because the later
  // lines use the table without checking.
  ASSERT_TRUE(zcb->Table() && zcb->Table()->IsOpen());
  EXPECT_TRUE(fs::FileExists(task.Paths().DataRootPath() + "main\\ZCB.Dbf"));
  TReportRecordKey key{"202401--", "U1", "0", "", ""};
  TReport &report = zcb->Report();
  ASSERT_EQ(report.DataCells.size(), 2u);
  report.DataCells[0]->SetValue("12.5");
  zcb->Table()->SaveRecord(key);

  // Another data set has a table of its own, without the unit's record.
  task.DataSets().SelectDataSet("DS2");
  EXPECT_TRUE(fs::FileExists(task.Paths().DataRootPath() + "DS2\\ZCB.Dbf"));
  EXPECT_FALSE(zcb->Table()->LocateRecord(key));
  task.DataSets().SelectDataSet("main");
  ASSERT_TRUE(zcb->Table()->LoadRecord(key));
  EXPECT_EQ(report.DataCells[0]->Value(), "12.5");
}

// The two flags outrank the folder passed to OpenTable. A temporary report goes to tempzb and a
// same-unit one to tempsamebbh, although DS3 is asked for; with both flags off the table lands in
// data\DS3.
TEST_F(ReportTablesOfATask, TemporaryAndComparisonReportsKeepTheirTablesInTaskFolders) {
  auto *zcb = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName("ZCB"));
  ASSERT_NE(zcb, nullptr);
  const struct {
    bool tempIndicator, sameUnit;
    const char *path; // below the task folder
  } cases[] = {
      {true, false, "tempzb\\ZCB.Dbf"},
      {false, true, "tempsamebbh\\ZCB.Dbf"},
      {false, false, "data\\DS3\\ZCB.Dbf"},
  };
  for (const auto &c : cases) {
    // One report serves all the cases, so both flags are assigned in every round; otherwise a flag
    // set by an earlier case would still steer a later one.
    zcb->Report().IsTempIndicator = c.tempIndicator;
    zcb->Report().IsSameUnit = c.sameUnit;
    zcb->OpenTable(task.Paths().DataRootPath() + "DS3\\");
    EXPECT_EQ(zcb->Table()->Table().FileName(), task.Paths().TaskFolder() + c.path);
    EXPECT_TRUE(fs::FileExists(task.Paths().TaskFolder() + c.path)) << c.path;
  }
}

// Turns every logged cell into one line of unit, report and old>new value. A call with an empty
// change list adds no line, so Lines counts changed cells rather than saves.
class TaskTablesFakeChangeLog : public IChangeLog {
public:
  std::vector<std::string> Lines;
  void Append(const TReportRecordKey &key, const std::string &reportName,
              const std::vector<TCellChange> &changes) override {
    for (const TCellChange &change : changes)
      Lines.push_back(key.UnitId + " " + reportName + " " + change.OldValue + ">" +
                      change.NewValue);
  }
};

TEST_F(ReportTablesOfATask, SurveyTasksLogWhatTheirSavesChange) {
  TaskTablesFakeChangeLog log;
  task.ChangeLog = &log;
  auto *zcb = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName("ZCB"));
  ASSERT_NE(zcb, nullptr);
  TReport &report = zcb->Report();
  // The tag decides whether saves are logged: TJ01 stays silent and SDMS logs. It doubles as the
  // unit id, so each round starts with a record that does not exist yet.
  for (const char *tag : {"TJ01", "SDMS"}) {
    task.Options().TaskTag = tag;
    task.DataSets().SelectDataSet("main");
    const TReportRecordKey key{"202401--", tag, "0", "", ""};
    // A new record is not logged; a change of it is.
    for (const char *value : {"1", "2"}) {
      report.DataCells[0]->SetValue(value);
      report.RecordChanged = true;
      zcb->Table()->SaveRecord(key);
    }
  }
  // Four saves leave one line. Both TJ01 saves are silent, the first SDMS save creates the record
  // with 1, and the second changes 1 to 2.
  EXPECT_EQ(log.Lines, std::vector<std::string>{"SDMS ZCB 1>2"});
}

TEST_F(ReportTablesOfATask, TablesOfOtherDataSetsAreOpenedByNameAndKept) {
  task.DataSets().SelectDataSet("main");
  auto *zcb = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName("ZCB"));
  ASSERT_NE(zcb, nullptr);

  // The name is matched without regard to case, and an empty name means the current data set. Both
  // give the very table the report has open, not a second one on the same file.
  EXPECT_EQ(zcb->DatasetOf("MAIN", false), &zcb->Table()->Table());
  EXPECT_EQ(zcb->DatasetOf("", false), &zcb->Table()->Table());
  // The second argument decides whether a table that is not open yet may be opened. With false the
  // call is a plain lookup and gives null; with true it opens the table and creates the file.
  EXPECT_EQ(zcb->DatasetOf("Y2023", false), nullptr);
  TRpDataset *other = zcb->DatasetOf("Y2023", true);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(fs::FileExists(task.Paths().DataRootPath() + "Y2023\\ZCB.Dbf"));
  // The opened table is kept, so a later lookup finds the same pointer even with false and with
  // the name in another case.
  EXPECT_EQ(zcb->DatasetOf("y2023", false), other);
  EXPECT_NE(other, &zcb->Table()->Table());

  // A record saved in the main set is not in the other set's table.
  zcb->Report().DataCells[0]->SetValue("7");
  zcb->Table()->SaveRecord({"202401--", "U1", "0", "", ""});
  EXPECT_TRUE(zcb->Table()->LocateRecord({"202401--", "U1", "0", "", ""}));
  EXPECT_EQ(other->CountRecords(), 0);

  // A tax office's table lies in the office's folder, made on asking.
  EXPECT_EQ(zcb->TaxOfficeTablePath("地税"), task.Paths().DataRootPath() + "地税\\ZCB.Dbf");
  EXPECT_TRUE(fs::DirectoryExists(task.Paths().DataRootPath() + "地税"));
  // A name that is not a tax office's gives an empty path. For an office the call makes the
  // folder, while the table file itself appears when DatasetOf opens it below.
  EXPECT_EQ(zcb->TaxOfficeTablePath("DS2"), "");
  ASSERT_NE(zcb->DatasetOf("地税", true), nullptr);
  EXPECT_TRUE(fs::FileExists(zcb->TaxOfficeTablePath("地税")));
  // The task keeps its same-unit cache on the loader's engine.
  EXPECT_NE(task.DataSets().SameUnitSets(), nullptr);

  task.Reports().CloseExtraDatasets();
  // Closing the extra tables forgets the kept ones, so the plain lookup gives null again until the
  // table is reopened with true.
  EXPECT_EQ(zcb->DatasetOf("Y2023", false), nullptr);
  ASSERT_NE(zcb->DatasetOf("Y2023", true), nullptr);
  EXPECT_TRUE(zcb->DropDataset("Y2023"));
  // DropDataset tells whether a kept table was there to drop, so repeating it for the same name
  // gives false.
  EXPECT_FALSE(zcb->DropDataset("Y2023"));
}

} // namespace
} // namespace taskmodel
