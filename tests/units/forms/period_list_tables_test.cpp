// Tables read by file name: one item per file whatever its letter case, the
// open task's own tables used rather than opened again (and dropped when
// that task closes), period lists from the task's list file or the table.
#include "units/forms/periods/out_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/temp_dir.h"

namespace units {
namespace {

namespace sfs = std::filesystem;

std::vector<std::string> OutTablePeriods(const units::forms::TOutTable &item) {
  return std::vector<std::string>(item.Periods.begin(), item.Periods.end());
}

class PeriodListTables : public ::testing::Test {
protected:
  PeriodListTables() : session(std::make_unique<booktest::BookSession>(booktest::BookTask())) {
    taskmodel::Messenger().OnGetTaskBook = [this] { return session->book.get(); };
  }
  ~PeriodListTables() override {
    taskmodel::Messenger().OnGetTaskBook = nullptr;
    units::forms::GetOutTableCollection().Clear();
  }
  taskmodel::TRpDataset &TaskTable(const std::string &report) {
    const int index = session->task->DataReports.IndexOf(report);
    auto *file =
        dynamic_cast<taskmodel::TFileTaskReport *>(session->task->DataReports.Report(index));
    return file->Table()->Table();
  }

  testsupport::TempDir other;
  std::unique_ptr<booktest::BookSession> session;
};

TEST_F(PeriodListTables, TheOpenTasksTablesAreUsedOnceAndDroppedWithTheTask) {
  testsupport::WriteFileBytes(session->folder / "data" / "BBqList.LST",
                              "202303--\r\n202301--\r\n202301--\r\n");
  units::forms::TOutTableCollection &tables = units::forms::GetOutTableCollection();
  const std::string name = TaskTable("ZB1").FileName();
  units::forms::TOutTable &item = tables.OpenTable(name);
  EXPECT_FALSE(item.OwnsTable());
  EXPECT_EQ(&item.Table(), &TaskTable("ZB1"));
  EXPECT_EQ(item.BorrowedFrom(), session->task.get());
  EXPECT_FALSE(item.HasIshj);
  EXPECT_EQ(&tables.OpenTable(gbk::UpperCase(name)), &item);
  EXPECT_EQ(tables.Count(), 1);
  EXPECT_EQ(OutTablePeriods(item), (std::vector<std::string>{"202301--", "202303--"}));
  units::forms::FillOutTablePeriods(item);
  EXPECT_EQ(item.Periods.Count(), 2) << "a filled list stays";

  // A copy outside any data folder: opened by the item, its periods read
  // from the table.
  for (const char *file : {"ZB2.Dbf", "ZB2.cdx"})
    sfs::copy_file(session->folder / "data" / "main" / file, other.path() / file);
  const std::string copy = fs::FromNative((other.path() / "ZB2.Dbf").string());
  units::forms::TOutTable &own = tables.OpenTable(copy);
  EXPECT_TRUE(own.OwnsTable());
  EXPECT_TRUE(own.Table().Active());
  EXPECT_EQ(own.Table().TagName(), "MAININDEX");
  EXPECT_EQ(own.Periods.Count(), 0);
  units::forms::FillOutTablePeriods(own);
  EXPECT_EQ(OutTablePeriods(own), std::vector<std::string>{booktest::BookPeriod});

  // The task closes: the item that used its table goes, the own one stays.
  taskmodel::Messenger().OnGetTaskBook = nullptr;
  session.reset();
  ASSERT_EQ(tables.Count(), 1);
  EXPECT_EQ(&tables.Item(0), &own);
  EXPECT_EQ(&tables.OpenTable(copy), &own);

  units::forms::TOutTable &missing =
      tables.OpenTable(fs::FromNative((other.path() / "NONE.dbf").string()));
  EXPECT_FALSE(missing.Table().Active());
  units::forms::FillOutTablePeriods(missing);
  EXPECT_EQ(missing.Periods.Count(), 0);
  EXPECT_EQ(tables.Count(), 2);
}

} // namespace
} // namespace units
