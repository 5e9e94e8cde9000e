// Tax-collection tables as the collection system leaves them (text tables
// written here, xBase tables by python3-dbf) imported into the small
// import task; the tables read back by python3-dbf.
#include "import/taxcollect/tax_collection_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

#include "calc/task/task_eval_context.h"
#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/file_io.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/import/import_crash.h"
#include "tests/import/import_fixture.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/held_table.h"

namespace importtest {

class TaxCollectionFixture : public ImportFixture {
protected:
  import::TZgdbImport Importer(std::vector<std::string> files) {
    import::TZgdbImport importer(*host->task, *host->tables, questions);
  importer.Files = std::move(files);
  return importer;
} std::string FailFile(const std::string &base) {
  return fs::ReadFile(fs::FromNative((dir.path() / "Fail" / (base + "_~.txt")).string()))
      .value_or("<none>");
}
}; // namespace importtest

TEST(TaxCollectionValues, QuotesAndEscapesReadBackAsSent) {
  struct TCase {
    const char *line;
    std::vector<std::string> values;
  } cases[] = {
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      // An unknown escape keeps its backslash instead of cutting the value.
      {"C:\\x\\y,a\\nb,\\\\", {"C:\\x\\y", "a\nb", "\\"}},
  };
  for (const TCase &c : cases) {
    std::vector<std::string> values;
    const std::string line = c.line;
    for (std::size_t at = 0; at <= line.size();)
      values.push_back(import::NextZgdbValue(line, at, ','));
    EXPECT_EQ(values, c.values) << c.line;
    std::string again = import::FailFileLine(values);
    again.resize(again.size() - 2);
    std::vector<std::string> reread;
    for (std::size_t at = 0; at <= again.size();)
      reread.push_back(import::NextZgdbValue(again, at, ','));
    // The fail file gives back the values, escapes and all.
    EXPECT_EQ(reread, c.values) << again;
  }
}

TEST_F(TaxCollectionFixture, AFailFileReadsBackAsTheRowsThatFailed) {
  // Found by fuzzing: failed rows whose names hold an escaped line feed
  // inside quotes, a CR and a backslash.
  const std::filesystem::path source = dir.path() / "ZGE.txt";
  std::filesystem::copy_file(SYS_SOURCE_DIR "/tests/import/fixtures/zgdb_fail_escapes.txt", source);
  const std::string file = fs::FromNative(source.string());
  import::TZgdbImport importer = Importer({file});
  importer.Run();
  EXPECT_EQ(importer.Imported, 1);
  const import::TZgdbTable sent = import::OpenZgdbTable(file);
  ASSERT_EQ(sent.Records.size(), 4u);
  const import::TZgdbTable failed =
      import::OpenZgdbTable(fs::FromNative((dir.path() / "Fail" / "ZGE_~.txt").string()));
  EXPECT_EQ(failed.Fields, sent.Fields);
  EXPECT_EQ(failed.Records,
            (std::vector<std::vector<std::string>>(sent.Records.begin() + 1, sent.Records.end())));
}

TEST_F(TaxCollectionFixture, TextAndXbaseTablesFillTheirCellsAndFailFilesKeepTheRest) {
  const std::string text = Source("ZG.txt", "ID\tNAME\tFA_B2\tFB_B5\r\n"
                                            "A1\t新名\t12.5\t\"X\tY\"\r\n"
                                            "A1\t新名\t3\tWIDE5\r\n"
                                            "A9\t\"未知,一\"\t1\tZ\r\n"
                                            "A8\t未知二\t2\tZ\r\n"
                                            "\tnoid\t3\tZ\r\n");
  const std::string table = dir.file("ZG2.dbf");
  EXPECT_EQ(
      testsupport::RunCommandOutput(
          testsupport::PythonPath() +
          " -c \"import dbf,sys; t=dbf.Table(sys.argv[1], 'ID C(18); BBQ C(8); FB_B4 N(6,0)'); "
          "t.open(dbf.READ_WRITE); t.append(('A1','202401','7')); t.close()\" '" +
          table + "' 2>&1"),
      "");
  // The first unknown unit is declined for the rest of the run.
  questions.answers = {import::AnswerSecond | import::AnswerNeverAsk};
  // Another program holding FB open reads A1's new code through its handle.
  testsupport::THeldTable other(host->task->Paths().DataSetPath() + "FB.dbf", [](xbase::Data4 *d) {
    std::string codes;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      codes += rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) + "=" +
               xbase::f4str(xbase::d4fieldJ(d, xbase::d4numFields(d))) + ";";
    return codes.find("A1=X\tY") != std::string::npos;
  });
  ASSERT_TRUE(other.Holding());
  import::TZgdbImport importer = Importer({text, fs::FromNative(table)});
  importer.Run();
  host->tables->CloseAll();
  EXPECT_TRUE(other.Finish());
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_NE(questions.asked[0].find("找不到用户：\"A9(未知,一)\""), std::string::npos);
  EXPECT_EQ(importer.Imported, 2);
  EXPECT_EQ(Values("FA", "A1")[0], "12.5000");
  // "WIDE5" does not fit the code's 4 bytes: that whole line fails.
  EXPECT_EQ(Values("FB", "A1"), (std::vector<std::string>{"1.0000", "1.0000", "7.0000", "X\tY"}));
  EXPECT_EQ(FailFile("ZG"), "ID,NAME,FA_B2,FB_B5\r\n"
                            "A1,新名,3,WIDE5\r\n"
                            "A9,\"未知,一\",1,Z\r\n"
                            "A8,未知二,2,Z\r\n"
                            ",noid,3,Z\r\n");
  EXPECT_EQ(FailFile("ZG2"), "<none>");
  EXPECT_EQ(RecordOf("UL", "A8"), std::vector<std::string>{});
}

TEST_F(TaxCollectionFixture, AFaultyTableIsNamedAndTheUserChoosesToGoOn) {
  struct TCase {
    const char *name, *text, *message;
  } cases[] = {
      {"NOID.txt", "NAME,FA_B2\r\nx,1\r\n", "缺少ID字段!"},
      {"BAD.txt", "ID,FA_ZZ\r\nA1,1\r\n", "FA_ZZ不是合法的字段名!"},
      {"BOTH.txt", "ID,FA_B2\tX\r\nA1,1\r\n", "文本文件第一行必须以\",\",或者TAB分割!"},
      {"NODATA.txt", "ID,NAME\r\nA1,x\r\n", "至少需要一个数据字段!"},
      // Tables shorter than their header: refused, never mapped.
      {"EMPTY.dbf", "", "不能打开数据库："},
      {"SHORT.dbf", "\x03\x7C", "不能打开数据库："},
  };
  std::vector<std::string> files;
  for (const TCase &c : cases) {
    files.push_back(Source(c.name, c.text));
    questions.answers.push_back(import::AnswerFirst);
  }
  files.push_back(Source("GOOD.txt", "ID,FA_B3\r\nA1,44\r\n"));
  import::TZgdbImport importer = Importer(files);
  importer.Run();
  ASSERT_EQ(questions.asked.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NE(questions.asked[i].find(cases[i].message), std::string::npos) << questions.asked[i];
  EXPECT_EQ(Values("FA", "A1")[1], "44.0000");

  // "否" ends the run; what came before stays.
  questions.answers = {import::AnswerSecond};
  import::TZgdbImport stopped = Importer({files[0], Source("LATE.txt", "ID,FA_B4\r\nA1,5\r\n")});
  EXPECT_THROW(stopped.Run(), rtl::ECancelException);
  EXPECT_EQ(Values("FA", "A1")[2], "1.0000");
}

// A record the tables cannot hold as sent goes to the fail file with its
// reason and nothing of it is stored: a code the key would cut (a new unit
// under the cut code), a name with half a Chinese character (which other
// programs cannot read back), a value wider than its field.
TEST_F(TaxCollectionFixture, ARecordTheTablesCannotHoldAsSentIsRefusedWithItsReason) {
  const std::string longId(30, '7');
  const std::string text = Source("CUT.txt", "ID,NAME,FA_B2\r\n" + longId +
                                                 ",长代码,1\r\n"
                                                 "A1,\xD2,2\r\n"
                                                 "A1,一,1234567890.5\r\n"
                                                 "A1,新名,3\r\n");
  questions.answers = {import::AnswerFirst | import::AnswerNeverAsk};
  import::TZgdbImport importer = Importer({text});
  importer.Run();
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(importer.Imported, 1);
  EXPECT_EQ(importer.Failed, 3);
  EXPECT_EQ(importer.Refusals,
            (std::vector<std::string>{
                "CUT第1条记录：单位" + longId + "的代码长度超过报表户代码宽度18",
                "CUT第2条记录：单位A1的数据\"\xD2\"中有不完整的汉字",
                "CUT第3条记录：单位A1的FA表B2表元的数据1234567890.5超出了它的宽度12"}));
  EXPECT_EQ(Values("FA", "A1")[0], "3.0000");
  const std::vector<std::string> unit = RecordOf("UL", "A1");
  EXPECT_NE(std::find(unit.begin(), unit.end(), "新名"), unit.end());
  EXPECT_EQ(RecordOf("UL", longId.substr(0, 18)), std::vector<std::string>{});
}

// A stop in the middle of a file ("中止" at an unknown unit) takes nothing
// of it: the records written before it are put back, the new unit's too.
TEST_F(TaxCollectionFixture, AStoppedFileLeavesEveryFixedTableAsItWas) {
  const std::vector<std::string> values = Values("FA", "A1"), unit = RecordOf("UL", "A1");
  const std::string text =
      Source("STOP.txt", "ID,NAME,FA_B2\r\nA1,新名,555\r\nA7,新户,7\r\nA9,未知,1\r\n");
  questions.answers = {import::AnswerFirst, import::AnswerThird};
  import::TZgdbImport importer = Importer({text});
  EXPECT_THROW(importer.Run(), rtl::ECancelException);
  EXPECT_EQ(questions.asked.size(), 2u);
  EXPECT_EQ(Values("FA", "A1"), values);
  EXPECT_EQ(RecordOf("UL", "A1"), unit);
  EXPECT_EQ(RecordOf("UL", "A7"), std::vector<std::string>{});
  EXPECT_EQ(RecordOf("FA", "A7"), std::vector<std::string>{});
}

// The import task with a variable-length report PV (code A3 its row key,
// amount B3, count C3) and a second month. A1's January rows: K1, K2, and
// K3 marked by its OPTION flag; its February row K9.
samples::builder::BuiltTask TaxRowsTask() {
  samples::builder::BuiltTask spec = ImportTask();
  samples::builder::BuiltReport rows{"PV", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.codeCell = "A3";
  rows.rows = {{"代码", taskmodel::dtChar, 6, 0},
               {"金额", taskmodel::dtNumeric, 12, 2},
               {"数量", taskmodel::dtInteger, 6, 0}};
  spec.reports.push_back(rows);
  spec.periods = {kImportPeriod, "202402--"};
  spec.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::vector<std::string>> {
    if (unit.code != "A1")
      return {};
    if (bbq == kImportPeriod)
      return {{"K1", "10", "1"}, {"K2", "20", "2"}, {"K3", "30", "3"}};
    return {{"K9", "90", "9"}};
  };
  return spec;
}

class TaxCollectionRowsFixture : public TaxCollectionFixture {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), TaxRowsTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kImportPeriod;
    taskmodel::TRpDataset &table = host->Table("PV");
    const std::string code = host->Report("PV").KeyCodeCell->DataCell()->FieldName();
    for (table.First(); !table.Eof(); table.Next())
      if (table.GetFieldText(code) == "K3")
        taskmodel::RewriteCurrentRecord(table, [&] { table.SetFieldText("OPTION", "1"); });
  }
  // A unit's rows of a period as python3-dbf reads them: code, amount and
  // count joined by ",".
  std::vector<std::string> Rows(const std::string &bbq, const std::string &code) {
    host->tables->CloseAll();
    std::vector<std::string> rows;
    for (const auto &record : testsupport::DbfPeerRecords(
             "dbf", fs::ToNative(host->task->Paths().DataSetPath() + "PV.dbf")))
      if (record.size() > 3 && record[0] == bbq && record[1] == code)
        rows.push_back(record[record.size() - 3] + "," + record[record.size() - 2] + "," +
                       record.back());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(TaxCollectionRowsFixture, RowsReplaceTheUnitsPeriodAndCarryOverByTheirOwnPeriod) {
  std::filesystem::create_directories(dir.path() / "bad");
  const std::string mixed = Source("bad/PV.txt", "ID,A3,FA_B2\r\nA1,K1,1\r\n");
  // February rows while the task stands in January: February's K9 goes,
  // January's K1 is carried over with its amounts emptied, K2 is sent and
  // K3 is marked; the blank period fails.
  const std::string text = Source("PV.txt", "ID\tBBQ\tNAME\tA3\tPV_B3\tC3\r\n"
                                            "A1\t202402\t别名\tK2\t99.5\t7\r\n"
                                            "A1\t202402\t别名\tK5\t1\t1\r\n"
                                            "A1\t\t别名\tK6\t1\t1\r\n");
  questions.answers = {import::AnswerFirst};
  testsupport::THeldTable other(host->task->Paths().DataSetPath() + "PV.dbf", [](xbase::Data4 *d) {
    int rows = 0;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      rows += xbase::d4deleted(d) ? 0 : 1;
    return rows == 6;
  });
  ASSERT_TRUE(other.Holding());
  import::TZgdbImport importer = Importer({mixed, text});
  importer.Run();
  host->tables->CloseAll();
  EXPECT_TRUE(other.Finish());
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_NE(questions.asked[0].find("变长表数据必须来自同一变长表!"), std::string::npos);
  EXPECT_EQ(importer.Imported, 2);
  EXPECT_EQ(Rows("202402--", "A1"),
            (std::vector<std::string>{"K1,NULL,NULL", "K2,99.5000,7.0000", "K5,1.0000,1.0000"}));
  EXPECT_EQ(Rows(kImportPeriod, "A1").size(), 3u);
  EXPECT_EQ(FailFile("PV"), "ID,BBQ,NAME,A3,PV_B3,C3\r\nA1,,别名,K6,1,1\r\n");
  // A row's NAME leaves the unit list's name alone.
  for (const auto &record : testsupport::DbfPeerRecords(
           "dbf", fs::ToNative(host->task->Paths().DataSetPath() + "UL.dbf")))
    if (record.size() > 2 && record[1] == "A1") {
      EXPECT_EQ(record.back(), "企业一") << record[0];
    }

  // January's rows are replaced whole; a year's first month carries
  // nothing over.
  import::TZgdbImport january = Importer({Source("PV.txt", "ID,A3,B3\r\nA1,K7,5\r\n")});
  january.Run();
  // The count the file does not send stays blank, not a reported 0.
  EXPECT_EQ(Rows(kImportPeriod, "A1"), std::vector<std::string>{"K7,5.0000,NULL"});

  // A fixed table may not fill variable-length cells.
  questions.answers = {import::AnswerFirst};
  Importer({Source("ZG.txt", "ID,PV_B3\r\nA1,1\r\n")}).Run();
  EXPECT_NE(questions.asked.back().find("基本表数据不能包含变长表数据"), std::string::npos);
}

TEST_F(TaxCollectionFixture, AReadOnlyLoginOrProtectedTaskWritesNothing) {
  const std::string file = Source("ZG.txt", "ID,FA_B2\r\nA1,9\r\n");
  host->task->Options().InProtect = true;
  EXPECT_THROW(Importer({file}).Run(), rtl::Exception);
  host->task->Options().InProtect = false;
  host->task->Options().SetLoginUser("reader");
  host->task->Options().SetPasswordNeeded(true);
  host->task->LoginUser.UserRole = 2;
  EXPECT_THROW(Importer({file}).Run(), rtl::Exception);
  EXPECT_EQ(Values("FA", "A1")[0], "1.0000");
}

// Imports PV's rows into a copy of the task, answering every question
// about a unit with "导入"; a refused file ends the child with its message.
class TaxRowsAcceptingHost : public import::IImportHost {
public:
  int Ask(const std::string &text, const std::string &, const std::string &) override {
    if (text.find("时发现以下错误") != std::string::npos)
      throw rtl::Exception(text);
    return import::AnswerFirst | import::AnswerNeverAsk;
  }
  void ShowError(const std::string &text) override { throw rtl::Exception(text); }
};

void ImportTaxRowsInto(const std::filesystem::path &folder, const std::vector<std::string> &files) {
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().CurrentBbq = kImportPeriod;
  TaxRowsAcceptingHost answers;
  import::TZgdbImport importer(*host.task, *host.tables, answers);
  importer.Files = files;
  importer.Run();
}

// The February rows of A1, N1 and N2 imported into a copy of the row task
// once whole: the tables before and after, and the run's changes. A1
// leaves out K3, which is carried over from January; N1 and N2 are new.
struct TaxRowsCrashRun {
  TaxRowsCrashRun() {
    before = samples::builder::BuildTask(dir.path() / "before", TaxRowsTask());
    std::string text = "ID,BBQ,A3,B3,C3\r\n";
    for (const std::string unit : {"A1", "N1", "N2"})
      for (int row = 1; row <= (unit == "A1" ? 2 : 3); ++row)
        text += unit + ",202402,K" + std::to_string(row) + "," + std::to_string(row * 11) + ".5," +
                std::to_string(row) + "\r\n";
    std::ofstream(dir.path() / "PV.txt", std::ios::binary) << text;
    files = {fs::FromNative((dir.path() / "PV.txt").string())};
    old = xbasetest::ExpectWholeTables(before, "as built");
    target = dir.path() / "t" / before.filename();
    xbasetest::CopyTaskFolder(before, target);
    xbase::io::killBeforeChange = LONG_MAX;
    Run();
    total = LONG_MAX - xbase::io::killBeforeChange;
    xbase::io::killBeforeChange = 0;
    landed = xbasetest::ExpectWholeTables(target, "whole run");
  }
  void Run() const { ImportTaxRowsInto(target, files); }

  testsupport::TempDir dir;
  std::filesystem::path before, target;
  std::vector<std::string> files;
  xbasetest::TaskRecords old, landed;
  long total = 0;
};

// Killed at any point while another process holds every table: the tables
// open clean, the engine, python3-dbf and the holder agree, and every
// record is as before or as the whole run leaves it.
TEST(TaxCollectionCrashTest, AKilledRowImportLeavesEveryRecordOldOrNew) {
  const TaxRowsCrashRun run;
  ASSERT_NE(run.landed, run.old) << "the import changed nothing";
  xbasetest::ExpectKilledRunsLeaveOldOrNew(run.before, run.target, run.old, run.landed, run.total,
                                           [&] { run.Run(); });
}

// The task opened as the next program would: rows a stopped import left
// part written are put back.
void OpenTaxRowsTask(const std::filesystem::path &folder) {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
}

// Killed at any point while another process holds every table, then the
// task opened again: each unit (A1, N1 and N2 among them) has all of its
// rows and its unit-list record as before or all as the whole run leaves
// them, no journal stays, and the engine, python3-dbf and the holder
// agree.
TEST(TaxCollectionCrashTest, AKilledRowImportLeavesEachUnitsRowsAllOldOrAllNew) {
  const TaxRowsCrashRun run;
  ASSERT_GT(run.total, 6);
  ExpectKilledRunsLeaveEachUnitOldOrNew(
      run.before, run.target, run.old, run.landed, run.total, [&] { run.Run(); },
      [&] { OpenTaxRowsTask(run.target); });
}

} // namespace importtest
