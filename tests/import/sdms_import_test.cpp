// The SDMS import run: file pairs into the fixed reports and the rows of a
// variable-length report, the overwrite question, code formulas, industry
// codes and summary units; a bad pair lands nothing. Files are packed by
// write_sources.py, tables read back by python3-dbf.
#include <gtest/gtest.h>

#include "datatools/data_set_copy.h"
#include "import/sdms/sdms_import.h"
#include "platform/fs/files.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "taskmodel/task/task_reports.h"
#include "taskmodel/units/report_row_copies.h"
#include "tests/import/import_crash.h"
#include "tests/import/import_fixture.h"
#include "tests/import/sdms_test_files.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/held_table.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// UL: name, industry code (C8), note (C10); FA two amounts; MX rows of a
// product name and an amount. A1 and A2 have returns, A1 two rows.
samples::builder::BuiltTask SdmsTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "SDMSIMP";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0},
                {"行业", taskmodel::dtChar, 8, 0},
                {"备注", taskmodel::dtChar, 10, 0},
                {"监控", taskmodel::dtChar, 3, 0, {}, {}, "监控属性"}};
  BuiltReport fa{"FA", "资产表", taskmodel::rkFixed, {}, {}};
  fa.rows = {{"甲", taskmodel::dtNumeric, 12, 2}, {"乙", taskmodel::dtNumeric, 12, 2}};
  BuiltReport mx{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  mx.rows = {{"品名", taskmodel::dtChar, 20, 0}, {"数量", taskmodel::dtNumeric, 12, 2}};
  task.reports = {units, fa, mx};
  task.units = {{"R", "总局", "", "9"}, {"A1", "企业一", "R", "0"}, {"A2", "企业二", "R", "0"}};
  task.periods = {kImportPeriod};
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (unit.btype != "0")
      return {};
    if (report.name == "UL")
      return {unit.name, "OLD", "", ""};
    return {"1", "1"};
  };
  task.planarRows = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.code != "A1")
      return {};
    return {{"旧一", "1"}, {"旧二", "2"}};
  };
  task.userList = true;
  return task;
}

// The task of a top unit: the own unit 000000 above the file unit 440100,
// which holds A1 and A2.
samples::builder::BuiltTask SdmsTopTask() {
  samples::builder::BuiltTask task = SdmsTask();
  task.units = {{"000000", "总局", "", "9"},
                {"440100", "广州", "000000", "9"},
                {"A1", "企业一", "440100", "0"},
                {"A2", "企业二", "440100", "0"}};
  return task;
}

constexpr const char *kMainFields =
    R"([["DM","C",10],["MC","C",40],["HY","C",10],["BZ","C",10],["JA","N",2],["JB","N",2]])";
constexpr const char *kDetailFields =
    R"([["DM","C",10],["PM","C",20],["SL","N",2],["BZ","C",6],["XH","C",4]])";

class SdmsImportFixture : public ::testing::Test {
protected:
  void SetUp() override { Open("t"); }
  void Open(const std::string &sub, bool topUnit = false) {
    host.reset();
    folder = samples::builder::BuildTask(dir.path() / sub, topUnit ? SdmsTopTask() : SdmsTask());
    samples::builder::RegisterOwnUnit(
        folder, topUnit ? samples::builder::BuiltUnit{"000000", "总局", "", "9"}
                        : samples::builder::BuiltUnit{"R", "总局", "", "9"});
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kImportPeriod;
    questions = {};
  }
  std::unique_ptr<import::TImportSdMsData> Importer(const std::vector<std::string> &files) {
    auto importer = std::make_unique<import::TImportSdMsData>(*host->task, *host->tables, questions,
                                                              host->calc.get());
    importer->Script.Load(*host->task, {"UL=B3,B4", "FA=B2:B3", "MX=A3,B3"});
    importer->CollectFiles(files);
    return importer;
  }
  std::string Main(const std::string &name, const std::string &records) {
    return WriteSdmsFile(dir.path(), name, 2, kMainFields, records);
  }
  std::string Detail(const std::string &name, const std::string &records) {
    return WriteSdmsFile(dir.path(), name, 1, kDetailFields, records);
  }
  // Every record of the unit in the report's table as python3-dbf reads
  // it, from USERID on, key fields but BBQ dropped.
  std::vector<V> Records(const std::string &report, const std::string &code) {
    host->tables->CloseAll();
    const std::string path = host->task->Paths().DataSetPath() + report + ".dbf";
    std::vector<V> found;
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 2 && record[0] == kImportPeriod && record[1] == code)
        found.emplace_back(record.begin() + 1, record.end());
    return found;
  }
  // Unit, type, option, tag, upper code and the data fields of the unit
  // list.
  V Unit(const std::string &code) {
    const std::vector<V> records = Records("UL", code);
    return records.empty() ? V{} : records.front();
  }
  // The data fields of each row or record.
  std::vector<V> Data(const std::string &report, const std::string &code, std::size_t from) {
    std::vector<V> data;
    for (const V &record : Records(report, code))
      data.emplace_back(record.begin() + static_cast<std::ptrdiff_t>(from), record.end());
    return data;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  ScriptedImportHost questions;
};

TEST_F(SdmsImportFixture, APairLandsWholeWhileAnotherProcessHoldsTheTables) {
  const std::string main =
      Main("4401G.241", R"([["A1","企业一新","1610","",10.5,20],["","空代码","","",1,1],)"
                        R"(["A10","新企业","0612","",1,2]])");
  const std::string detail =
      Detail("4401G.24L", R"([["A1","钢",3,"",""],["A10","铁",4,"",""],["A1","铜",5,"",""]])");
  xbasetest::TableHolder holder(folder);
  ASSERT_TRUE(holder.Ready());
  questions.answers = {import::AnswerFirst};
  auto importer = Importer({main, detail, "notes.txt"});
  importer->Options.Hydm.NeedTrans = true;
  importer->Options.Hydm.Cell = "B3";
  importer->Options.GenByFile = true;
  importer->Run();

  // Only A1 was stored before; the blank code is no unit.
  EXPECT_EQ(questions.asked, V{"A1(企业一新) 已存在,是否覆盖!"});
  EXPECT_EQ(importer->UnitsRead(), 2);
  EXPECT_EQ(importer->UnitsImported(), 2);
  EXPECT_EQ(importer->FilesImported(), 2);
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  // Industry codes get their section letter; the upper code is the file's
  // unit, padded to six.
  // A "G" file of a monthly task flags its units "10" in the tax-office cell.
  EXPECT_EQ(Unit("A1"), (V{"A1", "0", "NULL", "NULL", "440100", "企业一新", "C1610", "", "10"}));
  EXPECT_EQ(Unit("A10"), (V{"A10", "0", "", "", "440100", "新企业", "B0612", "", "10"}));
  EXPECT_EQ(Data("FA", "A1", 4), (std::vector<V>{{"10.5000", "20.0000"}}));
  // A1's old rows gave way to its rows of the file, found by the index, so
  // the row later in the file first; the rows of A10 went to A10 only.
  EXPECT_EQ(Data("MX", "A1", 5), (std::vector<V>{{"铜", "5.0000"}, {"钢", "3.0000"}}));
  EXPECT_EQ(Data("MX", "A10", 5), (std::vector<V>{{"铁", "4.0000"}}));
  // The file's unit became a summary unit under the own unit.
  EXPECT_EQ(Unit("440100"), (V{"440100", "9", "", "", "R", "440100", "", ""}));

  host.reset();
  const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(folder, "after the import");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
}

TEST_F(SdmsImportFixture, TheOverwriteAnswerHoldsOnceTheBoxIsTicked) {
  const struct {
    const char *name;
    std::deque<int> answers;
    std::size_t asked;
    const char *a1, *a2; // the industry code each unit keeps
  } cases[] = {
      {"skip all", {import::AnswerSecond | import::AnswerNeverAsk}, 1, "OLD", "OLD"},
      {"overwrite all", {import::AnswerFirst | import::AnswerNeverAsk}, 1, "1", "2"},
      {"one by one", {import::AnswerSecond, import::AnswerFirst}, 2, "OLD", "2"},
      {"closed", {import::AnswerClosed, import::AnswerFirst}, 2, "OLD", "2"},
  };
  int run = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Open("o" + std::to_string(run++));
    questions.answers = c.answers;
    const std::string main =
        Main("4401G.241", R"([["A1","甲","1","",5,5],["A2","乙","2","",6,6]])");
    Importer({main})->Run();
    EXPECT_EQ(questions.asked.size(), c.asked);
    EXPECT_EQ(Unit("A1").at(6), c.a1);
    EXPECT_EQ(Unit("A2").at(6), c.a2);
    // Without a detail file a unit's rows stay as they were.
    EXPECT_EQ(Data("MX", "A1", 5).size(), 2u);
  }
}

TEST_F(SdmsImportFixture, CodeFormulasTakeTheFileValuesAsConstants) {
  // The upper code is the note of the record (cell B4 of UL); a quote in it
  // is a value like any other. An empty note keeps the file's unit, not the
  // upper code of the record before.
  const std::string main =
      Main("4401G.241",
           R"([["B7","甲","1","S\"1",5,5],["B8","乙","2","",6,6],["B9","丙","3","S2",1,1]])");
  auto importer = Importer({main});
  importer->Options.UnitCodeNeedTrans = true;
  importer->Options.UnitCodeExp = "id()^\"X\"";
  importer->Options.UpperCodeExp = "UL->B4";
  importer->Run();
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  EXPECT_TRUE(Unit("B7").empty());
  EXPECT_EQ(Unit("B7X"), (V{"B7X", "0", "", "", "S\"1", "甲", "1", "S\"1", "10"}));
  EXPECT_EQ(Unit("B8X").at(4), "440100");
  EXPECT_EQ(Unit("B9X").at(4), "S2");
  // Each upper code became a summary unit under the own unit.
  EXPECT_EQ(Unit("S\"1").at(4), "R");
  EXPECT_EQ(Unit("S2").at(1), "9");
}

TEST_F(SdmsImportFixture, ATopUnitsImportGoesOnIntoTheTaxOfficeSetOfItsLetter) {
  host->task->Options().TaskTag = "SDMS";
  taskmodel::RegisterAreaCodeRule([](std::string_view) { return std::string("000000"); });
  ASSERT_TRUE(host->task->Context().TaxOfficeSetsApply());
  const std::string main =
      Main("4401G.241", R"([["A1","企业一新","1610","",10.5,20],["A10","新企业","0612","",1,2]])");
  const std::string detail = Detail("4401G.24L", R"([["A1","钢",3,"",""]])");
  questions.answers = {import::AnswerFirst};
  Importer({main, detail})->Run();
  taskmodel::RegisterAreaCodeRule(nullptr);
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  // The records of the "国税" set's table of the report, from USERID on.
  const auto inSet = [&](const std::string &report, const std::string &code) {
    host.reset();
    std::vector<V> found;
    for (const auto &entry :
         std::filesystem::directory_iterator(folder / "data" / gbk::ToUtf8("国税")))
      if (gbk::SameText(fs::FromNative(entry.path().filename().string()), report + ".dbf"))
        for (auto &record : testsupport::DbfPeerRecords("dbf", entry.path().string()))
          if (record.size() > 2 && record[0] == kImportPeriod && record[1] == code)
            found.emplace_back(record.begin() + 1, record.end());
    return found;
  };
  EXPECT_EQ(inSet("FA", "A1"), (std::vector<V>{{"A1", "0", "NULL", "NULL", "10.5000", "20.0000"}}));
  EXPECT_EQ(inSet("FA", "A10").size(), 1u);
  ASSERT_EQ(inSet("MX", "A1").size(), 1u);
  EXPECT_EQ(inSet("MX", "A1")[0].at(5), "钢");
  // The file's top unit under the own unit; the own unit is there too.
  ASSERT_EQ(inSet("UL", "440100").size(), 1u);
  EXPECT_EQ(inSet("UL", "440100")[0].at(4), "R");
  EXPECT_EQ(inSet("UL", "R").size(), 1u);
}

// The report's table in a tax-office set, opened (made when missing).
taskmodel::TRpDataset &TaxOfficeTable(taskmodel::TTask &task, const std::string &report,
                                      const std::string &office) {
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (auto *file = dynamic_cast<taskmodel::TFileTaskReport *>(task.Reports().DataReport(i));
        file && file->Report().Name == report)
      if (taskmodel::TRpDataset *table = file->DatasetOf(office, true))
        return *table;
  throw rtl::Exception("no table of " + report + " in " + office);
}

// A top unit's task: the pair's letter names the tax-office set.
void MakeTopUnitTask(taskmodel::TTask &task) {
  task.Options().TaskTag = "SDMS";
  taskmodel::RegisterAreaCodeRule([](std::string_view) { return std::string("000000"); });
}

// A pair goes into the task's tables and its tax-office set as one: another
// program's lock in the set's table refuses the pair before anything is
// written; once let go, the same files land in both.
TEST_F(SdmsImportFixture, APairAndItsTaxOfficeCopyLandTogetherOrNotAtAll) {
  MakeTopUnitTask(*host->task);
  ASSERT_TRUE(host->task->Context().TaxOfficeSetsApply());
  const std::string main = Main("4401G.241", R"([["A10","新企业","0612","",1,2]])");
  taskmodel::TRpDataset &set = TaxOfficeTable(*host->task, "FA", "国税");
  const std::string setFile = set.FileName();
  {
    testsupport::THeldTable other(setFile, {},
                                  [](xbase::Data4 *d) { return xbase::d4lockAll(d) == 0; });
    ASSERT_TRUE(other.Holding());
    const int attempts = set.Engine().LockAttempts;
    set.Engine().LockAttempts = 1;
    auto importer = Importer({main});
    importer->Run();
    set.Engine().LockAttempts = attempts;
    ASSERT_EQ(questions.errors.size(), 1u);
    EXPECT_TRUE(questions.errors[0].starts_with("数据表正被其他用户使用，SDMS数据文件 " + main +
                                                " 没有导入："))
        << questions.errors[0];
    EXPECT_EQ(importer->InvalidSources, V{main});
    EXPECT_EQ(importer->UnitsImported(), 0);
    EXPECT_TRUE(Unit("A10").empty());
    EXPECT_TRUE(Unit("440100").empty());
    EXPECT_TRUE(other.Finish());
  }
  questions.errors.clear();
  auto importer = Importer({main});
  importer->Run();
  taskmodel::RegisterAreaCodeRule(nullptr);
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  EXPECT_EQ(importer->UnitsImported(), 1);
  EXPECT_EQ(Unit("A10").at(6), "0612");
  host.reset();
  bool inSet = false;
  for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(setFile)))
    inSet = inSet || (record.size() > 2 && record[0] == kImportPeriod && record[1] == "A10");
  EXPECT_TRUE(inSet);
}

// Imports the files into the top unit's task in the folder, as the
// crash tests run it: "覆盖" to the first question, no error; `asked`, when
// not -1, the number of questions the import must ask.
void ImportIntoTopUnitTask(const std::filesystem::path &folder,
                           const std::vector<std::string> &files, bool genByFile, int asked = -1) {
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().CurrentBbq = kImportPeriod;
  MakeTopUnitTask(*host.task);
  ScriptedImportHost answers;
  answers.answers = {import::AnswerFirst};
  import::TImportSdMsData importer(*host.task, *host.tables, answers, host.calc.get());
  importer.Script.Load(*host.task, {"UL=B3,B4", "FA=B2:B3", "MX=A3,B3"});
  importer.Options.GenByFile = genByFile;
  importer.CollectFiles(files);
  importer.Run();
  taskmodel::RegisterAreaCodeRule(nullptr);
  ASSERT_TRUE(answers.errors.empty()) << answers.errors.front();
  if (asked >= 0) {
    ASSERT_EQ(answers.asked.size(), static_cast<std::size_t>(asked));
  }
}

// Killed anywhere in a top unit's pair while another process holds every
// table, the task's tables and the tax-office set hold each record as it
// was or as the whole pair leaves it.
TEST(SdmsImportCrash, AKilledTopUnitsPairLeavesTheTablesAndTheSetOldOrNew) {
  testsupport::TempDir dir;
  const std::filesystem::path before =
      samples::builder::BuildTask(dir.path() / "before", SdmsTask());
  samples::builder::RegisterOwnUnit(before, {"R", "总局", "", "9"});
  {
    // The set's tables exist before, as after an earlier import.
    testsupport::CalcTaskHost host(before, nullptr);
    for (const char *report : {"UL", "FA", "MX"})
      TaxOfficeTable(*host.task, report, "国税");
  }
  const std::string main =
      WriteSdmsFile(dir.path(), "4401G.241", 2, kMainFields,
                    R"([["A1","企业一新","1610","",10.5,20],["A10","新企业","0612","",1,2]])");
  const std::string detail =
      WriteSdmsFile(dir.path(), "4401G.24L", 1, kDetailFields, R"([["A1","钢",3,"",""]])");
  ExpectKilledImportsLeaveOldOrNew(before, [&](const std::filesystem::path &folder) {
    ImportIntoTopUnitTask(folder, {main, detail}, false);
  });
}

// The top unit's task made ready for a file unit that reports again:
// "国税" holds what "main" holds, and "外税" holds B1 below the file unit,
// a unit only that office reported. Every tax set's tables exist.
void PrepareReReport(const std::filesystem::path &folder) {
  {
    taskmodel::TReportFileLoader loader;
    taskmodel::TTask task(&loader);
    task.OpenFolder(fs::FromNative(folder.string()), true);
    datatools::TDataSetCopyJob job;
    job.Sources = {"main"};
    job.Target = "国税";
    datatools::CopyDataSets(task, job);
  }
  testsupport::CalcTaskHost host(folder, nullptr);
  for (const char *office : {"国税", "地税", "外税"})
    for (const char *report : {"UL", "FA", "MX"})
      TaxOfficeTable(*host.task, report, office);
  taskmodel::TRpDataset &units = TaxOfficeTable(*host.task, "UL", "外税");
  taskmodel::StartKeyRecordAppend(units, {kImportPeriod, "B1", "0", {}, {}},
                                  {{"UPID", "440100"}, {"USERNAME", "外资一"}});
  units.Post();
  taskmodel::TRpDataset &amounts = TaxOfficeTable(*host.task, "FA", "外税");
  taskmodel::StartKeyRecordAppend(amounts, {kImportPeriod, "B1", "0", "", ""}, {});
  amounts.Post();
}

constexpr const char *kReReportMain =
    R"([["A1","企业一新","1610","",10.5,20],["A3","企业三","0612","",1,2]])";
constexpr const char *kReReportDetail = R"([["A1","钢",3,"",""]])";

// The file unit 440100 reports again in the top unit's task: its old units
// go first, in "main" and in "国税", so A1 is new (nothing to ask about)
// with exactly the file's values and rows, A2 is gone, and B1 comes into
// "main" from "外税" by its tag. Another process holding every table
// reads what landed.
TEST_F(SdmsImportFixture, AUnitReportingAgainEndsWithExactlyItsNewUnitsAndRows) {
  Open("r", true);
  host.reset();
  PrepareReReport(folder);
  host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  host->task->Context().CurrentBbq = kImportPeriod;
  MakeTopUnitTask(*host->task);
  xbasetest::TableHolder holder(folder);
  ASSERT_TRUE(holder.Ready());
  auto importer =
      Importer({Main("4401G.241", kReReportMain), Detail("4401G.24L", kReReportDetail)});
  importer->Options.GenByFile = true;
  importer->Run();
  taskmodel::RegisterAreaCodeRule(nullptr);
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  EXPECT_TRUE(questions.asked.empty()) << questions.asked.front();
  EXPECT_EQ(importer->UnitsImported(), 2);
  EXPECT_EQ(Unit("A1"), (V{"A1", "0", "", "", "440100", "企业一新", "1610", "", "10"}));
  EXPECT_EQ(Data("FA", "A1", 4), (std::vector<V>{{"10.5000", "20.0000"}}));
  EXPECT_EQ(Data("MX", "A1", 5), (std::vector<V>{{"钢", "3.0000"}}));
  EXPECT_EQ(Unit("A3").at(5), "企业三");
  for (const char *report : {"UL", "FA", "MX"})
    EXPECT_TRUE(Records(report, "A2").empty()) << report;
  EXPECT_EQ(Unit("440100").at(1), "9");
  EXPECT_EQ(Unit("B1").at(4), "440100");
  EXPECT_EQ(Records("FA", "B1").size(), 1u);

  host.reset();
  const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(folder, "after the import");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
  // "国税" holds the new units and rows and not A2.
  std::vector<std::string> national;
  for (const auto &[table, texts] : now)
    if (table.find(gbk::ToUtf8("国税")) != std::string::npos)
      for (const std::string &text : texts)
        if (text.find("|A1") != std::string::npos || text.find("|A2") != std::string::npos)
          national.push_back(std::filesystem::path(table).filename().string() + " " +
                             text.substr(text.find('|') + 1, 2) +
                             (text.find("钢") != std::string::npos ? " 钢" : ""));
  std::sort(national.begin(), national.end());
  EXPECT_EQ(national, (V{"FA.dbf A1", "MX.dbf A1 钢", "UL.dbf A1"}));
}

// The removal and the pair are one step: a record the pair cannot take
// (a code too wide for its cell, met after the removal) refuses the pair
// and brings back every unit and row the removal took, in "main" and in
// "国税".
TEST_F(SdmsImportFixture, ARefusedReReportPutsTheRemovedUnitsBack) {
  Open("x", true);
  host.reset();
  PrepareReReport(folder);
  const xbasetest::TaskRecords before = xbasetest::ExpectWholeTables(folder, "before");
  host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
  host->task->Context().CurrentBbq = kImportPeriod;
  MakeTopUnitTask(*host->task);
  const std::string main =
      Main("4401G.241", R"([["A1","企业一新","1610","",1,1],["A3","企业三","123456789","",1,2]])");
  auto importer = Importer({main});
  importer->Options.GenByFile = true;
  importer->Run();
  taskmodel::RegisterAreaCodeRule(nullptr);
  ASSERT_EQ(questions.errors.size(), 1u);
  EXPECT_NE(questions.errors[0].find("数据长度9大于它的宽度8"), std::string::npos)
      << questions.errors[0];
  EXPECT_EQ(importer->InvalidSources, V{main});
  EXPECT_EQ(importer->UnitsImported(), 0);
  host.reset();
  EXPECT_EQ(xbasetest::ExpectWholeTables(folder, "after the refusal"), before);
}

// Killed anywhere in the pair of a file unit that reports again, while
// another process holds every table, and the task opened again: each unit
// (A1 and A3 written, A2 removed, B1 brought in from "外税", the file unit,
// C1 a unit outside the file unit overwritten in place) has all of its
// records in "main" and the tax sets as before or all as the whole import
// leaves them; a unit removed and not yet written again comes back.
TEST(SdmsReReportCrashTest, AKilledReReportLeavesEachUnitAllOldOrAllNew) {
  testsupport::TempDir dir;
  samples::builder::BuiltTask built = SdmsTopTask();
  built.units.push_back({"C1", "企业丙", "000000", "0"});
  const std::filesystem::path before = samples::builder::BuildTask(dir.path() / "before", built);
  samples::builder::RegisterOwnUnit(before, {"000000", "总局", "", "9"});
  PrepareReReport(before);
  const std::string main =
      WriteSdmsFile(dir.path(), "4401G.241", 2, kMainFields,
                    R"([["A1","企业一新","1610","",10.5,20],["A3","企业三","0612","",1,2],)"
                    R"(["C1","企业丙新","0711","",3,4]])");
  const std::string detail = WriteSdmsFile(dir.path(), "4401G.24L", 1, kDetailFields,
                                           R"([["A1","钢",3,"",""],["C1","铁",5,"",""]])");
  ExpectKilledImportsLeaveEachUnitOldOrNew(
      before,
      // Only C1's overwrite is asked about.
      [&](const std::filesystem::path &folder) {
        ImportIntoTopUnitTask(folder, {main, detail}, true, 1);
      },
      [](const std::filesystem::path &folder) {
        taskmodel::TReportFileLoader loader;
        taskmodel::TTask task(&loader);
        task.OpenFolder(fs::FromNative(folder.string()), true);
      });
}

TEST_F(SdmsImportFixture, ABadPairLandsNothingAndTheOthersGoOn) {
  const struct {
    const char *name;
    std::string records; // of 4401G.241; empty: a damaged file
    const char *message;
  } cases[] = {
      {"code too wide for its cell", R"([["A5","甲","123456789","",1,1]])",
       "数据长度9大于它的宽度8"},
      {"damaged file", "", "SDMS"},
  };
  int run = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Open("b" + std::to_string(run++));
    std::string bad;
    if (c.records.empty()) {
      const std::filesystem::path path = dir.path() / "4401G.241";
      std::ofstream(path, std::ios::binary) << std::string(150, '\x02');
      bad = fs::FromNative(path.string());
    } else {
      // A good unit before the bad one: nothing of the pair lands.
      bad = Main("4401G.241", R"([["A4","甲","1","",1,1],)" + c.records.substr(1));
    }
    const std::string good = Main("4402G.241", R"([["A6","乙","2","",2,2]])");
    auto importer = Importer({bad, good});
    importer->Run();
    ASSERT_EQ(questions.errors.size(), 1u);
    EXPECT_NE(questions.errors[0].find("4401G.241"), std::string::npos) << questions.errors[0];
    EXPECT_NE(questions.errors[0].find(c.message), std::string::npos) << questions.errors[0];
    EXPECT_EQ(importer->InvalidSources, V{bad});
    EXPECT_TRUE(Unit("A4").empty());
    EXPECT_TRUE(Unit("A5").empty());
    EXPECT_TRUE(Unit("440100").empty());
    EXPECT_EQ(Unit("A6").at(6), "2");
    EXPECT_EQ(importer->UnitsImported(), 1);
  }
}

TEST_F(SdmsImportFixture, AReadOnlyLoginOrProtectedTaskIsRefusedBeforeReading) {
  const std::string main = Main("4401G.241", R"([["A7","甲","1","",1,1]])");
  for (bool protect : {true, false}) {
    host->task->Options().InProtect = protect;
    host->task->Options().SetLoginUser(protect ? "" : "reader");
    host->task->Options().SetPasswordNeeded(!protect);
    host->task->LoginUser.UserRole = protect ? 0 : 2;
    EXPECT_THROW(Importer({main})->Run(), rtl::Exception) << protect;
    EXPECT_TRUE(Unit("A7").empty());
  }
}

} // namespace

} // namespace importtest
