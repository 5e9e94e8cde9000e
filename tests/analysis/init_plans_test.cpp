// Initialisation plans: their stored texts survive a report's "initdata"
// whole (values with "/", "'" and "," included), bad texts are refused
// with the plan's words, and the workbook runs a report's typed rows for a
// unit through the program's wiring, the rows read back by python3-dbf.
#include "analysis/initplans/init_plans.h"

#include <gtest/gtest.h>

#include "analysis/analysis_install.h"
#include "analysis/initplans/init_plan_codes.h"
#include "analysis/initplans/init_plan_other.h"
#include "analysis/initplans/init_plan_rows.h"
#include "platform/rtl/exception.h"
#include "tests/analysis/trade_book_fixture.h"

namespace {

// The values hold the characters that a stored text could confuse with its own separators or
// quotes: a slash, a comma, a single quote and double quotes. The last row ends in an empty value,
// which must not be lost either.
std::unique_ptr<analysis::TinitplaDataPlan_FixRows> TypedRows() {
  auto plan = std::make_unique<analysis::TinitplaDataPlan_FixRows>();
  plan->When = (1 << analysis::wNewUser) | (1 << analysis::WManual);
  plan->Cells = {"*A3", "*B3"};
  plan->Rows = {{"x/1", "2"}, {"a,b", "'3"}, {"\"q\"", ""}};
  return plan;
}

TEST(InitPlanTexts, PlansSurviveTheReportTextWhole) {
  // The plan classes have to be registered before texts are read, since a type name is turned into
  // a plan through them. The call is made by several tests and must stand being repeated within
  // one process.
  analysis::InstallInitPlans();
  analysis::TinitplaDataPlans plans;
  plans.Add(TypedRows());
  auto url = std::make_unique<analysis::TinitplaDataPlan_URL>();
  // These fields are set away from the values a fresh plan has where possible, so that one dropped
  // on saving or loading would show up.
  url->When = 1 << analysis::wrptChange;
  url->WhenBbh = analysis::whenHuizong;
  url->RptChangeDataExists = true;
  url->Datasource = "http://host/a/b?x='1'";
  url->Mapping = "A3=B3";
  plans.Add(std::move(url));

  const std::string first = plans.PlanAt(0).SaveToText();
  // The start of the text is compared literally because stored reports depend on it. Note that
  // "when=" puts a comma before each name, so the list opens with one.
  EXPECT_TRUE(first.starts_with("type=_fixrows\r\nwhen=,wNewUser,WManual\r\nwhenbbh=whenAll\r\n"
                                "rptchangedataexists=false\r\ncells=*A3,*B3\r\n"))
      << first;

  analysis::TinitplaDataPlans read;
  read.LoadFromInitData(plans.InitDataText());
  ASSERT_EQ(read.Count(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(read.PlanAt(i).SaveToText(), plans.PlanAt(i).SaveToText());
  // Comparing texts alone would miss a value lost in the same way on both sides, so the fields are
  // checked as well.
  const auto &rows = dynamic_cast<analysis::TinitplaDataPlan_FixRows &>(read.PlanAt(0));
  EXPECT_EQ(rows.Rows, TypedRows()->Rows);
  const auto &source = dynamic_cast<analysis::TinitplaDataPlan_URL &>(read.PlanAt(1));
  EXPECT_EQ(source.Datasource, "http://host/a/b?x='1'");
  EXPECT_EQ(source.WhenBbh, analysis::whenHuizong);
  EXPECT_TRUE(source.RptChangeDataExists);

  EXPECT_EQ(analysis::InitPlanWhenText(read.PlanAt(0)), "新增报表户时,手工添加");
  // PlansOf picks plans by their occasion bit: manual adding finds the typed rows, report change
  // finds the URL plan. It hands out pointers to the plans in the list, not copies.
  EXPECT_EQ(read.PlansOf(analysis::WManual).size(), 1u);
  EXPECT_EQ(read.PlansOf(analysis::wrptChange).front(), &read.PlanAt(1));
  EXPECT_EQ(read.PlanAt(0).Description(), "添加由*A3等指定的3行数据!");

  // A copy keeps the plan; a copy between types is refused.
  analysis::TinitplaDataPlans copy;
  copy.Assign(read);
  EXPECT_EQ(copy.InitDataText(), read.InitDataText());
  analysis::TinitBasicDataPlan_URL basic;
  try {
    // The source is a TinitplaDataPlan_URL and the target another class, so the copy raises, and
    // the message names the target. ADD_FAILURE is reached if nothing was raised.
    analysis::AssignInitPlan(basic, read.PlanAt(1));
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "can not assign to TinitBasicDataPlan_URL");
  }
}

TEST(InitPlanTexts, BadTextsAreRefusedInThePlansWords) {
  analysis::InstallInitPlans();
  // Names after "when=" are matched without regard to case, and empty or unknown ones are skipped,
  // so ",WNEWUSER,,bogus" gives one occasion. Having none is an error. The type is stricter:
  // "_FIXROWS" still finds its class, but that class then refuses to load the text.
  struct Case {
    const char *text;
    const char *message; // nullptr: read, nothing raised
  } cases[] = {
      {"type=_fixrows\r\nwhen=,WNEWUSER,,bogus", nullptr},
      {"type=_fixrows\r\nwhen=", "TinitplaDataPlan_FixRows has no whentype!"},
      {"type=_FIXROWS\r\nwhen=,WManual", "TinitplaDataPlan_FixRowscan not load type!"},
  };
  for (const Case &c : cases) {
    analysis::TinitplaDataPlans plans;
    try {
      analysis::TinitplaDataPlan *plan = plans.AddFromText(c.text);
      ASSERT_NE(plan, nullptr);
      EXPECT_EQ(c.message, nullptr) << c.text;
      EXPECT_EQ(plan->When, 1 << analysis::wNewUser);
      // The text has no "whenbbh" line, and the plan falls back to whenAll.
      EXPECT_EQ(plan->WhenBbh, analysis::whenAll);
    } catch (const rtl::Exception &e) {
      ASSERT_NE(c.message, nullptr) << e.Message;
      EXPECT_EQ(e.Message, c.message);
      // A plan that fails to load must not stay behind in the list half read.
      EXPECT_EQ(plans.Count(), 0u);
    }
  }
  analysis::TinitplaDataPlans plans;
  // An unknown type is no error but yields null, and the name must match whole: "_codegroupx" is
  // not taken for "_codegroup". Callers have to test the pointer.
  EXPECT_EQ(plans.AddFromText("type=_codegroupx\r\nwhen=,WManual"), nullptr);
  try {
    // The class is already registered by InstallInitPlans, so a second registration is refused by
    // name.
    analysis::InitPlanClasses().Register(
        [] { return std::make_unique<analysis::TinitplaDataPlan_URL>(); });
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "TinitplaDataPlan_URL already exists!");
  }
}

class InitPlanRunTest : public analysistest::TradeBookFixture {
protected:
  // The unit's rows of MX as python3-dbf reads them: payer and amount.
  std::vector<std::string> UnitRows(const std::string &unit) {
    std::vector<std::string> rows;
    const std::string all = PeerRows("MX");
    std::size_t at = 0;
    while (at < all.size()) {
      std::size_t end = all.find('\n', at);
      // The last line may lack a newline; it then ends with the text.
      if (end == std::string::npos)
        end = all.size();
      std::vector<std::string> f;
      std::string line = all.substr(at, end - at), field;
      // The added "|" closes the last field, so "a|b" is walked as "a|b|" and gives a and b
      // without extra code after the loop.
      for (char ch : line + "|")
        if (ch == '|') {
          f.push_back(field);
          field.clear();
        } else {
          field += ch;
        }
      // A leading "*" is the dBASE mark of a deleted record, and such lines are skipped. The unit
      // is the second field, and payer and amount are the last two, whatever stands between.
      if (line[0] != '*' && f.size() >= 2 && f[1] == unit)
        rows.push_back(f[f.size() - 2] + "/" + f[f.size() - 1]);
      at = end + 1;
    }
    return rows;
  }
};

TEST_F(InitPlanRunTest, TheCommandAppendsTheTypedRowsForTheUnit) {
  auto plan = std::make_unique<analysis::TinitplaDataPlan_FixRows>();
  plan->When = 1 << analysis::WManual;
  plan->Cells = {"*A3", "*B3"};
  // The second row has no value for B3. The amount is then stored as NULL and not as 0, which
  // shows as "y/NULL".
  plan->Rows = {{"x", "1"}, {"y"}};
  analysis::TinitplaDataPlans plans;
  plans.Add(std::move(plan));
  Report("MX").InitData = plans.InitDataText();

  // The workbook reaches the plans through this installed source. Without it the runs below would
  // find no plans, so the test stops here if it is null.
  ASSERT_NE(sheet::model::InitPlanSource(), nullptr);
  EXPECT_TRUE(sheet::model::InitPlanSource()->HasPlans(Report("MX")));
  EXPECT_TRUE(book->RunInitPlans(SheetOf("MX"), booktest::BookPeriod, "0001", 2, "甲厂", "0"));
  EXPECT_EQ(UnitRows("0001"), (std::vector<std::string>{"x/1.0000", "y/NULL"}));
  // Typed rows are appended on every run; other occasions run nothing.
  EXPECT_TRUE(book->RunInitPlans(SheetOf("MX"), booktest::BookPeriod, "0001", 2, "甲厂", "0"));
  // The run is asked for occasion 1, while the plan is set for manual adding, which the runs with
  // 2 matched. The result is false and the count stays at two runs of two rows, 4.
  EXPECT_FALSE(book->RunInitPlans(SheetOf("MX"), booktest::BookPeriod, "0001", 1, "甲厂", "0"));
  EXPECT_EQ(UnitRows("0001").size(), 4u);
  // The streamed text is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(Infos.empty()) << Infos.front();
}

TEST_F(InitPlanRunTest, AKeyedRowFindsTheRowThatShowsItsNumberFormatted) {
  analysis::TinitplaDataPlan_FixRows plan;
  plan.When = 1 << analysis::WManual;
  plan.Cells = {"A3", "B3"};
  plan.Rows = {{"旧", "5"}};
  analysis::TInitPlanRun run{*calc, Report("MX"), booktest::BookPeriod, "0001", "甲厂", "0", {}};
  ASSERT_EQ(plan.FillRows(run), 1);

  // The amount 5 is the key of the row that shows 5.00: that row is
  // updated, none is appended; an empty value leaves the stored one.
  analysis::TCopyCellsCalcFactory copier(plan, run, true, false);
  // "*B3" is a key cell that is its own source. "C>A3" copies source column C into A3 and is no
  // key. The parts come back in Source and Key, checked at the end.
  copier.Cells = {analysis::ParseCopyCellinfo("*B3"), analysis::ParseCopyCellinfo("C>A3")};
  // The callback supplies the source rows in the order of Cells, here the amount first and then
  // the payer.
  copier.OnFillSourceRows = [](analysis::TCopyCellsCalcFactory::TSourceRows &rows) {
    rows = {{"5", "新"}, {"5", ""}};
  };
  // Both source rows find the same table row by the amount 5. The first sets the payer to "新", and
  // the second, being empty, leaves it. Execute counts the source rows handled, 2, although one
  // table row exists.
  EXPECT_EQ(copier.Execute(), 2);
  EXPECT_EQ(UnitRows("0001"), (std::vector<std::string>{"新/5.0000"}));
  EXPECT_EQ(copier.Cells[1].Source, "C");
  EXPECT_FALSE(copier.Cells[1].Key);
}

TEST_F(InitPlanRunTest, AValueWiderThanItsCellIsRefusedBeforeAnyRowIsWritten) {
  // The payer cell A3 holds 20 bytes: ten double-byte characters fit,
  // eleven do not, whichever row they stand in.
  const std::string fits(20, 'x');
  const std::string wide = "一二三四五六七八九十百";
  analysis::TinitplaDataPlan_FixRows plan;
  plan.When = 1 << analysis::WManual;
  plan.Cells = {"A3", "B3"};
  // The value that is too wide stands in the second row on purpose. If widths were checked while
  // writing, the first row would already be in the table when the error is raised.
  plan.Rows = {{fits, "1"}, {wide, "2"}};
  analysis::TInitPlanRun run{*calc, Report("MX"), booktest::BookPeriod, "0001", "甲厂", "0", {}};
  try {
    plan.FillRows(run);
    ADD_FAILURE() << "a value too wide was written";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(std::string(e.what()),
              "单位0001(甲厂)在报表MX(纳税明细)的表元A3中的值超过了表元宽度(20字节),"
              "没有写入任何数据!");
  }
  EXPECT_TRUE(UnitRows("0001").empty());

  // Ten double-byte characters take exactly 20 bytes, so the limit itself is allowed. The same run
  // object is used again after the failure.
  plan.Rows = {{fits, "1"}, {"一二三四五六七八九十", "2"}};
  EXPECT_EQ(plan.FillRows(run), 2);
  EXPECT_EQ(UnitRows("0001"),
            (std::vector<std::string>{fits + "/1.0000", "一二三四五六七八九十/2.0000"}));
}

TEST_F(InitPlanRunTest, CodeGroupPlansAddTheCodesTheUnitLacks) {
  struct Case {
    bool byFilter;
    const char *filter;
    bool leavesOnly;
    std::vector<std::string> chosen;
    std::vector<std::string> added;
  };
  // With leaves alone, 01 is dropped because it has children. A chosen list is written in the
  // order of the code table: 02, 01, 02, 99 becomes 01, 02, without the double and the unknown 99.
  // The filter compares codes as strings, so both "0102" and "02" come after "0101".
  const Case cases[] = {
      {true, "", true, {}, {"0101", "0102", "02"}},
      {true, "", false, {}, {"01", "0101", "0102", "02"}},
      {false, "", false, {"02", "01", "02", "99"}, {"01", "02"}},
      {true, "%CODE%>\"0101\"", false, {}, {"0102", "02"}},
  };
  int unit = 0;
  for (const Case &c : cases) {
    // Each case gets a unit of its own, C1 to C4, so that rows added by one case do not count as
    // present in the next.
    const std::string unitId = "C" + std::to_string(++unit);
    analysis::TinitplaDataPlan_CODEGROUP plan;
    plan.CellId = 1; // A3
    plan.SltByExp = c.byFilter;
    plan.Filter = c.filter;
    plan.LeafOnly = c.leavesOnly;
    plan.Codes = c.chosen;
    analysis::TInitPlanRun run{*calc, Report("MX"), booktest::BookPeriod, unitId, "", "0", {}};
    EXPECT_EQ(plan.FillRows(run), static_cast<int>(c.added.size())) << c.filter;
    // A second run finds every code present.
    EXPECT_EQ(plan.FillRows(run), 0);
    std::vector<std::string> codes;
    for (const std::string &row : UnitRows(unitId))
      codes.push_back(row.substr(0, row.find('/')));
    EXPECT_EQ(codes, c.added) << c.filter;
  }
  // A plan without a cell adds nothing and raises nothing; its description says that the cell is
  // missing.
  analysis::TinitplaDataPlan_CODEGROUP none;
  analysis::TInitPlanRun run{*calc, Report("MX"), booktest::BookPeriod, "C9", "", "0", {}};
  EXPECT_EQ(none.FillRows(run), 0);
  EXPECT_EQ(none.Description(), analysis::NoCodeCellText);
  // Description needs the report to turn cell id 1 into the name A3.
  none.Report = &Report("MX");
  none.CellId = 1;
  none.Codes = {"02"};
  EXPECT_EQ(none.Description(), "添加由A3指定的选定的:02等代码。");
}

TEST_F(InitPlanRunTest, OtherTablePlansCopyAnotherUnitsRowsMergedByTheirKeys) {
  // The source: unit 0002's rows of the same table.
  analysis::TinitplaDataPlan_FixRows typed;
  typed.Cells = {"A3", "B3"};
  // The payer x appears twice. Copied by the key A3, its amounts are added, 3 + 4 = 7, so three
  // source rows become two rows in the target.
  typed.Rows = {{"x", "3"}, {"x", "4"}, {"y", "1"}};
  analysis::TInitPlanRun source{*calc, Report("MX"), booktest::BookPeriod, "0002", "乙厂", "0", {}};
  ASSERT_EQ(typed.FillRows(source), 3);

  analysis::TinitplaDataPlan_othertable plan;
  plan.When = 1 << analysis::WManual;
  plan.OtherRpt = "MX";
  // SrcId is a formula, so a fixed unit has to be written as a quoted string inside the text.
  plan.SrcId = "\"0002\"";
  plan.Cells = {"*A3>A3", "B3>B3"};
  analysis::TInitPlanRun run{*calc, Report("MX"), booktest::BookPeriod, "0001", "甲厂", "0", {}};
  EXPECT_EQ(plan.FillRows(run), 2);
  EXPECT_EQ(UnitRows("0001"), (std::vector<std::string>{"x/7.0000", "y/1.0000"}));
  // A second run finds its rows by their keys and updates them.
  EXPECT_EQ(plan.FillRows(run), 2);
  EXPECT_EQ(UnitRows("0001").size(), 2u);

  // The filter picks the source rows; ID() stands for the unit the rows
  // are for, as a constant.
  const std::pair<const char *, int> filters[] = {
      {"(B3>1) & (ID()=\"0001\")", 1}, {"ID()=\"0002\"", 0}, {"B3<2", 1}};
  for (const auto &[filter, rows] : filters) {
    plan.SltExp = filter;
    EXPECT_EQ(plan.FillRows(run), rows) << filter;
  }
  // Running the plan again and again has replaced the amounts and not added to them: x is still 7.
  EXPECT_EQ(UnitRows("0001"), (std::vector<std::string>{"x/7.0000", "y/1.0000"}));

  // A table the task does not have, or a related task not installed, gives
  // no rows; a stored name never leaves the task's folder.
  for (const char *other : {"NOSUCH", "..\\MX"}) {
    analysis::TinitplaDataPlan_othertable none = plan;
    // The last filter is still in the copied plan. It is cleared so that the zero comes from the
    // table name and not from the filter.
    none.SltExp.clear();
    none.OtherRpt = other;
    EXPECT_EQ(none.FillRows(run), 0) << other;
  }
  analysis::TinitplaDataPlan_othertable related = plan;
  related.OtherTask = "NOTINSTALLED";
  EXPECT_EQ(related.FillRows(run), 0);
}

TEST_F(InitPlanRunTest, OtherTablePlansReadTheirPeriodAndDescribeThemselves) {
  analysis::TInitPlanRun run{*calc, Report("MX"), booktest::BookPeriod, "0001", "甲厂", "0", {}};
  // A number counts months from the book's period and crosses the year: -1 gives December 2023 and
  // -12 January 2023. An empty formula means the same period. A quoted string is taken as it is,
  // and "2004" is filled up with "-" to eight characters.
  struct Case {
    const char *formula;
    const char *period;
  } cases[] = {
      {"", booktest::BookPeriod}, {"-1", "202312--"},           {"-12", "202301--"},
      {"1", "202402--"},          {"\"200401--\"", "200401--"}, {"\"2004\"", "2004----"},
  };
  analysis::TinitplaDataPlan_othertable plan;
  for (const Case &c : cases) {
    plan.FromBbq = c.formula;
    EXPECT_EQ(plan.SourceBbq(run), c.period) << c.formula;
  }

  plan.FromBbq.clear();
  // Empty fields read as this task, this table and this period. A negative number is shown as
  // periods back ("上"), a positive one as periods ahead ("下"), without the sign.
  EXPECT_EQ(plan.Description(), "从本任务本表的本期数据添加.");
  plan.OtherRpt = "B2";
  plan.FromBbq = "-1";
  EXPECT_EQ(plan.Description(), "从本任务报表:B2的上1期数据添加.");
  plan.OtherTask = "GS";
  plan.FromBbq = "2";
  EXPECT_EQ(plan.Description(), "从关联任务:GS报表:B2的下2期数据添加.");
  EXPECT_EQ(analysis::RelativeBbqText("200401--"), "报表期:200401--");

  // The stored text comes back whole.
  plan.When = (1 << analysis::wNewUser) | (1 << analysis::WManual);
  plan.SrcId = "*";
  // The slash in the filter and the stars and ">" in the pairs are the characters at risk when the
  // text is stored and read back.
  plan.SltExp = "B3>1/2";
  plan.Cells = {"*C3>A3", "D3>C3"};
  analysis::InstallInitPlans();
  analysis::TinitplaDataPlans plans;
  ASSERT_NE(plans.AddFromText(plan.SaveToText()), nullptr);
  const auto &read = dynamic_cast<analysis::TinitplaDataPlan_othertable &>(plans.PlanAt(0));
  EXPECT_EQ(read.SaveToText(), plan.SaveToText());
  EXPECT_EQ(read.Cells, plan.Cells);
  EXPECT_EQ(read.SltExp, "B3>1/2");
}

} // namespace
