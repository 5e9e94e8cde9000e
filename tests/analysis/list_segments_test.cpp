// The numeric segments of a grouping basis: intervals read from their
// text, the interval a value falls in, and the messages for bad texts.
#include "analysis/lists/list_segments.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace {

TEST(ListSegmentsTest, IntervalsAdmitTheirValues) {
  const std::vector<analysis::TDataBlock> blocks =
      analysis::ParseDataBlocks("说明 (-~, 0] (0,100]\t(100,1000](1000 ,~) [5]");
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].Text, "-~,0");
  EXPECT_EQ(blocks[3].Text, "1000,~");
  EXPECT_TRUE(blocks[4].LowClosed && blocks[4].HighClosed);
  struct Case {
    double value;
    int block;
  };
  const Case cases[] = {{-1e90, 0}, {0, 0},    {0.01, 1},  {100, 1},
                        {100.5, 2}, {1000, 2}, {1e100, 3}, {5, 1}};
  for (const Case &c : cases)
    EXPECT_EQ(analysis::FindDataBlock(blocks, c.value), c.block) << c.value;
  // Display texts: only the inner texts count; GBK second bytes that look
  // like brackets stay inside their character.
  const auto captions = analysis::ParseDataBlocks("[小于０][0到100][竇]", false);
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_EQ(captions[0].Text, "小于０");
  EXPECT_EQ(captions[2].Text, "竇"); // its second byte is "]"
  EXPECT_EQ(analysis::FindDataBlock(analysis::ParseDataBlocks("(1,2)"), 1), -1);
}

TEST(ListSegmentsTest, BadTextsSayWhatIsWrong) {
  struct Case {
    const char *text;
    const char *message;
  };
  const Case cases[] = {
      {"(0,1(2,3]", "(不匹配!"},
      {"[0,1", "[不匹配!"},
      {"no intervals", "找不到任何区间信息!"},
      {"", "找不到任何区间信息!"},
      {"(a,1]", "a不是数值型!"},
      {"(1,2x)", "2x不是数值型!"},
  };
  for (const Case &c : cases) {
    try {
      analysis::ParseDataBlocks(c.text);
      ADD_FAILURE() << c.text;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message) << c.text;
    }
  }
}

} // namespace
