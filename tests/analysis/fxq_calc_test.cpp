// Analysis areas computed over the units of a built task, checked against
// statistics the test makes itself from the tables as python3-dbf reads
// them, for a table of filter choices; and the walk's order, cycles and
// positions.
#include "analysis/areas/fxq_calc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "analysis/analysis_install.h"
#include "analysis/areas/fxq_checks.h"
#include "analysis/filters/filter_walk.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/period_codes.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

constexpr const char *kFirst = "202401--";
constexpr const char *kSecond = "202402--";
// A name that would end a quoted literal and add a term if it were
// pasted into a formula.
const std::string kHostileName = "企业\"+\"1";

// R > A > B, with basic units at every level; A2 has no return in the
// first period; C1 and C2 are each other's parents.
BuiltTask AreaTask() {
  BuiltTask task;
  task.name = "AREAS";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}, {"人数", taskmodel::dtInteger, 8, 0}};
  task.reports = {units, fix};
  task.units = {
      {"R", "总局", "", "9"},     {"A", "一局", "R", "9"},    {"B", "二局", "A", "9"},
      {"A1", "企业A1", "A", "0"}, {"A2", "企业A2", "A", "0"}, {"B1", "企业B1", "B", "0"},
      {"B2", "企业B2", "B", "0"}, {"R1", "企业R1", "R", "0"}, {"H", kHostileName, "R", "0"},
      {"C1", "环一", "C2", "9"},  {"C2", "环二", "C1", "9"},  {"C3", "企业C3", "C2", "0"}};
  task.periods = {kFirst, kSecond};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    if (unit.code == "A2" && bbq == kFirst)
      return {};
    if (unit.btype == "9")
      return {"999.00", "9"};
    unsigned n = 0;
    for (char c : unit.code + bbq)
      n = (n * 31 + static_cast<unsigned char>(c)) % 1000;
    return {std::to_string(static_cast<int>(n % 300) - 120) + ".25", std::to_string(n % 13)};
  };
  task.userList = true;
  return task;
}

// One table as python3-dbf reads it: the fields of each record by key
// "BBQ|USERID|BTYPE".
std::map<std::string, std::vector<std::string>> PeerRecords(const std::string &path) {
  std::map<std::string, std::vector<std::string>> out;
  for (auto &fields : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
    if (fields.size() > 3)
      out[fields[0] + "|" + fields[1] + "|" + fields[2]] = std::move(fields);
  return out;
}

// The statistics of the test's own making, in the area's column order:
// sum, average, maximum, minimum, count, percentage; NAN for an empty cell.
// A unit without a return counts, adds nothing and takes no part in the
// maximum and minimum.
struct PeerReturn {
  double income = 0;
  double people = 0;
  bool present = false;
};
std::vector<double> Expected(const std::vector<PeerReturn> &rows) {
  if (rows.empty())
    return {NAN, NAN, NAN, NAN, NAN, NAN};
  double sum = 0, people = 0, high = NAN, low = NAN;
  for (const PeerReturn &r : rows) {
    sum += r.income;
    people += r.people;
    if (r.present) {
      high = std::isnan(high) ? r.income : std::max(high, r.income);
      low = std::isnan(low) ? r.income : std::min(low, r.income);
    }
  }
  return {sum,
          sum / static_cast<double>(rows.size()),
          high,
          low,
          static_cast<double>(rows.size()),
          std::fabs(people) <= 1e-6 ? NAN : sum * 100 / people};
}

class AreaCalcTest : public ::testing::Test {
protected:
  void SetUp() override {
    analysis::InstallAnalysis();
    folder = samples::builder::BuildTask(dir.path(), AreaTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kFirst;
    host->task->RegInfo.UserId = "R";
    peerUnits = PeerRecords(host->Table("UL").FileName());
    peerFix = PeerRecords(host->Table("FIX").FileName());
    MakeReport();
  }
  void TearDown() override {
    report.reset();
    host.reset();
    taskmodel::RegisterAnalysisFilterFactory(nullptr);
    taskmodel::RegisterAnalysisTableKeys(nullptr);
  }

  // Columns B..G: sum, average, maximum, minimum, count, percentage of
  // the income; row 2 every unit, row 3 units with more than 5 people.
  void MakeReport() {
    report = std::make_unique<taskmodel::TReport>(host->Report("UL").Task);
    report->Name = "AN";
    report->Kind = taskmodel::rkFormatCalc;
    report->SetGridSize(4, 8);
    report->AnalyseObj = std::make_unique<taskmodel::TFormatCal>(report.get(), host->task.get());
    auto area = std::make_unique<taskmodel::TFXQ>(report.get(), host->task.get());
    area->FxqRect = {2, 2, 7, 3};
    area->CalcConditions.Add("");
    area->CalcConditions.Add(" FIX->B3>5 ");
    const std::uint8_t methods[] = {taskmodel::cmSum, taskmodel::cmAverage, taskmodel::cmMax,
                                    taskmodel::cmMin, taskmodel::cmCount,   taskmodel::cmPercent};
    for (std::uint8_t method : methods)
      area->AddIndicator(method == taskmodel::cmPercent ? "FIX->B2 / FIX->B3 * 100" : "FIX->B2",
                         method);
    for (int row = 1; row <= 2; ++row)
      for (int col = 1; col <= 6; ++col) {
        taskmodel::TDataCell *cell = report->CellAt(row, col)->MainCell()->DataCell();
        cell->DataType = taskmodel::dtNumeric;
        cell->Len = 16;
        cell->Dec = 2;
      }
    report->AnalysisAreas.push_back(std::move(area));
  }
  analysis::TFilterOption &Option() {
    return *dynamic_cast<analysis::TFilterOption *>(report->AnalyseObj->FilterOption());
  }
  std::string CellValue(int row, int col) {
    return report->CellAt(row, col)->MainCell()->DataCell()->ValueText;
  }
  std::vector<long> Records(const std::vector<std::string> &codes) {
    taskmodel::TRpDataset &units = host->Table("UL");
    units.SetTag(taskmodel::MainIndexTag);
    std::vector<long> records;
    for (const std::string &code : codes) {
      const std::string btype =
          peerUnits.count(std::string(kFirst) + "|" + code + "|9") ? "9" : "0";
      if (units.Seek(host->task->Context().MakeRecordKey(kFirst, code, btype)))
        records.push_back(units.RecNo());
    }
    return records;
  }
  // Compares both rows of the area with the statistics of the returns of
  // these units and periods.
  void ExpectArea(const std::vector<std::pair<std::string, std::string>> &returns,
                  const std::string &what) {
    std::vector<PeerReturn> all, many;
    for (const auto &[period, code] : returns) {
      std::string key = period + "|" + code + "|0";
      if (!peerFix.count(key))
        key = period + "|" + code + "|9";
      auto it = peerFix.find(key);
      PeerReturn r;
      if (it != peerFix.end())
        r = {std::stod(it->second[5]), std::stod(it->second[6]), true};
      all.push_back(r);
      if (r.people > 5)
        many.push_back(r);
    }
    const std::vector<double> rows[] = {Expected(all), Expected(many)};
    for (int row = 0; row < 2; ++row)
      for (int col = 0; col < 6; ++col) {
        const std::string value = CellValue(row + 1, col + 1);
        const double expected = rows[row][static_cast<std::size_t>(col)];
        if (std::isnan(expected)) {
          EXPECT_EQ(value, "") << what << " row " << row << " col " << col;
        } else {
          ASSERT_FALSE(value.empty()) << what << " row " << row << " col " << col;
          EXPECT_NEAR(std::stod(value), expected, 0.006)
              << what << " row " << row << " col " << col;
        }
      }
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<taskmodel::TReport> report;
  std::map<std::string, std::vector<std::string>> peerUnits, peerFix;
};

TEST_F(AreaCalcTest, FilterChoicesGiveTheStatisticsOfTheReturnsTheyChoose) {
  using R = std::vector<std::pair<std::string, std::string>>;
  auto each = [](const std::vector<std::string> &periods, const std::vector<std::string> &codes) {
    R out;
    for (const std::string &p : periods)
      for (const std::string &c : codes)
        out.emplace_back(p, c);
    return out;
  };
  const std::vector<std::string> basic = {"A1", "A2", "B1", "B2", "C3", "H", "R1"};
  struct Case {
    const char *what;
    std::function<void(analysis::TFilterOption &)> set;
    R returns;
  };
  const Case cases[] = {
      {"basic units, current period", [](auto &) {}, each({kFirst}, basic)},
      {"summary units", [](auto &o) { o.BtypeOption = analysis::boHzUser; },
       each({kFirst}, {"A", "B", "C1", "C2", "R"})},
      {"every unit, every period",
       [](auto &o) {
         o.BtypeOption = analysis::BoAllUser;
         o.BBQOption.SelectOption = analysis::bsAllBBQ;
       },
       each({kFirst, kSecond},
            {"A", "A1", "A2", "B", "B1", "B2", "C1", "C2", "C3", "H", "R", "R1"})},
      {"condition on the return", [](auto &o) { o.FilterExp.zzexp = "FIX->B2>0"; }, R()},
      {"condition on a hostile name", [](auto &o) { o.FilterExp.zzexp = "UL->B2<>\"企业R1\""; },
       each({kFirst}, {"A1", "A2", "B1", "B2", "C3", "H"})},
      {"direct subordinates of the current unit",
       [&](auto &o) {
         host->task->Context().CurrentUnitId = "A";
         o.BBhRange = analysis::brSubNodesOfCurrentNode;
       },
       each({kFirst}, {"A1", "A2"})},
      {"all subordinates through a summary unit",
       [&](auto &o) {
         host->task->Context().CurrentUnitId = "A";
         o.BBhRange = analysis::brAllsubNodesofCurrentNode;
       },
       each({kFirst}, {"A1", "A2", "B1", "B2"})},
      {"direct subordinates of the root",
       [](auto &o) { o.BBhRange = analysis::brDirectNodeofRoot; }, each({kFirst}, {"H", "R1"})},
  };
  for (const Case &c : cases) {
    Option().Reset();
    c.set(Option());
    R returns = c.returns;
    if (returns.empty()) // the condition case: units with a positive income
      for (const std::string &code : basic)
        if (auto it = peerFix.find(std::string(kFirst) + "|" + code + "|0");
            it != peerFix.end() && std::stod(it->second[5]) > 0)
          returns.emplace_back(kFirst, code);
    analysis::CalcFxqReport(*host->calc, *report);
    ExpectArea(returns, c.what);
  }
}

TEST_F(AreaCalcTest, SelectedUnitsAreWalkedUnitByUnitAndJoinNoOtherOption) {
  // A second area with its own option: its sums must not follow the
  // report's selection-driven option.
  auto own = std::make_unique<taskmodel::TFXQ>(report.get(), host->task.get());
  own->FxqRect = {8, 2, 8, 2};
  own->CalcConditions.Add("");
  own->AddIndicator("FIX->B2", taskmodel::cmSum);
  own->DeaultOption = false;
  taskmodel::TDataCell *ownCell = report->CellAt(1, 7)->MainCell()->DataCell();
  ownCell->DataType = taskmodel::dtNumeric;
  ownCell->Len = 16;
  ownCell->Dec = 2;
  report->AnalysisAreas.push_back(std::move(own));

  Option().BBhRange = analysis::brSelected;
  Option().BBQOption.SelectOption = analysis::bsAllBBQ;
  const std::vector<long> selected = Records({"R1", "A1"});
  analysis::CalcFxqReport(*host->calc, *report, [&] { return selected; });
  ExpectArea({{kFirst, "R1"}, {kSecond, "R1"}, {kFirst, "A1"}, {kSecond, "A1"}}, "selected");

  double basicSum = 0;
  for (const auto &[key, fields] : peerFix)
    if (key.rfind(kFirst, 0) == 0 && fields[2] == "0")
      basicSum += std::stod(fields[5]);
  EXPECT_NEAR(std::stod(ownCell->ValueText), basicSum, 0.006);
}

// Labels that show "%ABBQ%" take the periods the table was computed over;
// other labels keep their text.
TEST_F(AreaCalcTest, LabelsShowThePeriodsTheTableCovers) {
  taskmodel::TMainCell &title = *report->CellAt(0, 0)->MainCell();
  title.Kind = taskmodel::ckText;
  title.Text = "%abbq%收入统计";
  taskmodel::TMainCell &other = *report->CellAt(3, 0)->MainCell();
  other.Kind = taskmodel::ckText;
  other.Text = "合计";
  const int kind = host->task->BbqKind;
  const std::string first = taskmodel::BbqCaption(kFirst, kind);
  const std::string second = taskmodel::BbqCaption(kSecond, kind);
  struct Case {
    std::uint8_t select;
    std::vector<std::string> fixed;
    std::string stamped;
  };
  const Case cases[] = {{analysis::bsAllBBQ, {}, "从" + first + "到" + second},
                        {analysis::bsFixBBQ, {kSecond}, second},
                        {analysis::bsFixBBQ, {"209901--"}, ""}};
  for (const Case &c : cases) {
    Option().BBQOption.SelectOption = c.select;
    Option().BBQOption.FixedPeriods = c.fixed;
    analysis::CalcFxqReport(*host->calc, *report);
    EXPECT_EQ(taskmodel::GetKeyValue(title.Props.str(), "ABBQ"), c.stamped) << c.stamped;
    EXPECT_EQ(host->task->Context().ExpandLabelMacros(
                  title.Text, taskmodel::GetKeyValue(title.Props.str(), "ABBQ")),
              c.stamped + "收入统计");
    EXPECT_EQ(other.Props.str(), "");
  }
}

// The program's start-up installs the builder the workbook refreshes
// analysis tables through; the units selected in the unit list reach it.
TEST_F(AreaCalcTest, TheWorkbookRefreshesTheTableThroughTheProgramsBuilder) {
  sheet::model::TBookModel book(*host->task, *host->calc);
  sheet::model::TBookSheet *sheet = book.FindSheet(report.get(), true);
  ASSERT_NE(sheet, nullptr);
  book.RefreshAnalysis(*sheet);
  ExpectArea({{kFirst, "A1"},
              {kFirst, "A2"},
              {kFirst, "B1"},
              {kFirst, "B2"},
              {kFirst, "C3"},
              {kFirst, "H"},
              {kFirst, "R1"}},
             "workbook");

  const std::vector<long> selected = Records({"B1", "H"});
  taskmodel::Messenger().OnGetSelectedUnits = [&](std::vector<int> &units) {
    units.assign(selected.begin(), selected.end());
  };
  Option().BBhRange = analysis::brSelected;
  book.RefreshAnalysis(*sheet);
  taskmodel::Messenger().OnGetSelectedUnits = nullptr;
  ExpectArea({{kFirst, "B1"}, {kFirst, "H"}}, "workbook selection");

  // Nothing selected: the current unit.
  host->task->Context().CurrentUnitId = "R1";
  host->task->Context().CurrentBtype = "0";
  book.RefreshAnalysis(*sheet);
  ExpectArea({{kFirst, "R1"}}, "workbook current unit");
}

// The workbook runs the calculation under its wait window: one step per
// unit record, and a stop there leaves every cell as it was.
TEST_F(AreaCalcTest, TheWaitWindowCountsUnitsAndAStopKeepsTheCells) {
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
  EXPECT_EQ(progress.message, analysis::AreaProgressText);
  EXPECT_EQ(progress.steps, 7); // the basic units of the current period
  const std::string sum = CellValue(1, 1);
  ASSERT_FALSE(sum.empty());

  Option().BBQOption.SelectOption = analysis::bsAllBBQ;
  progress.steps = progress.checks = 0;
  progress.stopAt = 3;
  EXPECT_THROW(book.RefreshAnalysis(*sheet), rtl::ECancelException);
  EXPECT_EQ(progress.steps, 3);
  EXPECT_EQ(CellValue(1, 1), sum);
}

// What the definition checks refuse: conditions that are no logical,
// indicators of a text cell or without the percentage form, indicator
// conditions that are no logical, an area without indicators.
TEST_F(AreaCalcTest, AreaChecksRefuseWhatTheCalculationCannotUse) {
  EXPECT_NO_THROW(analysis::CheckAnalysisAreas(*host->calc, *report));
  taskmodel::TFXQ &area = *report->AnalysisAreas[0];
  const std::string prefix = analysis::AreaErrorPrefix(*report, area);

  area.CalcConditions.SetStrings(1, "FIX->B2+1");
  try {
    analysis::CheckAnalysisAreas(*host->calc, *report);
    FAIL() << "a condition that is no logical must be refused";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, prefix + "行条件:FIX->B2+1非法");
  }
  area.CalcConditions.SetStrings(1, " ");

  struct Case {
    int zb;
    std::string text, condition, message;
  };
  const Case cases[] = {
      {0, "UL->B2", "", "指标UL->B2非法!指标" + std::string(analysis::AreaDataCellsRuleText)},
      {5, "FIX->B2", "", "指标FIX->B2非法!指标" + std::string(analysis::AreaDataCellsRuleText)},
      {2, "FIX->B2*2", "FIX->B3", "指标条件:FIX->B3非法"},
      {3, "FIX->B2", "FIX->B3>1", ""},
  };
  for (const Case &c : cases) {
    taskmodel::TFxqZb &zb = *area.Zbs[static_cast<std::size_t>(c.zb)];
    const std::string text = zb.zbname, condition = zb.ZbCondition;
    zb.zbname = c.text;
    zb.ZbCondition = c.condition;
    const std::string message = analysis::CheckAreaIndicators(*host->calc, *report, area);
    EXPECT_EQ(message, c.message.empty() ? "" : prefix + c.message) << c.text;
    zb.zbname = text;
    zb.ZbCondition = condition;
  }

  area.Zbs.clear();
  try {
    analysis::CheckAnalysisAreas(*host->calc, *report);
    FAIL() << "an area without indicators must be refused";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, prefix + "指标全为空!");
  }
}

// The walk finds the fixed report's records from its index entries, not by
// seeking each: a record added since the task was built, a key held twice
// (a seek lands on the first) and a deleted record (no return) are read as
// a seek reads them, whether the engine skips deleted records or not.
TEST_F(AreaCalcTest, FixedRecordsAreThoseASeekLandsOn) {
  taskmodel::TRpDataset &fix = host->Table("FIX");
  fix.SetTag(taskmodel::MainIndexTag);
  auto append = [&](const std::string &code, const std::string &income) {
    fix.BeginAppend();
    fix.SetFieldText("BBQ", kFirst);
    fix.SetFieldText("USERID", code);
    fix.SetFieldText("BTYPE", "0");
    fix.SetFieldText("B2", income);
    fix.SetFieldText("B3", "7");
    fix.Post();
  };
  append("A2", "41.50");   // had no return in the first period
  append("B2", "5000.00"); // the key again, after the first record of it
  ASSERT_TRUE(fix.Seek(host->task->Context().MakeRecordKey(kFirst, "B1", "0")));
  fix.DeleteRecord();
  fix.Flush();
  peerFix[std::string(kFirst) + "|A2|0"] = {kFirst, "A2", "0", "", "", "41.50", "7"};
  peerFix.erase(std::string(kFirst) + "|B1|0");

  const std::vector<std::string> basic = {"A1", "A2", "B1", "B2", "C3", "H", "R1"};
  for (const bool skipDeleted : {false, true}) {
    fix.Engine().SkipDeleted = skipDeleted;
    std::vector<std::pair<std::string, std::string>> returns;
    for (const std::string &code : basic)
      returns.emplace_back(kFirst, code);
    analysis::CalcFxqReport(*host->calc, *report);
    ExpectArea(returns, skipDeleted ? "skipping deleted records" : "not skipping them");
  }
  fix.Engine().SkipDeleted = false;
}

TEST_F(AreaCalcTest, WalkOrderPositionsCyclesAndBadInput) {
  taskmodel::TRpDataset &units = host->Table("UL");
  const std::vector<long> two = Records({"R1", "A1"}), one = Records({"A2"});
  const long before = Records({"H"}).front();
  units.GotoRecNo(before);

  analysis::TFilterOption option;
  option.BBhRange = analysis::brSelected;
  option.BBQOption.SelectOption = analysis::bsAllBBQ;
  std::vector<std::string> seen;
  auto collect = [&](taskmodel::TReport &) {
    seen.push_back(units.GetFieldText("BBQ") + units.GetFieldText("USERID"));
  };
  std::vector<long> selected = two;
  analysis::TFilterWalk(option, *host->calc, nullptr, [&] {
    return selected;
  }).ForEachUnit(collect);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"202401--R1", "202402--R1", "202401--A1", "202402--A1"}));
  EXPECT_EQ(units.RecNo(), before);
  EXPECT_EQ(units.TagName(), "MAININDEX");

  // One selected unit: period by period; A2 has a unit record in both.
  seen.clear();
  selected = one;
  analysis::TFilterWalk(option, *host->calc, nullptr, [&] {
    return selected;
  }).ForEachUnit(collect);
  EXPECT_EQ(seen, (std::vector<std::string>{"202401--A2", "202402--A2"}));

  // A step that fails still leaves the unit table where it stood.
  option.BBhRange = analysis::brAllBBH;
  analysis::TFilterWalk failing(option, *host->calc, nullptr);
  EXPECT_THROW(failing.ForEachUnit([](taskmodel::TReport &) { throw rtl::Exception("stop"); }),
               rtl::Exception);
  EXPECT_EQ(units.RecNo(), before);

  host->task->Context().CurrentUnitId = "C1";
  option.BBhRange = analysis::brAllsubNodesofCurrentNode;
  try {
    analysis::TFilterWalk(option, *host->calc, nullptr).ForEachUnit(collect);
    FAIL() << "a cycle in the unit tree must stop the walk";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.rfind(analysis::UnitTreeCycleText, 0), 0u) << e.Message;
  }
  EXPECT_EQ(units.RecNo(), before);

  option.FilterExp.zzexp = "FIX->B2+1";
  try {
    analysis::TFilterWalk(option, *host->calc, nullptr).Prepare();
    FAIL() << "a condition that is no logical must be refused";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, std::string(analysis::FilterInvalidText) + "\r\nFIX->B2+1");
  }

  // A bad area formula stops the run before any cell changes.
  report->CellAt(1, 1)->MainCell()->DataCell()->SetValue("7.00");
  report->AnalysisAreas[0]->Zbs[1]->zbname = "FIX->B2+";
  EXPECT_THROW(analysis::CalcFxqReport(*host->calc, *report), rtl::Exception);
  EXPECT_EQ(CellValue(1, 1), "7.00");
}

} // namespace
