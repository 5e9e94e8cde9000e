// Unit codes changed in every data set at once: from a list, to the credit
// codes of the unit list, by formulas; and parent codes set in batches.
#include "datatools/batch/unit_recode_sets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "datatools/batch/batch_up_id.h"
#include "datatools/batch/formula_recode.h"
#include "datatools/data_set_copy.h"
#include "datatools/forms/data_set_manager.h"
#include "platform/rtl/string_list.h"
#include "runtime/session/data_set_switch.h"
#include "runtime/unitpanel/unit_commands.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/datatools/forms/recode_fixture.h"

namespace {

using datatoolstest::kUpidColumn;

// Recode objects in these tests are built on the calculation of the form's own session, so a
// protected task or a data set chosen through the form also applies to them.
class UnitRecodeTest : public datatoolstest::RecodeFixture {
protected:
  calc::TTaskCalc &Calc() { return form.Session().Calc(); }
};

// The list holds one change that can go through, one whose new code exists in a single set, and
// one whose old code exists nowhere. One run has to give a separate outcome for each line.
TEST_F(UnitRecodeTest, ListChangesReachEverySetAllOrNothingAndRunOnlyOnce) {
  const std::string bbq = demo.periods[1];
  // The code is added to set old alone, so main by itself would have accepted the change to it.
  AppendUnit("old", "FMB", bbq, "TAKEN");
  // Counted before the run as the yardstick for both sets; the guard keeps the equal counts below
  // from being met by a unit with next to no records.
  const int firmRecords = RecordsOf("main", Firm(1));
  ASSERT_GT(firmRecords, 4);

  units::TUpdateUserinfos list;
  list.Add(Firm(1), "N1", "");
  list.Add(Firm(2), "TAKEN", "");
  list.Add("NOPE", "N3", "");
  std::vector<std::string> log, red;
  // Failures go to red and everything else to log, so the two kinds can be checked apart.
  auto keep = [&](const std::string &line, bool failure) { (failure ? red : log).push_back(line); };
  {
    // The block ends the recode object before the sets are read back below.
    datatools::TEverySetRecode recode(Calc());
    EXPECT_EQ(recode.SetNames(), (std::vector<std::string>{"main", "old"}));
    datatools::RunListRecode(list, recode, keep);
  }
  EXPECT_EQ(list.At(0).state, units::usDone);
  EXPECT_EQ(list.At(1).state, units::usFailed);
  EXPECT_EQ(list.At(2).state, units::usFailed);
  for (const char *set : {"main", "old"}) {
    EXPECT_EQ(RecordsOf(set, Firm(1)), 0) << set;
    EXPECT_EQ(RecordsOf(set, "N1"), firmRecords) << set;
    // The new code was taken in one set only: the unit keeps its old code
    // in both.
    EXPECT_EQ(RecordsOf(set, Firm(2)), firmRecords) << set;
  }
  // A successful change is logged with the set it was made in, as code@set-->new code.
  EXPECT_NE(std::find(log.begin(), log.end(), Firm(1) + "@old-->N1"), log.end());
  // Failures come in list order: the taken code first, then the code that no unit has.
  ASSERT_EQ(red.size(), 2u);
  EXPECT_NE(red[0].find(Firm(2) + "-->TAKEN:"), std::string::npos) << red[0];
  EXPECT_NE(red[0].find("已存在"), std::string::npos) << red[0];
  EXPECT_EQ(red[1], std::string(datatools::RecodeUnitMissingText) + "NOPE");

  // A second run leaves the change already done alone.
  log.clear();
  {
    datatools::TEverySetRecode recode(Calc());
    // The same list is passed again with the states of the first run in it. Its first entry stands
    // at usDone, so no log line for that unit may appear.
    datatools::RunListRecode(list, recode, keep);
  }
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string &l) { return l.starts_with(Firm(1) + "@"); }),
            0);
  units::TUpdateUserinfos empty;
  datatools::TEverySetRecode recode(Calc());
  // A list without entries is refused by an exception rather than run as a change of nothing.
  EXPECT_THROW(datatools::RunListRecode(empty, recode, keep), rtl::Exception);
}

// A listed code names a base unit: a summary unit's code changes nothing,
// its children keep it as their parent, and the change is no success.
TEST_F(UnitRecodeTest, AListedCodeOfNoBaseUnitLeavesItsChildrenUnderIt) {
  const std::string west = demo.units[11].code;
  ASSERT_EQ(demo.units[11].btype, "9");
  // Both sets are copied whole, so a changed parent code or any other field would show in the
  // comparison at the end.
  const auto before = Records("main", "FMB"), beforeOld = Records("old", "FMB");
  // Without at least one child under this unit the test would prove nothing about parents.
  ASSERT_GT(std::count_if(before.begin(), before.end(),
                          [&](const auto &record) { return record[kUpidColumn] == west; }),
            0);
  units::TUpdateUserinfos list;
  list.Add(west, "330129999", "");
  std::vector<std::string> red;
  {
    datatools::TEverySetRecode recode(Calc());
    datatools::RunListRecode(list, recode, [&](const std::string &line, bool failure) {
      if (failure)
        red.push_back(line);
    });
  }
  EXPECT_EQ(list.At(0).state, units::usFailed);
  EXPECT_EQ(red, std::vector<std::string>{datatools::RecodeUnitMissingText + west});
  EXPECT_EQ(Records("main", "FMB"), before);
  EXPECT_EQ(Records("old", "FMB"), beforeOld);
}

// Each case is tried on three ways of writing codes: the list, the formulas and the batch of
// parent codes.
TEST_F(UnitRecodeTest, ProtectedTasksAndReadOnlySetsRefuseEveryCodeWrite) {
  struct Case {
    const char *name;
    std::function<void()> arrange;
    const char *refusal;
  };
  datatools::TDataSetManager manager(Task());
  // This set is made from main by the manager and serves as the read-only one in the second case.
  const std::string same = manager.Add(datatools::SameUnitSet, "main");
  const std::vector<Case> cases = {
      {"protected", [&] { Task().Options().InProtect = true; }, runtime::RecodeProtectedText},
      {"same-unit set", [&] { form.DataSets().ChangeDataset(same); },
       runtime::ReadonlySetEditText}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    units::TUpdateUserinfos list;
    list.Add(Firm(1), "N1", "");
    // Built after the case is arranged, so it meets the task already protected or already switched
    // to the other set.
    datatools::TEverySetRecode recode(Calc());
    try {
      datatools::RunListRecode(list, recode, [](const std::string &, bool) {});
      ADD_FAILURE() << "not refused";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.refusal);
    }
    datatools::TFormulaRecode formulas(Calc());
    // The candidate is put in by hand, without SetFormulas or BuildCandidates, so the refusal must
    // come from Apply itself.
    formulas.Candidates.push_back({demo.periods[1], Firm(1), "N1", "", "0", 1, true});
    EXPECT_THROW(formulas.Apply(recode, nullptr, [](const std::string &) {}), rtl::Exception);
    taskmodel::TRpDataset *units = recode.CurrentUnitTable();
    ASSERT_NE(units, nullptr);
    EXPECT_THROW(
        datatools::RunBatchSetUpIdOn(Task(), *units, "1", {demo.periods[1]}, {Firm(1)}, nullptr),
        rtl::Exception);
    EXPECT_EQ(RecordsOf("main", "N1"), 0);
    // Both settings are put back whichever case ran, so the next one starts unprotected and on
    // main.
    Task().Options().InProtect = false;
    form.DataSets().ChangeDataset("main");
  }
}

TEST_F(UnitRecodeTest, CreditCodesOfBaseUnitsAreListedWhereTheyDifferFromTheCode) {
  const std::string bbq = Task().Context().CurrentBbq;
  // The field is looked up by the title of its cell, so the test does not depend on where the
  // credit code stands in the report.
  const std::string field =
      taskmodel::FileReportOf(Task(), "FMB")->DataCellByTitle("TYSHXYDM")->FieldName();
  StoreIn("main", "FMB", bbq, Firm(1), field.c_str(), "91330100CREDIT001");
  // The second firm's credit code equals its unit code, so it must not be listed as a change.
  StoreIn("main", "FMB", bbq, Firm(2), field.c_str(), Firm(2).c_str());
  units::TUpdateUserinfos list;
  datatools::TEverySetRecode recode(Calc());
  // The result counts the base units gone through, not the changes found: it is 30 while the list
  // receives one entry.
  EXPECT_EQ(datatools::CollectCreditCodeChanges(Task(), *recode.CurrentUnitTable(), bbq, list), 30);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(units::UnitCodeChangeLine(list.At(0)), Firm(1) + "()>91330100CREDIT001");
  // A period without records gives 0.
  EXPECT_EQ(
      datatools::CollectCreditCodeChanges(Task(), *recode.CurrentUnitTable(), "209901--", list), 0);
}

TEST_F(UnitRecodeTest, FormulasChooseRecordsAndRenameThemWithTheirChildrenInEverySet) {
  datatools::TFormulaRecode formulas(Calc());
  struct Refusal {
    const char *condition, *code, *text;
  };
  // The first condition yields a text instead of a logical value, the second new code yields a
  // number, and the third is blank. Each has its own message.
  for (const Refusal &r : {Refusal{"id()", "\"X\"", datatools::ConditionNotLogicalText},
                           Refusal{"", "1+1", datatools::NewCodeNotTextText},
                           Refusal{"", " ", datatools::NewCodeNotTextText}}) {
    try {
      formulas.SetFormulas(r.condition, r.code);
      ADD_FAILURE() << r.condition << " " << r.code;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, r.text);
    }
  }
  // A formula that cannot be parsed is refused as well.
  EXPECT_THROW(formulas.SetFormulas("left(id(", "id()"), rtl::Exception);

  const std::string bbq = demo.periods[1];
  // A blank condition takes every record, summary units too; a code that
  // would not fit is listed, never cut.
  formulas.SetFormulas("", "\"1234567890\"^id()");
  // Ten characters before a nine-digit code make 19, one more than the 18 a code may have. All 33
  // records of the period therefore end up in Problems and none in Candidates.
  formulas.BuildCandidates({bbq});
  EXPECT_TRUE(formulas.Candidates.empty());
  ASSERT_EQ(formulas.Problems.size(), 33u);
  EXPECT_NE(formulas.Problems[0].find("超过18位"), std::string::npos) << formulas.Problems[0];

  // The district and its firms would all become "33011X": the district,
  // first in key order, gets it, and so does the first firm (its key holds
  // another unit type); every firm after it is refused.
  const std::string district = demo.units[0].code;
  formulas.SetFormulas("left(id(),5)=\"33011\"", "left(id(),5)^\"X\"");
  formulas.BuildCandidates({bbq});
  // Building checks only the condition and the form of the new code, so all eleven records are
  // candidates although they share one new code. The clash is found by Apply.
  ASSERT_EQ(formulas.Candidates.size(), 11u);
  EXPECT_EQ(formulas.Candidates[0].OldId, district);
  EXPECT_EQ(formulas.Candidates[0].Btype, "9");
  std::vector<std::string> log;
  datatools::TEverySetRecode recode(Calc());
  // Of the eleven candidates two are renamed and nine logged as errors; the return value counts
  // the renamed ones.
  EXPECT_EQ(formulas.Apply(recode, nullptr, [&](const std::string &l) { log.push_back(l); }), 2);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string &l) { return l.starts_with("ERR:33011X\t"); }),
            9);
  EXPECT_EQ(log.back(), "成功修改2户!");
  for (const char *set : {"main", "old"})
    for (const auto &record : Records(set, "FMB")) {
      EXPECT_FALSE(record[1] == district && record[0] == bbq) << set << ": the period chosen";
      if (record[kUpidColumn] == district || record[kUpidColumn] == "33011X") {
        // The two sides must agree: a child has the new parent code exactly when its record is of
        // the renamed period. In other periods the district keeps its code, and its children still
        // point to it.
        EXPECT_EQ(record[kUpidColumn] == "33011X", record[0] == bbq)
            << set << " " << record[1] << ": children follow in the period renamed";
      }
    }
}

TEST_F(UnitRecodeTest, ParentCodesAreSetForTheBaseUnitsOfThePeriodsChosen) {
  // A choice reads "code,name"; the part before the comma is the code, and a choice without a
  // comma is taken whole.
  EXPECT_EQ(datatools::UpIdOfChoice("330120000,西城分局"), "330120000");
  EXPECT_EQ(datatools::UpIdOfChoice("330120000"), "330120000");
  EXPECT_EQ(datatools::UpIdRefusal(""), datatools::UpIdEmptyText);
  // A leading space is refused, not trimmed away.
  EXPECT_EQ(datatools::UpIdRefusal(" 330120000"), datatools::UpIdNotDigitsText);
  EXPECT_EQ(datatools::UpIdRefusal("330120000"), "");

  rtl::TStringList bbqs;
  for (const std::string &bbq : demo.periods)
    bbqs.Add(bbq);
  datatools::TBatchSetUpIdInfo info;
  info.OnlyCurrentPeriod = false;
  // The bounds are first given in reverse, then swapped; both must give the same two periods in
  // list order.
  info.PeriodFrom = demo.periods[2];
  info.PeriodTo = demo.periods[1];
  const std::vector<std::string> range = datatools::UpIdPeriods(info, bbqs, "");
  std::swap(info.PeriodFrom, info.PeriodTo);
  EXPECT_EQ(datatools::UpIdPeriods(info, bbqs, ""), range) << "either order";
  EXPECT_EQ(range, (std::vector<std::string>{demo.periods[1], demo.periods[2]}));
  // A bound that is not in the period list gives no periods at all, not a range open at one end.
  info.PeriodTo = "209901--";
  EXPECT_TRUE(datatools::UpIdPeriods(info, bbqs, "").empty());

  datatools::TEverySetRecode recode(Calc());
  taskmodel::TRpDataset &units = *recode.CurrentUnitTable();
  const std::string bbq = demo.periods[1], west = demo.units[11].code;
  const std::vector<std::string> choices =
      datatools::SummaryUnitChoices(units, bbq, datatools::UnitNameFieldOf(Task(), units));
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[1], west + "," + demo.units[11].name);
  // The summary unit has a record in every period and can be a parent there. Firm(1) is a base
  // unit, so its period is reported as lacking a parent.
  EXPECT_TRUE(datatools::PeriodsWithoutParent(units, west, demo.periods, 18).empty());
  EXPECT_EQ(datatools::PeriodsWithoutParent(units, Firm(1), {bbq}, 18),
            (std::vector<std::string>{bbq}));

  // A summary unit among the records is never changed.
  std::vector<long> records;
  // The unit type is part of the key, so the summary unit is sought with "9" and the firms with
  // "0". A successful seek leaves the table on the record, whose number is then collected.
  for (const std::string &code : {demo.units[0].code, Firm(1), Firm(2)}) {
    ASSERT_TRUE(taskmodel::SeekUnitKeyInTable(units, bbq, code,
                                              code == demo.units[0].code ? "9" : "0", 18));
    records.push_back(units.RecNo());
  }
  const std::vector<std::string> codes = datatools::BaseUnitCodesOf(units, records);
  EXPECT_EQ(codes, (std::vector<std::string>{Firm(1), Firm(2)}));
  EXPECT_EQ(datatools::RunBatchSetUpIdOn(Task(), units, west, {bbq}, codes, nullptr), 2);
  // The parent is west for the two firms in the chosen period and for west's own children, known
  // by the prefix 33012, and for no other record of main.
  for (const auto &record : Records("main", "FMB")) {
    const bool moved = record[0] == bbq && (record[1] == Firm(1) || record[1] == Firm(2));
    const bool child = record[1].starts_with("33012") && record[1] != west;
    EXPECT_EQ(record[kUpidColumn] == west, moved || child) << record[0] << " " << record[1];
  }
  EXPECT_EQ(RecordOf("old", "FMB", bbq, Firm(1))[kUpidColumn], demo.units[0].code)
      << "other sets keep theirs";
}

} // namespace
