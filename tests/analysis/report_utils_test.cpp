// The shared report routines: report-type words, file names, rectangles,
// the same period each year and the head of a report file.
#include "analysis/report_utils.h"

#include <gtest/gtest.h>

#include <fstream>

#include "analysis/filter_option.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ReportUtils, WordsNamesAndRectangles) {
  const std::pair<const char *, int> words[] = {{"basic", 0},       {"Basic", 0},
                                                {"planar", 1},      {"xxb", 4},
                                                {"RpType_View", 8}, {"RPType_View", 0}};
  for (const auto &[word, kind] : words)
    EXPECT_EQ(analysis::ReportTypeOfName(word), kind) << word;
  EXPECT_TRUE(analysis::IsDataReportKind(1));
  EXPECT_FALSE(analysis::IsDataReportKind(2));
  EXPECT_TRUE(analysis::IsStatReportKind(6));

  EXPECT_EQ(analysis::SafeFileName("a/b\\c d:e*f?g|h\"i<j>k"), "a_b_c_d_e_f_g_h_i_j_k");
  EXPECT_EQ(analysis::SafeFileName("报表|汇总"), "报表_汇总");
  EXPECT_TRUE(analysis::IsSafeFileName("报表一"));
  EXPECT_FALSE(analysis::IsSafeFileName("a b"));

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
  env.List = {"200701--", "200702--", "200802--", "200901--"};
  EXPECT_EQ(analysis::SamePeriodEachYear(env), (std::vector<std::string>{"200702--", "200802--"}));
  env.Kind = 0;
  EXPECT_TRUE(analysis::SamePeriodEachYear(env).empty());

  testsupport::TempDir dir;
  const std::string path = (dir.path() / "X.RPF").string();
  {
    std::ofstream out(path, std::ios::binary);
    out.write("NAME\0\1\0\0\0\x15", 10); // type code 5 with a high flag bit
  }
  int kind = -1;
  EXPECT_TRUE(analysis::PeekRpfKind(path, kind));
  EXPECT_EQ(kind, 3);
  EXPECT_FALSE(analysis::PeekRpfKind(path + ".missing", kind));
  {
    std::ofstream out(path, std::ios::binary);
    out.write("NAME\0\1\0", 7);
  }
  EXPECT_FALSE(analysis::PeekRpfKind(path, kind)) << "a short head";
}

} // namespace
