// Temporary indicator tables made from a list of the units, exchanged as
// text and written back into the returns.
#include "totals/indicators/tempzb_tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "analysis/analysis_install.h"
#include "calc/task/task_calc.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/tempzb_list.h"
#include "totals/indicators/tempzb_calc.h"

namespace {

class TempzbTablesTest : public totalstest::TListTaskTest {
protected:
  void SetUp() override {
    TListTaskTest::SetUp();
    list = &totalstest::MakeTempzbUnitList(*host);
    listRows = &host->calc->Tables().TableOf(*list)->Table();
  }
  totals::TTempzbTables &Tables() { return totals::TempzbTables(*host->task); }
  // Unit code -> the row's fields from the first data field on, as
  // python3-dbf reads the table.
  std::map<std::string, std::vector<std::string>> Rows(taskmodel::TRpDataset &table,
                                                       std::size_t codeField) {
    std::map<std::string, std::vector<std::string>> rows;
    for (auto &f : testsupport::DbfPeerRecords("dbf", fs::ToNative(table.FileName())))
      if (f.size() > codeField)
        rows[f[codeField]] = std::vector<std::string>(f.begin() + codeField, f.end());
    return rows;
  }
  std::string Message(const std::function<void()> &run) {
    try {
      run();
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return "(none)";
  }
  std::string WriteFile(const std::string &name, const std::string &text) {
    const std::filesystem::path path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return fs::FromNative(path.string());
  }

  calc::TCalcReport *list = nullptr;
  taskmodel::TRpDataset *listRows = nullptr;
};

// The list's column order: unit code, name, income, head count; the
// table's first data field follows the key fields and COLORINDEX.
constexpr std::size_t kCodeField = 7;

TEST_F(TempzbTablesTest, CreatedTablesHoldOneRowPerUnitAndReadBackFromTheirFolder) {
  totals::TTempzbTable &table = Tables().Create("调整一", *list, *listRows);
  EXPECT_EQ(table.Report().Name, "tempzb_0");
  EXPECT_EQ(table.Report().Alias, "调整一");
  const std::string tempFolder = host->task->Paths().TaskFolder() + "tempzb\\";
  EXPECT_TRUE(fs::FileExists(tempFolder + "tempzb_0.rpf"));
  std::map<std::string, std::vector<std::string>> rows = Rows(table.Table().Table(), kCodeField);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows["E0"], (std::vector<std::string>{"E0", "企业0", "50.2500", "1.0000"}));
  EXPECT_EQ(rows["E3"][1], listtest::kListHostileName);

  // A name in use is refused; the next table takes the next report name.
  EXPECT_EQ(Message([&] { Tables().Create("调整一", *list, *listRows); }), "调整一已存在!");
  Tables().Create("调整二", *list, *listRows);
  EXPECT_EQ(Tables().Find("调整二")->Report().Name, "tempzb_1");
  EXPECT_EQ(Tables().SameLayoutNames(*list), (std::vector<std::string>{"调整一", "调整二"}));
  EXPECT_TRUE(Tables().SameLayoutNames(host->Report("FIX")).empty());

  // Read again: a fixed report's file and an unreadable one beside them
  // are passed over; two files of one name give one table, the last read.
  taskmodel::SaveReportToFile(host->Report("FIX"), tempFolder + "tempzb_7.rpf");
  WriteFile("junk.rpf", "no report");
  fs::CopyFile(fs::FromNative((dir.path() / "junk.rpf").string()), tempFolder + "tempzb_8.rpf");
  taskmodel::TReport copy(nullptr);
  taskmodel::LoadReportFromFile(copy, tempFolder + "tempzb_1.rpf");
  copy.Alias = "调整一";
  taskmodel::SaveReportToFile(copy, tempFolder + "tempzb_5.rpf");
  totals::TTempzbTables again;
  again.Load(*host->task);
  ASSERT_EQ(again.Count(), 2);
  EXPECT_EQ(again.TableAt(0).Name(), "调整一");
  EXPECT_EQ(again.TableAt(0).Report().Name, "TEMPZB_5");
  EXPECT_EQ(again.IndexOfReportName("tempzb_1"), 1);
  EXPECT_EQ(Rows(again.TableAt(1).Table().Table(), kCodeField).size(), 8u);

  // Renaming to its own name is accepted, to another table's refused.
  totals::TTempzbTable &second = *Tables().Find("调整二");
  Tables().Rename(second, "调整二");
  EXPECT_EQ(Message([&] { Tables().Rename(second, "调整一"); }), "调整一已经存在!");
  Tables().Rename(second, " 新名 ");
  EXPECT_EQ(second.Name(), "新名");
  taskmodel::TReport reread(nullptr);
  taskmodel::LoadReportFromFile(reread, tempFolder + "tempzb_1.rpf");
  EXPECT_EQ(reread.Alias, "新名");
  Tables().Delete("新名");
  EXPECT_FALSE(fs::FileExists(tempFolder + "tempzb_1.rpf"));
  EXPECT_FALSE(fs::FileExists(tempFolder + "tempzb_1.dbf"));
  EXPECT_EQ(Tables().Count(), 1);
}

TEST_F(TempzbTablesTest, RefillingReplacesTheUnitsRowsAndKeepsUnitsTheListLost) {
  totals::TTempzbTable &table = Tables().Create("调整", *list, *listRows);
  totals::TtempzbCalcFactory factory(*host->task, table.Report(), table.Table().Table());
  // The table learns a unit of its own; the list changes one income.
  factory.ImportFromText(
      WriteFile("own.txt", "单位代码\t名称\t收入\t人数\r\nX9\t外单位\t1\t2\r\n"));
  for (listRows->First(); !listRows->Eof(); listRows->Next())
    if (listRows->GetFieldText("A2") == "E1")
      taskmodel::RewriteCurrentRecord(*listRows, [&] { listRows->SetFieldText("C2", "99.5"); });
  factory.FillFromReport(*list, *listRows);
  std::map<std::string, std::vector<std::string>> rows = Rows(table.Table().Table(), kCodeField);
  EXPECT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows["E1"][2], "99.5000");
  EXPECT_EQ(rows["X9"][1], "外单位");
}

TEST_F(TempzbTablesTest, TextFilesCarryTheRowsByCodePrefixAndReadBack) {
  totals::TTempzbTable &table = Tables().Create("调整", *list, *listRows);
  totals::TtempzbCalcFactory factory(*host->task, table.Report(), table.Table().Table());
  const std::string out = fs::FromNative((dir.path() / "out").string());
  fs::ForceDirectories(out);
  totals::TExportInfo info;
  info.PrefixLength = 1;
  info.SuffixField = "B2";
  const std::vector<std::string> files = factory.ExportToText(out, info);
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files[3], out + "\\E_企业_+_1.TXT");
  EXPECT_EQ(fs::ReadFile(out + "\\E_企业0.TXT"),
            "单位代码\t名称\t收入\t人数\r\nE0\t企业0\t50.25\t1\r\n");

  // Importing: an existing unit is overwritten (surplus values ignored), a
  // short line keeps the rest, escapes come back, a line without a code is
  // passed over and an empty line ends the file.
  factory.ImportFromText(WriteFile("in.txt", "a\tb\tc\td\r\n"
                                             "E0\t改\\t名\t1.5\t2\textra\r\n"
                                             "E1\t短\r\n"
                                             "\t无代码\t3\t3\r\n"
                                             "N1\t新\t4\t4\r\n"
                                             "\r\n"
                                             "N2\t不读\t5\t5\r\n"));
  std::map<std::string, std::vector<std::string>> rows = Rows(table.Table().Table(), kCodeField);
  EXPECT_EQ(rows["E0"], (std::vector<std::string>{"E0", "改\t名", "1.5000", "2.0000"}));
  EXPECT_EQ(rows["E1"], (std::vector<std::string>{"E1", "短", "10.5000", "6.0000"}));
  EXPECT_EQ(rows["N1"], (std::vector<std::string>{"N1", "新", "4.0000", "4.0000"}));
  EXPECT_EQ(rows.count("N2"), 0u);
  EXPECT_EQ(rows.size(), 9u);

  // A wrong caption line, or a value its cell cannot hold, changes nothing.
  const std::string bad = WriteFile("bad.txt", "a\tb\r\nE0\tx\r\n");
  EXPECT_EQ(Message([&] { factory.ImportFromText(bad); }),
            "导入数据失败！\r\n" + bad + "\r\n文件结构不合法！");
  EXPECT_EQ(Message([&] {
              factory.ImportFromText(WriteFile("nan.txt", "a\tb\tc\td\r\nE2\t名\t很多\t1\r\n"));
            }),
            "数值超出表元的宽度，没有保存：报表户E2，报表tempzb_0，表元C2，值很多");
  EXPECT_EQ(Rows(table.Table().Table(), kCodeField)["E2"][2], "30.0000");
}

TEST_F(TempzbTablesTest, WriteBackStoresTheValuesInTheCurrentPeriodsReturns) {
  totals::TTempzbTable &table = Tables().Create("调整", *list, *listRows);
  totals::TtempzbCalcFactory factory(*host->task, table.Report(), table.Table().Table());
  factory.ImportFromText(WriteFile("in.txt", "a\tb\tc\td\r\n"
                                             "E0\t企业0\t123.45\t7\r\n"
                                             "X9\t外单位\t1\t1\r\n"));
  const std::vector<std::string> before = Fix("E1");

  // Every write refuses a protected task before it writes.
  host->task->Options().InProtect = true;
  EXPECT_NE(Message([&] { factory.WriteBack(*host->calc); }), "(none)");
  EXPECT_NE(Message([&] { Tables().Create("又一个", *list, *listRows); }), "(none)");
  EXPECT_EQ(Fix("E0"), (std::vector<std::string>{"50.2500", "1.0000"}));
  host->task->Options().InProtect = false;

  factory.WriteBack(*host->calc);
  EXPECT_EQ(Fix("E0"), (std::vector<std::string>{"123.4500", "7.0000"}));
  EXPECT_EQ(Fix("E1"), before);
  EXPECT_TRUE(Fix("X9").empty());
}

} // namespace
