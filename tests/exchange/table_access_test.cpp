// A report table through ITable, IFields and IField.
#include "exchange/access/table_access.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/exchange/access_fixture.h"

namespace exchangetest {
namespace {

// Field objects are fetched once and then follow the table: they read and write whichever record
// it stands on, so moving the table changes what they return.
TEST(TableAccess, ReportTablesAreWalkedReadAndWrittenByFieldAndPosition) {
  AccessSession session(AccessTask());
  taskmodel::TRpDataset *zb = session.Access().GetReportByName("ZB")->GetData()->GetTable();
  ASSERT_NE(zb, nullptr);
  exchange::TRpTable table(*zb);
  // The index puts the records in key order, so First lands on unit 0001. Scopes need it too.
  table.SetTag(taskmodel::MainIndexTag);
  table.First();
  ASSERT_FALSE(table.Eof());
  exchange::IFields &fields = *table.GetFields();
  exchange::IField *income = fields.FieldByName("B2");
  exchange::IField *note = fields.FieldByName("B3");
  ASSERT_NE(income, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(fields.FieldByName("b2"), nullptr) << "names keep their case";
  // Positions run from 0 to the count less one; the count itself gives null and no exception.
  EXPECT_EQ(fields.GetField(fields.GetCount()), nullptr);
  EXPECT_EQ(fields.GetField(0)->GetName(), "BBQ");

  // BBQ is at position 0 and USERID at 2, so both unit rows expect the same text. Reading 100.5 as
  // an integer rounds it up to 101 instead of cutting it to 100.
  struct Case {
    const char *what;
    std::string got, want;
  } cases[] = {
      {"first unit", table.GetFieldText("USERID"), "0001"},
      {"field at position 2", table.GetFieldTextAt(2), "0001"},
      {"number", income->GetAsString(), "100.5"},
      {"integer", std::to_string(income->GetAsInteger()), "101"},
      {"type", std::string(1, static_cast<char>(income->GetFieldType())), "N"},
      {"decimals", std::to_string(income->GetDecimals()), "2"},
      {"GBK text", note->GetAsString(), "甲的备注"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;

  income->SetAsFloat(12.5L);
  note->SetAsString("改过");
  // Both moves return the signed number of records passed. Leaving the record and coming back
  // shows that the new values were stored in it.
  EXPECT_EQ(table.Next(), 1);
  EXPECT_EQ(table.Prior(), -1);
  EXPECT_EQ(income->GetAsString(), "12.5");
  EXPECT_EQ(note->GetAsString(), "改过");

  // A scope keeps the walk inside a period; an empty bound removes it.
  table.SetScope(AccessPeriod2, AccessPeriod2);
  table.First();
  EXPECT_TRUE(table.Eof()) << "no ZB records in the second period";
  table.SetScope(AccessPeriod1, "");
  table.First();
  EXPECT_FALSE(table.Eof());
  EXPECT_TRUE(table.Seek(AccessPeriod1));
  table.SetTag("");
  // With no index chosen there is no key order for the bounds to apply to.
  EXPECT_THROW(table.SetScope("a", "b"), rtl::Exception);
}

} // namespace
} // namespace exchangetest
