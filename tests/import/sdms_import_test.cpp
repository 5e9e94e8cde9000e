// The SDMS import run: file pairs into the fixed reports and the rows of a
// variable-length report, the overwrite question, code formulas, industry
// codes and summary units; a bad pair lands nothing. Files are packed by
// write_sources.py, tables read back by python3-dbf.
#include <gtest/gtest.h>

#include "import/sdms/sdms_import.h"
#include "platform/rtl/exception.h"
#include "tests/import/import_fixture.h"
#include "tests/import/sdms_test_files.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"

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
                {"备注", taskmodel::dtChar, 10, 0}};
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
      return {unit.name, "OLD", ""};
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

constexpr const char *kMainFields =
    R"([["DM","C",10],["MC","C",40],["HY","C",9],["BZ","C",10],["JA","N",2],["JB","N",2]])";
constexpr const char *kDetailFields =
    R"([["DM","C",10],["PM","C",20],["SL","N",2],["BZ","C",6],["XH","C",4]])";

class SdmsImportFixture : public ::testing::Test {
protected:
  void SetUp() override { Open("t"); }
  void Open(const std::string &sub) {
    host.reset();
    folder = samples::builder::BuildTask(dir.path() / sub, SdmsTask());
    samples::builder::RegisterOwnUnit(folder, {"R", "总局", "", "9"});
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
  EXPECT_EQ(Unit("A1"), (V{"A1", "0", "NULL", "NULL", "440100", "企业一新", "C1610"}));
  EXPECT_EQ(Unit("A10"), (V{"A10", "0", "", "", "440100", "新企业", "B0612"}));
  EXPECT_EQ(Data("FA", "A1", 4), (std::vector<V>{{"10.5000", "20.0000"}}));
  // A1's old rows gave way to its rows of the file, in file order; the rows
  // of A10 went to A10 only.
  EXPECT_EQ(Data("MX", "A1", 5), (std::vector<V>{{"钢", "3.0000"}, {"铜", "5.0000"}}));
  EXPECT_EQ(Data("MX", "A10", 5), (std::vector<V>{{"铁", "4.0000"}}));
  // The file's unit became a summary unit under the own unit.
  EXPECT_EQ(Unit("440100"), (V{"440100", "9", "", "", "R", "440100", ""}));

  host.reset();
  const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(folder, "after the import");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
}

} // namespace

} // namespace importtest
