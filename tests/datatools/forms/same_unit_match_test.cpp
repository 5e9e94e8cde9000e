// Same-enterprise matching over three periods and the set it writes.
#include "datatools/same_unit_match.h"

#include <gtest/gtest.h>

#include <set>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "datatools/forms/data_set_manager.h"
#include "datatools/forms/data_set_manager_form.h"
#include "datatools/forms/same_unit_filter_form.h"
#include "datatools/same_unit_filters.h"
#include "platform/rtl/number_text.h"
#include "taskmodel/task/task.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

using datatools::TBbqUser;
using datatools::TSameBbqUsers;

// Units as "code:name" per period.
TSameBbqUsers MatchPeriods(const std::vector<std::vector<std::string>> &periods) {
  // Record numbers run on across the periods, so no two units share one even when their codes are
  // equal.
  TSameBbqUsers users;
  long recNo = 1;
  for (std::size_t p = 0; p < periods.size(); ++p) {
    // Adds an empty list for the period, which the units below are pushed to. The single digit is
    // appended to "20240", so the names keep their form for up to nine periods.
    users.AddPeriod("20240" + std::to_string(p + 1) + "--");
    for (const std::string &unit : periods[p]) {
      // "330100001:甲" splits into code and name, while ":丁" gives an empty code. Each unit text
      // needs a colon: without one the whole text would become both code and name.
      const std::size_t colon = unit.find(':');
      users.Lists.back().push_back({unit.substr(0, colon), "0", unit.substr(colon + 1), recNo++});
    }
  }
  return users;
}

// The tuples as "code/code/code" lines.
std::vector<std::string> TupleTexts(const TSameBbqUsers &users) {
  // A tuple is the set of units at the same index in every list, so the lists must have equal
  // lengths; a shorter one would be read past its end here.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < users.TupleCount(); ++i) {
    std::string text;
    for (const std::vector<TBbqUser> &list : users.Lists)
      text += (text.empty() ? "" : "/") + list[i].UserId;
    texts.push_back(text);
  }
  return texts;
}

// n tuples over two periods: "A<i>" became "B<i>".
TSameBbqUsers ReviewTuples(std::size_t n) {
  // Index i is the same enterprise in both lists, so tuple 7 is A7 in the first period and B7 in
  // the second.
  TSameBbqUsers users;
  users.AddPeriod("202401--");
  users.AddPeriod("202402--");
  for (std::size_t i = 0; i < n; ++i) {
    users.Lists[0].push_back({"A" + std::to_string(i), "0", "甲" + std::to_string(i), long(i + 1)});
    users.Lists[1].push_back({"B" + std::to_string(i), "0", "乙" + std::to_string(i), long(i + 1)});
  }
  return users;
}

TEST(SameUnitReviewTest, PagesMoveAsAskedAndRemovingShowsWhatFollows) {
  TSameBbqUsers users = ReviewTuples(250);
  // The pages work on the caller's tuples and not on a copy: removals made through them are
  // checked in users below. Until a first page is asked for, the offset is -1.
  datatools::TSameBbhReviewPages pages(users);
  EXPECT_EQ(pages.Offset(), -1);
  pages.FirstPage();
  EXPECT_EQ(pages.PageText(), "共250户,计3页");
  struct Move {
    void (datatools::TSameBbhReviewPages::*move)();
    long offset;
    std::size_t rows;
  };
  using P = datatools::TSameBbhReviewPages;
  // Each move starts where the last one ended. From 0 the offset goes to 100 and 200, where 50
  // rows are left and a further step stays put. The last page is the final full hundred, 250 - 100
  // = 150, and not a multiple of the page size; going back from there gives 50, and then 0 instead
  // of -50.
  for (const Move m :
       {Move{&P::NextPage, 100, 100}, Move{&P::NextPage, 200, 50}, Move{&P::NextPage, 200, 50},
        Move{&P::LastPage, 150, 100}, Move{&P::PriorPage, 50, 100}, Move{&P::PriorPage, 0, 100},
        Move{&P::FirstPage, 0, 100}}) {
    (pages.*m.move)();
    EXPECT_EQ(pages.Offset(), m.offset);
    EXPECT_EQ(pages.PageTuples().size(), m.rows) << m.offset;
  }
  // A tuple is shown by its unit in the latest period, so the code is B7 and not A7.
  EXPECT_EQ(pages.TupleRow(7).Code, "B7");
  // The details of one tuple run from the latest period back to the earliest.
  const auto detail = pages.DetailRows(7, [](const std::string &p) { return "期" + p; });
  ASSERT_EQ(detail.size(), 2u);
  EXPECT_EQ(detail[0].Caption + detail[0].Code, "期202402--B7");
  EXPECT_EQ(detail[1].Caption + detail[1].Name, "期202401--甲7");

  // Emptying a page that is not the last shows the tuples that followed.
  std::set<std::size_t> all;
  for (std::size_t i = 0; i < 100; ++i)
    all.insert(i);
  // Row numbers count from the top of the current page, so the same set 0 to 99 can be used again
  // for another page.
  pages.RemoveRows(all);
  EXPECT_EQ(pages.Offset(), 0);
  // The offset stays at 0 while the tuples behind it move up, so the page now opens with what was
  // tuple 100.
  EXPECT_EQ(pages.TupleRow(pages.PageTuples().front()).Code, "B100");
  EXPECT_EQ(users.Lists[0].front().UserId, "A100");
  // Emptying the last page goes back one page.
  pages.NextPage();
  ASSERT_EQ(pages.Offset(), 100);
  // 150 tuples are left and this page shows 50 of them. The set names 100 rows, and those beyond
  // the page remove nothing, so 100 tuples remain.
  pages.RemoveRows(all);
  EXPECT_EQ(pages.Offset(), 0);
  EXPECT_EQ(users.TupleCount(), 100u);
  EXPECT_EQ(pages.PageText(), "共100户,计1页");

  // A page holds between 1 and 999 rows, and a size outside that range is moved to the nearer
  // limit.
  for (const auto &[asked, kept] : {std::pair{0, 1}, std::pair{1000, 999}, std::pair{30, 30}}) {
    pages.SetPageSize(asked);
    EXPECT_EQ(pages.PageSize(), kept);
  }
}

TEST(SameUnitReviewTest, ReviewWindowPagesDetailsAndCopiesTheSelectedRows) {
  // Widgets need an application object before the first one is built, and this test has no fixture
  // to provide it.
  testsupport::EnsureApplication("datatools_tests");
  // The suspected tuples stay empty, so the window opens on the full matches, index 0.
  TSameBbqUsers full = ReviewTuples(3), suspected;
  datatools::TfrmSameBbhComfirm review(full, suspected,
                                       [](const std::string &p) { return "期" + p; });
  EXPECT_EQ(review.Choice->currentIndex(), 0);
  review.PageSize->setValue(2);
  // Setting the value from code does not emit editingFinished in Qt, so the signal is sent by hand
  // to make the window take the new size.
  emit review.PageSize->editingFinished();
  EXPECT_EQ(gbk::FromQString(review.PageLabel->text()), "共3户,计2页");
  // With two rows to a page, three tuples make two pages. The details already show the first
  // tuple, one row for each of its two periods.
  ASSERT_EQ(review.Tuples->topLevelItemCount(), 2);
  ASSERT_EQ(review.Details->topLevelItemCount(), 2);
  EXPECT_EQ(gbk::FromQString(review.Details->topLevelItem(1)->text(0)), "期202401--");
  // Changing the current row refreshes the details, which now begin with B1, the later period's
  // unit of the second tuple.
  review.Tuples->setCurrentItem(review.Tuples->topLevelItem(1));
  EXPECT_EQ(gbk::FromQString(review.Details->topLevelItem(0)->text(1)), "B1");
  // Row 0 is added to the selection after row 1, yet the copied text follows the order of the
  // list. Columns are joined by tabs and rows by line breaks, with none at the end.
  review.Tuples->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(gbk::FromQString(datatools::TfrmSameBbhComfirm::SelectedRowsText(*review.Tuples)),
            "1\tB0\t乙0\n2\tB1\t乙1");
  EXPECT_TRUE(testsupport::SavePicture(review, "TfrmSameBbhComfirm-pages"));
  review.NextButton->click();
  ASSERT_EQ(review.Tuples->topLevelItemCount(), 1);
  // Row numbers continue across pages, so the single row of the second page is number 3.
  EXPECT_EQ(gbk::FromQString(review.Tuples->topLevelItem(0)->text(0)), "3");
}

// The first letter of a compiled formula is its value type, which decides how values are compared;
// the "x" merely stands behind it. Both formulas get the same text so that their types agree.
datatools::TSameBbhFilter FilterOfType(char type, double tolerance = 0) {
  datatools::TSameBbhFilter filter;
  filter.Name = "f";
  filter.CurrentCompiled = std::string(1, type) + "x";
  filter.PreviousCompiled = filter.CurrentCompiled;
  filter.Tolerance = tolerance;
  return filter;
}

TEST(SameUnitFilterTest, ValuesAgreeByTypeAndTolerance) {
  struct Case {
    char type;
    double tolerance;
    const char *current, *previous;
    bool agree;
  };
  // The tolerance includes its limit: 10 and 10.5 agree within 0.5, 10 and 10.51 do not. An empty
  // number is not 0, whatever the tolerance. Texts differ by case, logical values do not.
  for (const Case c : {Case{'N', 0, "10.5", "10.5", true}, Case{'N', 0, "10.5", "10.6", false},
                       Case{'N', 0.5, "10", "10.5", true}, Case{'I', 0.5, "10", "10.51", false},
                       Case{'N', 1, "", "0", false}, Case{'C', 0, "Abc", "Abc", true},
                       Case{'C', 0, "Abc", "abc", false}, Case{'L', 0, "TRUE", "true", true},
                       Case{'D', 0, "20240101", "20240102", false}})
    EXPECT_EQ(
        datatools::FilterValueMatches(FilterOfType(c.type, c.tolerance), c.current, c.previous),
        c.agree)
        << c.type << " " << c.current << " " << c.previous;
  // A type letter that has no comparison throws instead of counting as a mismatch.
  EXPECT_THROW(datatools::FilterValueMatches(FilterOfType('G'), "a", "a"), rtl::Exception);
}

TEST(SameUnitFilterTest, NeighbouringPeriodsMustAgreeAndAUnitWithoutValuesConfirmsNothing) {
  // Values as "current/previous" per period, "-" for a unit not reached.
  struct Case {
    const char *what;
    std::vector<std::string> periods;
    bool kept;
  };
  // A period's previous value is compared with the current value of the period before: "20/10"
  // follows "10/0" because 10 equals 10. The previous value of the first period has nothing before
  // it and is not compared.
  const std::vector<Case> cases = {
      {"each period opens with what the one before closed", {"10/0", "20/10", "30/20"}, true},
      {"the second period does not open with the first's close", {"10/0", "20/11", "30/20"}, false},
      {"the third period does not open with the second's close", {"10/0", "20/10", "30/10"}, false},
      {"a unit not reached", {"10/0", "-", "30/20"}, false}};
  datatools::TSameBbhOption option;
  // Three periods without units; each case below becomes one tuple, with a unit pushed to every
  // list.
  TSameBbqUsers suspected = MatchPeriods({{}, {}, {}});
  for (const Case &c : cases)
    for (std::size_t p = 0; p < 3; ++p) {
      // The description serves as the unit's code, so the codes that survive name the cases that
      // were kept.
      TBbqUser unit{c.what, "0", c.what, 1};
      const std::string &values = c.periods[p];
      unit.HasValues = values != "-";
      // "20/10" gives the current value 20 and the previous value 10. For "-" both lists stay
      // empty and HasValues is false, which is enough to drop the tuple once there is a filter.
      if (unit.HasValues) {
        unit.CurrentValues = {values.substr(0, values.find('/'))};
        unit.PreviousValues = {values.substr(values.find('/') + 1)};
      }
      suspected.Lists[p].push_back(unit);
    }
  // Pruning changes the tuples in place, so the run without filters works on its own copy. It must
  // drop nothing, not even the unit without values.
  TSameBbqUsers unfiltered = suspected;
  datatools::PruneByFilters(option, unfiltered);
  EXPECT_EQ(unfiltered.TupleCount(), cases.size());

  option.Filters = {FilterOfType('N')};
  datatools::PruneByFilters(option, suspected);
  std::vector<std::string> kept;
  for (const TBbqUser &unit : suspected.Lists.front())
    kept.push_back(unit.UserId);
  EXPECT_EQ(kept, std::vector<std::string>{cases[0].what});
}

TEST(SameUnitFilterTest, EditorRefusesWhatCannotBeComparedAndNamesAlreadyTaken) {
  // "N…" compiles to a number, "C…" to a text, anything else fails.
  auto compile = [](const std::string &text) {
    // Follows the rule the editor relies on: an empty result means that the formula does not
    // compile, otherwise the first letter is its type.
    return text.empty() || (text[0] != 'N' && text[0] != 'C') ? std::string() : text;
  };
  std::vector<datatools::TSameBbhFilter> filters(2);
  filters[0].Name = "收入";
  filters[1].Name = "人数";
  struct Case {
    // The index of the filter being edited, or -1 for a new one. Filter 0 may keep its own name
    // 收入, while a new filter with that name is refused.
    int edited;
    const char *name, *current, *previous, *tolerance;
    std::string refusal;
  };
  // The first rule broken gives the message: with N1 against C2 and no tolerance, the types are
  // reported and not the tolerance. A blank counts as empty. Numbers need a tolerance, which must
  // itself be a number, and texts must have none.
  for (const Case &c : {Case{-1, " ", "N1", "N2", "0", datatools::FilterNameEmptyText},
                        Case{-1, "收入", "N1", "N2", "0", "名字为:收入的指标已经存在!"},
                        Case{0, "收入", "N1", "N2", "0", ""},
                        Case{-1, "x", " ", "N2", "0", datatools::CurrentFormulaEmptyText},
                        Case{-1, "x", "N1", "", "0", datatools::PreviousFormulaEmptyText},
                        Case{-1, "x", "bad", "N2", "0", datatools::CurrentFormulaInvalidText},
                        Case{-1, "x", "N1", "bad", "0", datatools::PreviousFormulaInvalidText},
                        Case{-1, "x", "N1", "C2", "", "本期和前期公式类型不匹配,本期:N,前期:C!"},
                        Case{-1, "x", "N1", "N2", "", datatools::ToleranceNeededText},
                        Case{-1, "x", "N1", "N2", "a", datatools::ToleranceNotNumberText},
                        Case{-1, "x", "C1", "C2", "1", datatools::ToleranceNotAllowedText},
                        Case{-1, "x", "C1", "C2", "", ""}})
    EXPECT_EQ(datatools::SameBbhFilterRefusal(filters, c.edited, c.name, c.current, c.previous,
                                              c.tolerance, compile),
              c.refusal)
        << c.name << " " << c.current << " " << c.previous << " " << c.tolerance;
}

TEST(SameUnitMatchTest, PassesFindEachEnterpriseOnceAndNeverOnAnEmptyKey) {
  struct Case {
    const char *what;
    std::vector<std::vector<std::string>> periods;
    // How many leading characters of the codes must agree: 2 keeps 11… and 12… apart, 0 lets them
    // match across the whole country.
    int region;
    // Full matches have the same code in every period. Suspected ones were joined by the
    // legal-person code or the name, so their codes may differ from period to period.
    std::vector<std::string> full, suspected;
  };
  // A tuple needs a unit in every period: one found in the first and third periods but not in the
  // second gives none. The cases with short or empty keys matter because units without a usable
  // key would otherwise all equal one another.
  const std::vector<Case> cases = {
      {"same code everywhere, also same name: full only",
       {{"330100001:甲", "330100002:乙"},
        {"330100001:甲", "330100002:乙"},
        {"330100001:甲", "330100002:乙"}},
       2,
       {"330100001/330100001/330100001", "330100002/330100002/330100002"},
       {}},
      {"missing in the middle period: no tuple",
       {{"330100001:甲"}, {"330100009:丙"}, {"330100001:甲2"}},
       2,
       {},
       {}},
      {"legal-person code across provinces with the whole country",
       {{"110000ABC:一"}, {"120000ABC:二"}, {"130000ABC:三"}},
       0,
       {},
       {"110000ABC/120000ABC/130000ABC"}},
      {"legal-person code within a province only",
       {{"110000ABC:一"}, {"120000ABC:二"}, {"110000ABC2:三"}},
       2,
       {},
       {}},
      {"renamed code, same name",
       {{"X1:某公司"}, {"Y2:某公司"}, {"Z3:某公司"}},
       2,
       {},
       {"X1/Y2/Z3"}},
      {"short codes and empty names are no key",
       {{"1001:", "ab:"}, {"1002:", "ac:"}, {"1003:", "ad:"}},
       0,
       {},
       {}},
      {"empty codes are no key", {{":丁"}, {":戊"}, {":己"}}, 0, {}, {}},
  };
  for (const Case &c : cases) {
    datatools::TSameBbhOption option;
    option.RegionPrefixLength = c.region;
    TSameBbqUsers all = MatchPeriods(c.periods);
    // The results start with the same three periods as the input, but no units, so that a tuple
    // can be added across all of them.
    TSameBbqUsers full = MatchPeriods({{}, {}, {}});
    TSameBbqUsers suspected = MatchPeriods({{}, {}, {}});
    // In the first case six units go in and all six end up in the full matches. Because a matched
    // unit leaves the pool, the later pass by name cannot find it a second time.
    const std::size_t before = all.TotalUnits();
    datatools::FindSameUnitMatches(option, all, full, suspected);
    EXPECT_EQ(TupleTexts(full), c.full) << c.what;
    EXPECT_EQ(TupleTexts(suspected), c.suspected) << c.what;
    // Units move, never copy.
    EXPECT_EQ(all.TotalUnits() + full.TotalUnits() + suspected.TotalUnits(), before) << c.what;
  }
}

class SameUnitSetTest : public datatoolstest::DataSetFixture {};

TEST_F(SameUnitSetTest, WrittenSetHoldsEveryPeriodOfEachEnterpriseUnderItsLatestCode) {
  const std::string firm = demo.units[1].code;
  // The firm gets another code in the first of the three periods, so it can no longer match by
  // code and has to turn up among the suspected tuples.
  StoreIn("main", "FMB", "202410--", firm, "USERID", "OLD0001");
  const std::string target = datatools::TDataSetManager(Task()).Add(datatools::SameUnitSet, "main");

  datatools::TSameBbhCalcFactory engine(Task());
  // The steps depend on each other: the periods must be set before the units are loaded, the units
  // loaded before matching, and the matches found before they are written.
  engine.Option.Periods = {"202410--", "202411--", "202412--"};
  engine.LoadPeriodUnits();
  engine.FindMatches();
  // Of 30 enterprises, 29 keep their code through all periods and the renamed one is suspected.
  EXPECT_EQ(engine.FullMatches().TupleCount(), 29u);
  ASSERT_EQ(engine.SuspectedMatches().TupleCount(), 1u);
  engine.ImportMatches(target);

  const auto records = Records(target, "FMB");
  // 30 enterprises in three periods make 90 records. The suspected tuple is written too, since
  // nothing was removed from it beforehand.
  EXPECT_EQ(records.size(), 90u);
  int firmRecords = 0;
  for (const auto &record : records) {
    EXPECT_EQ(record[2], "0");
    // The record stored under the old code is written with the firm's latest one, which is why the
    // firm is counted three times below.
    EXPECT_NE(record[1], "OLD0001");
    firmRecords += record[1] == firm;
  }
  EXPECT_EQ(firmRecords, 3);
  EXPECT_TRUE(Task().DataSets().IsSameUnitSetName(target));
  EXPECT_EQ(Task().DataSets().LinkedDataSetOf(target), "main");
}

} // namespace

namespace {

TEST_F(SameUnitSetTest, FilterFormulasAreCompiledAndEvaluatedOnEachUnitsRecord) {
  datatools::TSameBbhFilter filter;
  filter.CurrentCompiled = datatools::CompileUnitFormula(Task(), "B6");
  filter.PreviousCompiled = datatools::CompileUnitFormula(Task(), "B6+1");
  ASSERT_FALSE(filter.CurrentCompiled.empty());
  // A formula that does not compile gives an empty text and no exception.
  EXPECT_TRUE(datatools::CompileUnitFormula(Task(), "B6+").empty());
  const std::vector<datatools::TSameBbhFilter> filters = {filter};
  const datatools::TFilterEvaluator evaluate = datatools::TaskFilterEvaluator(Task(), filters);
  datatools::TSameBbhCalcFactory engine(Task());
  engine.Option.Periods = {"202411--"};
  engine.LoadPeriodUnits();
  const std::vector<TBbqUser> &units = engine.AllUnits().Lists.front();
  ASSERT_EQ(units.size(), 30u);
  // The first and the last unit are tried, so an evaluator that stayed on one record would be
  // noticed.
  for (const TBbqUser &unit : {units.front(), units.back()}) {
    std::vector<std::string> current, previous;
    ASSERT_TRUE(evaluate(0, unit, current, previous)) << unit.UserId;
    // Field 10 of an FMB record holds the value that B6 yields. The fallbacks differ, -1 here and
    // -2 below, so two texts that are not numbers cannot pass as equal.
    const double stored =
        rtl::StrToFloatDef(RecordOf("main", "FMB", "202411--", unit.UserId).at(10), -1);
    EXPECT_EQ(rtl::StrToFloatDef(current.at(0), -2), stored) << unit.UserId;
    EXPECT_EQ(rtl::StrToFloatDef(previous.at(0), -2), stored + 1) << unit.UserId;
  }
  datatools::TBbqUser missing;
  // No record has this number, and the evaluator reports that by returning false.
  missing.RecNo = 99999;
  std::vector<std::string> current, previous;
  EXPECT_FALSE(evaluate(0, missing, current, previous));
}

TEST_F(SameUnitSetTest, FiltersKeepOnlySuspectedTuplesTheirValuesConfirm) {
  const std::string firm = demo.units[1].code;
  StoreIn("main", "FMB", "202410--", firm, "USERID", "OLD0001");
  struct Case {
    const char *previous;
    double tolerance;
    std::size_t suspected;
  };
  // A tolerance of 1e9 lets the renamed firm's values agree, so its tuple stays. In the second
  // case B6 less 100000 would have to equal the B6 of the period before exactly; it does not, and
  // the tuple is dropped.
  for (const Case c : {Case{"B6", 1e9, 1}, Case{"B6-100000", 0, 0}}) {
    datatools::TSameBbhCalcFactory engine(Task());
    engine.Option.Periods = {"202410--", "202411--", "202412--"};
    datatools::TSameBbhFilter filter;
    filter.CurrentCompiled = datatools::CompileUnitFormula(Task(), "B6");
    filter.PreviousCompiled = datatools::CompileUnitFormula(Task(), c.previous);
    filter.Tolerance = c.tolerance;
    // The filters are set before loading and matching, so the count after FindMatches already
    // reflects them.
    engine.Option.Filters = {filter};
    engine.LoadPeriodUnits();
    engine.FindMatches();
    EXPECT_EQ(engine.SuspectedMatches().TupleCount(), c.suspected) << c.previous;
  }
}

TEST_F(SameUnitSetTest, FilterEditorChecksEachFilterAndKeepsItsFormulasInTheirOwnBoxes) {
  datatools::TSameBbhOption option;
  // Each period is passed as its code and the caption to show.
  datatools::TfrmSamebbhFilter options({{"202411--", "a"}, {"202412--", "b"}}, option, Task());
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&dialogs](QDialog &dialog) {
    auto &editor = dynamic_cast<datatools::TfrmEditSamebbhFilter &>(dialog);
    editor.Name->setText(gbk::ToQString("人数"));
    editor.Current->setText("B6");
    editor.Previous->setText("B6");
    // The message box opens inside accept(), so its answer has to be queued before that call. The
    // editor stays open after the refusal and is accepted a second time below.
    dialogs.Then([](QDialog &box) { box.accept(); });
    editor.accept(); // a number needs a tolerance
    EXPECT_NE(editor.result(), QDialog::Accepted);
    editor.Tolerance->setText("0");
    EXPECT_TRUE(testsupport::SavePicture(editor, "TfrmEditSamebbhFilter"));
    editor.accept();
  });
  options.AddFilterButton->click();
  // The editor and one message box: the second accept raised no further message.
  ASSERT_EQ(dialogs.captions.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), datatools::ToleranceNeededText);
  ASSERT_EQ(options.Filters->topLevelItemCount(), 1);

  dialogs.Then([](QDialog &dialog) {
    auto &editor = dynamic_cast<datatools::TfrmEditSamebbhFilter &>(dialog);
    // The boxes must show the texts as they were typed, each in its own place, and not the
    // compiled forms.
    EXPECT_EQ(editor.Current->text(), "B6");
    EXPECT_EQ(editor.Previous->text(), "B6");
    editor.Previous->setText("B6+1");
    editor.accept();
  });
  // The edit button works on the current row, so one has to be chosen first.
  options.Filters->setCurrentItem(options.Filters->topLevelItem(0));
  options.EditFilterButton->click();
  EXPECT_TRUE(testsupport::SavePicture(options, "TfrmSamebbhFilter-filters"));
  // Copies the window's filters into the option. It comes before the deletion below, which is
  // checked in the window's list.
  options.StoreOption(option);
  ASSERT_EQ(option.Filters.size(), 1u);
  EXPECT_EQ(option.Filters[0].Name, "人数");
  EXPECT_EQ(option.Filters[0].CurrentText, "B6");
  EXPECT_EQ(option.Filters[0].PreviousText, "B6+1");
  EXPECT_FALSE(option.Filters[0].PreviousCompiled.empty());
  options.DeleteFilterButton->click();
  EXPECT_EQ(options.Filters->topLevelItemCount(), 0);
}

TEST_F(SameUnitSetTest, RefreshFromTheManagerRunsOptionsReviewAndWritesWhatWasKept) {
  const std::string firm = demo.units[1].code;
  StoreIn("main", "FMB", "202410--", firm, "USERID", "OLD0001");
  const std::string target = datatools::TDataSetManager(Task()).Add(datatools::SameUnitSet, "main");

  testsupport::TScriptedDialogs dialogs;
  // The answers are used in the order in which the dialogs open: manager, options, error box,
  // review. The later ones all open while this click on the refresh button is still running.
  dialogs.Then([&target](QDialog &dialog) {
    auto &manager = dynamic_cast<datatools::TfrmManageDataset &>(dialog);
    manager.SelectName(target);
    ASSERT_TRUE(manager.RefreshButton->isEnabled());
    manager.RefreshButton->click();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &options = dynamic_cast<datatools::TfrmSamebbhFilter &>(dialog);
    ASSERT_EQ(options.Periods->count(), 3);
    EXPECT_EQ(options.Region->currentIndex(), 1);
    EXPECT_TRUE(testsupport::SavePicture(options, "TfrmSamebbhFilter"));
    // One period is refused, the page stays.
    options.Periods->item(0)->setCheckState(Qt::Unchecked);
    // Leaves one of the three periods checked, too few to compare.
    options.Periods->item(1)->setCheckState(Qt::Unchecked);
    options.accept(); // the error box takes the next answer

    EXPECT_NE(options.result(), QDialog::Accepted);
    options.Periods->item(0)->setCheckState(Qt::Checked);
    options.Periods->item(1)->setCheckState(Qt::Checked);
    options.accept();
  });
  // Closes the box that refuses the single period; it must stand between the options and the
  // review in the queue.
  dialogs.Then([](QDialog &error) { error.reject(); });
  dialogs.Then([&dialogs, &firm](QDialog &dialog) {
    auto &review = dynamic_cast<datatools::TfrmSameBbhComfirm &>(dialog);
    // Suspected tuples come first when there are any.
    ASSERT_EQ(review.Choice->currentIndex(), 1);
    ASSERT_EQ(review.Tuples->topLevelItemCount(), 1);
    // The suspected tuple is listed under the firm's latest code and not under OLD0001.
    EXPECT_EQ(gbk::FromQString(review.Tuples->topLevelItem(0)->text(1)), firm);
    EXPECT_TRUE(testsupport::SavePicture(review, "TfrmSameBbhComfirm"));
    review.Tuples->topLevelItem(0)->setSelected(true);
    // Removing asks for confirmation, so the answer is queued just before the call.
    dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
    review.RemoveSelected();
    EXPECT_EQ(review.Tuples->topLevelItemCount(), 0);
    review.accept();
  });
  Act("aDatasetmanage").trigger();
  // The refreshed set is also the task's current one afterwards.
  EXPECT_EQ(Task().DataSetName, target);
  // 90 records less the three periods of the removed firm: what is taken out in the review is not
  // written.
  EXPECT_EQ(Records(target, "FMB").size(), 87u);
  EXPECT_TRUE(RecordOf(target, "FMB", "202412--", firm).empty());
}

} // namespace
