// The task context, reference values and the unit-table export on a task
// made by the task builder and opened as the program opens it, with the
// formula side calculating it.
#include "taskmodel/tables/report_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task_tools/report_reference_values.h"
#include "taskmodel/units/unit_tax_deletes.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace taskmodel;
using samples::builder::BuiltCell;
using samples::builder::BuiltReport;
using samples::builder::BuiltUnit;

// The unit list XXB (name B2, head count B3, tax-office flags B4, known by
// its title: A01 has records in "国税", A02 in "地税"), the fixed report
// ZCB (assets B2, debts B3) and the variable-length table MXB (item A3,
// amount B3); units A01, A02 (a name holding the separator) and the
// summary unit S9, each with January and February returns.
samples::builder::BuiltTask ContextTaskSpec() {
  samples::builder::BuiltTask t;
  t.name = "CTX";
  t.caption = "上下文";
  t.reports = {
      {"XXB",
       "单位",
       rkFixed,
       {BuiltCell{"名称", dtChar, 20, 0}, BuiltCell{"人数", dtNumeric, 10, 0},
        BuiltCell{"分库", dtChar, 3, 0, "", "", DefaultTaxOfficeCellTitle}}},
      {"ZCB",
       "资产",
       rkFixed,
       {BuiltCell{"资产", dtNumeric, 14, 2}, BuiltCell{"负债", dtNumeric, 14, 2}}},
      {"MXB",
       "明细",
       rkPlanar,
       {BuiltCell{"项目", dtChar, 10, 0}, BuiltCell{"金额", dtNumeric, 14, 2}}},
  };
  t.units = {{"A01", "甲厂", "", "0"}, {"A02", "乙,丙", "", "0"}, {"S9", "合计", "", "9"}};
  t.periods = {"202401--", "202402--"};
  t.values = [](const BuiltReport &report, const BuiltUnit &unit,
                const std::string &bbq) -> std::vector<std::string> {
    const int month = bbq == "202401--" ? 1 : 2;
    const int n = unit.code == "A01" ? 1 : unit.code == "A02" ? 2 : 9;
    if (report.name == "XXB")
      return {unit.name, std::to_string(10 * n + month), n == 1 ? "010" : n == 2 ? "001" : ""};
    return {std::to_string(100 * n + month), std::to_string(month)};
  };
  return t;
}

class ReportContextTest : public ::testing::Test {
protected:
  ReportContextTest()
      : folder(samples::builder::BuildTask(dir.path(), ContextTaskSpec())),
        host(std::make_unique<testsupport::CalcTaskHost>(folder, &sink, MainDataSetName)),
        task(*host->task) {}

  TReport &Report(const std::string &name) { return *FileReportOf(task, name); }
  void StandOn(const std::string &bbq, const std::string &unit, const std::string &btype = "0") {
    TTaskContext &context = task.Context();
    context.CurrentBbq = bbq;
    context.CurrentUnitId = unit;
    context.CurrentBtype = btype;
    for (const char *name : {"XXB", "ZCB"}) {
      auto *report = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName(name));
      report->Table()->LoadRecord({bbq, unit, btype, "", ""});
    }
  }
  std::string ReadFile(const std::string &native) {
    std::ifstream in(native, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  calctest::TCollectingSink sink;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  TTask &task;
};

TEST_F(ReportContextTest, TheContextWalksAndWritesTheUnitTableOfTheTask) {
  TTaskContext &context = task.Context();
  IContextReport *units = task.Reports().UnitReport()->ContextReport();
  ASSERT_NE(units, nullptr);
  ASSERT_NE(units->Table(), nullptr);
  EXPECT_EQ(units->Name(), "XXB");
  ASSERT_EQ(units->DataCells().size(), 3u);
  EXPECT_EQ(units->DataCellByName("B2")->FieldName(), "USERNAME");
  EXPECT_EQ(units->DataCellByName("B3")->FullName(), "XXB->B3");

  // The periods come from the unit table, and so do a period's units.
  context.BbqList().Clear();
  context.LoadBbqListFromUnitTable();
  ASSERT_EQ(context.BbqList().Count(), 2);
  EXPECT_EQ(context.BbqList()[0], "202401--");
  EXPECT_EQ(context.BbqList()[1], "202402--");
  EXPECT_EQ(context.FindUnitRecords("202402--").size(), 3u);

  // The unit's January values come into the cells kept for the previous
  // period, and the report then holds values to save.
  StandOn("202402--", "A02");
  EXPECT_EQ(context.CurrentUnitName(), "乙,丙");
  ASSERT_TRUE(context.LoadPriorPeriodUnitRecord());
  EXPECT_EQ(Report("XXB").DataCellByRef("B3")->Value(), "21");
  EXPECT_TRUE(Report("XXB").RecordChanged);

  // A flag the context sets on the unit record is stored in the table.
  ASSERT_TRUE(units->Table()->Seek(context.MakeRecordKey("202401--", "A01", "0")));
  context.SetUnitFirstFlag(true);
  host.reset();
  const std::string rows =
      testsupport::DbfPeerOutput("dbf", (folder / "data" / "main" / "XXB.Dbf").string());
  EXPECT_NE(rows.find("202401--|A01|0|1"), std::string::npos) << rows;
  EXPECT_NE(rows.find("202401--|A02|0|NULL|"), std::string::npos) << rows;
}

TEST_F(ReportContextTest, ReferencesGiveItemsCellsLabelsAndFormulas) {
  StandOn("202402--", "A01");
  task.Context().ValuesInCells = true;
  // In cells mode a variable-length table's row is the one its grid
  // stands on, asked through the hub.
  TDataCell *rowCell = Report("MXB").DataCellByRef("B3");
  taskmodel::Messenger().OnGetPlanarCellValue = [rowCell](TReport &, TDataCell &cell,
                                                          std::string &value) {
    if (&cell == rowCell)
      value = "7.5";
  };
  task.CalcItems.push_back({"ZC2", 0, "ZCB->B2*2", "", "", ""});
  const struct {
    const char *text;
    TReport *on;
    const char *value;
  } cases[] = {
      {"%ZC2%", nullptr, "204.00000000"},           // a calculation item
      {"ZCB->B2", nullptr, "102.00"},               // a cell of another report
      {"B3", &Report("ZCB"), "2.00"},               // a cell of the report given
      {"ZCB->A2", nullptr, "资产"},                 // a label is read as it stands
      {"MXB->B2", nullptr, "7.50"},                 // a column head of a variable-length table
      {"ZCB->B2-ZCB->B3", nullptr, "100.00000000"}, // any formula
      {"ZCB->B2+", nullptr, ""},                    // one that does not compile
  };
  for (const auto &c : cases)
    EXPECT_EQ(EvalReferenceValue(task, c.text, c.on), c.value) << c.text;
  taskmodel::Messenger().OnGetPlanarCellValue = nullptr;
}

TEST_F(ReportContextTest, TheExportWritesEachUnitsRecordFromTheTables) {
  // The cells hold another unit; the export reads every unit's own record.
  StandOn("202401--", "A02");
  task.Context().CurrentBbq = "202402--";
  task.CalcItems.push_back({"ZC2", 0, "ZCB->B2*2", "", "", ""});
  const std::string path = dir.file("units.txt");
  TUnitTableExportOptions options;
  options.WithSummaryUnits = true;
  ExportUnitTable(fs::FromNative(path), task, {"A01", "A02", "S9"}, options,
                  {"ZCB->B2", "%ZC2%", "XXB->B3"});
  EXPECT_EQ(ReadFile(path), "BBQ,ID,NAME,ZCB_B2,%ZC2%,XXB_B3,\r\n"
                            "202402,A01,甲厂,102.00,204.00000000,12,\r\n"
                            "202402,A02,\"乙,丙\",202.00,404.00000000,22,\r\n"
                            "202402,S9,合计,902.00,1804.00000000,92,\r\n");

  // Without summary units, from the second unit on, with another separator.
  options = {};
  options.Separator = ';';
  options.WithSummaryUnits = false;
  options.FirstIndex = 1;
  ExportUnitTable(fs::FromNative(path), task, {"A01", "A02", "S9"}, options, {"ZCB->B3"});
  EXPECT_EQ(ReadFile(path), "BBQ;ID;NAME;ZCB_B3;\r\n"
                            "202402;A02;乙,丙;2.00;\r\n");
}

TEST_F(ReportContextTest, OpeningFindsTheTaxOfficeFlagsCellByItsTitle) {
  TTaskContext &context = task.Context();
  ASSERT_NE(context.TaxOfficeCell, nullptr);
  EXPECT_EQ(context.TaxOfficeCell->FullName(), "XXB->B4");
  struct Case {
    const char *unit;
    const char *flags;
  } cases[] = {{"A01", "010"}, {"A02", "001"}, {"S9", ""}};
  for (const Case &c : cases) {
    StandOn("202402--", c.unit);
    EXPECT_EQ(context.TaxOfficeFlags(), c.flags) << c.unit;
  }
  // Reading the task file again drops the report objects the cell was one of.
  task.Reload(task.TaskFile);
  EXPECT_EQ(context.TaxOfficeCell, nullptr);
  EXPECT_EQ(context.TaxOfficeFlags(), "");
}

TEST_F(ReportContextTest, ASurveyTopUnitDropsDeletedUnitsFromTheirTaxOffices) {
  // ZCB's tables of both offices hold both units in both months.
  auto *zcb = dynamic_cast<TFileTaskReport *>(task.Reports().ReportByName("ZCB"));
  const int width = task.Options().Option.UnitCodeWidth();
  auto keys = [&](TRpDataset &table) {
    std::string text;
    TRpPositionScope keep(table, MainIndexTag);
    for (table.First(); !table.Eof(); table.Next())
      text += table.GetFieldText("BBQ").substr(4, 2) + table.GetFieldText("USERID") + " ";
    return text;
  };
  for (const char *office : {"国税", "地税"}) {
    TRpDataset *table = zcb->DatasetOf(office, true);
    ASSERT_NE(table, nullptr);
    for (const char *bbq : {"202401--", "202402--"})
      for (const char *unit : {"A01", "A02"}) {
        table->BeginAppend();
        table->SetFieldText("BBQ", bbq);
        table->SetFieldText("USERID", unit);
        table->SetFieldText("BTYPE", "0");
        table->Post();
      }
  }
  TTaskContext &context = task.Context();
  std::vector<long> records;
  for (const char *unit : {"A01", "A02"})
    for (long record : context.FindUnitRecords(MakeUnitKey("202402--", unit, "0", width)))
      records.push_back(record);
  ASSERT_EQ(records.size(), 2u);

  // An ordinary task keeps them.
  DeleteTaxRecords(task, records);
  EXPECT_EQ(keys(*zcb->DatasetOf("国税", false)), "01A01 01A02 02A01 02A02 ");

  // The top unit of a survey task: February leaves each unit's own office.
  task.Options().TaskTag = "SDMS";
  task.RegInfo.UserId = "000000000";
  struct RuleScope {
    RuleScope() {
      RegisterAreaCodeRule([](std::string_view) { return std::string("000000"); });
    }
    ~RuleScope() { RegisterAreaCodeRule(nullptr); }
  } rule;
  ASSERT_TRUE(context.IsSdmsTopUnit());
  DeleteTaxRecords(task, records);
  EXPECT_EQ(keys(*zcb->DatasetOf("国税", false)), "01A01 01A02 02A02 ");
  EXPECT_EQ(keys(*zcb->DatasetOf("地税", false)), "01A01 01A02 02A01 ");
}

} // namespace
