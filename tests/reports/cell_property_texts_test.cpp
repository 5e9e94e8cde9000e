/*
 * Checks the texts that cell properties are shown as, and which code groups are offered for a
 * field of a given width.
 */
#include "reports/export/cell_property_texts.h"

#include <gtest/gtest.h>

#include "taskmodel/model/model_stream.h"
#include "tests/exchange/access_fixture.h"

namespace {

TEST(CellPropertyTexts, FontLineAndChoices) {
  const taskmodel::TCellFont arial{10, 0, 0, "Arial"};
  EXPECT_EQ(reports::FontToText(&arial), "Arial  10");
  EXPECT_EQ(reports::FontToText(nullptr), "");
  EXPECT_STREQ(reports::DataTypeTexts[7], "OLE文档");
  EXPECT_STREQ(reports::TotalTakingTexts[2], "自动设置");
}

TEST(CellPropertyTexts, CodeGroupsThatFitAWidthInTheDictionarysOrder) {
  samples::builder::BuiltTask spec = exchangetest::AccessTask();
  spec.codeGroups = {
      {"A2", {2}, {{"01", "甲"}}}, {"B6", {3, 3}, {{"001", "乙"}}}, {"C4", {2, 2}, {{"01", "丙"}}}};
  exchangetest::AccessSession session(spec);
  // The level lengths are summed: A2 needs 2, B6 needs 3+3=6 and C4 needs 2+2=4, so B6 drops out
  // at width 4.
  EXPECT_EQ(reports::CodeGroupsForWidth(*session.task, 4), "A2,C4");
  EXPECT_EQ(reports::CodeGroupsForWidth(*session.task, 1), "");
}

} // namespace
