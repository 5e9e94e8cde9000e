// A list report refilled through the workbook's refresh, as the program
// wires it: its table, read back by python3-dbf, holds one row per unit
// (or the top N with ties) with the unit's values, serial numbers in the
// table's sort order, a formula column calculated per row, and a totals
// row of each column's statistic.
#include "analysis/lists/list_calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "analysis/analysis_install.h"
#include "analysis/areas/indicator_rules.h"
#include "analysis/filters/filter_option.h"
#include "analysis/lists/list_hori.h"
#include "analysis/sheets/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "tests/analysis/list_test_task.h"
#include "tests/analysis/report_picture.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace {

// Serial, name, income, people (maximum in the totals), twice the income
// by a formula of the list; a totals row below.
class ListCalcSheet : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkList;
    Report->Name = "LQ";
  }
  void Fill() {
    SetRowCount(3);
    SetColCount(5);
    NewReport();
    BuildCells();
    const char *captions[] = {"序号", "名称", "收入", "人数", "双倍"};
    for (int c = 0; c < 5; ++c) {
      analysis::PutTitleCell(*this, Report->CellAt(0, c), captions[c], 2);
      analysis::PutTitleCell(*this, Report->CellAt(2, c), c == 0 ? "合 计" : "", 2);
    }
    struct Column {
      char letter;
      int dec, width;
      const char *indicator;
      std::uint8_t method;
    } columns[] = {{'C', 0, 6, nullptr, 0},
                   {'C', 0, 40, "UL->B2", 0},
                   {'N', 2, 14, "FIX->B2", analysis::lmSum},
                   {'I', 0, 8, "FIX->B3", analysis::lmMax},
                   {'N', 2, 14, nullptr, 0}};
    for (int c = 0; c < 5; ++c) {
      taskmodel::TCell &cell = *Report->CellAt(1, c);
      analysis::PutDataCell(*this, cell, columns[c].letter, columns[c].dec, columns[c].width);
      if (columns[c].indicator) {
        auto zb = std::make_unique<taskmodel::TZb>();
        zb->Name = columns[c].indicator;
        zb->Method = columns[c].method;
        cell.MainCell()->DataCell()->LinkedObject = std::move(zb);
      }
    }
    Report->CellAt(1, 0)->MainCell()->DataCell()->DetailName = analysis::SerialCellName;
    Report->AfterLoad();
    SetCellFormula("E2", "C2*2");
    Report->CalcOrder = "E2 ||";
    Report->AfterLoad();
  }
};

class ListCalcTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    folder = samples::builder::BuildTask(dir.path(), listtest::ListTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = listtest::kListPeriod;
    host->task->RegInfo.UserId = "R";
    peer = listtest::ListPeerUnits(host->Table("FIX"));
    ASSERT_EQ(peer.size(), 8u);
    ListCalcSheet sheet(*host->task, host->calc.get());
    sheet.Fill();
    report = sheet.TakeReport();
    report->AnalyseObj = std::make_unique<taskmodel::TListQuery>(report.get(), host->task.get());
  }
  void TearDown() override {
    if (report)
      host->calc->ForgetReport(*report);
    report.reset();
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }
  taskmodel::TListQuery &Query() {
    return dynamic_cast<taskmodel::TListQuery &>(*report->AnalyseObj);
  }
  // The list table's records as python3-dbf reads them: the key fields,
  // then A2 .. E2.
  std::vector<std::vector<std::string>> TableRecords() {
    taskmodel::TReportTable *table = host->calc->Tables().TableOf(*report);
    EXPECT_NE(table, nullptr);
    return table ? testsupport::DbfPeerRecords("dbf", fs::ToNative(table->Table().FileName()))
                 : std::vector<std::vector<std::string>>{};
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<calc::TCalcReport> report;
  std::vector<listtest::ListPeerUnit> peer;
};

// Fields of the list table: BBQ USERID BTYPE OPTION SHTAG ISHJ COLORINDEX,
// then the data cells.
constexpr std::size_t kIshj = 5, kSerial = 7, kName = 8, kIncome = 9, kPeople = 10, kTwice = 11;

TEST_F(ListCalcTest, TheWorkbookRefreshFillsTheListTable) {
  struct Case {
    bool top;
    int n;
    bool descending;
  };
  const Case cases[] = {{false, 0, false}, {true, 3, false}, {true, 2, true}, {true, 0, true}};
  sheet::model::TBookModel book(*host->task, *host->calc);
  sheet::model::TBookSheet *sheet = book.FindSheet(report.get(), true);
  ASSERT_NE(sheet, nullptr);
  for (const Case &c : cases) {
    Query().SortZbs = "fix->b2";
    Query().Descending = c.descending;
    Query().ReturnTop = c.top;
    Query().ReturnRecords = c.n;
    book.RefreshAnalysis(*sheet);

    const std::vector<listtest::ListPeerUnit> expected =
        listtest::ExpectedListUnits(peer, c.top, c.n, c.descending);

    std::vector<std::vector<std::string>> rows, totals;
    for (auto &record : TableRecords()) {
      ASSERT_GT(record.size(), kTwice);

      EXPECT_EQ(record[0], "1900----");
      EXPECT_EQ(record[1], "Addition");
      (record[kIshj] == "1" ? totals : rows).push_back(record);
    }
    ASSERT_EQ(rows.size(), expected.size()) << c.n;
    EXPECT_EQ(analysis::CountPlanarRows(*host->calc, *report), static_cast<int>(rows.size()));
    ASSERT_EQ(totals.size(), 1u);
    // Serial numbers run 1..n in the sort order of the incomes.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
      return std::stoi(a[kSerial]) < std::stoi(b[kSerial]);
    });
    double income = 0, most = 0;
    std::vector<std::string> names, expectedNames;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][kSerial], std::to_string(i + 1));
      EXPECT_DOUBLE_EQ(std::stod(rows[i][kIncome]), expected[i].income) << i;
      EXPECT_DOUBLE_EQ(std::stod(rows[i][kTwice]), 2 * std::stod(rows[i][kIncome])) << i;
      names.push_back(rows[i][kName]);
      expectedNames.push_back(expected[i].name);
      income += expected[i].income;
      most = std::max(most, expected[i].people);
    }
    // Names are values, never formula text: each row names its own unit.
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);

    EXPECT_EQ(totals[0][kSerial], "-");
    EXPECT_EQ(totals[0][kName], "-");
    EXPECT_NEAR(std::stod(totals[0][kIncome]), income, 1e-9) << c.n;
    EXPECT_DOUBLE_EQ(std::stod(totals[0][kPeople]), most);
    EXPECT_NEAR(std::stod(totals[0][kTwice]), 2 * income, 1e-9);
  }
}

// The workbook lists under its wait window: one step per record walked,
// and a stop there ends the run.
TEST_F(ListCalcTest, TheWaitWindowCountsRecordsAndAStopEndsTheList) {
  sheet::model::TBookModel book(*host->task, *host->calc);
  sheet::model::TBookSheet *sheet = book.FindSheet(report.get(), true);
  ASSERT_NE(sheet, nullptr);
  testsupport::StopProgress progress;
  std::string caption;
  book.RunUnderWait = [&](const std::string &text, const std::function<void()> &work) {
    caption = text;
    book.Progress = &progress;
    work();
    book.Progress = nullptr;
  };
  book.RefreshAnalysis(*sheet);
  EXPECT_EQ(caption, sheet::model::AnalysisWaitCaption);
  EXPECT_EQ(progress.message, analysis::ListProgressText);
  EXPECT_EQ(progress.steps, 8);

  progress.steps = progress.checks = 0;
  progress.stopAt = 3;
  EXPECT_THROW(book.RefreshAnalysis(*sheet), rtl::ECancelException);
  EXPECT_EQ(progress.steps, 3);
}

TEST_F(ListCalcTest, TablesKeysAndBadDefinitions) {
  Query().SortZbs = "FIX->B3; fix->b2";
  Query().Descending = true;
  taskmodel::TAnalysisTableKeys keys;
  ASSERT_TRUE(analysis::ListTableKeys(*report, keys));
  EXPECT_EQ(keys.IndicatorCells, "D2;C2");
  EXPECT_TRUE(keys.Descending);
  EXPECT_FALSE(keys.HasGroupDefinition);
  EXPECT_EQ(analysis::CellNamesForZbs(*report, "UL->B2;none"), "B2");
  EXPECT_TRUE(analysis::ListHasTotalsRow(*report));

  // An indicator that does not compile stops the run before a row is made.
  auto *zb = dynamic_cast<taskmodel::TZb *>(
      report->CellAt(1, 2)->MainCell()->DataCell()->LinkedObject.get());
  ASSERT_NE(zb, nullptr);
  zb->Name = "FIX->B2 +* 2";
  taskmodel::TReportTable &table = host->calc->Tables().OpenListTable(*report, true);
  try {
    analysis::CalcListAnalysis(*host->calc, *report, table);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "指标:FIX->B2 +* 2非法!");
  }
  EXPECT_TRUE(TableRecords().empty());
  report->AnalyseObj.reset();
  EXPECT_THROW(analysis::CalcListAnalysis(*host->calc, *report, table), rtl::Exception);
}

// A horizontal list one column wide from column A: the unit's name (the
// key) over its income; the data row is followed by a row, so the list
// has a totals record.
class HoriListSheet : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkHoriList;
    Report->Name = "HL";
  }
  void Fill() {
    SetRowCount(2);
    SetColCount(1);
    NewReport();
    BuildCells();
    const char *indicators[] = {"UL->B2", "FIX->B2"};
    for (int r = 0; r < 2; ++r) {
      taskmodel::TCell &cell = *Report->CellAt(r, 0);
      analysis::PutDataCell(*this, cell, r == 0 ? 'C' : 'N', r == 0 ? 0 : 2, r == 0 ? 40 : 14);
      auto zb = std::make_unique<taskmodel::TZb>();
      zb->Name = indicators[r];
      cell.MainCell()->DataCell()->LinkedObject = std::move(zb);
    }
    Report->AfterLoad();
  }
};

TEST_F(ListCalcTest, AHorizontalListLaysRecordsIntoBlocksAndTotalsThemOnce) {
  HoriListSheet sheet(*host->task, host->calc.get());
  sheet.Fill();
  std::unique_ptr<calc::TCalcReport> hori = sheet.TakeReport();
  auto list = std::make_unique<taskmodel::THoriList>(hori.get(), host->task.get());
  list->FirstBlockCol = 1;
  list->KeyCell = "A1";
  hori->AnalyseObj = std::move(list);

  analysis::THoriListCalcFactory factory(*host->calc);
  ASSERT_TRUE(factory.Setup(*hori));
  ASSERT_TRUE(factory.Compute());
  // The totals block, one block per unit, and the totals record's block.
  ASSERT_EQ(hori->ColCount, 10);
  EXPECT_EQ(hori->CellAt(0, 0)->MainCell()->DataCell()->Value(), "合计");
  std::vector<std::string> names, expectedNames;
  double income = 0;
  for (int c = 1; c <= 8; ++c)
    names.push_back(hori->CellAt(0, c)->MainCell()->DataCell()->Value());
  for (const listtest::ListPeerUnit &unit : peer) {
    expectedNames.push_back(unit.name);
    income += unit.income;
  }
  // In the key's order, each block holds its own unit.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << names.front();
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(names, expectedNames);
  // The totals block adds the record blocks, not the totals record's.
  taskmodel::TDataCell &total = *hori->CellAt(1, 0)->MainCell()->DataCell();
  EXPECT_EQ(total.FormulaZz, "B2+C2+D2+E2+F2+G2+H2+I2");
  EXPECT_NEAR(std::stod(hori->CellAt(1, 9)->MainCell()->DataCell()->Value()), income, 1e-9);
  {
    auto cells = host->task->Context().WithValuesInCells(true);
    host->calc->CalculateReport(*hori);
  }
  EXPECT_NEAR(std::stod(total.Value()), income, 1e-9);

  EXPECT_TRUE(analysistest::SaveReportPicture(*hori, "analysis_horizontal_list", 760, 120));
  host->calc->ForgetReport(*hori);
}

TEST_F(ListCalcTest, AHorizontalListIsComputedIntoNumberedCopiesTheTaskKeeps) {
  HoriListSheet sheet(*host->task, host->calc.get());
  sheet.Fill();
  std::unique_ptr<calc::TCalcReport> hori = sheet.TakeReport();
  auto list = std::make_unique<taskmodel::THoriList>(hori.get(), host->task.get());
  list->FirstBlockCol = 1;
  list->KeyCell = "A1";
  hori->AnalyseObj = std::move(list);
  const int others = host->task->OtherReports.Count();

  calc::TCalcReport *first = analysis::MakeHoriListReport(*host->calc, *hori);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name, "sub_Hor0");
  EXPECT_EQ(taskmodel::FileReportOf(*host->task, "sub_Hor0"), first);
  EXPECT_TRUE(first->IsTemporary);
  EXPECT_TRUE(first->DefinitionChanged);
  EXPECT_EQ(first->ColCount, 10);
  // The definition keeps its one block.
  EXPECT_EQ(hori->ColCount, 1);
  calc::TCalcReport *second = analysis::MakeHoriListReport(*host->calc, *hori);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Name, "sub_Hor1");
  EXPECT_EQ(host->task->OtherReports.Count(), others + 2);

  // A report of another kind is no horizontal list: nothing is added.
  hori->Kind = taskmodel::rkFormatCalc;
  EXPECT_EQ(analysis::MakeHoriListReport(*host->calc, *hori), nullptr);
  EXPECT_EQ(host->task->OtherReports.Count(), others + 2);
  host->calc->ForgetReport(*hori);
}

// A rewrite in index order numbers the records in the order a walk of the
// main tag gives them (equal keys in record order, a descending tag
// backwards), leaves out deleted records while the engine skips them and
// numbers them otherwise, hands the visits the fields as they were (a
// field not asked for read from the record) and writes only the texts
// given; an empty table is left as it was.
TEST(ListRewriteTest, RecordsAreVisitedInTheOrderAWalkOfTheTagGives) {
  struct Case {
    bool descending;
    bool skipDeleted;
    int records;
  };
  const Case cases[] = {
      {false, true, 9}, {true, true, 9}, {false, false, 9}, {true, false, 9}, {false, true, 0}};
  const char *keys[] = {"B", "A", "B", "C", "A", "B", "A", "C", "B"};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.descending << c.skipDeleted << c.records);
    testsupport::TempDir dir;
    xbase::Code4 engine;
    engine.SkipDeleted = c.skipDeleted;
    taskmodel::TRpDataset table(engine);
    table.SkipDeleted = c.skipDeleted;
    table.TableName = dir.file("rewrite.dbf");
    table.FieldDefs = {{"KEY", 'C', 2, 0},
                       {taskmodel::TotalRowField, 'C', 1, 0},
                       {"AMT", 'N', 6, 0},
                       {"SERIAL", 'C', 6, 0},
                       {"SEEN", 'C', 12, 0}};
    table.TagDefs = {{taskmodel::MainIndexTag, "KEY", "", 0, c.descending}};
    table.CreateTable();
    for (int i = 1; i <= c.records; ++i) {
      table.BeginAppend();
      table.SetFieldText("KEY", keys[i - 1]);
      table.SetFieldText(taskmodel::TotalRowField, i == 4 ? "1" : "0");
      table.SetFieldText("AMT", std::to_string(i * 10));
      table.Post();
    }
    for (long deleted : {2L, 6L})
      if (deleted <= c.records) {
        table.GotoRecNo(deleted);
        table.DeleteRecord();
        table.Flush();
      }
    // What a walk of the tag sees: each record's number and key/amount.
    std::map<long, std::pair<std::string, std::string>> expected;
    table.SetTag(taskmodel::MainIndexTag);
    int walked = 0;
    for (table.First(); !table.Eof(); table.Next())
      if (table.GetFieldText(taskmodel::TotalRowField) != "1")
        expected[table.RecNo()] = {std::to_string(++walked),
                                   table.GetFieldText("KEY") + "/" + table.GetFieldText("AMT")};

    int serial = 0;
    analysis::RewriteInIndexOrder(
        table, {"KEY", taskmodel::TotalRowField}, {"SERIAL", "SEEN"},
        [&](const analysis::TListedRecord &record, std::vector<std::string> &texts) {
          if (record.Text(taskmodel::TotalRowField) == "1")
            return false;
          texts[0] = std::to_string(++serial);
          texts[1] = record.Text("KEY") + "/" + record.Text("AMT");
          return true;
        });
    EXPECT_EQ(serial, walked);
    table.SetTag("");
    table.SkipDeleted = false;
    for (long recNo = 1; recNo <= c.records; ++recNo) {
      ASSERT_TRUE(table.GotoRecNo(recNo));
      const auto found = expected.find(recNo);
      EXPECT_EQ(table.GetFieldText("SERIAL"), found == expected.end() ? "" : found->second.first)
          << recNo;
      EXPECT_EQ(table.GetFieldText("SEEN"), found == expected.end() ? "" : found->second.second)
          << recNo;
      EXPECT_EQ(table.GetFieldText("KEY"), keys[recNo - 1]);
    }
    EXPECT_EQ(table.RecordCount(), c.records);
  }
}

} // namespace
