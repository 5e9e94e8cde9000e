/*
 * Runs TTaskContext against an in-memory host, unit table and formula engine, and checks both what
 * it answers and what it leaves behind in the table. The fixture fills one unit table with five
 * records, and a test then picks a current record, sets the sheet values or host settings it needs
 * and calls the context. Many tests make the sheet and the current record disagree, so that the
 * source of an answer is visible. Others check that the record position and the tag are back after
 * a walk. A derived fixture adds a report with several rows for query matching, and the last test
 * checks unit keys without a context.
 */
#include "taskmodel/context/task_context.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/text/period_codes.h"
#include "tests/taskmodel/context/task_context_fakes.h"

namespace taskmodel {
namespace {

using testing::ContextFakeReport;
using testing::FakeEngine;
using testing::FakeHost;
using testing::FakeTable;

// A monthly task whose unit table holds units A1 and A2 in two periods and a
// totals record, with every mark cell on its unit-list report.
class TaskContextTest : public ::testing::Test {
protected:
  // The members are built before this body runs, so the context already exists while the host is
  // still at its defaults. The tests rely on host settings taking effect when they are changed
  // later.
  TaskContextTest() {
    host.Unit = &unitReport;
    host.NameCell = "USERNAME";
    host.Reports = {&unitReport};
    // The cell is 6 wide although the table field holds 20; the name-cutting test depends on this
    // smaller width.
    unitReport.AddCell("USERNAME", "单位名称", 'C', 6);
    unitReport.AddCell("YSQY", "疑似填报有误企业");
    unitReport.AddCell("BIMK", "是否参与BI分析");
    unitReport.AddCell("XGMK", "是否修改过");
    unitReport.AddCell("XCQY", "ISXCQY", 'L');
    unitReport.AddCell("BKUSER", "BACKUSER");
    unitReport.AddCell("BKUPD", "BACKUPDATE");
    // Append numbers the records 1 to 5 in this order and makes none of them current, so a test
    // that needs a record has to go to it first. Only "01" in YSQY counts as suspect below and
    // only "T" in XCQY as new, which gives A2 for January and, for March, A1 as suspect and A2 as
    // new.
    jan1 = Add("202401--", "A1", "0", "", "");
    jan2 = Add("202401--", "A2", "0", "01", "T");
    mar1 = Add("202403--", "A1", "0", "01", "F");
    mar2 = Add("202403--", "A2", "0", "", "T");
    marTotal = Add("202403--", "A9", "9", "", "");
  }

  long Add(std::string bbq, std::string unit, std::string btype, std::string suspect,
           std::string isNew) {
    // Records start with BIMK "1" and XGMK "0", so a mark test sees a change only when it writes
    // the opposite value.
    return table.Append({{"BBQ", bbq},
                         {"USERID", unit},
                         {"UPID", "TOP"},
                         {"BTYPE", btype},
                         {"USERNAME", "单位" + unit},
                         {"YSQY", suspect},
                         {"XCQY", isNew},
                         {"BIMK", "1"},
                         {"XGMK", "0"}});
  }

  // The USERID width equals the table's default unit width of 4; the two must agree for the keys
  // the context makes to match the index.
  FakeTable table{{{"BBQ", 8},
                   {"USERID", 4},
                   {"UPID", 4},
                   {"BTYPE", 1},
                   {"OPTION", 12},
                   {"USERNAME", 20},
                   {"YSQY", 2},
                   {"BIMK", 1},
                   {"XGMK", 1},
                   {"XCQY", 1},
                   {"BKUSER", 10},
                   {"BKUPD", 1}}};
  ContextFakeReport unitReport{"DWXX", 0, &table};
  FakeHost host;
  FakeEngine engine;
  // Declared after the host and the engine because it is built from them: members are constructed
  // in declaration order and destroyed in reverse.
  TTaskContext context{host, &engine};
  long jan1 = 0, jan2 = 0, mar1 = 0, mar2 = 0, marTotal = 0;
};

TEST_F(TaskContextTest, SwitchGuardsRestoreOnEveryWayOut) {
  context.ValuesInCells = true;
  {
    auto off = context.WithValuesInCells(false);
    EXPECT_FALSE(context.ValuesInCells);
    {
      // The inner guard must put back the false it found when it was made, not the true from
      // before the outer guard.
      auto on = context.WithValuesInCells(true);
      EXPECT_TRUE(context.ValuesInCells);
    }
    EXPECT_FALSE(context.ValuesInCells);
  }
  EXPECT_TRUE(context.ValuesInCells);
  try {
    auto off = context.WithValuesInCells(false);
    auto quiet = context.WithFormulaErrors(false);
    // The throw leaves through two live guards for two different switches, and both must have
    // restored their values by the time the handler runs.
    throw rtl::Exception("stop");
  } catch (const rtl::Exception &) {
  }
  EXPECT_TRUE(context.ValuesInCells);
  EXPECT_TRUE(context.ReportFormulaErrors);
}

TEST_F(TaskContextTest, KeysComeFromTheSheetOrTheUnitRecordByMode) {
  table.GotoRecNo(mar2);
  context.LoadCurrentKeys();
  EXPECT_EQ(context.CurrentKey(), (TCurrentKey{"202403--", "A2", "TOP", "0"}));
  // The sheet keys were loaded from A2 and the table now stands on A1, so the unit in the answer
  // shows which source was used.
  table.GotoRecNo(jan1);
  context.ValuesInCells = true;
  EXPECT_EQ(context.EffectiveKey().UnitId, "A2");
  {
    auto walk = context.WithValuesInCells(false);
    EXPECT_EQ(context.EffectiveKey(), (TCurrentKey{"202401--", "A1", "TOP", "0"}));
  }
  // The unit code is padded to the four characters of the host's width, which puts the record type
  // at a fixed place.
  EXPECT_EQ(context.MakeRecordKey("202401--", "A1", "0"), "202401--A1  0");
  // The prefix covers three March records, the totals record included, in index order. The search
  // has to set a tag and move, so the position and the tag are checked afterwards.
  EXPECT_EQ(context.FindUnitRecords("202403--A"), (std::vector<long>{mar1, mar2, marTotal}));
  EXPECT_EQ(table.RecNo(), jan1);
  EXPECT_EQ(table.TagName(), "");
}

TEST_F(TaskContextTest, SetBbqRebuildsSuspectAndNewUnitsOnlyOnAChange) {
  // In January only A2 carries "01" and "T". In March the "01" moves to A1, whose "F" does not
  // make it a new unit.
  context.SetBbq("202401--");
  EXPECT_EQ(context.SuspectUnits.CommaText(), "A2");
  EXPECT_EQ(context.NewUnitIds.CommaText(), "A2");
  EXPECT_TRUE(context.IsSuspectUnit("A2"));
  EXPECT_FALSE(context.IsSuspectUnit("A1"));
  context.SetBbq("202403--");
  EXPECT_EQ(context.SuspectUnits.CommaText(), "A1");
  EXPECT_EQ(context.NewUnitIds.CommaText(), "A2");
  EXPECT_TRUE(context.IsNewUnit("A2"));
  // The same code does not rebuild: a list changed by hand stays.
  context.SuspectUnits.Add("ZZ");
  context.SetBbq("202403--");
  EXPECT_TRUE(context.IsSuspectUnit("ZZ"));
  // A code of another period kind is stored as given.
  context.SetBbq("2024----");
  EXPECT_EQ(context.CurrentBbq, "2024----");
  // No record has this period, so the rebuild leaves the list empty and also drops the "ZZ" added
  // by hand.
  EXPECT_EQ(context.SuspectUnits.Count(), 0);
  // Units registered as single units keep no new-unit list.
  host.RegType = 1;
  // A2 still has its "T" in January, so the empty list comes from the register type and not from
  // the data.
  context.SetBbq("202401--");
  EXPECT_EQ(context.NewUnitIds.Count(), 0);
}

TEST_F(TaskContextTest, PeriodListComesFromTheTableOrTheTaskDefault) {
  table.GotoRecNo(mar1);
  context.LoadBbqListFromUnitTable();
  // Five records collapse into two distinct periods in ascending order, and the walk over the
  // table returns to the record it started from.
  EXPECT_EQ(context.BbqList().CommaText(), "202401--,202403--");
  EXPECT_EQ(table.RecNo(), mar1);

  FakeTable empty{{{"BBQ", 8}}};
  ContextFakeReport emptyReport{"DWXX", 0, &empty};
  host.Unit = &emptyReport;
  // With no records the host's own period is used if it fits the task's kind; otherwise the
  // default code for kind 1 takes its place.
  host.Perfect = "202405--";
  context.LoadBbqListFromUnitTable();
  EXPECT_EQ(context.BbqList().CommaText(), "202405--");
  host.Perfect = "2024----"; // not a monthly code
  context.LoadBbqListFromUnitTable();
  EXPECT_EQ(context.BbqList().CommaText(), DefaultBbq(1));
}

TEST_F(TaskContextTest, PriorPeriodRecordIsTheLatestEarlierOneOfTheUnit) {
  // The list is out of order on purpose, and A1 has no record for 202402-- or 202312--. The search
  // must compare the codes, pass over 202402-- and stop at the January record.
  context.BbqList().SetCommaText("202403--,202401--,202402--,202312--");
  context.CurrentBbq = "202403--";
  context.CurrentUnitId = "A1";
  context.CurrentBtype = "0";
  table.GotoRecNo(mar1);
  EXPECT_TRUE(context.LoadPriorPeriodUnitRecord());
  EXPECT_EQ(table.RecNo(), jan1);
  EXPECT_EQ(table.TagName(), "");
  EXPECT_EQ(unitReport.PriorTakes, 1);

  // The only A9 record is the March totals record of type "9", so nothing earlier exists for A9
  // with type "0". A miss must leave the table on its record and take over no values.
  context.CurrentUnitId = "A9";
  table.GotoRecNo(mar1);
  EXPECT_FALSE(context.LoadPriorPeriodUnitRecord());
  EXPECT_EQ(table.RecNo(), mar1);
  EXPECT_EQ(unitReport.PriorTakes, 1);
}

TEST_F(TaskContextTest, UnitNameIsCutToTheCellWidthWithoutSplittingACharacter) {
  // A Chinese character counts as two towards the width of 6, so the four characters here need 8
  // and the last one goes.
  context.SetCurrentUnitName("甲乙丙丁");
  EXPECT_EQ(context.CurrentUnitName(), "甲乙丙");
  context.SetCurrentUnitName("ab甲乙丙");
  EXPECT_EQ(context.CurrentUnitName(), "ab甲乙");
  // This name is 7 wide and a cut at 6 would fall inside the last character, so the whole
  // character is dropped and a width of 5 remains.
  context.SetCurrentUnitName("abc甲乙");
  EXPECT_EQ(context.CurrentUnitName(), "abc甲");
}

TEST_F(TaskContextTest, OptionFlagCharacters) {
  struct Op {
    const char *stored;
    int position;
    bool on;
    const char *expected;
  };
  // Writing a flag turns blanks into "0" and keeps the other characters: "1 0 1" with the first
  // flag off becomes "00001". Setting the second flag on a shorter text fills up with "0", so an
  // empty text with the second flag off becomes "00".
  const Op ops[] = {
      {"", 1, true, "1"},           {"0 1", 1, true, "101"}, {"1", 1, false, "0"},
      {"1 0 1", 1, false, "00001"}, {"1", 2, true, "11"},    {"", 2, false, "00"},
      {"1", 2, false, "10"},        {"0 1", 2, true, "011"}, {"101", 2, false, "101"},
  };
  for (const Op &op : ops) {
    table.GotoRecNo(jan1);
    // The text is stored anew for each case, since the previous case has already rewritten the
    // field.
    table.SetFieldText("OPTION", op.stored);
    if (op.position == 1)
      context.SetUnitFirstFlag(op.on);
    else
      context.SetUnitSecondFlag(op.on);
    EXPECT_EQ(table.Stored(jan1, "OPTION"), op.expected) << op.stored << " @" << op.position;
    EXPECT_EQ(op.position == 1 ? context.IsUnitFirstFlagSet() : context.IsUnitSecondFlagSet(),
              op.on)
        << op.stored;
  }
  // Both at once give what one after the other gives, and write nothing
  // the second time.
  for (const char *stored : {"", "0 1", "1", "1 0 1", "101", "01"})
    for (bool first : {false, true})
      for (bool second : {false, true}) {
        table.GotoRecNo(jan1);
        table.SetFieldText("OPTION", stored);
        WriteUnitFirstFlag(table, first);
        WriteUnitSecondFlag(table, second);
        const std::string oneByOne = table.Stored(jan1, "OPTION");
        table.SetFieldText("OPTION", stored);
        // The flags hold only if writing them would leave the text unchanged, which is stricter
        // than reading them. An empty text reads as first off and second on, yet it does not hold
        // for that pair because writing makes it "01".
        EXPECT_EQ(UnitFlagsHold(table, first, second), oneByOne == stored) << stored;
        EXPECT_EQ(WriteUnitFlags(table, first, second), oneByOne != stored) << stored;
        EXPECT_EQ(table.Stored(jan1, "OPTION"), oneByOne) << stored << first << second;
        // The first write has already brought the text into its final form, so a repeat must
        // report that nothing was written.
        EXPECT_FALSE(WriteUnitFlags(table, first, second));
      }
  struct Read {
    const char *stored;
    bool first;
    bool second;
  };
  // A missing or blank first character reads as off, but a missing second character reads as on.
  // Only an explicit "0" in second place switches the second flag off, as in "10" and "00".
  const Read reads[] = {{"", false, true},   {"1", true, true},   {"0", false, true},
                        {"10", true, false}, {"01", false, true}, {" 1", false, true},
                        {"0 ", false, true}, {"00", false, false}};
  for (const Read &r : reads) {
    table.GotoRecNo(jan1);
    table.SetFieldText("OPTION", r.stored);
    EXPECT_EQ(context.IsUnitFirstFlagSet(), r.first) << "'" << r.stored << "'";
    EXPECT_EQ(context.IsUnitSecondFlagSet(), r.second) << "'" << r.stored << "'";
  }
}

TEST_F(TaskContextTest, FlagsIfActiveNeedACurrentRecord) {
  FakeTable idle{{{"OPTION", 12}}};
  // The record exists with both flags set but is not made current, so the false answers come from
  // the missing position and not from the data.
  idle.Append({{"OPTION", "11"}});
  ContextFakeReport idleReport{"DWXX", 0, &idle};
  host.Unit = &idleReport;
  EXPECT_FALSE(context.IsUnitFirstFlagSetIfActive());
  EXPECT_FALSE(context.IsUnitSecondFlagSetIfActive());
  // Without a current record this must do nothing; a plain write would raise in the fake table.
  context.SetUnitFirstFlagIfActive(false);
  EXPECT_EQ(idle.Stored(1, "OPTION"), "11");
  idle.GotoRecNo(1);
  EXPECT_TRUE(context.IsUnitFirstFlagSetIfActive());
  context.SetUnitFirstFlagIfActive(false);
  context.SetUnitSecondFlagIfActive(false);
  EXPECT_EQ(idle.Stored(1, "OPTION"), "00");
}

TEST_F(TaskContextTest, SystemMacros) {
  struct Case {
    int kind;
    const char *bbq;
    const char *token;
    const char *expected;
  };
  // The percent signs around a token are optional. A token in capitals gives Chinese numerals, and
  // one with any small letter gives digits, so "%Year%" yields "2024". T2 and T3 depend on the
  // period kind: for kind 0 T2 comes back as an unknown macro, while MONTH is known but empty.
  // Kind 8 answers each token here with the code minus its first zero. Numeral conversion stops at
  // the first character that is not a digit, so "2O24" becomes "二O24".
  const Case cases[] = {
      {0, "2024----", "%YEAR%", "二〇二四"}, {0, "2024----", "%year%", "2024"},
      {0, "2024----", "T1", "二〇二四"},     {0, "2024----", "%Year%", "2024"},
      {0, "2024----", "ABC", "%ABC%"},       {0, "2024----", "%abc%", "%abc%"},
      {0, "2024----", "%T2%", "%T2%"},       {0, "2024----", "MONTH", ""},
      {2, "202403--", "%T2%", "三"},         {2, "202403--", "%t2%", "03"},
      {2, "202403--", "JIDU", "三"},         {3, "202401--", "%T2%", "上"},
      {3, "202402--", "%t2%", "下"},         {1, "202411--", "MONTH", "十一"},
      {1, "202412--", "T2", "十二"},         {1, "202410--", "T2", "十"},
      {1, "202401--", "T2", "一"},           {1, "202401--", "t2", "01"},
      {1, "202401--", "JIDU", ""},           {4, "20240102", "T3", "下"},
      {4, "20240101", "HALFMONTH", "上"},    {5, "20240102", "%T3%", "中"},
      {5, "20240103", "XUN", "下"},          {6, "20240104", "T3", "四"},
      {6, "20240104", "week", "04"},         {7, "20240107", "T3", "七"},
      {7, "20240110", "DAY", "十"},          {7, "20240115", "DAY", "十五"},
      {7, "20240120", "DAY", "二十"},        {7, "20240123", "DAY", "二十三"},
      {7, "20240130", "DAY", "三十"},        {7, "20240131", "DAY", "三十一"},
      {7, "202401AB", "DAY", "AB"},          {9, "20240106", "T3", "26日-月末"},
      {9, "20240102", "5DAY", "6日-10日"},   {8, "00000012", "%T2%", "0000012"},
      {8, "00000012", "YEAR", "0000012"},    {8, "00000012", "ABC", "0000012"},
      {1, "2O2401--", "YEAR", "二O24"},      {1, "202401--", "ABBQ", "二〇二四年一月"},
      {1, "202401--", "BBQ", "202401--"},
  };
  // In sheet mode the period comes from CurrentBbq, so the cases need no current record in the
  // unit table.
  context.ValuesInCells = true;
  for (const Case &c : cases) {
    host.Kind = c.kind;
    context.CurrentBbq = c.bbq;
    EXPECT_EQ(context.SystemMacroValue("二〇二四年一月", c.token), c.expected)
        << c.kind << " " << c.bbq << " " << c.token;
  }
}

TEST_F(TaskContextTest, UnitMacrosReadTheSheetOrTheRecordByMode) {
  // Sheet and record differ in unit, name and period, so each expected text below belongs to just
  // one of the two sources.
  context.CurrentUnitId = "A1";
  context.CurrentBbq = "202401--";
  context.SetCurrentUnitName("甲");
  table.GotoRecNo(mar2);
  context.ValuesInCells = true;
  EXPECT_EQ(context.SystemMacroValue("", "%DWDM%"), "A1");
  EXPECT_EQ(context.SystemMacroValue("", "mc"), "甲");
  EXPECT_EQ(context.SystemMacroValue("", "BBQ"), "202401--");
  // The guard lives to the end of the test, so the remaining checks read the record.
  auto walk = context.WithValuesInCells(false);
  EXPECT_EQ(context.SystemMacroValue("", "ID"), "A2");
  EXPECT_EQ(context.SystemMacroValue("", "NAME"), "单位A2");
  EXPECT_EQ(context.SystemMacroValue("", "%BBQ%"), "202403--");
  // Exactly one leading zero is dropped from the period text; the second character stays even
  // though it is also a zero in the longer codes above.
  table.SetFieldText("BBQ", "0024----");
  EXPECT_EQ(context.SystemMacroValue("", "%BBQ%"), "024----");
}

TEST_F(TaskContextTest, ReferencesResolveCellsThenCalculatedItemsThenMacros) {
  // The label "A1" is found on the unit report itself, before calculated items or macros are
  // asked.
  unitReport.Labels["A1"] = "标题";
  host.CalcItems["ZS"] = "Nsum";
  // The result is stored under the whole compiled text "Nsum", and the "N:" in the expected value
  // shows that N reached the engine as the type letter.
  engine.Results["Nsum"] = "12.50000000";
  context.CurrentBbq = "202401--";
  EXPECT_EQ(context.ResolveUnitReportReference("", "A1"), "标题");
  table.GotoRecNo(jan2);
  // The record holds "01" in this field, but the fake cell keeps its own empty value, so "[]"
  // shows that the cell was asked.
  EXPECT_EQ(context.ResolveUnitReportReference("", "YSQY"), "[]");
  EXPECT_EQ(context.ResolveReference(unitReport, "", "ZS"), "N:12.50000000");
  EXPECT_EQ(context.ResolveReference(unitReport, "", "MONTH"), "一");
  // A name that no source knows comes back between percent signs, which leaves it visible in the
  // text.
  EXPECT_EQ(context.ResolveReference(unitReport, "", "XYZ"), "%XYZ%");
}

TEST_F(TaskContextTest, LabelMacrosExpandThroughTheUnitReport) {
  unitReport.Labels["A1"] = "标题";
  context.ValuesInCells = true;
  context.CurrentBbq = "202403--";
  context.CurrentUnitId = "A1";
  struct Case {
    const char *text;
    const char *expected;
  };
  // One text may mix sources: "%A1%" comes from a label of the report and "%USERID%" from the
  // current unit. "%ABBQ%" stands for the second argument of the call.
  const Case cases[] = {
      {"%YEAR%年%MONTH%月", "二〇二四年三月"},
      {"%year%-%t2%", "2024-03"},
      {"截至%ABBQ%", "截至从2024年1月到2024年3月"},
      {"%A1%:%USERID%", "标题:A1"},
      // An unknown name stays; scanning goes on after its closing "%".
      {"%XYZ%%MONTH%", "%XYZ%三"},
      // A "%" without a partner ends the expansion.
      {"增长50%", "增长50%"},
      {"%MONTH%月增长5%以上", "三月增长5%以上"},
      {"没有宏", "没有宏"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(context.ExpandLabelMacros(c.text, "从2024年1月到2024年3月"), c.expected) << c.text;

  // The selective totals' period title stands for "%t1%年%t2%月" in their
  // view, whatever the case of the macro.
  host.SumTitles = "SelectiveSum=2024年1-3月";
  // The title is set but its view is not on, so the macros expand one by one: the capital T1 gives
  // numerals and the small t2 gives "03".
  EXPECT_EQ(context.ExpandLabelMacros("%T1%年%t2%月合计", ""), "二〇二四年03月合计");
  context.SelectiveSumMode = true;
  EXPECT_EQ(context.ExpandLabelMacros("%T1%年%t2%月合计", ""), "2024年1-3月合计");
  context.SelectiveSumMode = false;
  // The data set name alone switches to the totals view while the mode is off. The stored
  // "SelectiveSum" title is not used then, so the phrase becomes empty.
  host.DataSet = "MAIN_SS";
  EXPECT_EQ(context.ExpandLabelMacros("%t1%年%t2%月", ""), "");
}

TEST_F(TaskContextTest, SuspectFlagWritesPostsAndNotifies) {
  std::vector<bool> events;
  // A copy of the standard handler is taken first, because the assignment replaces it. The new
  // handler must call the copy, or the BIMK and XGMK changes checked below would not happen.
  auto standard = context.OnSuspectChanged;
  context.OnSuspectChanged = [&](TTaskContext &c, bool on) {
    events.push_back(on);
    standard(c, on);
  };
  // The period is assigned directly and not through SetBbq, so the suspect list starts empty and
  // A1 can only get into it through SetSuspect.
  context.CurrentBbq = "202401--";
  EXPECT_EQ(context.SuspectFieldName(), "YSQY");
  table.GotoRecNo(jan1);
  context.SetSuspect(true);
  EXPECT_EQ(table.Stored(jan1, "YSQY"), "01");
  EXPECT_TRUE(context.IsSuspectUnit("A1"));
  // The standard handler takes the unit out of the analyses and marks it
  // modified.
  EXPECT_EQ(table.Stored(jan1, "BIMK"), "0");
  EXPECT_EQ(table.Stored(jan1, "XGMK"), "1");
  // The field already says "01", so the repeated call raises no second event.
  context.SetSuspect(true);
  EXPECT_EQ(events, (std::vector<bool>{true}));

  // Switching off clears only the value "01". Another value such as "02" stays as it is, with no
  // post and no event.
  table.SetFieldText("YSQY", "02");
  const int posts = table.Posts;
  context.SetSuspect(false);
  EXPECT_EQ(table.Stored(jan1, "YSQY"), "02");
  EXPECT_EQ(table.Posts, posts);
  EXPECT_EQ(events.size(), 1u);

  table.SetFieldText("YSQY", "01");
  context.SetSuspect(false);
  EXPECT_EQ(table.Stored(jan1, "YSQY"), "");
  EXPECT_FALSE(context.IsSuspectUnit("A1"));
  // Clearing the suspicion takes the unit back into the analyses, the reverse of what the standard
  // handler did when the flag was set.
  EXPECT_EQ(table.Stored(jan1, "BIMK"), "1");
  EXPECT_EQ(events, (std::vector<bool>{true, false}));
}

TEST_F(TaskContextTest, WalksOverRecordsPutTheTableBack) {
  table.SetTag("");
  table.GotoRecNo(marTotal);
  // The records lie in two periods and the table stands on a third record, so the walk has to work
  // by record number and return afterwards.
  context.SetSuspectForRecords(true, {jan1, mar2});
  EXPECT_EQ(table.Stored(jan1, "YSQY"), "01");
  EXPECT_EQ(table.Stored(mar2, "YSQY"), "01");
  context.SetBiMarkForRecords(0, {mar1});
  EXPECT_EQ(table.Stored(mar1, "BIMK"), "0");
  context.SetModifiedMarkForRecords(1, {jan2});
  EXPECT_EQ(table.Stored(jan2, "XGMK"), "1");
  // Fields and values are paired by position. A field the table lacks must be skipped before it is
  // written, because the fake table raises on unknown fields.
  context.SetRecordFieldsForRecords({jan2, mar1}, unitReport, {"BKUSER", "NOFIELD"}, {"上级", "x"});
  EXPECT_EQ(table.Stored(mar1, "BKUSER"), "上级");
  EXPECT_EQ(table.RecNo(), marTotal);
  EXPECT_EQ(table.TagName(), "");

  // A failing walk still gives the table back its tag.
  table.FailMoves = true;
  // Returning to the old record would fail here as well, so only the tag is checked. It has to be
  // restored on the way out of the exception too.
  EXPECT_THROW(context.SetSuspectForRecords(false, {jan1}), rtl::Exception);
  table.FailMoves = false;
  EXPECT_EQ(table.TagName(), "");
}

TEST_F(TaskContextTest, MarksAreLookedUpOnceAndCompared) {
  std::vector<int> events;
  // This replaces the standard handler, so the list records just the values that were really
  // changed.
  context.OnBiMarkChanged = [&](TTaskContext &, int value) { events.push_back(value); };
  // The value "\x01" means that the field has not been looked up yet. An empty name, as seen at
  // the end of this test, means that the lookup found no cell.
  EXPECT_EQ(context.BiMarkField, "\x01");
  table.GotoRecNo(jan1);
  // The mark is already "1", so this call finds the field name but writes no new value and raises
  // no event.
  context.SetBiMark(1);
  EXPECT_EQ(context.BiMarkField, "BIMK");
  EXPECT_TRUE(events.empty());
  context.SetBiMark(0);
  EXPECT_EQ(table.Stored(jan1, "BIMK"), "0");
  EXPECT_EQ(events, (std::vector<int>{0}));
  EXPECT_FALSE(context.IsBiMarkSet());
  context.SetModifiedMark(1);
  EXPECT_TRUE(context.IsModifiedMarkSet());

  // Another caption finds no cell: nothing is written.
  TTaskContext other(host, &engine);
  other.BiMarkCaption = "别的";
  other.SetBiMark(1);
  EXPECT_EQ(other.BiMarkField, "");
  EXPECT_EQ(table.Stored(jan1, "BIMK"), "0");
}

TEST_F(TaskContextTest, ReturnedData) {
  // The two cells are found by their captions BACKUSER and BACKUPDATE, and their field names then
  // go into the conditions and the reads below.
  context.LoadReturnedDataFields();
  EXPECT_EQ(context.BackUserField, "BKUSER");
  EXPECT_EQ(context.BackUpdateField, "BKUPD");
  EXPECT_EQ(context.ReturnedUserCondition(), "DWXX->BKUSER<>\"\"");
  EXPECT_EQ(context.ReturnedDataCondition(), "(DWXX->BKUSER<>\"\") & (DWXX->BKUPD= \"1\" )");
  EXPECT_EQ(TTaskContext::ReturnedNoteField(), "BACKNOTE");

  table.GotoRecNo(mar1);
  table.SetFieldText("BKUSER", "市局");
  table.SetFieldText("BKUPD", "1");
  table.GotoRecNo(mar2);
  table.SetFieldText("BKUSER", "区局");
  table.GotoRecNo(jan1);
  table.SetFieldText("BKUSER", "一月");
  // The current period selects which records are read and cleared. The January text is there to
  // show that other periods are left alone.
  context.CurrentBbq = "202403--";
  std::string user, flag;
  EXPECT_TRUE(context.ReadReturnedData("A1", user, flag));
  EXPECT_EQ(user, "市局");
  EXPECT_EQ(flag, "1");
  // No A7 record exists; the answer is false and the table still goes back to January.
  EXPECT_FALSE(context.ReadReturnedData("A7", user, flag));
  EXPECT_EQ(table.RecNo(), jan1);

  context.ClearReturnedData();
  EXPECT_EQ(table.Stored(mar1, "BKUSER"), "");
  EXPECT_EQ(table.Stored(mar1, "BKUPD"), "");
  EXPECT_EQ(table.Stored(mar2, "BKUSER"), "");
  EXPECT_EQ(table.Stored(jan1, "BKUSER"), "一月");
  EXPECT_EQ(table.RecNo(), jan1);
  // Given record numbers, the clearing ignores the current period, so the January record is now
  // emptied as well.
  context.ClearReturnedDataOfRecords({jan1});
  EXPECT_EQ(table.Stored(jan1, "BKUSER"), "");

  // Without the cells there are no conditions.
  TTaskContext bare(host, &engine);
  EXPECT_EQ(bare.ReturnedDataCondition(), "");
  EXPECT_FALSE(bare.ReadReturnedData("A1", user, flag));
}

TEST_F(TaskContextTest, TaskKindsOfTaxSurveyTasks) {
  struct Case {
    const char *tag;
    int kind;
    const char *caption;
    bool sdms, sdmf, regional, sddq, tj, accounting;
  };
  // Tags are matched with regard to case, so "sdms" counts for nothing, and longer tags such as
  // "SDMF01" and "TJ2024" are known by their beginning. Period kind 0 makes SDMS an SDMF task as
  // well. In the caption the order of the words matters: "会统月报" counts and "月报会统" does not.
  const Case cases[] = {
      {"", 1, "", false, false, false, false, false, false},
      {"SDMS", 1, "", true, false, false, false, false, false},
      {"SDMS", 0, "", true, true, false, false, false, false},
      {"SDMF01", 1, "", true, true, false, false, false, false},
      {"SDDQ", 1, "", true, false, true, true, false, false},
      {"SDJT", 1, "", true, false, true, false, false, false},
      {"SDMC", 1, "", true, false, true, false, false, false},
      {"TJ2024", 1, "", false, false, false, false, true, true},
      {"KT", 1, "", false, false, false, false, false, true},
      {"", 1, "2024年会统月报", false, false, false, false, false, true},
      {"", 1, "月报会统", false, false, false, false, false, false},
      {"sdms", 1, "", false, false, false, false, false, false},
  };
  for (const Case &c : cases) {
    host.Tag = c.tag;
    host.Kind = c.kind;
    host.Caption = c.caption;
    EXPECT_EQ(context.IsSdmsTask(), c.sdms) << c.tag;
    EXPECT_EQ(context.IsSdmfTask(), c.sdmf) << c.tag;
    EXPECT_EQ(context.IsRegionalTask(), c.regional) << c.tag;
    EXPECT_EQ(context.IsSddqTask(), c.sddq) << c.tag;
    EXPECT_EQ(context.IsTjTask(), c.tj) << c.tag;
    EXPECT_EQ(context.IsAccountingMonthlyTask(), c.accounting) << c.tag << c.caption;
  }
}

TEST_F(TaskContextTest, TaxTagsKindsAndOfficeSets) {
  EXPECT_EQ(context.TaxKind(), 0);
  // Index and kind are the same number, so a stored tag must lead back to its place in the array.
  for (int kind = 1; kind <= 3; ++kind) {
    host.TaxTag = TaxTypeTags[kind];
    EXPECT_EQ(context.TaxKind(), kind);
    EXPECT_EQ(std::string(TaxTypeTags[kind]).size(), 38u);
  }
  host.TaxTag = "";
  // With an empty tag the override supplies the kind.
  host.TaxOverride = 2;
  EXPECT_EQ(context.TaxKind(), 2);
  host.TaxOverride = 0;

  struct Derive {
    const char *name;
    const char *code;
    int kind;
  };
  // The kind follows from the unit's name: national gives 1, local gives 2, and a name with both
  // gives 2. The last case has a fitting name, but its area code is all zeros and it gets kind 0.
  const Derive derives[] = {{"某市国家税务局", "370200001", 1},
                            {"某市地方税务局", "370200001", 2},
                            {"国税地税联合", "370200001", 2},
                            {"某市财政局", "370200001", 0},
                            {"某省国税局", "000000001", 0}};
  host.Tag = "SDMS";
  for (const Derive &d : derives) {
    // The tag is emptied for each case because deriving leaves an existing tag alone.
    host.TaxTag.clear();
    host.OwnName = d.name;
    host.OwnCode = d.code;
    context.DeriveTaxTypeTag();
    EXPECT_EQ(host.TaxTag, TaxTypeTags[d.kind]) << d.name;
  }
  // A tag already there stays.
  host.TaxTag = TaxTypeTags[3];
  host.OwnCode = "370200001";
  host.OwnName = "国税";
  context.DeriveTaxTypeTag();
  EXPECT_EQ(host.TaxTag, TaxTypeTags[3]);

  host.OwnCode = "000000001";
  // The code with the zero area is not enough: the unit counts as the top unit only once the tax
  // office cell is set.
  EXPECT_FALSE(context.IsSdmsTopUnit());
  testing::FakeCell &flags = unitReport.AddCell("SWJG", "税务机关", 'C', 3);
  context.TaxOfficeCell = &flags;
  EXPECT_TRUE(context.IsSdmsTopUnit());
  for (const char *set : {"main", "国税", "地税", "外税"}) {
    host.DataSet = set;
    EXPECT_TRUE(context.TaxOfficeSetsApply()) << set;
  }
  host.DataSet = "other";
  EXPECT_FALSE(context.TaxOfficeSetsApply());
  EXPECT_FALSE(context.IsSameUnitDataSet());
  // Either the host's own answer or one of the tax office names as data set makes a same-unit set,
  // so the two are tried separately.
  host.SameUnitSet = true;
  EXPECT_TRUE(context.IsSameUnitDataSet());
  host.SameUnitSet = false;
  host.DataSet = "地税";
  EXPECT_TRUE(context.IsSameUnitDataSet());
  // The same data set "main" was accepted under the SDMS tag, so the refusal here comes from the
  // task tag.
  host.Tag = "SDDQ";
  host.DataSet = "main";
  EXPECT_FALSE(context.TaxOfficeSetsApply());

  // The blanks around the flags are removed when they are read, while formatting is left to the
  // cell.
  flags.Value_ = " 101 ";
  EXPECT_EQ(context.TaxOfficeFlags(), "101");
  EXPECT_EQ(context.FormatTaxOfficeValue("1"), "[1]");
}

TEST_F(TaskContextTest, SelectiveSumTitles) {
  context.BbqList().SetCommaText("202401--,202402--,202403--");
  context.CurrentBbq = "202402--";
  context.CurrentUnitId = "A1";
  // The arguments are positions in the period list: 0 and 2 name January and March, and the title
  // joins their captions with "--".
  context.SetSelectiveSumPeriods(0, 2);
  EXPECT_EQ(host.HeaderChanges, 1);
  context.SelectiveSumMode = true;
  const std::string joined = BbqCaption("202401--", 1) + "--" + BbqCaption("202403--", 1);
  EXPECT_EQ(context.SelectiveSumTitle(), joined);
  // The title is saved under this period and unit, which are also the current ones, so it is found
  // again after the mode is switched off.
  context.SetSelectiveSumTitle("202402--", "A1");
  context.SelectiveSumMode = false;
  EXPECT_EQ(context.SelectiveSumTitle(), joined);
  // A range of one period gives its caption alone, without the joining dashes.
  context.SetSelectiveSumPeriods(1, 1);
  context.SelectiveSumMode = true;
  EXPECT_EQ(context.SelectiveSumTitle(), BbqCaption("202402--", 1));
  // Out of the list: nothing changes.
  context.SetSelectiveSumPeriods(5, 1);
  EXPECT_EQ(context.SelectiveSumTitle(), BbqCaption("202402--", 1));
  context.SelectiveSumMode = false;
  EXPECT_FALSE(context.IsSelectiveSumView());
  // The view is recognised by the data set name even though the mode is off.
  host.DataSet = "MAIN_SS";
  EXPECT_TRUE(context.IsSelectiveSumView());
}

// A variable-length report with rows of amounts for unit A1 in March; the
// engine's conditions read the amount of the report's current row (-1 when
// none, as an evaluation without a row sees it).
class TaskContextQueryTest : public TaskContextTest {
protected:
  // A1 has two ordinary rows, a row marked "1" in ISHJ and no rows outside March. The marked row
  // and the A2 row must not be tested for A1.
  TaskContextQueryTest() {
    rows.Append({{"BBQ", "202403--"}, {"USERID", "A1"}, {"BTYPE", "0"}, {"AMT", "5"}});
    rows.Append({{"BBQ", "202403--"}, {"USERID", "A1"}, {"BTYPE", "0"}, {"AMT", "50"}});
    rows.Append(
        {{"BBQ", "202403--"}, {"USERID", "A1"}, {"BTYPE", "0"}, {"ISHJ", "1"}, {"AMT", "55"}});
    rows.Append({{"BBQ", "202403--"}, {"USERID", "A2"}, {"BTYPE", "0"}, {"AMT", "7"}});
    host.Reports = {&unitReport, &detail};
    const auto amountAbove = [this](int limit) {
      return [this, limit](IContextReport &report) {
        // The row is noted before the test decides, so failed attempts are recorded too and the
        // tests can check the exact sequence.
        evaluatedRows.push_back(detail.CurrentRow);
        const std::vector<int> amounts = {5, 50};
        const int row = static_cast<ContextFakeReport &>(report).CurrentRow;
        // Rows count from 0 here, and the two amounts repeat those of the first two records. Any
        // other row, -1 included, makes the condition false.
        return row >= 0 && row < 2 && amounts[static_cast<std::size_t>(row)] > limit;
      };
    };
    engine.Conditions["AMT>0"] = amountAbove(0);
    engine.Conditions["AMT>10"] = amountAbove(10);
    engine.Conditions["AMT>99"] = amountAbove(99);
    engine.Conditions["UNIT"] = [](IContextReport &) { return true; };
    engine.Conditions["NOUNIT"] = [](IContextReport &) { return false; };
  }

  // A join byte of 1 means "and" and 0 means "or".
  TQBEItem &Item(TQBECollections &items, IContextReport *report, const char *condition,
                 std::uint8_t join = 1) {
    TQBEItem &item = items.Add();
    item.Report = report;
    item.Condition = condition;
    item.JoinByte = join;
    return item;
  }

  FakeTable rows{{{"BBQ", 8}, {"USERID", 4}, {"BTYPE", 1}, {"ISHJ", 1}, {"AMT", 10}}};
  ContextFakeReport detail{"QYMX", 1, &rows};
  std::vector<int> evaluatedRows;
};

TEST_F(TaskContextQueryTest, EveryItemOfARunIsTestedOnEachRow) {
  table.GotoRecNo(mar1);
  // The report starts on the A2 row, so the later check shows that the matching went back to it.
  rows.GotoRecNo(4);
  TQBECollections items;
  Item(items, &detail, "AMT>0");
  Item(items, &detail, "AMT>10");
  // The second item matches only on row 1; tested on row -1 it never would.
  EXPECT_TRUE(context.MatchesQbe(items));
  // Row 0 holds 5: it satisfies AMT>0 and fails AMT>10. Row 1 holds 50 and satisfies AMT>10. The
  // first item is already settled and is not asked again, so the sequence is 0, 0, 1.
  EXPECT_EQ(evaluatedRows, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(detail.CurrentRow, -1);
  EXPECT_EQ(rows.RecNo(), 4);

  // No row is above 99, so the list fails while this item is joined by "and" and succeeds once it
  // is joined by "or".
  Item(items, &detail, "AMT>99");
  EXPECT_FALSE(context.MatchesQbe(items));
  items.ItemAt(2).SetOr(true);
  EXPECT_TRUE(items.ItemAt(2).IsOr());
  EXPECT_TRUE(context.MatchesQbe(items));
  // A unit without rows is tested once on its record.
  table.GotoRecNo(jan1);
  evaluatedRows.clear();
  TQBECollections single;
  Item(single, &detail, "AMT>0");
  EXPECT_FALSE(context.MatchesQbe(single));
  EXPECT_EQ(evaluatedRows, (std::vector<int>{-1}));
}

TEST_F(TaskContextQueryTest, ItemsJoinInListOrder) {
  struct Case {
    std::vector<std::pair<const char *, std::uint8_t>> items;
    bool expected;
  };
  // The results are joined from left to right: true and false is false, then "or" true makes it
  // true. An empty list puts no limit on the record and matches.
  const Case cases[] = {
      {{{"UNIT", 1}}, true},
      {{{"NOUNIT", 1}}, false},
      {{{"NOUNIT", 0}, {"UNIT", 0}}, true},
      {{{"UNIT", 1}, {"NOUNIT", 1}}, false},
      {{{"UNIT", 1}, {"NOUNIT", 1}, {"UNIT", 0}}, true},
      {{{"NOUNIT", 1}, {"UNIT", 0}, {"NOUNIT", 1}}, false},
      {{}, true},
  };
  table.GotoRecNo(jan1);
  for (const Case &c : cases) {
    TQBECollections items;
    for (auto [condition, join] : c.items)
      Item(items, &unitReport, condition, join);
    EXPECT_EQ(context.MatchesQbe(items), c.expected) << items.Count();
  }
  // Items switched off take no part.
  TQBECollections items;
  // If this item took part, its false result would fail the list, because the next item is joined
  // by "and".
  Item(items, &unitReport, "NOUNIT").Execute = false;
  Item(items, &unitReport, "UNIT");
  EXPECT_TRUE(context.MatchesQbe(items));
}

TEST_F(TaskContextQueryTest, TotalsRecordsMatchOnlyWhenWidened) {
  TQBECollections items;
  Item(items, &unitReport, "UNIT");
  // The condition itself is true for any record, so the refusal can only come from the record type
  // "9".
  table.GotoRecNo(marTotal);
  EXPECT_FALSE(context.MatchesQbe(items));
  context.CheckQbe.WidenToTotals = 1;
  EXPECT_TRUE(context.MatchesQbe(items));
}

TEST_F(TaskContextQueryTest, SpecialWordsTestTheUnitRecord) {
  struct Case {
    const char *option;
    const char *btype;
    bool checkTag, secondTag, zeroType;
  };
  // CheckTag is true when the first flag is off, while the second word is true when the second
  // flag is on, so an empty option text satisfies both. The zero type accepts only "0", not a
  // blank or another character.
  const Case cases[] = {{"", "0", true, true, true},
                        {"1", "0", false, true, true},
                        {"10", "1", false, false, false},
                        {"01", " ", true, true, false},
                        {"", "x", true, true, false}};
  for (const Case &c : cases) {
    table.GotoRecNo(jan1);
    table.SetFieldText("OPTION", c.option);
    table.SetFieldText("BTYPE", c.btype);
    EXPECT_EQ(context.QbeItemMatches({nullptr, QbeCheckTag}), c.checkTag) << c.option;
    EXPECT_EQ(context.QbeItemMatches({nullptr, QbeSecondCheckTag}), c.secondTag) << c.option;
    EXPECT_EQ(context.QbeItemMatches({nullptr, QbeZeroRecordType}), c.zeroType) << c.btype;
  }
  // In sheet mode a unit report without a current record has no marks.
  FakeTable idle{{{"OPTION", 12}}};
  idle.Append({{"OPTION", "1"}});
  ContextFakeReport idleReport{"DWXX", 0, &idle};
  host.Unit = &idleReport;
  context.ValuesInCells = true;
  // With no marks both flags count as off, which makes CheckTag true and the second word false.
  EXPECT_TRUE(context.QbeItemMatches({nullptr, QbeCheckTag}));
  EXPECT_FALSE(context.QbeItemMatches({nullptr, QbeSecondCheckTag}));
  auto walk = context.WithValuesInCells(false);
  // In record mode the option text reads as empty without a current record, and a missing second
  // character means on.
  EXPECT_TRUE(context.QbeItemMatches({nullptr, QbeSecondCheckTag}));
}

TEST_F(TaskContextQueryTest, ItemsFromCellsAndQueryTexts) {
  // Cells without a query text give no item, and the "bad" text below does not compile and is left
  // out too. Of the three queries set here two items remain.
  unitReport.AddCell("HY", "行业").Query = "HY=\"01\"";
  detail.AddCell("AMT", "金额", 'N').Query = "bad";
  detail.AddCell("QTY", "数量", 'N').Query = "QTY>1";
  TQBECollections items;
  context.BuildQbeFromCells(items);
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.ItemAt(0).Condition, "CHY=\"01\"");
  EXPECT_EQ(items.ItemAt(0).SourceText, "HY=\"01\"");
  EXPECT_EQ(items.ItemAt(0).CellName, "DWXX->HY");
  EXPECT_EQ(items.ItemAt(0).Title, "行业");
  EXPECT_EQ(items.ItemAt(1).Report, &detail);

  context.SetQueryText(unitReport, "");
  EXPECT_EQ(context.QbeItems.Count(), 0);
  // The special word is kept as it is; the check further down finds it without the "C" that
  // compiling would add.
  context.SetQueryText(unitReport, "CheckTag");
  context.SetQueryText(detail, "CHECKQBE");
  EXPECT_EQ(context.QbeItems.Count(), 1); // no caption: the item is taken out again
  context.CheckQbe = {"大户", "AMT>100", 0, 0};
  context.SetQueryText(detail, "CHECKQBE");
  ASSERT_EQ(context.QbeItems.Count(), 2);
  // The check item goes to the front of the list and is joined by "or", which moves the earlier
  // CheckTag item to position 1.
  const TQBEItem &check = context.QbeItems.ItemAt(0);
  EXPECT_EQ(check.Condition, "CAMT>100");
  EXPECT_EQ(check.Title, "大户");
  EXPECT_EQ(check.SourceText, "大户");
  EXPECT_EQ(check.CellName, "公式");
  EXPECT_EQ(check.JoinByte, 0);
  EXPECT_EQ(context.QbeItems.ItemAt(1).Condition, "CheckTag");
  context.BuildCheckQbeCells();
  // The engine gets the unit report and the source formula, not the compiled text held by the
  // item.
  EXPECT_EQ(engine.BuiltFor, "DWXX:AMT>100");
  context.ClearQbe();
  EXPECT_EQ(context.QbeItems.Count(), 0);
}

TEST_F(TaskContextTest, SmallListTests) {
  EXPECT_TRUE(TTaskContext::HasKindFromOneToFive("0,3"));
  // List entries are compared as whole numbers, so the digits 1 and 5 within "15" do not count.
  EXPECT_FALSE(TTaskContext::HasKindFromOneToFive("0,6,15"));
  EXPECT_FALSE(TTaskContext::HasKindFromOneToFive(""));
  EXPECT_TRUE(TTaskContext::IsZeroText("0"));
  EXPECT_FALSE(TTaskContext::IsZeroText("00"));
}

// A unit key is asked of a record without being made: the answer is the
// one comparing with the key made, for parts short, full, too long (cut
// before a double-byte character that would not fit) and empty, and for
// keys of another width.
TEST(UnitKeyTest, AKeyIsRecognisedAsTheKeyMadeFromItsParts) {
  struct Case {
    std::string bbq, unit, btype;
  };
  // At width 4 "E12345" is cut to "E123", and "E12" plus a two-byte character becomes "E12 ",
  // because half a character must not stay. At width 6 the whole character fits. "E1 " pads to the
  // same key as "E1", so different parts may share one key.
  const Case parts[] = {{"202401--", "E1", "0"},
                        {"202401--", "E12345", "9"},
                        {"202401--", "E1234567", "0"},
                        {"202401--", "E12\xbc\xd7", "0"},
                        {"2024", "", ""},
                        {"202401--", "E1 ", "0"}};
  std::vector<std::string> keys;
  for (const Case &c : parts)
    for (int width : {4, 6})
      keys.push_back(MakeUnitKey(c.bbq, c.unit, c.btype, width));
  keys.push_back("");
  // A complete key with one blank too many must not be recognised, so the length counts as well as
  // the beginning.
  keys.push_back(keys.front() + " ");
  // Parts and keys are crossed with both widths, so a key made for width 4 is also asked about at
  // width 6 and the other way round.
  for (const Case &c : parts)
    for (int width : {4, 6})
      for (const std::string &key : keys) {
        SCOPED_TRACE(c.unit + "/" + std::to_string(width) + "/[" + key + "]");
        EXPECT_EQ(IsUnitKey(key, c.bbq, c.unit, c.btype, width),
                  MakeUnitKey(c.bbq, c.unit, c.btype, width) == key);
      }
  // The comparison above only shows that the two functions agree; this fixed text pins down the
  // result itself.
  EXPECT_TRUE(IsUnitKey("202401--E12 0", "202401--", "E12\xbc\xd7", "0", 4));
}

} // namespace
} // namespace taskmodel
