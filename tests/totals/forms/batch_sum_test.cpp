// Batch totals over periods on builder-made tasks of several period kinds,
// the sums checked against the tables as python3-dbf reads them.
#include "totals/sums/batch_sum.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "totals/forms/batch_sum_form.h"
#include "units/list/user_list.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// R > A > A1, A2 and R > R1; the period's position in the list and the
// unit give every base value, summary records hold 999 until totalled.
BuiltTask PeriodSumTask(int kind, const std::vector<std::string> &periods) {
  // The tree goes in top down, R then A then the leaves, and "9" marks a summary unit while "0"
  // marks one with its own figures. Open hands units.front() to RegisterOwnUnit, so R has to stay
  // first.
  BuiltTask task;
  task.name = "BATCHSUM";
  task.bbqKind = kind;
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}};
  // FIX is the only report with autoSum, which is why the totals are checked there and UL serves
  // only to show which unit records exist.
  fix.autoSum = true;
  task.reports = {units, fix};
  task.units = {{"R", "总局", "", "9"},
                {"A", "一局", "R", "9"},
                {"A1", "企业A1", "A", "0"},
                {"A2", "企业A2", "A", "0"},
                {"R1", "企业R1", "R", "0"}};
  task.periods = periods;
  // The lambda keeps its own copy of periods because task.values is called after this function has
  // returned, when the reference parameter may be gone.
  task.values = [periods](const BuiltReport &report, const BuiltUnit &unit,
                          const std::string &bbq) -> std::vector<std::string> {
    // This test comes before the one for summary units, so that R and A also get their names in
    // UL.
    if (report.name == "UL")
      return {unit.name};
    // 999.00 equals none of the right sums (991.00 and 1481.50 in the first period, 2991.00 and
    // 4481.50 in the second), so a summary record the run left alone cannot pass for a totalled
    // one.
    if (unit.btype == "9")
      return {"999.00"};
    const auto at = std::find(periods.begin(), periods.end(), bbq) - periods.begin();
    // The character code of the unit's last letter is used, not its digit: A1 gives 49 * 10 =
    // 490.50 in the first period and 1490.50 in the second, A2 gives 500.50 and 1500.50. The 1000
    // per period keeps figures of one period from being mistaken for those of the other.
    return {std::to_string(unit.code.back() * 10 + at * 1000) + ".50"};
  };
  task.userList = true;
  return task;
}

// The FIX value of each "USERID|BTYPE" in the period, as python3-dbf reads it.
std::map<std::string, double> PeerFix(const std::string &path, const std::string &period) {
  // Each output line is cut at "|": field 0 is the period, 1 and 2 form the key, and 5 is the
  // value. If a key occurs twice within a period, the later line wins.
  std::map<std::string, double> out;
  std::istringstream lines(testsupport::DbfPeerOutput("dbf", fs::ToNative(path)));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');)
      fields.push_back(cell);
    // end stays null when a line has fewer than six fields, and strtod leaves it at the start of
    // the text when no number is there. Both kinds of line are skipped below, so a missing key can
    // mean no record or a record without a number.
    char *end = nullptr;
    const double value = fields.size() > 5 ? std::strtod(fields[5].c_str(), &end) : 0;
    if (end && end != fields[5].c_str() && fields[0] == period)
      out[fields[1] + "|" + fields[2]] = value;
  }
  return out;
}

// There is no SetUp: each test calls Open with its own period kind and three codes, of which the
// first two get data and the third stays empty. The tests then run TBatchSum on the host and read
// the results back through Fix.
class BatchSumTest : public ::testing::Test {
protected:
  // Two periods with returns and one of the list without any unit record.
  void Open(int kind, const std::vector<std::string> &codes) {
    // A folder per kind lets one test open several tasks in the same temporary directory without
    // their files meeting.
    const std::filesystem::path parent = dir.path() / ("kind" + std::to_string(kind));
    std::filesystem::create_directories(parent);
    // Only these two codes reach the builder, so nothing is ever built for codes[2].
    periods = {codes[0], codes[1]};
    const BuiltTask built = PeriodSumTask(kind, periods);
    folder = samples::builder::BuildTask(parent, built);
    samples::builder::RegisterOwnUnit(folder, built.units.front());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    book = std::make_unique<sheet::model::TBookModel>(*host->task, *host->calc);
    list = std::make_unique<units::TUserList>(18, &host->engine);
    list->Open(host->task->Paths().UserListPath(), false);
    // The second period has lost its top and middle summary records: the
    // run makes them again.
    for (const char *code : {"R", "A"})
      for (const char *report : {"UL", "FIX"}) {
        // LocateRecord has to succeed first, because DeleteRecord names no key and acts on the
        // record the table stands on. A failed ASSERT leaves only Open, so a caller that goes on
        // must look at HasFatalFailure.
        ASSERT_TRUE(host->tables->TableOf(host->Report(report))
                        ->LocateRecord({periods[1], code, "9", {}, {}}));
        host->Table(report).DeleteRecord();
      }
    empty = codes[2];
    // The current period is set last, to the second one, and the tests later check that a run
    // leaves it as it was before.
    host->task->Context().SetBbq(periods[1]);
  }
  void TearDown() override {
    // The list was given the host's engine and the book its task and calc, so both go before the
    // host. Resetting an empty pointer does nothing, which lets a test call TearDown itself before
    // its first Open.
    list.reset();
    book.reset();
    host.reset();
  }
  std::map<std::string, double> Fix(const std::string &period) {
    // The figures come from the table's file through a separate reader, so a sum that exists only
    // in memory is not found.
    return PeerFix(host->Table("FIX").FileName(), period);
  }

  // Members are destroyed in reverse order, so the directory declared first outlives the host that
  // works on files inside it.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::vector<std::string> periods;
  std::string empty;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<sheet::model::TBookModel> book;
  std::unique_ptr<units::TUserList> list;
};

TEST_F(BatchSumTest, EveryPeriodKindTotalsTheOwnUnitPerPeriodAndKeepsTheCurrentPeriod) {
  struct Case {
    int kind;
    std::vector<std::string> codes;
  };
  using namespace taskmodel;
  // In each row the first two codes become the periods with returns and the third the empty one.
  // All codes are eight characters long, the shorter ones filled up with dashes.
  const Case cases[] = {
      {Pro_Type_year, {"2023----", "2024----", "2022----"}},
      {Pro_Type_month, {"202401--", "202402--", "202312--"}},
      {Pro_Type_quarter, {"202401--", "202402--", "202304--"}},
      {Pro_Type_HalfYear, {"202401--", "202402--", "202302--"}},
      {Pro_Type_HalfMonth, {"20240101", "20240102", "20231202"}},
      {Pro_Type_10Days, {"20240102", "20240103", "20240101"}},
      {Pro_Type_Week, {"20240101", "20240102", "20240103"}},
      {Pro_Type_Day, {"20240229", "20240301", "20231231"}},
      {Pro_Type_Anny, {"00000001", "00000002", "00000009"}},
      {Pro_Type_5Days, {"20240105", "20240106", "20240101"}},
      {Pro_Type_YWeek, {"202401--", "202402--", "202352--"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(BbqKindIdentifier(c.kind));
    for (const std::string &code : c.codes)
      ASSERT_TRUE(IsValidBbq(code, c.kind)) << code;
    // The host of the previous kind is released before Open replaces it; on the first pass there
    // is nothing to release.
    TearDown();
    Open(c.kind, c.codes);
    // An ASSERT that fails inside Open returns from Open alone, and without this check the loop
    // would go on with a half-made host.
    if (HasFatalFailure())
      return;
    testsupport::StopProgress progress;
    totals::TBatchSum batch(*host->calc, *book, list.get(), &progress);
    // The empty period stands between the two others, so the run must pass over it and still reach
    // the last one.
    batch.Run({periods[0], empty, periods[1]});
    EXPECT_EQ(batch.Summed, (std::vector<std::string>{periods[0], periods[1]}));
    EXPECT_EQ(host->task->Context().CurrentBbq, periods[1]);
    for (const std::string &period : periods) {
      SCOPED_TRACE(period);
      const auto fix = Fix(period);
      // In the second period these two records were deleted by Open, so finding them shows that
      // the run made them again. It also keeps the at() calls below from throwing.
      ASSERT_TRUE(fix.count("R|9") && fix.count("A|9"));
      EXPECT_DOUBLE_EQ(fix.at("A|9"), fix.at("A1|0") + fix.at("A2|0"));
      // R is compared with the three leaves and not with A plus R1, so a wrong A cannot hide here.
      // First period: 490.50 + 500.50 + 490.50 = 1481.50.
      EXPECT_DOUBLE_EQ(fix.at("R|9"), fix.at("A1|0") + fix.at("A2|0") + fix.at("R1|0"));
    }
    EXPECT_TRUE(Fix(empty).empty());
  }
}

TEST_F(BatchSumTest, AStopEndsTheRunKeepingFinishedPeriodsAndTheCurrentPeriod) {
  Open(taskmodel::Pro_Type_month, {"202401--", "202402--", "202312--"});
  testsupport::StopProgress progress;
  // The first step in the second period stops the run.
  progress.OnStep = [&] {
    // The stop is placed at the next check. With 40 checks done stopAt becomes 41, and once checks
    // has reached 41 the condition is false, so the stop is not pushed further away.
    if (host->task->Context().CurrentBbq == periods[1] && progress.stopAt > progress.checks)
      progress.stopAt = progress.checks + 1;
  };
  // The run starts from the first period and is stopped in the second, so finding the first one
  // current afterwards shows that it was put back although an exception ended the run.
  host->task->Context().SetBbq(periods[0]);
  totals::TBatchSum batch(*host->calc, *book, list.get(), &progress);
  EXPECT_THROW(batch.Run(periods), rtl::ECancelException);
  EXPECT_EQ(batch.Summed, std::vector<std::string>{periods[0]});
  EXPECT_EQ(host->task->Context().CurrentBbq, periods[0]);
  const auto done = Fix(periods[0]);
  EXPECT_DOUBLE_EQ(done.at("R|9"), done.at("A1|0") + done.at("A2|0") + done.at("R1|0"));
  // The stopped period's summary units hold no sums.
  const auto stopped = Fix(periods[1]);
  // Open deleted A's record in this period, and the stop came before a sum was stored for it.
  EXPECT_FALSE(stopped.count("A|9"));
  // R may or may not have a record again by the time of the stop. If it has one with a number,
  // that number must not be the finished total of 4481.50.
  if (stopped.count("R|9")) {
    EXPECT_NE(stopped.at("R|9"), stopped.at("A1|0") + stopped.at("A2|0") + stopped.at("R1|0"));
  }
}

TEST_F(BatchSumTest, AProtectedTaskIsRefusedBeforeAnyRecordIsMade) {
  Open(taskmodel::Pro_Type_quarter, {"202401--", "202402--", "202304--"});
  // Open has removed R and A from UL in the second period, so a run that made them again would
  // change this listing.
  const std::string before =
      testsupport::DbfPeerOutput("dbf", fs::ToNative(host->Table("UL").FileName()));
  host->task->Options().InProtect = true;
  totals::TBatchSum batch(*host->calc, *book, list.get(), nullptr);
  try {
    batch.Run(periods);
    // Reaching this line means that Run returned normally; without it a run that is not refused
    // would pass the test unnoticed.
    ADD_FAILURE() << "ran";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "当前任务处于保护状态下，不能编辑！\r\n要取消保护状态，请按F5！");
  }
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", fs::ToNative(host->Table("UL").FileName())), before);
  EXPECT_EQ(host->task->Context().CurrentBbq, periods[1]);
}

TEST_F(BatchSumTest, ThePeriodChoiceRefusesNothingTickedAndGivesTheTickedInOrder) {
  testsupport::EnsureApplication("totals_tests");
  Open(taskmodel::Pro_Type_month, {"202401--", "202402--", "202312--"});
  // The built task knows only two periods, and the third row of the dialog comes from this
  // addition.
  host->task->BbqList.Add(empty);
  testsupport::TScriptedDialogs dialogs;
  bool stayed = false;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<totals::TfrmSelecthzbbq &>(dialog);
    ASSERT_EQ(form.List->count(), 3);
    EXPECT_EQ(form.List->CheckedBbqs().size(), 3u);
    form.BtnNone->click();
    // The click returns only after the message box has been answered by the second scripted step,
    // so the next line sees the form as the refusal left it.
    form.BtnStart->click(); // refused: the message box comes next
    stayed = form.result() != QDialog::Accepted;
    form.BtnAll->click();
    // Unticking the first row after ticking all leaves a choice that differs from both buttons'
    // results.
    form.List->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(testsupport::SavePicture(form, "TfrmSelecthzbbq"));
    form.BtnStart->click();
  });
  // This answers the refusal's box. It must be queued before ChooseSumPeriods, which runs both
  // dialogs to their end.
  dialogs.Then([](QDialog &dialog) { dialog.accept(); });
  std::vector<std::string> chosen;
  ASSERT_TRUE(totals::ChooseSumPeriods(*host->task, chosen));
  EXPECT_TRUE(stayed);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "至少选择一个报表期");
  std::vector<std::string> expected;
  // Row 0 was unticked, so the expected periods are the task's own list from its second entry on,
  // in list order.
  for (int i = 1; i < host->task->BbqList.Count(); ++i)
    expected.push_back(host->task->BbqList[i]);
  EXPECT_EQ(chosen, expected);
}

} // namespace
