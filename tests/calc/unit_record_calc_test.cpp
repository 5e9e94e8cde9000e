// Units added to a new period on a task made by the task builder, with the
// task's calculation filling the new records; what is written is read back
// with python3-dbf.
#include "calc/task/unit_record_calculation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/units/report_row_copies.h"
#include "taskmodel/units/unit_records.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace taskmodel;
using samples::builder::BuiltCell;
using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// The unit list XXB (name B2, head count B3), the fixed report ZCB
// (assets B2, B3 = B2 + 1, preparer B4) and the variable-length table MXB
// (industry code A3 of the group HY, amount B3); units A01 and A02 under
// the summary unit S9, with January and February returns.
samples::builder::BuiltTask UnitAddsTaskSpec() {
  samples::builder::BuiltTask t;
  t.name = "ADD";
  t.caption = "添加";
  t.reports = {
      {"XXB",
       "单位",
       rkFixed,
       {BuiltCell{"名称", dtChar, 20, 0}, BuiltCell{"人数", dtNumeric, 10, 0}}},
      {"ZCB",
       "资产",
       rkFixed,
       {BuiltCell{"资产", dtNumeric, 14, 2}, BuiltCell{"合计", dtNumeric, 14, 2, "B2+1"},
        BuiltCell{"填表人", dtChar, 8, 0}}},
      {"MXB",
       "明细",
       rkPlanar,
       {BuiltCell{"行业", dtChar, 4, 0, "", "HY"}, BuiltCell{"金额", dtNumeric, 14, 2}}},
  };
  t.codeGroups = {
      {"HY", {2, 2}, {{"01", "工业"}, {"0101", "采矿"}, {"0102", "制造"}, {"02", "商业"}}}};
  t.units = {{"A01", "甲厂", "S9", "0"}, {"A02", "乙厂", "S9", "0"}, {"S9", "合计", "", "9"}};
  t.periods = {"202401--", "202402--"};
  t.values = [](const BuiltReport &report, const BuiltUnit &unit,
                const std::string &bbq) -> std::vector<std::string> {
    const int month = bbq == "202401--" ? 1 : 2;
    const int n = unit.code == "A01" ? 1 : unit.code == "A02" ? 2 : 9;
    if (report.name == "XXB")
      return {unit.name, std::to_string(10 * n + month)};
    return {std::to_string(100 * n + month), "", "李四"};
  };
  return t;
}

struct UnitAddsList : IUnitList {
  std::vector<TListedUnit> units{{"A01", "甲厂", "0", "S9"},
                                 {"A02", "乙厂", "0", "S9"},
                                 {"A03", "丙厂", "0", "S9"},
                                 {"S9", "合计", "9", ""},
                                 {" ", "无代码", "0", ""}};
  int Count() override { return static_cast<int>(units.size()); }
  TListedUnit UnitAt(int index) override { return units.at(static_cast<std::size_t>(index)); }
};

// The task's calculation, failing for one unit's record of one report.
struct UnitAddsFailingCalculation : IUnitRecordCalculation {
  explicit UnitAddsFailingCalculation(IUnitRecordCalculation &real) : real(real) {}
  TRpDataset *TableOf(TReport &report) override { return real.TableOf(report); }
  void CalculateNewRecord(TReport &report, const TReportRecordKey &key) override {
    if (key.UnitId == "A02" && report.Name == "ZCB")
      throw rtl::Exception("计算失败");
    real.CalculateNewRecord(report, key);
  }
  void CalculateNewRow(TReport &report, TRpDataset &table) override {
    real.CalculateNewRow(report, table);
  }
  IUnitRecordCalculation &real;
};

using PeerRow = std::map<std::string, std::string>;

class UnitRecordCalcTest : public ::testing::Test {
protected:
  UnitRecordCalcTest()
      : folder(samples::builder::BuildTask(dir.path(), UnitAddsTaskSpec())),
        host(std::make_unique<testsupport::CalcTaskHost>(folder, &sink, MainDataSetName)),
        task(*host->task), calculation(*host->calc) {
    // B3 belongs to the first phase; B4 has a default value.
    calc::TCalcReport &zcb = host->Report("ZCB");
    zcb.CalcOrder = "B3||";
    zcb.BuildEvaluationLists();
    zcb.DataCellByRef("B4")->EditExtras().DefaultValueHz =
        host->compiler.CompileFormulaText(&host->calc->Adapter(zcb), "", "\"张三\"");
    // MXB adds a row per leaf code and copies the rows of the month before
    // (its table is open by then: the code cell is no key of it).
    calc::TCalcReport &mxb = host->Report("MXB");
    host->Table("MXB");
    mxb.D2HZCodeCellName = "A3";
    mxb.AfterLoad();
    mxb.AutoAddCode = true;
    mxb.AddUserMode = 2;
    mxb.AutoCopyPrior = true;
    for (const char *code : {"0101", "02"}) {
      TRpDataset &rows = host->Table("MXB");
      StartKeyRecordAppend(
          rows, {"202402--", "A01", "0", "", ""},
          {{mxb.DataCells[0]->FieldName(), code}, {mxb.DataCells[1]->FieldName(), "5"}});
      rows.Post();
    }
    for (const char *name : {"XXB", "ZCB", "MXB"}) {
      reports.push_back(&host->Report(name));
      TRpDataset &table = host->Table(name);
      for (int j = 1; j <= table.FieldCount(); ++j)
        fields[name].push_back(table.FieldAt(j)->name);
    }
    task.AskYesNo = [this](const std::string &text) {
      questions.push_back(text);
      return answer;
    };
  }

  int Add(const std::string &period, IUnitRecordCalculation *with = nullptr,
          lib::IProgress *progress = nullptr) {
    return AddUnitRecords(task, reports, period, list, with ? *with : calculation, progress);
  }
  // "unit:field" values of the period's records in the report's table.
  std::string Keys(const std::string &report, const std::string &period) {
    std::string text;
    TRpDataset &table = host->Table(report);
    TRpPositionScope keep(table, MainIndexTag);
    for (bool on = table.Seek(period); on && !table.Eof(); on = table.Next()) {
      if (table.GetFieldText(BbqField) != period)
        break;
      text += table.GetFieldText(UnitIdField) + " ";
    }
    return text;
  }
  // The records python3-dbf reads in the report's table, deleted ones left
  // out; the task is closed first.
  std::vector<PeerRow> PeerRows(const std::string &report) {
    host.reset();
    const std::string output =
        testsupport::DbfPeerOutput("dbf", (folder / "data" / "main" / (report + ".Dbf")).string());
    std::vector<PeerRow> rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '*')
        continue;
      PeerRow row;
      std::size_t at = 0;
      for (const std::string &name : fields[report]) {
        const std::size_t bar = line.find('|', at);
        row[name] = line.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        at = bar == std::string::npos ? line.size() : bar + 1;
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> Column(const std::vector<PeerRow> &rows,
                                         const std::string &period, const std::string &field) {
    std::vector<std::string> values;
    for (const PeerRow &row : rows)
      if (row.at("BBQ") == period)
        values.push_back(row.at("USERID") + ":" + row.at(field));
    return values;
  }
  std::string Field(const std::string &report, int cell) {
    return FileReportOf(task, report)->DataCells[static_cast<std::size_t>(cell)]->FieldName();
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  calctest::TCollectingSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  TTask &task;
  calc::TUnitRecordCalculation calculation;
  UnitAddsList list;
  std::vector<TReport *> reports;
  std::map<std::string, std::vector<std::string>> fields;
  std::vector<std::string> questions;
  bool answer = true;
};

TEST_F(UnitRecordCalcTest, EveryListedUnitGetsItsRecordsOfTheNewPeriod) {
  answer = false;
  EXPECT_EQ(Add("202403--"), 0);
  EXPECT_EQ(Keys("XXB", "202403--"), "");
  answer = true;
  testsupport::StopProgress progress;
  EXPECT_EQ(Add("202403--", nullptr, &progress), 4);
  EXPECT_EQ(questions, (std::vector<std::string>(2, AddAllUnitsQuestion)));
  EXPECT_EQ(progress.message, CopyingUnitsText);
  EXPECT_EQ(progress.steps, 5); // the unit without a code is passed over
  // A second run finds every unit there and adds nothing twice.
  EXPECT_EQ(Add("202403--"), 4);

  const std::string heads = Field("XXB", 1), preparer = Field("ZCB", 2), total = Field("ZCB", 1),
                    code = Field("MXB", 0);
  const std::vector<PeerRow> units = PeerRows("XXB");
  // Known units keep their February record under the new period; the new
  // unit starts blank with its name and parent.
  EXPECT_EQ(Column(units, "202403--", "USERNAME"),
            (std::vector<std::string>{"A01:甲厂", "A02:乙厂", "A03:丙厂", "S9:合计"}));
  EXPECT_EQ(Column(units, "202403--", heads),
            (std::vector<std::string>{"A01:12.0000", "A02:22.0000", "A03:NULL", "S9:92.0000"}));
  EXPECT_EQ(Column(units, "202403--", "UPID"),
            (std::vector<std::string>{"A01:S9", "A02:S9", "A03:S9", "S9:"}));
  EXPECT_EQ(Column(units, "202403--", "BTYPE"),
            (std::vector<std::string>{"A01:0", "A02:0", "A03:0", "S9:9"}));
  // Other reports start blank: the first phase and the default values ran.
  const std::vector<PeerRow> assets = PeerRows("ZCB");
  EXPECT_EQ(Column(assets, "202403--", total),
            (std::vector<std::string>{"A01:1.0000", "A02:1.0000", "A03:1.0000", "S9:1.0000"}));
  EXPECT_EQ(Column(assets, "202403--", preparer),
            (std::vector<std::string>{"A01:张三", "A02:张三", "A03:张三", "S9:张三"}));
  EXPECT_EQ(Column(assets, "202402--", preparer).front(), "A01:李四"); // untouched
  // Rows: one per leaf code, then the rows of February for a base unit.
  EXPECT_EQ(Column(PeerRows("MXB"), "202403--", code),
            (std::vector<std::string>{"A01:0101", "A01:0102", "A01:02", "A01:0101", "A01:02",
                                      "A02:0101", "A02:0102", "A02:02", "A03:0101", "A03:0102",
                                      "A03:02", "S9:0101", "S9:0102", "S9:02"}));
}

TEST_F(UnitRecordCalcTest, ABaseUnitTaskAddsTheFirstUnitOfThePeriodUnlessItIsASummary) {
  task.RegInfo.RegisterType = 1;
  TRpDataset &units = host->Table("XXB");
  for (const auto &[period, unit, btype] :
       {std::tuple{"202403--", "A02", "0"}, std::tuple{"202403--", "A01", "0"},
        std::tuple{"202404--", "S9", "9"}}) {
    StartKeyRecordAppend(units, {period, unit, btype, "", ""}, {});
    units.Post();
  }
  EXPECT_EQ(Add("202403--"), 1);
  EXPECT_EQ(Keys("XXB", "202403--"), "A01 A02 "); // the first in key order
  EXPECT_EQ(Keys("ZCB", "202403--"), "A01 ");
  EXPECT_EQ(Keys("MXB", "202403--"), "A01 A01 A01 A01 A01 ");
  EXPECT_EQ(Add("202404--"), 0);
  EXPECT_EQ(Add("202405--"), 0);
  EXPECT_EQ(Keys("ZCB", "202404--") + Keys("ZCB", "202405--"), "");
  EXPECT_TRUE(questions.empty());
}

TEST_F(UnitRecordCalcTest, AStopOrAFailureLeavesNoUnitHalfAdded) {
  testsupport::StopProgress progress;
  progress.stopAt = 3;
  EXPECT_THROW(Add("202403--", nullptr, &progress), rtl::ECancelException);
  UnitAddsFailingCalculation failing(calculation);
  EXPECT_THROW(Add("202404--", &failing), rtl::Exception);
  for (const char *report : {"XXB", "ZCB", "MXB"}) {
    std::vector<std::string> keys;
    for (const PeerRow &row : PeerRows(report)) {
      const std::string key = row.at("BBQ").substr(4, 2) + row.at("USERID");
      if (row.at("BBQ") > "202402--" && std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
    }
    // March holds the two units done before the stop, April the one before
    // the failure.
    EXPECT_EQ(keys, (std::vector<std::string>{"03A01", "03A02", "04A01"})) << report;
  }
}

} // namespace
