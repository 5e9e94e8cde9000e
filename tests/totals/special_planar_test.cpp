// The indicator pivot's rules: the unit columns it adds and the write-back
// of edited values into the returns of the current period.
#include "totals/indicators/special_planar.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/tempzb_list.h"

namespace {

std::vector<std::string> PivotNames(const std::vector<analysis::TQueryListColumn> &columns) {
  std::vector<std::string> names;
  for (const auto &column : columns)
    names.push_back(column.Name);
  return names;
}

TEST(SpecialPlanarColumns, UnitColumnsGoInFrontWhereMissing) {
  using Names = std::vector<std::string>;
  const struct {
    Names given, want;
  } cases[] = {
      {{"FIX->B2"}, {"ID()", "Name()", "FIX->B2"}},
      {{"FIX->B2", "id()"}, {"Name()", "FIX->B2", "id()"}},
      {{"NAME()", "FIX->B2"}, {"ID()", "NAME()", "FIX->B2"}},
      {{"ID()", "Name()"}, {"ID()", "Name()"}},
  };
  for (const auto &c : cases) {
    std::vector<analysis::TQueryListColumn> columns;
    for (const std::string &name : c.given)
      columns.push_back({name, name, 0});
    EXPECT_EQ(PivotNames(totals::PivotColumns(columns)), c.want) << c.given.front();
  }
  EXPECT_EQ(totals::PivotColumns({{"FIX->B2", "收入", 0}})[1].Caption, "单位名称");
}

class SpecialPlanarTest : public totalstest::TListTaskTest {
protected:
  std::string Name(const std::string &code) {
    for (auto &f : testsupport::DbfPeerRecords("dbf", fs::ToNative(host->Table("UL").FileName())))
      if (f.size() > 6 && f[0] == listtest::kListPeriod && f[1] == code)
        return f.back();
    return {};
  }
};

TEST_F(SpecialPlanarTest, EditedValuesReachTheCurrentPeriodsReturns) {
  // Income and head count with the unit columns, as the pivot shows them.
  calc::TCalcReport &pivot = totalstest::MakeTempzbUnitList(
      *host, totals::PivotColumns({{"FIX->B2", "收入", 0}, {"FIX->B3", "人数", 0}}));
  pivot.IsPivotReport = true;
  taskmodel::TRpDataset &rows = host->calc->Tables().TableOf(pivot)->Table();
  const std::string name = Name("E1");
  for (rows.First(); !rows.Eof(); rows.Next())
    if (rows.GetFieldText("A2") == "E1")
      taskmodel::RewriteCurrentRecord(rows, [&] {
        rows.SetFieldText("B2", "不写回");
        rows.SetFieldText("C2", "777.5");
        rows.SetFieldText("D2", "9");
      });
  // A row of a unit the period lacks is passed over.
  rows.AppendStart(true);
  rows.SetFieldText("BBQ", taskmodel::TemplateBbq);
  rows.SetFieldText("USERID", taskmodel::TemplateUnitId);
  rows.SetFieldText("A2", "X9");
  rows.SetFieldText("C2", "1");
  rows.Post();
  const std::vector<std::string> other = Fix("E2");

  host->task->Options().InProtect = true;
  EXPECT_THROW(totals::WritePivotBack(*host->calc, pivot, rows), rtl::Exception);
  EXPECT_EQ(Fix("E1"), (std::vector<std::string>{"10.5000", "6.0000"}));
  host->task->Options().InProtect = false;

  totals::WritePivotBack(*host->calc, pivot, rows);
  EXPECT_EQ(Fix("E1"), (std::vector<std::string>{"777.5000", "9.0000"}));
  EXPECT_EQ(Fix("E2"), other);
  EXPECT_TRUE(Fix("X9").empty());
  // The name column resolves to no cell of the returns.
  EXPECT_EQ(Name("E1"), name);
}

} // namespace
