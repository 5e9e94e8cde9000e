#include "taskmodel/cells/report_cell_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "taskmodel/reports/report.h"

namespace taskmodel {
namespace {

class CellStoreFakeTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

TEST(ReportCellStore, FreedCellsAreReusedAndCellsMayOutliveTheirReport) {
  CellStoreFakeTask task;
  auto report = std::make_unique<TReport>(&task);
  report->SetGridSize(3, 4);
  std::set<const void *> cells;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      TMainCell *main = report->CellAt(r, c)->MainCell();
      EXPECT_TRUE(cells.insert(main).second);
      EXPECT_TRUE(cells.insert(main->DataCell()).second);
    }

  // A data cell made again takes the memory of the one just freed.
  TMainCell *main = report->CellAt(1, 1)->MainCell();
  const void *before = main->DataCell();
  main->Data.reset();
  EXPECT_EQ(main->DataCell(), before);

  // A new grid frees the old cells; the new ones take their memory.
  report->SetGridSize(3, 4);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(cells.count(report->CellAt(r, c)->MainCell()), 1u) << r << "," << c;

  // A data cell taken out of the report stays whole after the report is
  // gone, and one made without a report comes from the heap.
  TDataCell *data = report->CellAt(2, 3)->MainCell()->DataCell();
  data->FormulaZz = "A1+B1+C1+D1 kept longer than a short string";
  std::unique_ptr<TDataCell> kept(std::move(report->CellAt(2, 3)->MainCell()->Data));
  report->AfterLoad();
  report.reset();
  EXPECT_EQ(kept->FormulaZz, "A1+B1+C1+D1 kept longer than a short string");
  kept->ValueText = "12";
  kept.reset();
  auto lone = std::make_unique<TDataCell>(nullptr);
  lone->ValueText = "3";
  EXPECT_EQ(lone->Value(), "3");
}

TEST(ReportCellStore, AClosedReportLeavesItsMemoryToTheNextOne) {
  // Memory given back to the system would be faulted in again page by page.
  CellStoreFakeTask task;
  auto first = std::make_unique<TReport>(&task);
  first->SetGridSize(2, 2);
  const void *cell = first->CellAt(0, 0);
  first.reset();
  TReport next(&task);
  next.SetGridSize(2, 2);
  EXPECT_EQ(next.CellAt(0, 0), cell);
}

} // namespace
} // namespace taskmodel
