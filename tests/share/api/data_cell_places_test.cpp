/*
 * Checks two helpers against a small 3 by 3 report: one finds the first data row and the first
 * data column, the other checks the text of a cell mapping. Each test builds its own PlacesTask,
 * so cells relabelled in one do not reach the other. The mapping check returns its message and
 * also hands it to a callback, and the test compares both.
 */
#include "taskmodel/task_tools/data_cell_places.h"

#include <gtest/gtest.h>

#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace taskmodel {
namespace {

// R1 of a task: row 1 the label A1, number B1, text C1; row 2 the integer
// A2, the label B2, number C2; row 3 labels only.
struct PlacesTask {
  TTask task;
  // Points into the loader whose ownership moves to task.DataReports, so it is good only while the
  // task keeps that entry.
  TReport *report = nullptr;
  PlacesTask() {
    auto owned = std::make_unique<TFileTaskReport>(task);
    report = &owned->Report();
    report->Name = "R1";
    report->SetGridSize(3, 3);
    constexpr std::uint8_t kLabel = 255;
    const std::uint8_t types[2][3] = {{kLabel, dtNumeric, dtChar}, {dtInteger, kLabel, dtNumeric}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        TMainCell *main = report->CellAt(r, c)->MainCell();
        // types has two rows, so r == 2 is tested first and types[2] is never read.
        if (r == 2 || types[r][c] == kLabel) {
          main->Kind = ckText;
          main->Data.reset();
          main->Text = "label";
        } else {
          main->Kind = ckData;
          main->DataCell()->DataType = types[r][c];
          main->DataCell()->Len = 10;
        }
      }
    report->AfterLoad();
    task.DataReports.Add("R1", std::move(owned));
  }
};

TEST(DataCellPlaces, TheFirstDataRowAndColumnAreFoundApart) {
  PlacesTask t;
  // No grid position is -7, so a result left untouched can be told from a found one.
  int row = -7, col = -7;
  FirstDataCellRowCol(*t.report, row, col);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0); // A2, a row below the first data row
  // Row 3 holds labels already, so relabelling the first two rows leaves no data cell.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) {
      TMainCell *main = t.report->CellAt(r, c)->MainCell();
      main->Kind = ckText;
      main->Data.reset();
    }
  row = col = -7;
  FirstDataCellRowCol(*t.report, row, col);
  EXPECT_EQ(row, -7);
  EXPECT_EQ(col, -7);
}

TEST(DataCellPlaces, CellMappingsNameDataCellsOfTheirReport) {
  PlacesTask t;
  // The message names the first cell that fails: B1:C2 covers the label B2, and numeric refuses
  // the text cell C1 but takes the integer A2.
  const struct {
    const char *text;
    bool numeric;
    std::string message;
  } cases[] = {
      {"R1=B1,C1", false, ""},
      {" r1 =B1:C1,A2", false, ""},
      {"R1=B1,A2,C2", true, ""},
      {"R1=B1:C2", false, "R1=B1:C2定义非法:B2"},
      {"R1=A1:B2,C1", false, "R1=A1:B2,C1定义非法:A1"},
      {"R1=B1,C1", true, "R1=B1,C1定义非法:C1"},
      {"R1=B1,Z9", false, "R1=B1,Z9定义非法:Z9"},
      {"R1=B1,R2->B1", false, "R1=B1,R2->B1定义非法:R2->B1"},
      {"R1=X1:Y1", false, "表元对应设置:X1:Y1X1:Y1定义非法!"},
      {"R2=B1", false, MappingReportMissingText},
      {" =B1", false, MappingReportMissingText},
  };
  for (const auto &c : cases) {
    std::vector<std::string> shown;
    const std::string message = CheckCellMappingText(
        t.task, c.text, c.numeric, [&](const std::string &text) { shown.push_back(text); });
    EXPECT_EQ(message, c.message) << c.text;
    EXPECT_EQ(shown,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.text;
  }
}

} // namespace
} // namespace taskmodel
