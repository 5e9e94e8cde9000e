// The workbook without its window: tabs, loading the unit's return,
// posting what was typed into the report tables (read back by python3-dbf)
// and the unit commands.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/sheet/model/book_fixture.h"
#include "tests/support/stop_progress.h"

namespace sheet::model {
namespace {

using booktest::BookFixture;

// Empty text reads as 0 because std::stod throws on it. Comparing as numbers lets the tests ignore
// how many decimals a cell shows.
double Number(const std::string &text) {
  return text.empty() ? 0 : std::stod(text);
}

// The current tab is the one whose caption stands in 【】, so the caption list also tells which
// sheet is current. In ZB1, B4 is B2 less B3: for unit 0001 that is 100 - 40 = 60. The later tests
// build on these stored values.
TEST_F(BookFixture, TabsShowTheDataReportsAndSwitchingLoadsTheUnitsReturn) {
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"【DWXX】", "ZB1", "ZB2"}));
  // Title mode 2 puts the report's caption on the tab in place of its name. Mode 0 is set again
  // because the checks below expect the names.
  book->TitleMode = 2;
  EXPECT_EQ(book->TabCaptions()[1], "收支表");
  book->TitleMode = 0;

  book->SelectTab(1);
  EXPECT_EQ(book->CurrentReport()->Name, "ZB1");
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"DWXX", "【ZB1】", "ZB2"}));
  EXPECT_DOUBLE_EQ(Number(Value("ZB1", "B2")), 100);
  EXPECT_DOUBLE_EQ(Number(Value("ZB1", "B4")), 60);

  // No tab is selected again here: the change of unit by itself must refill the sheets, the unit
  // report included.
  book->GoToUnit(booktest::BookPeriod, "0002", "0", "");
  EXPECT_DOUBLE_EQ(Number(Value("ZB1", "B2")), 200);
  EXPECT_EQ(Value("DWXX", "B2"), "乙厂");
}

// Three ways out of an edit are tried in turn: leaving the sheet, changing the unit and an
// explicit posting. Each is checked on the stored record as well, since a sheet can show a value
// that was not written.
TEST_F(BookFixture, EditsArePostedWhenTheUnitChangesAndNothingTypedIsLost) {
  book->SelectTab(1);
  // B3 stays 40, so B4 must follow to 150 - 40 = 110 before anything is posted.
  Type("ZB1", "B2", "150");
  // Recalculated at once from the edit.
  EXPECT_DOUBLE_EQ(Number(Value("ZB1", "B4")), 110);
  // Leaving the sheet posts it.
  book->SelectTab(2);
  EXPECT_FALSE(Report("ZB1").RecordChanged);
  const std::string zb1 = PeerRecord("ZB1", "0001");
  EXPECT_NE(zb1.find("150.0000"), std::string::npos) << zb1;
  EXPECT_NE(zb1.find("110.0000"), std::string::npos) << zb1;

  // Still being typed when the unit changes.
  Type("ZB2", "B2", "9", false);
  // The open edit has to be taken into its cell and posted under 0001 before 0002 is loaded. In
  // the wrong order the 9 would be lost or land in the other unit's record; 8 is what 0002 itself
  // holds.
  book->GoToUnit(booktest::BookPeriod, "0002", "0", "");
  EXPECT_DOUBLE_EQ(Number(Value("ZB2", "B2")), 8);
  EXPECT_FALSE(book->HasModifiedSheet());
  const std::string zb2 = PeerRecord("ZB2", "0001");
  EXPECT_NE(zb2.find("9.0000"), std::string::npos) << zb2;
  // The other unit's return is untouched.
  EXPECT_NE(PeerRecord("ZB1", "0002").find("200.0000"), std::string::npos);

  // An edit still open is written by the posting at close.
  Type("ZB2", "B2", "77", false);
  book->PostChanges(false, false);
  EXPECT_NE(PeerRecord("ZB2", "0002").find("77.0000"), std::string::npos);
}

// The posting meets a report it can write, ZB1, and one it cannot, ZB2. Each report keeps its own
// RecordChanged mark, so what is still unsaved can be told apart and posted later.
TEST_F(BookFixture, APostingThatFailsHalfWayLosesNothing) {
  book->SelectTab(1);
  Type("ZB1", "B2", "150");
  Type("ZB2", "B2", "9");
  engine.LockAttempts = 1;

  // Another program holds unit 0001's staff record.
  xbase::Code4 other;
  // The holder works through a Code4 of its own, apart from the one behind the book's tables, so
  // its record lock stands in the way of the posting.
  taskmodel::TRpDataset holder(other);
  holder.OpenFile(tables->TableOf(Report("ZB2"))->Table().FileName());
  holder.SetTag(taskmodel::MainIndexTag);
  // RecordLock takes the record the table stands on, so the seek must succeed first; otherwise
  // another record would be locked and the posting would meet no obstacle.
  ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(holder, booktest::BookPeriod, "0001", "0",
                                            tables->Options().UnitCodeWidth));
  holder.RecordLock();

  try {
    book->PostChanges(true, true);
    FAIL() << "the posting went through";
  } catch (const rtl::Exception &e) {
    // The message has to name the report that could not be written, as several are posted in one
    // go.
    EXPECT_NE(e.Message.find("ZB2"), std::string::npos) << e.Message;
  }
  // What could be written is stored; what could not is still there,
  // marked, and the position did not move.
  EXPECT_NE(PeerRecord("ZB1", "0001").find("150.0000"), std::string::npos);
  EXPECT_NE(PeerRecord("ZB2", "0001").find("7.0000"), std::string::npos);
  EXPECT_FALSE(Report("ZB1").RecordChanged);
  EXPECT_TRUE(Report("ZB2").RecordChanged);
  EXPECT_EQ(Value("ZB2", "B2"), "9");
  // Changing the unit posts first, and the lock still holds, so the call throws before the
  // position moves. Loading 0002 regardless would overwrite the unsaved 9 in the sheet.
  EXPECT_THROW(book->GoToUnit(booktest::BookPeriod, "0002", "0", ""), rtl::Exception);
  EXPECT_EQ(task->Context().CurrentUnitId, "0001");

  // With the lock gone the same call goes through, and the 9 kept in the sheet since the failure
  // is written to 0001 before the switch.
  holder.Unlock();
  book->GoToUnit(booktest::BookPeriod, "0002", "0", "");
  EXPECT_NE(PeerRecord("ZB2", "0001").find("9.0000"), std::string::npos);
  EXPECT_EQ(task->Context().CurrentUnitId, "0002");
}

// In each of these modes the cells do not stand for the unit's own stored return, so a posting
// must leave the record alone even though an edit is waiting.
TEST_F(BookFixture, NothingIsWrittenWhileTheSheetsShowNoReturn) {
  struct Case {
    const char *what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(taskmodel::TTaskContext &);
  };
  const Case cases[] = {
      {"selective total", [](taskmodel::TTaskContext &c) { c.SelectiveSumMode = true; }},
      {"rounding balance", [](taskmodel::TTaskContext &c) { c.BalanceState = 1; }},
      {"query by example", [](taskmodel::TTaskContext &c) { c.InputMode = 1; }},
  };
  for (const Case &test : cases) {
    // The edit is made while no mode is on, so it is the mode at the time of posting that holds
    // the write back.
    Type("ZB1", "B2", "555");
    test.set(task->Context());
    book->PostChanges(false, false);
    // All three settings are put back whichever case ran, so that each case tests one mode alone.
    // The reload at the end of the round then takes the stored values again; were the 555 written
    // there, the next round would no longer find 100.0000.
    task->Context().SelectiveSumMode = false;
    task->Context().BalanceState = 0;
    task->Context().InputMode = 0;
    EXPECT_NE(PeerRecord("ZB1", "0001").find("100.0000"), std::string::npos) << test.what;
    book->ReloadSheets(true);
  }
}

// Answering no discards the edit but does not hold the user on the sheet: the switch to tab 2
// still happens, B2 goes back from 150 to the stored 100 and the change mark is cleared.
TEST_F(BookFixture, NoToTheSaveQuestionShowsTheStoredValuesAgain) {
  task->Options().Option.PromptDataChanged = true;
  Answer = false;
  book->SelectTab(1);
  Type("ZB1", "B2", "150");
  book->SelectTab(2);
  EXPECT_EQ(Questions, (std::vector<std::string>{"请确定:数据已经修改，是否保存?"}));
  EXPECT_EQ(book->CurrentTab(), 2);
  EXPECT_DOUBLE_EQ(Number(Value("ZB1", "B2")), 100);
  EXPECT_FALSE(Report("ZB1").RecordChanged);
  EXPECT_NE(PeerRecord("ZB1", "0001").find("100.0000"), std::string::npos);
  // Automatic saving never asks.
  Answer = true;
  book->SelectTab(1);
  Type("ZB1", "B2", "160");
  // The count of questions is the real check here: with the answer now set to yes, a save that
  // asked first would store 160 just the same.
  book->AutoSave();
  EXPECT_TRUE(book->AutoSavedWhileModified);
  EXPECT_EQ(Questions.size(), 1u);
  EXPECT_NE(PeerRecord("ZB1", "0001").find("160.0000"), std::string::npos);
}

// The rules are checked before the unit report is written, so in both cases the stored name stays
// 甲厂.
TEST_F(BookFixture, UnitReportRulesStopThePostingWithTheirMessage) {
  struct Case {
    const char *name;
    const char *upid;
    const char *btype;
    const char *message;
  };
  // In the second case the superior unit is 0001, the very unit being posted, which is the
  // shortest possible circle.
  const Case cases[] = {
      {"", "", "0", "单位名称不能为空！"},
      {"丙厂", "0001", "9", "发现上下级关系形成循环！"},
  };
  for (const Case &test : cases) {
    SetPosition("0001", test.btype);
    task->Context().CurrentUpid = test.upid;
    // The value goes straight into the cell rather than through Type, so the test sets the change
    // mark itself.
    Report("DWXX").DataCellByRef("B2")->SetValue(test.name);
    Report("DWXX").RecordChanged = true;
    try {
      book->PostChanges(true, true);
      // ADD_FAILURE, unlike FAIL, does not leave the function, so the remaining case still runs.
      ADD_FAILURE() << test.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, test.message);
    }
    EXPECT_NE(PeerRecord("DWXX", "0001").find("甲厂"), std::string::npos);
  }
}

// The answer no must leave the return in place and be reported as false. After yes the unit's
// record has to be gone from all three tables, while unit 0002 keeps its own in each.
TEST_F(BookFixture, DeletingAUnitAsksAndRemovesItsWholeReturn) {
  Answer = false;
  EXPECT_FALSE(book->DeleteUnitsData());
  EXPECT_EQ(Questions, (std::vector<std::string>{"确认:确定要删除\"甲厂\"的全套报表吗？"}));
  EXPECT_TRUE(HasRecord("ZB1", "0001"));

  Answer = true;
  EXPECT_TRUE(book->DeleteUnitsData());
  for (const char *report : {"DWXX", "ZB1", "ZB2"}) {
    EXPECT_FALSE(HasRecord(report, "0001")) << report;
    EXPECT_TRUE(HasRecord(report, "0002")) << report;
  }
}

// B3 is changed in the table behind the sheet, which still holds 40. The result shows which one
// the calculation reads: 100 - 30 = 70 from the table, against 60 from the cells.
TEST_F(BookFixture, CalculatingTheUnitRecomputesItsStoredReturn) {
  taskmodel::TRpDataset &t = tables->TableOf(Report("ZB1"))->Table();
  {
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(t, booktest::BookPeriod, "0001", "0",
                                              tables->Options().UnitCodeWidth));
    // The record is locked before it is changed and flushed before the lock is released, so
    // whoever locks it next finds the new B3 in the file.
    t.RecordLock();
    t.SetFieldText("B3", "30");
    t.Handle()->FlushRecord();
    t.Unlock();
  }
  book->CalcAll();
  EXPECT_NE(PeerRecord("ZB1", "0001").find("70.0000"), std::string::npos);
  EXPECT_DOUBLE_EQ(Number(Value("ZB1", "B4")), 70);
  // The calculation must hand back the context as it found it, with values taken from the cells
  // and unit 0001 current.
  EXPECT_TRUE(task->Context().ValuesInCells);
  EXPECT_EQ(task->Context().CurrentUnitId, "0001");
}

// Hiding the unit report is refused with a notice and no tab is lost. Hiding the last tab, ZB2,
// makes the one before it current.
TEST_F(BookFixture, HidingSheetsKeepsTheUnitReport) {
  book->HideCurrentSheet();
  EXPECT_EQ(Infos, (std::vector<std::string>{"不能隐藏信息表!"}));
  EXPECT_EQ(book->TabCount(), 3);
  book->SelectTab(2);
  book->HideCurrentSheet();
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"DWXX", "【ZB1】"}));
  EXPECT_FALSE(Report("ZB2").IsVisible);
}

// The same fixture on a task with one more report, MX, so that the current tab has a neighbour on
// either side.
class BookWithTaxList : public BookFixture {
protected:
  BookWithTaxList() : BookFixture(booktest::BookTaskWithTaxList()) {}
};

// The tab the user is on stays current, and alone shown, when a report
// whose tab lies before it is removed.
TEST_F(BookWithTaxList, RemovingAnEarlierReportKeepsTheCurrentTab) {
  // ZB2 has index 2 here and index 1 once ZB1 is gone. Keeping the number instead of the sheet
  // would land on MX.
  book->SelectTab(2);
  book->DeleteRpt(&Report("ZB1"));
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"DWXX", "【ZB2】", "MX"}));
  EXPECT_EQ(book->CurrentReport()->Name, "ZB2");
  for (int i = 0; i < book->SheetCount(); ++i)
    EXPECT_EQ(book->Sheet(i)->Shown, book->Sheet(i)->Report->Name == "ZB2")
        << book->Sheet(i)->Report->Name;
}

// The range holds 100 and 40. Kinds 1 to 5 give their mean 70, the larger 100, the smaller 40, the
// count 2 and the sum 140; kind 0 gives empty text.
TEST_F(BookFixture, TheSelectionStatisticFiguresTheSelectedNumbers) {
  book->SelectTab(1);
  SheetOf("ZB1").Model->SelectRange({1, 1, 2, 1}, false);
  const struct {
    int kind;
    const char *figure;
  } cases[] = {{0, ""}, {1, "70"}, {2, "100"}, {3, "40"}, {4, "2"}, {5, "140"}};
  for (const auto &test : cases) {
    const std::string figure = book->SelectionStatistic(test.kind);
    // An expected empty text is compared as text, because Number would turn it into 0 and let a
    // figure of "0" pass.
    if (*test.figure == 0)
      EXPECT_EQ(figure, "") << test.kind;
    else
      EXPECT_DOUBLE_EQ(Number(figure), Number(test.figure)) << test.kind << " " << figure;
  }
  // A single selected cell yields no figure, not even a sum.
  SheetOf("ZB1").Model->SelectRange({1, 1, 1, 1}, false);
  EXPECT_EQ(book->SelectionStatistic(5), "");
}

// Hands out the plans of the asked occasion in the order they stand in List, and claims to have
// plans for ZB1 alone.
class BookPlanSource : public IInitPlanSource {
public:
  std::vector<TInitPlan> List;
  bool HasPlans(taskmodel::TReport &report) override { return report.Name == "ZB1"; }
  std::vector<TInitPlan> Plans(taskmodel::TReport &, int occasion) override {
    std::vector<TInitPlan> plans;
    for (const TInitPlan &plan : List)
      if (plan.Occasion == occasion)
        plans.push_back(plan);
    return plans;
  }
};

TEST_F(BookFixture, InitialisationPlansRunWhenTheSheetBecomesCurrent) {
  BookPlanSource source;
  SetInitPlanSource(&source);
  // The source is a local that is registered globally. Locals are destroyed in reverse order, so
  // this guard takes the pointer back before the source goes, also when the test ends early.
  struct Reset {
    ~Reset() { SetInitPlanSource(nullptr); }
  } reset;
  std::vector<std::string> ran;
  source.List = {
      {1, false,
       [&ran](taskmodel::TReport &report, const TInitPlanCall &call) {
         ran.push_back(report.Name + " " + call.UnitId + " " + call.UnitName);
         return 0;
       }},
      {1, false,
       [](taskmodel::TReport &, const TInitPlanCall &) -> int {
         // The lambda spells out its int result because a body that only throws would otherwise be
         // deduced as void.
         throw rtl::Exception("模板缺失");
       }},
      {1, false,
       [&ran](taskmodel::TReport &, const TInitPlanCall &) {
         ran.push_back("after the failure");
         return 0;
       }},
  };
  // The first plan runs with the unit's code and name, the second throws, and the third is then
  // skipped. The exception does not leave SelectTab; its text reaches the user inside the notice,
  // together with the report's name.
  book->SelectTab(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"ZB1 0001 甲厂"}));
  EXPECT_EQ(Infos, (std::vector<std::string>{"在初始化变长表ZB1时发生以下错误:模板缺失!"}));
}

TEST_F(BookFixture, TabsShowOnlyTheReportsWhoseDisplayConditionHolds) {
  // Evaluated on the unit report: ZB2 is shown for the unit 乙厂 only.
  Report("ZB2").dispcondition = "B2=\"乙厂\"";
  // The condition's B2 is the unit name: 甲厂 for 0001, which hides ZB2, and 乙厂 for 0002, which
  // brings it back. A B2 taken from ZB2 itself would be a number and match neither time.
  book->RebuildTabs();
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"【DWXX】", "ZB1"}));
  book->GoToUnit(booktest::BookPeriod, "0002", "0", "");
  book->RebuildTabs();
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"【DWXX】", "ZB1", "ZB2"}));
}

TEST_F(BookFixture, TheHubHearsOfEachSwitchAndOnceOfADeferredChange) {
  std::vector<TBookSheet *> heard;
  taskmodel::Messenger().OnSheetChanged = [&heard](taskmodel::TRpSheet *sheet) {
    heard.push_back(BookSheetOf(sheet));
  };
  // The hub is shared beyond this test and the handler writes to a local list, so both the handler
  // and the busy mark are put back on every way out.
  struct Reset {
    ~Reset() {
      taskmodel::Messenger().OnSheetChanged = nullptr;
      taskmodel::Messenger().Busy = false;
    }
  } reset;
  std::vector<std::function<void()>> queued;
  // The deferred calls are collected instead of run, which lets the test decide when the queue is
  // worked off.
  book->PostDeferred = [&queued](std::function<void()> call) { queued.push_back(call); };
  book->SelectTab(1);
  EXPECT_EQ(heard, std::vector<TBookSheet *>{&SheetOf("ZB1")});
  // A rebuild while the hub is busy is told once, after the queue.
  taskmodel::Messenger().Busy = true;
  // With the hub busy, this switch and the two explicit calls together leave one entry in the
  // queue and tell the hub nothing yet.
  book->SelectTab(2);
  book->PostSheetChanged();
  book->PostSheetChanged();
  // This check must be fatal, since front() on an empty vector is undefined.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_FALSE(book->SheetChangedPostable());
  taskmodel::Messenger().Busy = false;
  // The queued call reports the sheet that is current when it runs, ZB2, and notices can be posted
  // again afterwards.
  queued.front()();
  EXPECT_EQ(heard, (std::vector<TBookSheet *>{&SheetOf("ZB1"), &SheetOf("ZB2")}));
  EXPECT_TRUE(book->SheetChangedPostable());
}

// While the callback is set, the sheet it returns counts as current for commands, though tab 1
// stays selected. So hiding takes away ZB2, and clearing the callback brings back ZB1, still the
// current tab.
TEST_F(BookFixture, CommandsTakeTheAdjustToolsSheetWhileTheToolIsActive) {
  book->SelectTab(1);
  book->AdjustToolSheet = [this] { return &SheetOf("ZB2"); };
  EXPECT_EQ(book->CurrentReport(), &Report("ZB2"));
  book->HideCurrentSheet();
  EXPECT_FALSE(Report("ZB2").IsVisible);
  book->AdjustToolSheet = nullptr;
  EXPECT_EQ(book->CurrentReport(), &Report("ZB1"));
  EXPECT_EQ(book->TabCaptions(), (std::vector<std::string>{"DWXX", "【ZB1】"}));
}

// Both reloads with BalanceState 1 balance the unit once each, giving 2; the reload with state 0
// adds none. Whether the 99 put into the cells survives depends on the report's NeedAdjust.
TEST_F(BookFixture, ReloadingInBalancingModeBalancesTheUnitAndDropsOtherAdjustments) {
  int balanced = 0;
  book->RoundBalanceUnit = [&balanced] { ++balanced; };
  book->SelectTab(1);
  task->Context().BalanceState = 1;
  for (bool balancing : {false, true}) {
    Report("ZB1").NeedAdjust = balancing;
    for (taskmodel::TDataCell *cell : Report("ZB1").DataCells)
      cell->EditExtras().AdjustValue = "99";
    book->ReloadSheets(true);
    EXPECT_EQ(Report("ZB1").DataCells[0]->Extras().AdjustValue, balancing ? "99" : "") << balancing;
  }
  EXPECT_EQ(balanced, 2);
  task->Context().BalanceState = 0;
  book->ReloadSheets(true);
  EXPECT_EQ(balanced, 2);
}

// Setting B3 to 30 makes the right results 100 - 30 = 70 for 0001 and 200 - 30 = 170 for 0002,
// where 150 is still stored. These figures show which units a stopped run has reached.
TEST_F(BookFixture, CalculatingSeveralUnitsShowsProgressAndAStopPutsEverythingBack) {
  // The units' stored costs changed behind the sheets; both are selected.
  std::vector<int> selected;
  for (const char *unit : {"0001", "0002"}) {
    taskmodel::TRpDataset &t = tables->TableOf(Report("ZB1"))->Table();
    taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(t, booktest::BookPeriod, unit, "0",
                                              tables->Options().UnitCodeWidth));
    t.RecordLock();
    t.SetFieldText("B3", "30");
    t.Handle()->FlushRecord();
    t.Unlock();
    taskmodel::TRpDataset &units = tables->TableOf(Report("DWXX"))->Table();
    taskmodel::TRpPositionScope keepUnits(units, taskmodel::MainIndexTag);
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(units, booktest::BookPeriod, unit, "0",
                                              tables->Options().UnitCodeWidth));
    // The selection is passed as record numbers of the unit report's table, so the number is read
    // while the table still stands on the unit just sought.
    selected.push_back(static_cast<int>(units.RecordNumber()));
  }
  taskmodel::Messenger().OnGetSelectedUnits = [&selected](std::vector<int> &units) {
    units = selected;
  };
  struct Reset {
    ~Reset() { taskmodel::Messenger().OnGetSelectedUnits = nullptr; }
  } reset;
  testsupport::StopProgress sink;
  std::vector<bool> tableModeWithCache;
  sink.OnStep = [&] {
    // Sampled in the middle of the run: values then come from the tables, not the cells, and the
    // cache of prior values is on. Both must be back to normal after the stop.
    tableModeWithCache.push_back(!task->Context().ValuesInCells && calc->PriorValueCacheOn);
  };
  // The stop comes at the first step, when 0001 is already written and 0002 not yet begun. The
  // finished unit is not rolled back; what is restored is the context, the cache switch and the
  // current unit.
  sink.stopAt = 1;
  book->Progress = &sink;
  EXPECT_THROW(book->CalcAll(), rtl::ECancelException);
  EXPECT_EQ(sink.message, "正在计算(共有2套报表)...");
  EXPECT_EQ(sink.range, 2);
  EXPECT_EQ(tableModeWithCache, std::vector<bool>{true});
  EXPECT_TRUE(task->Context().ValuesInCells);
  EXPECT_FALSE(calc->PriorValueCacheOn);
  EXPECT_EQ(task->Context().CurrentUnitId, "0001");
  EXPECT_NE(PeerRecord("ZB1", "0001").find("70.0000"), std::string::npos);
  EXPECT_NE(PeerRecord("ZB1", "0002").find("150.0000"), std::string::npos); // not reached

  // Two units never come near this step, so the second run goes to the end and brings 0002 to 170.
  sink.stopAt = 1 << 30;
  book->CalcAll();
  EXPECT_NE(PeerRecord("ZB1", "0002").find("170.0000"), std::string::npos);
}

// Counts the openings of the flagged sets; the other calls do nothing.
class BookTaxOfficeSets : public ITaxOfficeSets {
public:
  void OpenReportTables(taskmodel::TTask &, taskmodel::TReport &, bool) override {}
  void OpenFlaggedSets(taskmodel::TTask &) override { ++opened; }
  void DeleteUnitData(taskmodel::TTask &, const std::vector<long> &, lib::IProgress *) override {}
  int opened = 0;
};

TEST_F(BookFixture, ThePostingOpensTheTaxOfficeSetsTheUnitIsFlaggedFor) {
  BookTaxOfficeSets sets;
  SetTaxOfficeSets(&sets);
  struct Reset {
    ~Reset() { SetTaxOfficeSets(nullptr); }
  } reset;
  book->SelectTab(1);
  Type("ZB1", "B2", "123");
  // The count is taken over the tab switch, the edit and the posting together, so exactly one
  // opening may happen in all. The unit's own record must still be written.
  book->PostChanges(true, true);
  EXPECT_EQ(sets.opened, 1);
  EXPECT_NE(PeerRecord("ZB1", "0001").find("123.0000"), std::string::npos);
}

// The workbook's task with the analysis table FX1 beside its data reports.
samples::builder::BuiltTask AnalysisBookTask() {
  // Adding to the workbook's own task keeps its data reports, so the test can move between them
  // and FX1, which the book shows in a different sheet group.
  samples::builder::BuiltTask spec = booktest::BookTask();
  spec.reports.push_back({"FX1",
                          "分析表",
                          taskmodel::rkFormatCalc,
                          {{"合计", taskmodel::dtNumeric, 14, 2, "", ""}},
                          {}});
  return spec;
}

// Going from FX1's group back to the data reports settles what becomes of the temporary table. Yes
// keeps it and ends its temporary state, no removes report, file and sheet, and cancel leaves all
// as it was. A read-only user loses the table whatever the prepared answer.
TEST(BookTemporaryTables, EachIsAskedAboutWhenTheGroupChanges) {
  const struct {
    TBookAnswer answer;
    bool readonlyLogin;
    const char *question;
    bool kept;
  } cases[] = {
      {TBookAnswer::Yes, false, "确认:是否保存\"FX1\"?", true},
      {TBookAnswer::No, false, "确认:是否保存\"FX1\"?", false},
      {TBookAnswer::Cancel, false, "确认:是否保存\"FX1\"?", true},
      {TBookAnswer::Yes, true, "确认:您是只读用户,\"FX1\"将无法保存!", false},
  };
  for (const auto &c : cases) {
    // Each case gets a fresh session, because some of them remove the report and its file.
    booktest::BookSession s(AnalysisBookTask());
    taskmodel::TTaskContext &context = s.task->Context();
    context.CurrentBbq = booktest::BookPeriod;
    context.CurrentUnitId = "0001";
    context.CurrentBtype = "0";
    if (c.readonlyLogin) {
      s.task->Options().SetLoginUser("u");
      s.task->Options().SetPasswordNeeded(true);
      s.task->LoginUser.UserRole = 2;
    }
    std::vector<std::string> asked;
    s.book->AskYesNoCancel = [&](const std::string &text, const std::string &caption) {
      asked.push_back(caption + ":" + text);
      return c.answer;
    };
    // Questions and plain notices go into one list, so a single comparison also proves that
    // nothing else was asked or told.
    s.book->Inform = [&](const std::string &text, const std::string &caption) {
      asked.push_back(caption + ":" + text);
    };
    s.book->BuildSheets();
    taskmodel::TReport *fx = taskmodel::FileReportOf(*s.task, "FX1");
    ASSERT_NE(fx, nullptr);
    fx->IsTemporary = true;
    const std::string table = s.task->Paths().DataSetPath() + "FX1.dbf";
    // The stream is a temporary, so the file is closed and on disk before the report is shown.
    std::ofstream(fs::ToNative(table)) << "rows";
    s.book->ShowReport(fx);
    ASSERT_EQ(s.book->SheetGroup(), 1);
    const int sheets = s.book->SheetCount();
    taskmodel::TReport *zb1 = taskmodel::FileReportOf(*s.task, "ZB1");
    if (c.answer == TBookAnswer::Cancel && !c.readonlyLogin) {
      // Cancel ends the command silently and nothing changes.
      try {
        s.book->ShowReport(zb1);
        ADD_FAILURE() << "no cancel";
      } catch (const rtl::Exception &e) {
        // An empty message marks the cancel: the command is broken off by an exception, yet there
        // is no text to show.
        EXPECT_EQ(e.Message, "");
      }
      EXPECT_EQ(s.book->SheetGroup(), 1);
      EXPECT_TRUE(fx->IsTemporary);
    } else {
      s.book->ShowReport(zb1);
      EXPECT_EQ(s.book->SheetGroup(), 0);
      EXPECT_EQ(s.book->CurrentReport(), zb1);
    }
    EXPECT_EQ(asked, std::vector<std::string>{c.question});
    EXPECT_EQ(s.task->OtherReports.IndexOf("FX1") >= 0, c.kept);
    EXPECT_EQ(fs::FileExists(table), c.kept);
    EXPECT_EQ(s.book->SheetCount(), c.kept ? sheets : sheets - 1);
    // The report is looked at only where it was kept; in the other cases it has left the task and
    // the pointer must not be followed.
    if (c.kept && c.answer == TBookAnswer::Yes) {
      EXPECT_FALSE(fx->IsTemporary);
    }
  }
}

// An empty refusal means the file may be opened. The last extension decides, without regard to
// case: .PDF passes, .txt.bat is refused, and so is a name with no extension.
TEST(BookNoteFile, OnlyPlainDocumentsAreHandedToTheDesktop) {
  const struct {
    const char *path;
    bool opens;
  } cases[] = {
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.txt", true},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.PDF", true},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.docx", true},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.rtf", true},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.html", true},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.exe", false},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.txt.bat", false},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明.lnk", false},
      {"D:\\T\\A.QRP\\_resource\\Note\\填报说明", false},
  };
  for (const auto &test : cases) {
    const std::string refusal = NoteFileRefusal(test.path);
    EXPECT_EQ(refusal.empty(), test.opens) << test.path;
    if (!test.opens) {
      // rfind with position 0 can match only at the start, so this tests that the refusal begins
      // with the fixed text, whatever follows it.
      EXPECT_EQ(refusal.rfind(NoteNotDocumentText, 0), 0u);
    }
  }
}

} // namespace
} // namespace sheet::model
