// The workbook's audits on a built task whose units fail known checks: the
// sheet audit, the audit after posting, batch audits over units with the
// units' audit states as python3-dbf reads them, notes kept in the notes
// report across reopening, and the pane in the workbook window.
#include "sheet/model/audits/audit_book.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "calc/audits/audit_note.h"
#include "common/widgets/message_boxes.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/hub/messenger.h"
#include "sheet/audits/audit_book_view.h"
#include "sheet/audits/check_all_pane.h"
#include "sheet/audits/audit_pane.h"
#include "sheet/windows/book_var_grid.h"
#include "sheet/windows/task_book.h"
#include "sheet/windows/rp_sheet.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "tests/sheet/book_fixture.h"
#include "tests/support/held_table.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/stop_progress.h"

namespace {

using samples::builder::BuiltCheck;

constexpr const char *AuditBookCostCheck = "收入小于成本";
constexpr const char *AuditBookProfitCheck = "利润过大";
constexpr const char *AuditBookStaffCheck = "人数为零";

// Four units of January: 0001 and 0004 pass every check; 0002 has cost
// above income (graded) and no staff (graded, on ZB2); 0003 has a profit
// above 1000, which only the reasonableness check minds.
samples::builder::BuiltTask AuditBookTask() {
  samples::builder::BuiltTask task = booktest::BookTask();
  task.name = "AUDB";
  // The closing true makes the profit check a reasonableness check; the checks without it are
  // graded.
  task.reports[1].checks = {
      BuiltCheck{"B2>=B3", AuditBookCostCheck, "SH00000001"},
      BuiltCheck{"B4<=1000", AuditBookProfitCheck, "SH00000002", true},
  };
  task.reports[2].checks = {BuiltCheck{"B2>0", AuditBookStaffCheck, "SH00000003"}};
  task.units = {{"0001", "甲厂", "", "0"},
                {"0002", "乙厂", "", "0"},
                {"0003", "丙厂", "", "0"},
                {"0004", "丁厂", "", "0"}};
  task.values = [](const samples::builder::BuiltReport &report,
                   const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    struct Return {
      const char *income, *cost, *profit, *staff;
    };
    // Unit 0002 fails B2>=B3 with 50 against 80, and B2>0 on ZB2 with a staff of 0. Unit 0003
    // fails only B4<=1000, with 1990. The last row serves both units that pass.
    const Return r = unit.code == "0002"   ? Return{"50", "80", "-30", "0"}
                     : unit.code == "0003" ? Return{"2000", "10", "1990", "5"}
                                           : Return{"100", "40", "60", "7"};
    if (report.name == "DWXX")
      return {unit.name, "张三"};
    if (report.name == "ZB1")
      return {r.income, r.cost, r.profit};
    return {r.staff};
  };
  return task;
}

// Every box the audits show, answered from a queue (IDCANCEL when empty).
class AuditBookFixture : public ::testing::Test, public booktest::BookSession {
protected:
  // The session is a base class, so its book exists before Attach runs and outlives the audits
  // member, which refers to it.
  AuditBookFixture() : BookSession(AuditBookTask()) { Attach(); }

  void Attach() {
    audits = std::make_unique<sheet::model::TAuditBook>(*book);
    audits->MessageBox = [this](const std::string &text, const std::string &caption, unsigned) {
      Boxes.push_back(caption + ":" + text);
      if (Answers.empty())
        return static_cast<int>(lib::IDCANCEL);
      const int answer = Answers.front();
      Answers.erase(Answers.begin());
      return answer;
    };
    audits->ShowPane = [this](const std::string &caption, bool) { PaneShown.push_back(caption); };
    // Posting offers its audit only while the pane is hidden, so hidden is the default here.
    audits->PaneVisible = [] { return false; };
    book->AskYesNo = [](const std::string &, const std::string &) { return true; };
    book->BuildSheets();
  }
  void GoTo(const std::string &unit, const std::string &report) {
    book->GoToUnit(booktest::BookPeriod, unit, "0", "");
    book->ShowReport(taskmodel::FileReportOf(*task, report));
  }
  taskmodel::TReport &Report(const std::string &name) {
    return *taskmodel::FileReportOf(*task, name);
  }
  std::vector<std::string> PaneLines() const { return audits->PaneModel().ListLines(); }
  // The unit's OPTION field as python3-dbf reads the unit list.
  std::string OptionOf(const std::string &unit) {
    const std::string line = PeerRecord("DWXX", unit);
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
      fields.push_back(line.substr(at, bar - at));
    return fields.size() > 3 ? fields[3] : line;
  }
  // Gives record numbers in the order of the codes passed in. A unit that is not found is left
  // out, which shows as a shorter list.
  std::vector<long> RecordsOf(const std::vector<std::string> &units) {
    taskmodel::TRpDataset &t = tables->TableOf(*taskmodel::FileReportOf(*task, "DWXX"))->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    std::vector<long> records;
    for (const std::string &unit : units)
      if (taskmodel::SeekUnitKeyInTable(t, booktest::BookPeriod, unit, "0",
                                         tables->Options().UnitCodeWidth))
        records.push_back(t.RecordNumber());
    return records;
  }
  // Starts from default options, so it also drops AllUnits and OnlyCurrentReport; a test that
  // needs either sets it after this call.
  void RunAllGrades() {
    audits->Options = sheet::model::TAuditRunOptions{};
    for (int level = 0; level <= 5; ++level)
      audits->Options.Levels.set(static_cast<std::size_t>(level));
  }

  std::unique_ptr<sheet::model::TAuditBook> audits;
  std::vector<std::string> Boxes;
  std::vector<int> Answers;
  std::vector<std::string> PaneShown;
};

// Builds a line as the pane lists it: the mark of the check's kind, then report, message and
// formula, as in ZB1：收入小于成本 审核公式:B2>=B3 after the mark.
std::string AuditBookLine(const char *report, const char *message, const char *formula,
                          bool graded = true) {
  return std::string(graded ? calc::GradedMark : calc::ReasonableMark) + report + "：" + message +
         " 审核公式:" + formula;
}

TEST_F(AuditBookFixture, SheetAuditsGiveExactlyTheKnownFailuresUnderTheAuditScope) {
  struct Case {
    const char *unit, *report;
    int scope;
    bool passes;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
  } cases[] = {
      {"0001", "ZB1", 2, true, {}, {"提示:审核无误！"}},
      {"0002", "ZB1", 0, false, {AuditBookLine("ZB1", AuditBookCostCheck, "B2>=B3")}, {}},
      {"0002", "ZB2", 0, false, {AuditBookLine("ZB2", AuditBookStaffCheck, "B2>0")}, {}},
      // Reasonableness checks only run, and only fail, under scopes 1 and 2.
      {"0003", "ZB1", 0, true, {}, {"提示:审核无误！"}},
      {"0003",
       "ZB1",
       1,
       false,
       {AuditBookLine("ZB1", AuditBookProfitCheck, "B4<=1000", false)},
       {}},
      {"0003",
       "ZB1",
       2,
       false,
       {AuditBookLine("ZB1", AuditBookProfitCheck, "B4<=1000", false)},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + c.report + " scope " + std::to_string(c.scope));
    task->SetAuditScope(static_cast<std::uint8_t>(c.scope));
    GoTo(c.unit, c.report);
    std::vector<calc::TAuditResultEntry> failures;
    // The audit runs twice: here for its result alone, then through the command for what the user
    // sees. Boxes and pane are cleared in between, so the lines compared belong to the second run.
    EXPECT_EQ(audits->RunSheetAudit(*book->CurrentSheet(), false, true, failures), c.passes);

    Boxes.clear();
    PaneShown.clear();
    audits->PaneModel().Clear();
    audits->AuditCurrentSheet(false, true, true);
    EXPECT_EQ(PaneLines(), c.lines);
    EXPECT_EQ(Boxes, c.boxes);
    // A failing audit asks for the pane once, under the report's name; a passing one shows a box
    // instead and leaves the pane alone.
    EXPECT_EQ(PaneShown,
              c.lines.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
  }
}

TEST_F(AuditBookFixture, PostingAFailingEditOffersTheAuditAndRecordsTheFailure) {
  GoTo("0001", "ZB1");
  // No: the command goes on and the pane stays closed.
  Answers = {lib::IDNO};
  sheet::model::TSheetModel &sheet = *book->CurrentSheet()->Model;
  // Unit 0001 starts with an income of 100 and a cost of 40, so a cost of 500 breaks B2>=B3 and
  // posting has a failure to offer.
  sheet.SetCurrentCellByName("B3");
  sheet.TypeText("500");
  sheet.EndEdit(false);
  EXPECT_NO_THROW(book->PostChanges(true, true));
  EXPECT_EQ(Boxes,
            std::vector<std::string>{std::string("提示:") + sheet::model::AuditNotPassedQuestion});
  EXPECT_TRUE(PaneShown.empty());
  // Posting narrows the options by itself: they now cover the current report only, with
  // InterAudits off.
  EXPECT_TRUE(audits->Options.OnlyCurrentReport);
  EXPECT_FALSE(audits->Options.InterAudits);
  // A failure is recorded even after a run of one report.
  EXPECT_EQ(OptionOf("0001").substr(0, 1), "0");

  // Yes: the pane shows the failure and the command ends silently.
  Answers = {lib::IDYES};
  sheet.SetCurrentCellByName("B3");
  sheet.TypeText("600");
  sheet.EndEdit(false);
  // The exception is caught by hand because its message matters: an empty one ends the command
  // without giving the user a text to read.
  try {
    book->PostChanges(true, true);
    ADD_FAILURE() << "the command went on";
  } catch (const rtl::Exception &e) {
    EXPECT_TRUE(e.Message.empty());
  }
  EXPECT_EQ(PaneShown, std::vector<std::string>{"ZB1"});
  EXPECT_EQ(PaneLines(),
            std::vector<std::string>{AuditBookLine("ZB1", AuditBookCostCheck, "B2>=B3")});

  // While the pane is shown, posting asks nothing.
  audits->PaneVisible = [] { return true; };
  Boxes.clear();
  sheet.SetCurrentCellByName("B3");
  // A cost of 700 still fails against an income of 100, so the silence comes from the visible pane
  // and not from a pass.
  sheet.TypeText("700");
  sheet.EndEdit(false);
  EXPECT_NO_THROW(book->PostChanges(true, true));
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(AuditBookFixture, BatchAuditsListTheFailedUnitsAndRecordEachUnitsState) {
  // Scope 2 counts both kinds of failure, so 0003 fails along with 0002.
  task->SetAuditScope(2);
  GoTo("0001", "ZB1");
  RunAllGrades();
  audits->Options.AllUnits = true;
  int queryFinished = 0;
  taskmodel::Messenger().OnQueryFinished = [&](void *) { ++queryFinished; };
  std::string shownSummary;
  std::vector<std::string> shownLog;
  // Stands in for the dialog after a batch. NarrowUnits fills the failed-unit filter, and
  // ShowResults leads on to ShowMultiUnitResults.
  audits->AskBatchResult = [](const std::string &, sheet::model::TBatchResultChoice &choice) {
    choice.NarrowUnits = true;
    choice.ShowResults = true;
    return true;
  };
  audits->ShowMultiUnitResults = [&](const std::string &summary, bool) {
    shownSummary = summary;
    shownLog = audits->Results().TakeUnitFirst();
  };

  // Yes starts the batch and leads to AskBatchResult, so no further answer is queued. The run
  // answered No below ends in a message box and needs a second one.
  Answers = {lib::IDYES};
  audits->AuditAll(false);
  ASSERT_FALSE(Boxes.empty());
  EXPECT_EQ(Boxes.front(),
            std::string(sheet::model::BatchAuditCaption) + ":" + sheet::model::BatchAuditQuestion);
  // The 2 counts units, 0002 and 0003; three checks failed in all.
  EXPECT_EQ(shownSummary, "共有2套报表没有通过审核!");
  // The filter holds record numbers of the unit table, not unit codes.
  EXPECT_EQ(audits->FailedUnitFilter, RecordsOf({"0002", "0003"}));
  EXPECT_EQ(audits->FailedUnitFilterCaption, sheet::model::FailedUnitsFilterCaption);
  EXPECT_EQ(queryFinished, 1);
  const std::vector<std::string> heads = {"###0002（乙厂）###", "###0003（丙厂）###"};
  std::vector<std::string> logged;
  // Keeps the unit heads and the failure lines; whatever else the log holds is not compared.
  for (const std::string &line : shownLog)
    if (line.starts_with("###") || line.starts_with("ZB"))
      logged.push_back(line);
  // The log is grouped by unit: both failures of 0002 follow its head before 0003 begins.
  EXPECT_EQ(logged, (std::vector<std::string>{heads[0], std::string("ZB1：") + AuditBookCostCheck,
                                              std::string("ZB2：") + AuditBookStaffCheck, heads[1],
                                              std::string("ZB1：") + AuditBookProfitCheck}));
  // First flag: passed (no graded failure); second: no reasonableness
  // failure.
  const std::pair<const char *, const char *> states[] = {
      {"0001", "11"}, {"0002", "01"}, {"0003", "10"}, {"0004", "11"}};
  // Unit 0002 reads 01, as its failures are graded ones, and 0003 reads 10, as only its
  // reasonableness check failed.
  for (const auto &[unit, option] : states)
    EXPECT_EQ(OptionOf(unit).substr(0, 2), option) << unit;
  EXPECT_TRUE(audits->Audit().ListAllFailures);
  EXPECT_TRUE(audits->Audit().FullCheckRun);
  EXPECT_TRUE(task->Context().ValuesInCells);

  // No: the failed units in a box, narrowed, nothing listed.
  Boxes.clear();
  // Emptied so that the filter found below must come from this run.
  audits->FailedUnitFilter.clear();
  Answers = {lib::IDNO, lib::IDOK};
  audits->AuditAll(false);
  EXPECT_EQ(Boxes.back(),
            std::string(sheet::model::BatchResultCaption) + ":共有2套报表没有通过审核!");
  EXPECT_EQ(audits->FailedUnitFilter, RecordsOf({"0002", "0003"}));
  EXPECT_TRUE(audits->Results().Lines().empty());

  // Cancel: nothing is audited.
  Boxes.clear();
  audits->FailedUnitFilter.clear();
  Answers = {lib::IDCANCEL};
  audits->AuditAll(false);
  // The opening question was the only box; no result box followed.
  EXPECT_EQ(Boxes.size(), 1u);
  EXPECT_TRUE(audits->FailedUnitFilter.empty());
  // The handler refers to a counter local to this test, so it must not stay registered after the
  // test returns.
  taskmodel::Messenger().OnQueryFinished = nullptr;
}

// A batch keeps the units' states and writes them in runs: a batch stopped
// half-way still leaves the states of the units it finished (and no
// other), and another program holding the unit table open reads the
// states of a whole batch through its own handle.
TEST_F(AuditBookFixture, BatchStatesReachAnotherProgramAndAStopKeepsTheFinishedUnits) {
  task->SetAuditScope(2);
  GoTo("0001", "ZB1");
  RunAllGrades();
  audits->Options.AllUnits = true;
  const std::vector<std::string> units = {"0001", "0002", "0003", "0004"};
  const std::vector<std::string> states = {"11", "01", "10", "11"};
  // The states before the batch, read the same way as afterwards; a unit counts as finished once
  // its field differs from this.
  std::vector<std::string> before;
  for (const std::string &unit : units)
    before.push_back(OptionOf(unit));

  testsupport::StopProgress progress;
  progress.stopAt = 3;
  // Hands the batch the test's own progress object, which ends the run early with
  // ECancelException.
  audits->WithProgress = [&](const std::function<void(lib::IProgress *)> &run) { run(&progress); };
  Answers = {lib::IDNO};
  EXPECT_THROW(audits->AuditAll(false), rtl::ECancelException);
  // Counts the leading units whose field has changed. If two were finished, 0001 and 0002 must
  // hold 11 and 01, while 0003 and 0004 must still hold their earlier text. Neither none nor all
  // four would show anything, hence the two limits.
  size_t finished = 0;
  while (finished < units.size() && OptionOf(units[finished]) != before[finished])
    ++finished;
  EXPECT_GT(finished, 0u) << "no finished unit kept its state";
  EXPECT_LT(finished, units.size()) << "the stop came too late to show anything";
  for (size_t u = 0; u < units.size(); ++u)
    EXPECT_EQ(OptionOf(units[u]).substr(0, 2), u < finished ? states[u] : before[u].substr(0, 2))
        << units[u];

  const std::string unitTable = tables->TableOf(Report("DWXX"))->Table().TableName;
  // The callback compares what it reads with all four states in sequence, so it succeeds only when
  // each unit has been written and the records come in the order of the unit codes.
  testsupport::THeldTable other(unitTable, [&](xbase::Data4 *d) {
    std::vector<std::string> read;
    // Both calls return 0 while the table stands on a record; the code returned at the end of the
    // file ends the loop.
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      read.push_back(
          rtl::Trim(xbase::f4str(xbase::d4field(d, taskmodel::OptionField))).substr(0, 2));
    return read == states;
  });
  // The other program must have the table open before the batch starts, or the test would not show
  // that states written meanwhile reach it.
  ASSERT_TRUE(other.Holding());
  audits->WithProgress = nullptr;
  Answers = {lib::IDNO, lib::IDOK};
  audits->AuditAll(false);
  for (size_t u = 0; u < units.size(); ++u)
    EXPECT_EQ(OptionOf(units[u]).substr(0, 2), states[u]) << units[u];
  // Asked for only after the batch has ended, when all four states have been written.
  EXPECT_TRUE(other.Finish()) << "the other program did not read every unit's state";
}

TEST_F(AuditBookFixture, UnitsWithoutNotesAreTheFailedOnesWhenTheTaskKeepsNoNotes) {
  task->SetAuditScope(0);
  const auto kinds = task->AuditKinds;
  int runs = 0;
  // Counts how often the search asks for a progress window, and passes null, so the search has to
  // work without one.
  audits->WithProgress = [&runs](const std::function<void(lib::IProgress *)> &run) {
    ++runs;
    run(nullptr);
  };
  // Unit 0003 has only a reasonableness failure and passes under the task's scope 0. It is found
  // all the same, so the search works under a wider scope, which is why the lines below check that
  // scope and kinds come back.
  EXPECT_EQ(audits->FindUnitsWithoutAuditNotes(), RecordsOf({"0002", "0003"}));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(task->AuditScope, 0) << "the search's scope is put back";
  EXPECT_EQ(task->AuditKinds, kinds);
}

TEST_F(AuditBookFixture, OneUnitsAuditOfAllReportsFillsThePaneAndRecordsAPass) {
  task->SetAuditScope(2);
  RunAllGrades();
  GoTo("0002", "ZB1");
  // AllUnits is off, so this audits the reports of the current unit and does not ask the batch
  // question.
  audits->AuditAll(true);
  EXPECT_EQ(PaneLines(), (std::vector<std::string>{
                             AuditBookLine("ZB1", AuditBookCostCheck, "B2>=B3"),
                             AuditBookLine("ZB2", AuditBookStaffCheck, "B2>0"),
                         }));
  // Each entry joins the report's name and its title with a backslash.
  EXPECT_EQ(audits->FailedReports, (std::vector<std::string>{"ZB1\\收支表", "ZB2\\人员表"}));
  EXPECT_EQ(OptionOf("0002").substr(0, 2), "01");

  GoTo("0004", "ZB2");
  audits->AuditAll(true);
  EXPECT_TRUE(PaneLines().empty());
  EXPECT_EQ(Boxes.back(),
            std::string(sheet::model::AuditOkCaption) + ":" + sheet::model::AuditOkText);
  EXPECT_EQ(OptionOf("0004").substr(0, 2), "11");

  // Only the current report: a pass is not recorded, a failure is.
  audits->Options.OnlyCurrentReport = true;
  GoTo("0002", "ZB1");
  // A pass of ZB1 alone must not overwrite the failure stored for 0002, because ZB2 was not part
  // of that run.
  audits->RecordAuditState(true);
  EXPECT_EQ(OptionOf("0002").substr(0, 1), "0");
}

// Levels come as a comma-separated list. In these cases scope 0 fails on a level above 0, as in
// "0,3"; scope 1 fails on "0" alone, so "0,1" does not count; scope 2 fails on either kind. The
// entry "10" is no failure under scope 0, as the levels run from 0 to 5.
TEST(AuditBookLevels, ScopesDecideWhetherFailedLevelsFail) {
  struct Case {
    int scope;
    const char *levels;
    bool fails;
  } cases[] = {
      {0, "", false}, {0, "0", false}, {0, "2", true},    {0, "0,3", true},
      {1, "0", true}, {1, "1", false}, {1, "0,1", false}, {2, "0", true},
      {2, "5", true}, {2, "", false},  {0, "10", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(sheet::model::AuditScopeFails(c.scope, c.levels), c.fails)
        << "scope " << c.scope << " levels " << c.levels;
}

// --- In the workbook window ---------------------------------------------------------------

TEST_F(AuditBookFixture, ThePaneInTheWorkbookBringsTheCheckedSheetAndFollowsTheUnit) {
  // Qt needs the application object before the first widget is built.
  testsupport::EnsureApplication("sheet_tests");
  task->SetAuditScope(2);
  RunAllGrades();
  sheet::TTaskBook window(*book);
  window.resize(720, 420);
  window.show();
  window.ShowTask();
  // Puts the window's own pane and message boxes in place of the fixture's recorders, so the batch
  // question further down is a dialog that has to be scripted.
  sheet::TAuditBookView view(window, *audits);
  ASSERT_EQ(window.AuditPane(), view.Pane());
  sheet::TAuditPane &pane = *view.Pane();

  // Starts on ZB2, so that finding ZB1 current afterwards proves that the audit changed the sheet.
  GoTo("0002", "ZB2");
  pane.move(-400, 5000); // left off-screen by an earlier desktop
  audits->AuditAll(false);
  ASSERT_TRUE(pane.isVisible());
  ASSERT_EQ(pane.List()->count(), 2);
  // The first failure is on ZB1: its sheet comes forward with the cells
  // the check reads marked.
  EXPECT_EQ(book->CurrentReport()->Name, "ZB1");
  EXPECT_NE(Report("ZB1").CellByRef("B2")->MainCell()->Mark, 0);
  EXPECT_NE(Report("ZB1").CellByRef("B3")->MainCell()->Mark, 0);
  testsupport::SavePicture(window, "audit_book_window");
  pane.resize(560, 320);
  testsupport::SavePicture(pane, "audit_book_pane");
  // An item's rectangle is given in the viewport's coordinates, so the click goes to the viewport
  // and not to the list itself.
  QTest::mouseClick(pane.List()->viewport(), Qt::LeftButton, {},
                    pane.List()->visualItemRect(pane.List()->item(1)).center());
  EXPECT_EQ(book->CurrentReport()->Name, "ZB2");
  // Marks belong to the selected failure only: choosing the one on ZB2 takes them off ZB1.
  EXPECT_EQ(Report("ZB1").CellByRef("B2")->MainCell()->Mark, 0);
  // The pane lies wholly on the screen; closed by its close box it takes
  // its marks along.
  EXPECT_TRUE(pane.screen()->availableGeometry().contains(pane.frameGeometry()))
      << pane.frameGeometry().x() << "," << pane.frameGeometry().width();
  pane.close();
  // Looks at each data cell of both reports. Casting to a reference throws if a cell's owner is no
  // main cell, so such a cell cannot slip through unchecked.
  for (const char *name : {"ZB1", "ZB2"})
    for (taskmodel::TDataCell *cell : Report(name).DataCells)
      EXPECT_EQ(dynamic_cast<taskmodel::TMainCell &>(*cell->Owner).Mark, 0) << name;

  // Another unit: the pane closes and forgets the failures.
  book->GoToUnit(booktest::BookPeriod, "0001", "0", "");
  EXPECT_FALSE(pane.isVisible());
  EXPECT_EQ(pane.List()->count(), 0);

  // The batch question, answered Cancel: nothing runs.
  audits->Options.AllUnits = true;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) {
    box.show(); // the box sizes itself to its text when shown
    testsupport::SavePicture(box, "audit_batch_question");
    box.hide();
    // The static cast relies on the batch question being a QMessageBox, the one dialog expected
    // here.
    auto &message = static_cast<QMessageBox &>(box);
    ASSERT_NE(message.button(QMessageBox::Yes), nullptr);
    ASSERT_NE(message.button(QMessageBox::No), nullptr);
    message.button(QMessageBox::Cancel)->click();
  });
  audits->AuditAll(false);
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.captions[0]), sheet::model::BatchAuditCaption);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), sheet::model::BatchAuditQuestion);
  EXPECT_TRUE(audits->FailedUnitFilter.empty());
}

// The share of the cell's pixels on the window's sheet that have the colour.
double AuditBookCellColourShare(sheet::TTaskBook &window, taskmodel::TMainCell &cell,
                                QColor colour) {
  // The cell's rectangle is turned into device coordinates of the sheet view, which are the
  // coordinates of the grabbed viewport image.
  sheet::TRpSheet *view = window.CurrentView();
  const taskmodel::TRect r = view->Model().Geometry().ToDevice(cell.PixelRect());
  const QImage image = view->viewport()->grab().toImage();
  int hits = 0, all = 0;
  // Leaves the cell's edges out of the count: a cell 100 pixels wide and 20 high is measured over
  // 97 by 17 pixels.
  for (int y = r.Top + 2; y < r.Bottom - 1; ++y)
    for (int x = r.Left + 2; x < r.Right - 1; ++x, ++all)
      hits += image.pixelColor(x, y) == colour;
  // A cell too small to have inner pixels gives 0 and not a division by zero.
  return all ? static_cast<double>(hits) / all : 0;
}

TEST_F(AuditBookFixture, TheSelectedFailureIsPaintedOnTheCellsItReadsAndTheReportsListedBeside) {
  testsupport::EnsureApplication("sheet_tests");
  task->SetAuditScope(2);
  RunAllGrades();
  sheet::TTaskBook window(*book);
  window.resize(760, 420);
  window.show();
  window.ShowTask();
  sheet::TAuditBookView view(window, *audits);
  sheet::TAuditPane &pane = *view.Pane();
  sheet::TCheckAllPane &checkAll = *view.CheckAll();
  ASSERT_EQ(window.CheckAllPane(), &checkAll);
  EXPECT_FALSE(checkAll.isVisible());

  // Graded checks mark red, reasonableness checks yellow; the cells the
  // check does not read keep their colour.
  const QColor red(255, 0, 0), yellow(255, 255, 0);
  struct Case {
    const char *unit;
    std::vector<std::string> failedReports;
    const char *marked, *unmarked;
    QColor colour;
  } cases[] = {
      {"0002", {"ZB1\\收支表", "ZB2\\人员表"}, "B3", "B4", red},
      {"0003", {"ZB1\\收支表"}, "B4", "B2", yellow},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unit);
    // Each case starts from ZB2, so the assertion on ZB1 below shows that the audit brought that
    // sheet forward.
    GoTo(c.unit, "ZB2");
    audits->AuditAll(false);
    ASSERT_TRUE(pane.isVisible());
    ASSERT_EQ(book->CurrentReport()->Name, "ZB1");
    // repaint draws at once, while update would wait for the event loop.
    window.CurrentView()->viewport()->repaint();
    taskmodel::TMainCell &marked = *Report("ZB1").CellByRef(c.marked)->MainCell();
    taskmodel::TMainCell &unmarked = *Report("ZB1").CellByRef(c.unmarked)->MainCell();
    // More than half is enough for the marked cell, since its text covers part of the background.
    // A cell the check does not read must not have a single pixel of the colour.
    EXPECT_GT(AuditBookCellColourShare(window, marked, c.colour), 0.5);
    EXPECT_EQ(AuditBookCellColourShare(window, unmarked, c.colour), 0);

    // The reports that failed are listed beside the sheet.
    ASSERT_TRUE(checkAll.isVisible());
    // The list must start to the right of the sheet's edge, so it takes its own room and covers no
    // cells.
    EXPECT_GT(checkAll.geometry().left(), window.CurrentView()->geometry().right());
    std::vector<std::string> listed;
    for (int i = 0; i < checkAll.List()->count(); ++i)
      listed.push_back(gbk::FromQString(checkAll.List()->item(i)->text()));
    EXPECT_EQ(listed, c.failedReports);
  }
  testsupport::SavePicture(window, "audit_marked_cells");
  testsupport::SavePicture(checkAll, "audit_check_all_pane");

  // Closing the pane takes the marks off the sheet; its rerun button runs
  // the audit again, and its close box only hides it.
  taskmodel::TMainCell &profit = *Report("ZB1").CellByRef("B4")->MainCell();
  // The last case left 0003 on show, where B4 is the cell marked yellow.
  pane.CloseResults();
  window.CurrentView()->viewport()->repaint();
  EXPECT_EQ(AuditBookCellColourShare(window, profit, yellow), 0);
  checkAll.RerunButton()->click();
  EXPECT_TRUE(pane.isVisible());
  // The rerun selects the failure again, so the mark that closing the pane removed is back.
  EXPECT_NE(profit.Mark, 0);
  checkAll.CloseButton()->click();
  EXPECT_FALSE(checkAll.isVisible());
  // Hiding keeps the entries: ZB1, the only failed report of 0003, is still listed.
  EXPECT_EQ(checkAll.List()->count(), 1);

  // One report's audit and another unit hide the list again.
  checkAll.RerunButton()->click();
  ASSERT_TRUE(checkAll.isVisible());
  audits->AuditCurrentSheet(false, true, true);
  EXPECT_FALSE(checkAll.isVisible());
  audits->AuditAll(false);
  ASSERT_TRUE(checkAll.isVisible());
  book->GoToUnit(booktest::BookPeriod, "0001", "0", "");
  EXPECT_FALSE(checkAll.isVisible());
}

// A variable-length table of items whose amounts may not be negative.
samples::builder::BuiltTask AuditBookRowsTask() {
  samples::builder::BuiltTask task = AuditBookTask();
  // The check's B3 stands for the amount, the second column of the table, so a row with -5 there
  // fails B3>=0.
  samples::builder::BuiltReport rows{"MXB",
                                     "明细表",
                                     taskmodel::rkPlanar,
                                     {{"项目", taskmodel::dtChar, 20, 0, "", ""}, {"金额"}},
                                     {BuiltCheck{"B3>=0", "金额为负", "SH00000004"}}};
  task.reports.push_back(rows);
  return task;
}

// The rows task in a shown workbook on unit 0001, its table MXB current;
// boxes are answered OK.
class AuditBookRowsTest : public ::testing::Test {
protected:
  AuditBookRowsTest() : session(AuditBookRowsTask()), audits(*session.book) {
    // The window is held by pointer because the application must exist before any widget; a plain
    // member would be built before this body runs.
    testsupport::EnsureApplication("sheet_tests");
    AnswerBoxes();
    session.book->AskYesNo = [](const std::string &, const std::string &) { return true; };
    // The unit is set in the context before ShowTask, so the window opens on it and needs no
    // separate move to a unit.
    session.task->Context().CurrentBbq = booktest::BookPeriod;
    session.task->Context().CurrentUnitId = "0001";
    session.task->Context().CurrentBtype = "0";
    window = std::make_unique<sheet::TTaskBook>(*session.book);
    window->resize(720, 420);
    window->show();
    window->ShowTask();
    // MXB was added after the three reports of the base task, so its tab has index 3.
    window->Tabs()->setCurrentIndex(3);
  }
  // In place of the message boxes (the audit view puts real ones in).
  void AnswerBoxes() {
    audits.MessageBox = [this](const std::string &text, const std::string &caption, unsigned) {
      boxes.push_back(caption + ":" + text);
      return static_cast<int>(lib::IDOK);
    };
  }
  // Gives null when the current sheet's grid is of another class, so callers check the result
  // before use.
  sheet::TBookVarGrid *Rows() {
    return dynamic_cast<sheet::TBookVarGrid *>(session.book->CurrentSheet()->Grid.get());
  }

  // The audits and the window refer to the book in the session, so they are declared after it and
  // destroyed before it.
  booktest::BookSession session;
  sheet::model::TAuditBook audits;
  std::unique_ptr<sheet::TTaskBook> window;
  std::vector<std::string> boxes;
};

TEST_F(AuditBookRowsTest, RowsOfAVariableLengthTableAreCheckedAllOrOneByOne) {
  std::vector<std::string> shown;
  audits.ShowPane = [&](const std::string &caption, bool) { shown.push_back(caption); };
  ASSERT_EQ(session.book->CurrentReport()->Name, "MXB");
  sheet::model::IPlanarGrid &grid = *session.book->CurrentSheet()->Grid;

  // No rows: passes without a check.
  audits.AuditCurrentSheet(false, true, true);
  EXPECT_EQ(boxes, std::vector<std::string>{"提示:审核无误！"});

  auto *rows = dynamic_cast<sheet::TBookVarGrid *>(&grid);
  ASSERT_NE(rows, nullptr);
  // The table has no records yet. The audit below stores this row first, which is why the current
  // record number is above 0 afterwards.
  rows->Pane()->Grid().SetCellText(0, 0, "材料");
  rows->Pane()->Grid().SetCellText(0, 1, "-5");
  boxes.clear();
  audits.AuditCurrentSheet(false, true, true);
  // The audit of the whole table names only the report in a box and leaves the pane closed. Which
  // row failed is kept in the row's audit state, where 0 means failed.
  EXPECT_EQ(boxes, std::vector<std::string>{std::string("提示:明细表:") +
                                            sheet::model::PlanarNotPassedText});
  EXPECT_TRUE(shown.empty());
  ASSERT_GT(grid.CurrentRecord(), 0);
  EXPECT_EQ(rows->Pane()->Grid().RowAuditState(0), "0");

  // The current row: its failure goes to the pane.
  audits.AuditCurrentRow();
  EXPECT_EQ(shown, std::vector<std::string>{"MXB"});
  EXPECT_EQ(audits.PaneModel().ListLines(),
            std::vector<std::string>{AuditBookLine("MXB", "金额为负", "B3>=0")});
}

TEST_F(AuditBookRowsTest, TheAuditedRowShowsTheCellsOfTheSelectedCheckInRed) {
  sheet::TAuditBookView view(*window, audits);
  // Needed again at this point: the view's constructor has just replaced the recording answer, and
  // a live box would wait for a click.
  AnswerBoxes();
  sheet::TBookVarGrid *rows = Rows();
  ASSERT_NE(rows, nullptr);
  sheet::model::TRpDBGrid &grid = rows->Pane()->Grid();
  grid.SetCellText(0, 0, "材料");
  grid.SetCellText(0, 1, "-5");
  audits.AuditCurrentSheet(false, false, true); // stores the row
  // The new row comes below the first, at index 1, and becomes the current one, as the row checks
  // further down confirm.
  grid.InsertRow(false);
  grid.SetCellText(1, 0, "人工");
  grid.SetCellText(1, 1, "-7");
  audits.AuditCurrentSheet(false, false, true);
  ASSERT_EQ(grid.RowCount(), 2);
  ASSERT_EQ(grid.CurrentRow(), 1);

  // The row's own values fail the check, not the sheet's: the amount of
  // the audited row is red, its item and the other row are not.
  audits.AuditCurrentRow();
  sheet::TAuditPane &pane = *view.Pane();
  ASSERT_TRUE(pane.isVisible());
  ASSERT_EQ(pane.List()->count(), 1);
  // The highlight is kept by record number, so the row index has to be translated before
  // comparing.
  EXPECT_EQ(grid.HighlightRecNo, grid.RecordNoOfRow(1));
  struct Cell {
    int row, column;
    bool red;
  } cells[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
  // Row 0 holds -5 and would fail the check as well. Its plain colour shows that only the audited
  // row is marked.
  for (const Cell &c : cells)
    EXPECT_EQ(grid.CellBackColor(c.row, c.column) == sheet::model::VarRedColor, c.red)
        << c.row << "," << c.column;
  testsupport::SavePicture(*window, "audit_marked_row");

  // Closing the pane takes the highlight off the row.
  pane.CloseResults();
  // The value -1 means that no record is highlighted.
  EXPECT_EQ(grid.HighlightRecNo, -1);
  EXPECT_NE(grid.CellBackColor(1, 1), sheet::model::VarRedColor);
}

// --- Notes in the notes report ---------------------------------------------------------

class AuditBookNotesTest : public ::testing::Test {
protected:
  // Writes the notes report's definition below a temporary program folder and installs the notes
  // before a test opens its task.
  AuditBookNotesTest() {
    program = fs::FromNative((dir.path() / "prog").string());
    calc::WriteAuditNoteDefinition(calc::TAuditNote::RpfPath(program));
    calc::InstallAuditNotes(program);
  }
  // Takes the registered note maker back, or tests that run later in the same process, such as
  // those for a task without notes, would find it.
  ~AuditBookNotesTest() override { taskmodel::RegisterAuditNoteMaker(nullptr); }

  testsupport::TempDir dir;
  std::string program;
};

TEST_F(AuditBookNotesTest, NotesAreKeptInTheNotesReportAndFoundAfterReopening) {
  const std::string note = "原材料涨价，数据属实";
  booktest::BookSession first(AuditBookTask());
  auto auditUnit = [](booktest::BookSession &session, sheet::model::TAuditBook &audits,
                      const char *unit) {
    session.book->GoToUnit(booktest::BookPeriod, unit, "0", "");
    session.book->ShowReport(taskmodel::FileReportOf(*session.task, "ZB1"));
    // Scope 2 lets the reasonableness failure of 0003 appear too, so that unit also has an item
    // whose note can be read.
    session.task->SetAuditScope(2);
    audits.AuditCurrentSheet(false, false, true);
  };
  {
    // The inner block ends these audits before the book they refer to is released below.
    sheet::model::TAuditBook audits(*first.book);
    ASSERT_NE(audits.NoteStore(), nullptr);
    first.book->BuildSheets();
    auditUnit(first, audits, "0002");
    ASSERT_EQ(audits.PaneModel().Items().size(), 1u);
    ASSERT_TRUE(audits.PaneModel().NoteEditable(0));
    // The placeholder stands where no note is stored, so its return later means that no note was
    // found.
    EXPECT_EQ(audits.PaneModel().NoteText(0), sheet::model::AuditNotePlaceholder);
    audits.PaneModel().SaveNote(0, note);
  }
  // Releases the book first and the task last, so nothing in memory can supply the note when the
  // task is opened again. The session object itself stays, as its folder is used for that.
  first.book.reset();
  first.calc.reset();
  first.tables.reset();
  first.task.reset();

  // The task opened again: the note is there for the same check of the
  // same unit, and not for another unit.
  booktest::BookSession again(first.folder);
  sheet::model::TAuditBook audits(*again.book);
  again.book->BuildSheets();
  auditUnit(again, audits, "0002");
  ASSERT_EQ(audits.PaneModel().Items().size(), 1u);
  EXPECT_EQ(audits.PaneModel().NoteText(0), note);
  auditUnit(again, audits, "0003");
  // Unit 0003 fails one check on the same report, so there is an item to look at, and it must not
  // show the note of 0002.
  ASSERT_EQ(audits.PaneModel().Items().size(), 1u);
  EXPECT_EQ(audits.PaneModel().NoteText(0), sheet::model::AuditNotePlaceholder);

  // A blank note deletes it.
  auditUnit(again, audits, "0002");
  audits.PaneModel().SaveNote(0, "");
  // Audits the unit anew, so the text compared is looked up again and is not what the pane still
  // held after saving.
  auditUnit(again, audits, "0002");
  EXPECT_EQ(audits.PaneModel().NoteText(0), sheet::model::AuditNotePlaceholder);
}

} // namespace
