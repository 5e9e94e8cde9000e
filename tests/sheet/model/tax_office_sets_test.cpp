// The tax-office data sets of a survey task's top unit as the workbook
// reaches them through the program's TTaskTaxOfficeSets: the sheets open
// the reports' tables of the three offices, and what is posted reaches the
// office the unit is flagged for (read back by python3-dbf).
#include "sheet/model/book/task_tax_office_sets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/units/tax_office_tables.h"
#include "tests/sheet/model/book_fixture.h"

namespace sheet::model {
namespace {

// BookTask whose unit list flags 0001 for 国税 ("010") and 0002 for 地税
// ("001") in B4, the cell titled as the tax-office flags.
samples::builder::BuiltTask TaxOfficeBookTask() {
  samples::builder::BuiltTask task = booktest::BookTask();
  task.reports[0].rows.push_back(
      {"分库", taskmodel::dtChar, 3, 0, "", "", taskmodel::DefaultTaxOfficeCellTitle});
  const samples::builder::BuiltValues values = task.values;
  task.values = [values](const samples::builder::BuiltReport &report,
                         const samples::builder::BuiltUnit &unit, const std::string &bbq) {
    std::vector<std::string> texts = values(report, unit, bbq);
    if (report.name == "DWXX")
      texts.push_back(unit.code == "0001" ? "010" : "001");
    return texts;
  };
  return task;
}

class TaxOfficeSetsTest : public booktest::BookFixture {
protected:
  TaxOfficeSetsTest() : BookFixture(TaxOfficeBookTask()), sets(*calc) {
    task->Options().TaskTag = "SDMS";
    task->RegInfo.UserId = "000000000";
    taskmodel::RegisterAreaCodeRule([](std::string_view) { return std::string("000000"); });
    SetTaxOfficeSets(&sets);
    book->BuildSheets();
  }
  ~TaxOfficeSetsTest() override {
    SetTaxOfficeSets(nullptr);
    taskmodel::RegisterAreaCodeRule(nullptr);
  }
  // The unit's record in a set's table of the report, as python3-dbf
  // reads it; empty when there is none.
  std::string SetRecord(const std::string &set, const std::string &report,
                        const std::string &unit) {
    const std::filesystem::path file = SetTable(set, report);
    if (file.empty())
      return "no table";
    const std::string rows = testsupport::DbfPeerOutput("dbf", file.string());
    std::size_t at = rows.find("|" + unit + "|");
    if (at == std::string::npos)
      return std::string();
    const std::size_t begin = rows.rfind('\n', at);
    const std::size_t end = rows.find('\n', at);
    return rows.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - begin - 1);
  }
  // The set's table of the report on disk; empty when there is none.
  std::filesystem::path SetTable(const std::string &set, const std::string &report) {
    for (const auto &entry :
         std::filesystem::directory_iterator(fs::ToNative(task->Paths().DataRootPath() + set)))
      if (gbk::SameText(entry.path().filename().string(), report + ".dbf"))
        return entry.path();
    return {};
  }
  TTaskTaxOfficeSets sets;
};

TEST_F(TaxOfficeSetsTest, PostingAtTheTopUnitReachesTheOfficeTheUnitIsFlaggedFor) {
  ASSERT_TRUE(task->Context().IsSdmsTopUnit());
  // Building the sheets opened every data report's table in each office.
  auto *zb1 = dynamic_cast<taskmodel::TFileTaskReport *>(task->Reports().ReportByName("ZB1"));
  for (const char *office : taskmodel::TaxOfficeSetNames) {
    taskmodel::TRpDataset *table = zb1->DatasetOf(office, false);
    ASSERT_NE(table, nullptr) << office;
    EXPECT_TRUE(table->Active()) << office;
  }

  const auto listed = taskmodel::TaxOfficeTablesOf(*zb1, "1");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "地税");
  EXPECT_EQ(listed[0].second, zb1->DatasetOf("地税", false));

  book->GoToUnit(booktest::BookPeriod, "0001", "0", "");
  book->SelectTab(1);
  Type("ZB1", "B2", "123");
  book->PostChanges(false, false);
  EXPECT_NE(SetRecord("国税", "ZB1", "0001").find("123.0000"), std::string::npos)
      << SetRecord("国税", "ZB1", "0001");
  EXPECT_EQ(SetRecord("地税", "ZB1", "0001"), "");
  EXPECT_EQ(SetRecord("外税", "ZB1", "0001"), "");

  // The office's unit-list record keeps the flags it held there.
  auto *units = dynamic_cast<taskmodel::TFileTaskReport *>(task->Reports().ReportByName("DWXX"));
  taskmodel::TRpDataset &office = *units->DatasetOf("国税", false);
  {
    taskmodel::TRpPositionScope keep(office, taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(office, booktest::BookPeriod, "0001", "0",
                                               tables->Options().UnitCodeWidth));
    office.RecordLock();
    office.SetFieldText("B4", "110");
    office.Flush();
    office.Unlock();
  }
  book->SelectTab(0);
  Type("DWXX", "B3", "李四");
  book->PostChanges(false, false);
  const std::string record = SetRecord("国税", "DWXX", "0001");
  EXPECT_NE(record.find("李四"), std::string::npos) << record;
  EXPECT_NE(record.find("|110"), std::string::npos) << record;

  // Resetting moves the open tables to their first record; opening them
  // anew empties them.
  office.GoBottom();
  taskmodel::ResetTaxOfficeTables(*task);
  EXPECT_EQ(office.RecNo(), 1);
  taskmodel::OpenTaxOfficeTables(*task, true);
  EXPECT_EQ(SetRecord("国税", "ZB1", "0001"), "");
  EXPECT_EQ(SetRecord("国税", "DWXX", "0001"), "");
}

// Another clerk's program holds the office's table open while the top unit
// posts into it, and reads the posted record afterwards.
TEST_F(TaxOfficeSetsTest, PostingReachesTheOfficeWhileAnotherProcessHoldsItsTable) {
  const std::filesystem::path table = SetTable("国税", "ZB1");
  ASSERT_FALSE(table.empty());
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, fs::FromNative(table.string()));
    char byte = d ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1 || !d || read(go[0], &byte, 1) != 1)
      _exit(2);
    bool found = false;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      found = found || (rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) == "0001" &&
                        xbase::f4double(xbase::d4field(d, "B2")) == 123);
    xbase::d4close(d);
    _exit(found ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1) << "the other process could not open the table";

  book->GoToUnit(booktest::BookPeriod, "0001", "0", "");
  book->SelectTab(1);
  Type("ZB1", "B2", "123");
  book->PostChanges(false, false);
  EXPECT_NE(SetRecord("国税", "ZB1", "0001").find("123.0000"), std::string::npos);

  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process did not read the posted record";
  for (int fd : {ready[0], ready[1], go[0], go[1]})
    close(fd);
}

TEST_F(TaxOfficeSetsTest, FromTheLocalOfficeOnlyItsOwnUnitsReachTheMainSet) {
  // Posting in "地税": the office's table is the one written.
  task->DataSetName = taskmodel::TaxOfficeSetNames[1];
  auto officeTable = [this](taskmodel::TReport &report) {
    auto *file =
        dynamic_cast<taskmodel::TFileTaskReport *>(task->Reports().ReportByName(report.Name));
    return file ? file->DatasetOf(taskmodel::TaxOfficeSetNames[1], false) : nullptr;
  };
  const std::string before = PeerRecord("ZB1", "0001");
  const struct {
    const char *unit;
    const char *flags;
    bool reachesMain;
  } cases[] = {{"0002", "001", true}, {"0001", "010", false}};
  for (const auto &c : cases) {
    SetPosition(c.unit);
    Report("DWXX").DataCellByRef("B4")->SetValue(c.flags);
    taskmodel::TRpDataset &table = *officeTable(Report("ZB1"));
    table.BeginAppend();
    table.SetFieldText("BBQ", booktest::BookPeriod);
    table.SetFieldText("USERID", c.unit);
    table.SetFieldText("BTYPE", "0");
    table.SetFieldText("B2", "777");
    table.Post();
    taskmodel::LinkTaxOfficeTables(*task, officeTable);
    EXPECT_EQ(PeerRecord("ZB1", c.unit).find("777.0000") != std::string::npos, c.reachesMain)
        << c.unit;
  }
  EXPECT_EQ(PeerRecord("ZB1", "0001"), before);
  task->DataSetName = taskmodel::MainDataSetName;
}

} // namespace
} // namespace sheet::model
