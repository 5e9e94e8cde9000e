/*
 * Checks the buffer that supplies cell values from earlier periods. References such as "@-1A1" are
 * registered first, since they decide which cells and offsets are loaded; LoadPriorValues then
 * fills them for one unit and period from the table, and PriorValue hands them out by cell and
 * offset. The table holds January and February of one unit.
 */
#include "taskmodel/tables/report_prior_values.h"

#include <gtest/gtest.h>

#include "taskmodel/text/period_codes.h"
#include "tests/taskmodel/tables/report_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using namespace tabletest;

TEST(ReportPriorValues, EachOffsetTakesTheUnitsRecordThatManyPeriodsBack) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TableTask task;
  auto report = MakeReport(task, "R1", rkFixed, {{dtNumeric, 10, 2}, {dtChar, 8, 0}});
  TReportTable table(*report, engine, {4});
  table.Open(dir.file("R1.dbf"));
  for (const auto &[bbq, a, b] : {std::tuple{"202401--", "1", "jan"}, {"202402--", "2", "feb"}}) {
    table.LoadRecord(Unit("U", bbq));
    Fill(*report, {a, b});
    table.SaveRecord(Unit("U", bbq));
  }

  TPriorValueBuffer buffer;
  // A blank after the offset is allowed, and registering the same reference twice still succeeds.
  for (const char *ref : {"@-1A1", "@-2A1", "@-1 B1", "@-1A1"})
    EXPECT_TRUE(buffer.RegisterPriorRef(*report, ref)) << ref;
  // Refused are a reference without an offset, one to a cell that does not exist, and an offset of
  // zero.
  for (const char *ref : {"A1", "@-1ZZ9", "@-0A1"})
    EXPECT_FALSE(buffer.RegisterPriorRef(*report, ref)) << ref;

  TDataCell &a1 = *report->DataCells[0];
  TDataCell &b1 = *report->DataCells[1];
  // The position is set so that the check below can show that loading leaves the table on the same
  // record.
  table.Table().GotoRecNo(1);
  struct Case {
    const char *bbq;
    std::string a1Back1, a1Back2, b1Back1;
  } cases[] = {
      {"202403--", "2", "1", "feb"},
      // Two months before February lies outside the table.
      {"202402--", "1", "NULL", "jan"},
  };
  for (const Case &c : cases) {
    buffer.LoadPriorValues(*report, table.Table(), Unit("U", c.bbq), Pro_Type_month, 4);
    // An assertion, because the next line follows the pointer.
    ASSERT_NE(buffer.PriorValue(a1, 1), nullptr);
    EXPECT_EQ(*buffer.PriorValue(a1, 1), c.a1Back1) << c.bbq;
    EXPECT_EQ(*buffer.PriorValue(a1, 2), c.a1Back2) << c.bbq;
    EXPECT_EQ(*buffer.PriorValue(b1, 1), c.b1Back1) << c.bbq;
  }
  // B1 was registered for one period back only, so there is no value at all, unlike the text
  // "NULL" for a registered offset without a record.
  EXPECT_EQ(buffer.PriorValue(b1, 2), nullptr);
  EXPECT_EQ(table.Table().RecordNumber(), 1);
  buffer.Clear();
  EXPECT_EQ(buffer.PriorValue(a1, 1), nullptr);
}

} // namespace
} // namespace taskmodel
