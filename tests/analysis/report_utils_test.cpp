// The shared report routines: report-type words, file names, rectangles,
// the same period each year and the head of a report file.
#include "analysis/sheets/report_utils.h"

#include <gtest/gtest.h>

#include <fstream>

#include "analysis/filters/filter_option.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ReportUtils, WordsNamesAndRectangles) {
  // A word that is not recognised gives 0, the same as "basic". Case matters: "RpType_View" is 8,
  // but "RPType_View" falls back to 0.
  const std::pair<const char *, int> words[] = {{"basic", 0},       {"Basic", 0},
                                                {"planar", 1},      {"xxb", 4},
                                                {"RpType_View", 8}, {"RPType_View", 0}};
  for (const auto &[word, kind] : words)
    EXPECT_EQ(analysis::ReportTypeOfName(word), kind) << word;
  EXPECT_TRUE(analysis::IsDataReportKind(1));
  EXPECT_FALSE(analysis::IsDataReportKind(2));
  EXPECT_TRUE(analysis::IsStatReportKind(6));

  // Each unsuitable character, the blank included, becomes one underscore, so the length in
  // characters is kept.
  EXPECT_EQ(analysis::SafeFileName("a/b\\c d:e*f?g|h\"i<j>k"), "a_b_c_d_e_f_g_h_i_j_k");
  EXPECT_EQ(analysis::SafeFileName("报表|汇总"), "报表_汇总");
  EXPECT_TRUE(analysis::IsSafeFileName("报表一"));
  EXPECT_FALSE(analysis::IsSafeFileName("a b"));

  // The fields are left, top, right, bottom, and the edges count as inside. PointInCellRect takes
  // x first, while CellInRange takes the row first: row 10 lies within 10 to 24, row 25 does not.
  const taskmodel::TRect item{0, 10, 200, 24};
  EXPECT_TRUE(analysis::PointInCellRect(199, 24, item));
  EXPECT_FALSE(analysis::PointInCellRect(201, 12, item));
  EXPECT_TRUE(analysis::CellInRange(10, 0, item));
  EXPECT_FALSE(analysis::CellInRange(25, 0, item));
}

TEST(ReportUtils, SamePeriodEachYearAndFileHeads) {
  analysis::TPeriodEnv env;
  env.Kind = 2; // quarters
  env.Current = "200802--";
  // The current period is the second quarter, so only entries ending in 02 are kept, in list order
  // and including the current one.
  env.List = {"200701--", "200702--", "200802--", "200901--"};
  EXPECT_EQ(analysis::SamePeriodEachYear(env), (std::vector<std::string>{"200702--", "200802--"}));
  env.Kind = 0;
  EXPECT_TRUE(analysis::SamePeriodEachYear(env).empty());

  testsupport::TempDir dir;
  const std::string path = (dir.path() / "X.RPF").string();
  {
    std::ofstream out(path, std::ios::binary);
    // The length is given explicitly because the text contains zero bytes, which would otherwise
    // end it after NAME.
    out.write("NAME\0\1\0\0\0\x15", 10); // type code 5 with a high flag bit
  }
  int kind = -1;
  EXPECT_TRUE(analysis::PeekRpfKind(path, kind));
  // With the flag bit masked off 0x15, type code 5 remains, and it is reported as kind 3.
  EXPECT_EQ(kind, 3);
  EXPECT_FALSE(analysis::PeekRpfKind(path + ".missing", kind));
  {
    // Opening without append truncates the file, so only these seven bytes remain. The inner block
    // closes the stream before the file is read.
    std::ofstream out(path, std::ios::binary);
    out.write("NAME\0\1\0", 7);
  }
  EXPECT_FALSE(analysis::PeekRpfKind(path, kind)) << "a short head";
}

// Every byte 6 units wide, every line 14 high.
class UtilsFixedMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 14; }
};

TEST(ReportUtils, FontsLinesAndHeadCells) {
  const taskmodel::TCellFont plain{9, 0, 0, "宋体"};
  // The third field differs and the fonts still count as the same; style, size and face name each
  // make a difference.
  EXPECT_TRUE(analysis::SameFont(plain, {9, 0, 0xFF, "宋体"}));
  EXPECT_FALSE(analysis::SameFont(plain, {9, taskmodel::fsBold, 0, "宋体"}));
  EXPECT_FALSE(analysis::SameFont(plain, {10, 0, 0, "宋体"}));
  EXPECT_FALSE(analysis::SameFont(plain, {9, 0, 0, "黑体"}));

  const UtilsFixedMeasure measure;
  // Three bytes at 6 units make 18, plus a padding of 4.
  EXPECT_EQ(analysis::TextWidthPadded(measure, plain, "abc"), 22);
  // Empty text still needs the padding of 4: it fits one line at width 4 and takes two at width 2.
  // Width 0 gives one line and is not divided by.
  const std::pair<int, int> lines[] = {{4, 1}, {100, 1}, {2, 2}, {0, 1}};
  for (const auto &[width, count] : lines)
    EXPECT_EQ(analysis::LineCount(measure, plain, "", width), count) << width;
  // The padded width of 22 over 10 is rounded up to 3 lines.
  EXPECT_EQ(analysis::LineCount(measure, plain, "abc", 10), 3);

  taskmodel::TReport report(nullptr);
  report.SetGridSize(2, 3);
  // A report without head cells yields null, so callers have to check the result.
  EXPECT_EQ(analysis::LargestFontCell(report), nullptr);
  const taskmodel::TCellFont small{12, 0, 0, "宋体"}, big{20, 0, 0, "宋体"};
  report.Labels().AddTitleCell("一", 0, &small, true, measure);
  report.Labels().AddTitleCell("二", 0, &big, true, measure);
  report.Labels().AddTitleCell("三", 0, &big, false, measure);
  taskmodel::THeadMainCell *largest = analysis::LargestFontCell(report);
  ASSERT_NE(largest, nullptr);
  // "二" and "三" have the same font size; the one added first is returned.
  EXPECT_EQ(largest->Text, "二");

  const int width = largest->Rect.Right - largest->Rect.Left;
  // The spare room is what the columns leave beside the cell. Alignment 1 shifts the cell by all
  // of it, to the right edge, and alignment 2 by half, to the centre.
  const int spare = report.Geometry().StoredColWidthSum() - width;
  analysis::SetCellHorzAlign(*largest, 1);
  EXPECT_EQ(largest->HoriAlignOption, 2);
  EXPECT_EQ(largest->Rect.Left, report.GridOriginX + spare);
  analysis::SetCellHorzAlign(*largest, 7); // only moves
  EXPECT_EQ(largest->HoriAlignOption, 2);
  analysis::SetCellHorzAlign(*largest, 2);
  EXPECT_EQ(largest->Rect.Left, report.GridOriginX + spare / 2);
  // Left and right edges move together, so aligning never resizes the cell.
  EXPECT_EQ(largest->Rect.Right - largest->Rect.Left, width);
}

} // namespace
