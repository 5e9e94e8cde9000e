// The demo task in the workbook: a value typed on one report reaches the
// reports whose formulas read it when the unit's return is posted.
#include <gtest/gtest.h>

#include "samples/builder/task_builder.h"
#include "tests/sheet/book_fixture.h"

namespace sheet {
namespace {

class BookDemoPostingTest : public booktest::BookFixture {
protected:
  BookDemoPostingTest() : BookFixture(samples::builder::DemoTask()) {}

  double Number(const std::string &report, const char *cell) {
    const std::string text = Value(report, cell);
    return text.empty() ? 0 : std::stod(text);
  }

  samples::builder::BuiltTask demo = samples::builder::DemoTask();
};

TEST_F(BookDemoPostingTest, IncomeTaxTypedOnTheIncomeStatementReachesTheTaxReport) {
  const std::string period = demo.periods.back();
  const samples::builder::BuiltUnit &firm = demo.units[1];
  const samples::builder::BuiltUnit &other = demo.units[2];
  book->GoToUnit(period, firm.code, firm.btype, firm.parent);
  book->ShowReport(&Report("LRB"));
  // 企业所得税 (B3) is LRB->B7; 税收合计 (B6) adds it up with the others.
  const double tax = Number("NSB", "B3");
  const double total = Number("NSB", "B6");
  ASSERT_EQ(tax, Number("LRB", "B7"));
  ASSERT_GT(total, tax);

  Type("LRB", "B7", "50000");
  book->PostChanges(false, false);
  EXPECT_EQ(Number("NSB", "B3"), 50000);
  EXPECT_EQ(Number("NSB", "B6"), total - tax + 50000);

  // Stored, not only shown: another unit and back reads it from the table.
  book->GoToUnit(period, other.code, other.btype, other.parent);
  EXPECT_NE(Number("NSB", "B3"), 50000);
  book->GoToUnit(period, firm.code, firm.btype, firm.parent);
  EXPECT_EQ(Number("NSB", "B3"), 50000);
  EXPECT_EQ(Number("NSB", "B6"), total - tax + 50000);
}

} // namespace
} // namespace sheet
