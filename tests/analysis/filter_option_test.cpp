// Filter options: the periods a choice expands to, what its stored text
// gives back, and when two options are the same.
#include "analysis/filters/filter_option.h"

#include <gtest/gtest.h>

#include "taskmodel/text/period_codes.h"

namespace {

using analysis::TBBQOption;
using analysis::TFilterOption;
using analysis::TPeriodEnv;

// The list has gaps on purpose, such as 200702 and 200710, and goes on past the current period
// with 200804 and 200903. The cases can thus tell known periods from calendar months, and show
// which choices stop at the current one.
TPeriodEnv MonthlyEnv() {
  TPeriodEnv env;
  env.Kind = taskmodel::Pro_Type_month;
  env.Current = "200803--";
  env.List = {"200701--", "200703--", "200711--", "200712--", "200801--",
              "200802--", "200803--", "200804--", "200903--"};
  return env;
}

// Sets both levels, because a custom choice is named by CustomOption under bsCustomBBQ. The caller
// then fills in the fields its choice uses, such as PreBBQi or FromBBQ.
TBBQOption Custom(std::uint8_t custom) {
  TBBQOption option;
  option.SelectOption = analysis::bsCustomBBQ;
  option.CustomOption = custom;
  return option;
}

TEST(FilterOptionPeriods, ChoicesExpandToTheKnownPeriodsInTheirOrder) {
  struct Case {
    // Printed when a case fails, as all the cases share one check.
    const char *what;
    TBBQOption option;
    std::vector<std::string> periods;
  };
  std::vector<Case> cases;
  // A default-constructed option stands for the current period.
  cases.push_back({"current", TBBQOption(), {"200803--"}});
  TBBQOption all;
  all.SelectOption = analysis::bsAllBBQ;
  cases.push_back({"all", all, MonthlyEnv().List});
  TBBQOption fixed;
  fixed.SelectOption = analysis::bsFixBBQ;
  // The result keeps the order of the option, not of the known list, so 200802 stays ahead of
  // 200701. 209901 is dropped because the list does not have it.
  fixed.FixedPeriods = {"200802--", "209901--", "200701--"};
  cases.push_back({"fixed, unknown dropped", fixed, {"200802--", "200701--"}});
  TBBQOption back = Custom(analysis::cbFromtoCurent);
  // The count is of steps back and the current period is included, so 2 gives three periods:
  // 200801, 200802 and 200803.
  back.PreBBQi = 2;
  cases.push_back({"two back", back, {"200801--", "200802--", "200803--"}});
  // The steps cross the year end: 200802, 200801, 200712, 200711. With the current period that
  // makes five.
  back.PreBBQi = 4; // 200711, 200712 known; 200710 is not
  cases.push_back(
      {"four back", back, {"200711--", "200712--", "200801--", "200802--", "200803--"}});
  // Both ends belong to the span.
  TBBQOption span = Custom(analysis::cbFromto);
  span.FromBBQ = "200711--";
  span.ToBBQ = "200802--";
  cases.push_back({"from-to", span, {"200711--", "200712--", "200801--", "200802--"}});
  // A reversed span is not put in order; it selects nothing.
  std::swap(span.FromBBQ, span.ToBBQ);
  cases.push_back({"from after to", span, {}});
  // A year code is no valid end for a monthly kind, so the span is empty even though its other end
  // is fine.
  span.FromBBQ = "2007----";
  span.ToBBQ = "200802--";
  cases.push_back({"from not a month", span, {}});
  // Matches the month of the current period in every listed year, later ones too: March of 2007,
  // 2008 and 2009.
  cases.push_back(
      {"same month each year", Custom(analysis::cbSameBBQ), {"200703--", "200803--", "200903--"}});
  TBBQOption year = Custom(analysis::cbSpecial);
  // This takes the listed periods of 2008, including 200804, which lies after the current period.
  year.SpecialOption = analysis::sbThisYear;
  cases.push_back({"this year", year, {"200801--", "200802--", "200803--", "200804--"}});
  TBBQOption previous = Custom(analysis::cbSpecial);
  previous.SpecialOption = analysis::sbPreBbq;
  cases.push_back({"previous period", previous, {"200802--"}});
  TBBQOption quarter = Custom(analysis::cbSpecial);
  // March 2008 is in the first quarter, so the previous one is October to December 2007. October
  // is not in the list, which leaves two periods.
  quarter.SpecialOption = analysis::sbPreQuarter;
  cases.push_back({"previous quarter", quarter, {"200711--", "200712--"}});
  TBBQOption none;
  none.LoadFromText("");
  cases.push_back({"no stored choice", none, {}});

  for (const Case &c : cases)
    EXPECT_EQ(c.option.PeriodList(MonthlyEnv()), c.periods) << c.what;
}

// A yearly code has no part below the year that could recur, so the choice gives nothing even
// though both years are known.
TEST(FilterOptionPeriods, SamePeriodEachYearNeedsAFinerKindThanYears) {
  TPeriodEnv env;
  env.Kind = taskmodel::Pro_Type_year;
  env.Current = "2008----";
  env.List = {"2007----", "2008----"};
  EXPECT_TRUE(Custom(analysis::cbSameBBQ).PeriodList(env).empty());
}

TEST(FilterOptionText, ReadsBackWhatItWritesAndKeepsFieldsOnUnknownWords) {
  TFilterOption option;
  option.BBQOption = Custom(analysis::cbFromto);
  option.BBQOption.FromBBQ = "200801--";
  option.BBQOption.ToBBQ = "200803--";
  option.BBQOption.PreBBQi = 3;
  option.FilterName = "大户";
  // A condition holding the text's own separators and quotes.
  option.FilterExp = {"UL->B2=\"a;b=c\"", "L\tx\\y"};
  // These settings are all carried by the text. The later load of unknown words relies on them to
  // show that a value was kept.
  option.BBhRange = analysis::brAllsubNodesofCurrentNode;
  option.BtypeOption = analysis::BoAllUser;
  option.PlanarOption = analysis::poSum;
  option.IncludeMultiRow = true;

  TFilterOption copy;
  copy.LoadFromText(option.SaveToText());
  // Equal texts alone would miss a field that SaveToText leaves out, since both sides would lack
  // it. The checks that follow therefore compare some fields directly.
  EXPECT_EQ(copy.SaveToText(), option.SaveToText());
  EXPECT_EQ(copy.FilterExp, option.FilterExp);
  EXPECT_EQ(copy.BBQOption.ToBBQ, "200803--");
  EXPECT_EQ(copy.BtypeOption, analysis::BoAllUser);
  EXPECT_TRUE(copy.SameAs(option, true));

  // The same option goes through the second stored form, the option lines. Here only the
  // condition's own text is compared, not its compiled part.
  TFilterOption lines;
  lines.LoadFromOptionLines(option.SaveToOptionLines());
  EXPECT_EQ(lines.FilterExp.zzexp, option.FilterExp.zzexp);
  EXPECT_TRUE(lines.SameAs(option, true));

  // Unknown words leave the range, type and rows as they were.
  copy.LoadFromText("BBhRange=brNowhere;BtypeOption=boBoth;PlanarOption=poNone");
  // The kept values come from the first load into copy; brNowhere, boBoth and poNone match no
  // known word and so change nothing.
  EXPECT_EQ(copy.BBhRange, analysis::brAllsubNodesofCurrentNode);
  EXPECT_EQ(copy.BtypeOption, analysis::BoAllUser);
  EXPECT_EQ(copy.PlanarOption, analysis::poSum);
  // No period choice in the text: none, with nothing to show.
  EXPECT_EQ(copy.BBQOption.SelectOption, analysis::bsNone);
  EXPECT_EQ(copy.PeriodText(taskmodel::Pro_Type_month), "");
}

TEST(FilterOptionText, DisplayTexts) {
  TFilterOption option;
  option.BBQOption = Custom(analysis::cbFromtoCurent);
  option.BBQOption.PreBBQi = 2;
  EXPECT_EQ(option.PeriodText(taskmodel::Pro_Type_month), "从上2期到如今");
  // PeriodText describes the choice itself, while this text needs the environment: two steps back
  // from 200803 gives 200801, and the captions of the first and last period are joined by "--".
  EXPECT_EQ(option.BbqOptionText(MonthlyEnv()),
            taskmodel::BbqCaption("200801--", taskmodel::Pro_Type_month) + "--" +
                taskmodel::BbqCaption("200803--", taskmodel::Pro_Type_month));
  // With two fixed periods only the first is spelled out, and the ending says that more follow.
  option.BBQOption.SelectOption = analysis::bsFixBBQ;
  option.BBQOption.FixedPeriods = {"200801--", "200802--"};
  EXPECT_EQ(option.PeriodText(taskmodel::Pro_Type_month),
            "指定报表期:" + taskmodel::BbqCaption("200801--", taskmodel::Pro_Type_month) + "...等");
  option.BBhRange = analysis::brDirectNodeofRoot;
  EXPECT_EQ(option.RangeText(), "根节点直接下级");
  EXPECT_EQ(option.FilterText(), "");
  // No filter name is set, so the condition itself is what gets shown.
  option.FilterExp.zzexp = "UL->B3>0";
  EXPECT_EQ(option.FilterText(), "UL->B3>0");
}

TEST(FilterOptionSameAs, ComparesWhatSelectsRecords) {
  TFilterOption a, b;
  a.BBQOption = b.BBQOption = Custom(analysis::cbFromto);
  a.BBQOption.FromBBQ = b.BBQOption.FromBBQ = "200801--";
  // The starts are equal and only the ends differ, which must be enough to make the options
  // different.
  a.BBQOption.ToBBQ = "200802--";
  b.BBQOption.ToBBQ = "200803--";
  EXPECT_FALSE(a.SameAs(b, false)) << "same start, different ends";
  b.BBQOption.ToBBQ = "200802--";
  EXPECT_TRUE(a.SameAs(b, false));
  // The second argument says whether the source is variable-length. PlanarOption now differs, so
  // the answer depends on that argument alone.
  b.PlanarOption = analysis::poAll;
  EXPECT_TRUE(a.SameAs(b, false)) << "rows count only for a variable-length source";
  EXPECT_FALSE(a.SameAs(b, true));
  TFilterOption fixedA, fixedB;
  fixedA.BBQOption.SelectOption = fixedB.BBQOption.SelectOption = analysis::bsFixBBQ;
  // Fixed periods are compared without regard to order, although PeriodList does keep it.
  fixedA.BBQOption.FixedPeriods = {"200802--", "200801--"};
  fixedB.BBQOption.FixedPeriods = {"200801--", "200802--"};
  EXPECT_TRUE(fixedA.SameAs(fixedB, false));
}

} // namespace
