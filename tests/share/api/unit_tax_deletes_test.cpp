/*
 * Checks that TDeleteTax takes units out of the tax office tables and same-unit lists that belong
 * to them while the main unit list keeps its records. The path runs from record number to unit,
 * from the unit's flags to its offices, and from a set or office name to further same-unit lists.
 * A fake answers the questions about flags and tables, so only the deleting itself runs against
 * tables on disk.
 */
#include "taskmodel/units/unit_tax_deletes.h"

#include <gtest/gtest.h>

#include <map>

#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/unit_records.h"
#include "tests/taskmodel/tables/report_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using namespace tabletest;

constexpr int kTaxWidth = 4;

class TaxDeleteFakeTables : public ITaxRecordTables {
public:
  std::map<std::string, std::string> Flags; // by unit code
  std::map<std::string, std::vector<TRpDataset *>> SameSets, Offices;
  // Reads the unit code from the table's current record, so the deleter must stand on a unit
  // before it asks for its flags.
  std::string TaxOfficeFlags(TRpDataset &unitTable) override {
    return Flags[unitTable.GetFieldText("USERID")];
  }
  std::vector<TRpDataset *> SameUnitTables(const std::string &set) override {
    return SameSets[set];
  }
  std::vector<TRpDataset *> TaxOfficeTables(const std::string &office) override {
    return Offices[office];
  }
};

TEST(UnitTaxDeletes, FlagsTextsArePaddedOnTheLeft) {
  EXPECT_EQ(TaxOfficesOfFlags("1"), std::vector<std::string>{"地税"});
  // The three places stand for 外税, 国税 and 地税 in that order, so 110 sets the first two, and 1 is
  // read as 001.
  EXPECT_EQ(TaxOfficesOfFlags("110"), (std::vector<std::string>{"外税", "国税"}));
  EXPECT_TRUE(TaxOfficesOfFlags("").empty());
}

TEST(UnitTaxDeletes, UnitsLeaveTheirOfficesAndSameUnitSets) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TableTask task;
  auto units = MakeReport(task, "UNITS", rkFixed, {{dtChar, 4, 0}});
  auto r1 = MakeReport(task, "R1", rkFixed, {{dtChar, 4, 0}});
  // The main unit list, R1 of each office, and the unit lists of the
  // same-unit sets S1 (of "main") and S2 (of "国税"); A and B in two periods.
  std::map<std::string, std::unique_ptr<TReportTable>> tables;
  for (const char *set : {"main", "S1", "S2", "外税", "国税", "地税"}) {
    TReport &report = std::string(set) == "main" || set[0] == 'S' ? *units : *r1;
    auto &table = tables[set] =
        std::make_unique<TReportTable>(report, engine, TReportTableOptions{kTaxWidth});
    table->Open(dir.file("data") + "\\" + set + "\\" + report.Name + ".dbf");
    for (const char *bbq : {"202401--", "202403--"})
      for (const char *id : {"A", "B"}) {
        report.RecordChanged = true;
        table->SaveRecord({bbq, id, "0", "", ""});
      }
  }
  TaxDeleteFakeTables fake;
  fake.Flags = {{"A", "1"}, {"B", "110"}};
  fake.SameSets["main"] = {&tables["S1"]->Table()};
  fake.SameSets["国税"] = {&tables["S2"]->Table()};
  for (const char *office : {"外税", "国税", "地税"})
    fake.Offices[office] = {&tables[office]->Table()};

  TRpDataset &unitTable = tables["main"]->Table();
  unitTable.GotoRecNo(2);
  TDeleteTax deleter(unitTable, fake, kTaxWidth, Pro_Type_month);
  int steps = 0;
  deleter.OnStep = [&](int, int count) {
    EXPECT_EQ(count, 3);
    ++steps;
  };
  // A of January, B of March, and a number that names no record.
  deleter.Run({1, 4, 99});
  // Number 99 lies beyond the four records, yet it still counts as a step.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(unitTable.RecordNumber(), 2);

  auto remaining = [&](const char *set) {
    // Each entry is the unit code and the month's last digit: A in 202403-- reads A3.
    std::string keys;
    TRpDataset &t = tables[set]->Table();
    for (t.GoTop(); !t.AtEnd(); t.NextRecord())
      keys += t.GetFieldText("USERID") + t.GetFieldText("BBQ").substr(5, 1) + " ";
    return keys;
  };
  // Same-unit lists lose a unit in both periods, although only one was chosen: S1 loses A and B,
  // S2 only B. The office tables below lose just the chosen period.
  EXPECT_EQ(remaining("S1"), "");
  EXPECT_EQ(remaining("S2"), "A1 A3 ");
  EXPECT_EQ(remaining("地税"), "B1 A3 B3 ");
  EXPECT_EQ(remaining("国税"), "A1 B1 A3 ");
  EXPECT_EQ(remaining("外税"), "A1 B1 A3 ");
  EXPECT_EQ(remaining("main"), "A1 B1 A3 B3 ");
}

} // namespace
} // namespace taskmodel
