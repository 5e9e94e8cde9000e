/*
 * Checks the diagonal lines of a cell: which of the anchors on its border may be joined, how lines
 * are stored, deleted and restyled, and where the anchors lie in a picture. An anchor's code has
 * the side in its high digit and the place along that side in its low digit, running clockwise
 * from the bottom-left corner. The joining rule is compared with a separately written table over
 * the full square of pairs, and TBiasLines is then shown to obey it.
 */
#include <gtest/gtest.h>

#include <set>

#include "designer/surface/bias_cell.h"

namespace designer::surface {
namespace {

// The refusals as the joining table lists them, beside same-side pairs.
bool Listed(int a, int b) {
  static const std::set<std::pair<int, int>> refused = [] {
    std::set<std::pair<int, int>> pairs;
    auto refuse = [&pairs](int x, std::initializer_list<int> ys) {
      for (int y : ys) {
        pairs.insert({x, y});
        // Both orders are stored, so Listed can look a pair up as it comes.
        pairs.insert({y, x});
      }
    };
    refuse(0x00, {0x10, 0x30, 0x31, 0x32, 0x33});
    refuse(0x10, {0x00, 0x01, 0x02, 0x03, 0x20});
    refuse(0x20, {0x10, 0x11, 0x12, 0x13, 0x30});
    refuse(0x30, {0x00, 0x20, 0x21, 0x22, 0x23});
    // An inner point of a side may not join the corner where that side ends, which is coded as the
    // start of the next side. 0x01 and 0x10 both lie on the left edge, so a line between them
    // would run along the border.
    for (int p = 1; p < 4; ++p) {
      refuse(p, {0x10});
      refuse(0x10 + p, {0x20});
      refuse(0x20 + p, {0x30});
      refuse(0x30 + p, {0x00});
    }
    return pairs;
  }();
  return (a >> 4) == (b >> 4) || refused.contains({a, b});
}

TEST(BiasCell, TheJoiningRuleOverEveryPair) {
  for (int i = 0; i < BiasAnchorCount; ++i)
    for (int j = 0; j < BiasAnchorCount; ++j) {
      const int a = BiasAnchorCode(i);
      const int b = BiasAnchorCode(j);
      EXPECT_EQ(BiasJoinAllowed(a, b), !Listed(a, b)) << std::hex << a << "-" << b;
    }
  EXPECT_FALSE(BiasJoinAllowed(0x00, 0x33));
  EXPECT_TRUE(BiasJoinAllowed(0x00, 0x21));
  EXPECT_TRUE(BiasJoinAllowed(0x10, 0x30)) << "the main diagonal";
}

TEST(BiasCell, LinesKeptOnceDeletedAtAnAnchorAndRestyled) {
  TBiasLines lines;
  const taskmodel::TLineRecord thin{0, 1, 0};
  EXPECT_TRUE(lines.Add(0x10, 0x30, thin));
  // The first anchor goes into the high byte and the second into the low one.
  EXPECT_EQ(lines.Lines[0].Position, 0x1030);
  EXPECT_FALSE(lines.Add(0x10, 0x30, thin)) << "the same line twice";
  EXPECT_FALSE(lines.Add(0x30, 0x10, thin)) << "the same line from its other end";
  EXPECT_FALSE(lines.Add(0x00, 0x33, thin)) << "refused by the rule";
  EXPECT_TRUE(lines.Add(0x10, 0x22, thin));
  EXPECT_TRUE(lines.Add(0x32, 0x10, thin));
  EXPECT_TRUE(lines.Add(0x00, 0x21, thin));
  const taskmodel::TLineRecord red{0x0000FF, 2, 1};
  lines.ApplyStyle(red);
  for (const auto &line : lines.Lines)
    EXPECT_EQ(line.Line, red);
  // The lines are 0x1030, 0x1022 and 0x3210, so both ends have to be compared; 0x0021 does not
  // touch the corner.
  EXPECT_EQ(lines.DeleteAt(0x10), 3) << "three lines end at the top-left corner";
  ASSERT_EQ(lines.Lines.size(), 1u);
  EXPECT_EQ(lines.Lines[0].Position, 0x0021);
}

TEST(BiasCell, AnchorsScaleAndTexts) {
  // A picture of 66 × 33: inset 3, thirds of 20 and 9, halves of 30 and 13.
  const auto anchors = BiasAnchorPoints(66, 33);
  EXPECT_EQ(anchors[0], (taskmodel::TPoint{3, 30}));
  EXPECT_EQ(anchors[1], (taskmodel::TPoint{3, 21}));
  // Halves are cut to whole pixels: 27 / 2 gives 13, and 30 - 13 is 17.
  EXPECT_EQ(anchors[2], (taskmodel::TPoint{3, 17}));
  EXPECT_EQ(anchors[3], (taskmodel::TPoint{3, 12}));
  EXPECT_EQ(anchors[4], (taskmodel::TPoint{3, 3}));
  EXPECT_EQ(anchors[6], (taskmodel::TPoint{33, 3}));
  EXPECT_EQ(anchors[8], (taskmodel::TPoint{63, 3}));
  EXPECT_EQ(anchors[13], (taskmodel::TPoint{43, 30}));
  EXPECT_EQ(BiasAnchorAt(anchors, 5, 5), 4);
  EXPECT_EQ(BiasAnchorAt(anchors, 6, 3), -1) << "the square is 6 wide, from x - 3";
  double scale = 0;
  ASSERT_TRUE(BiasScale(98, 20, scale));
  EXPECT_DOUBLE_EQ(scale, 3.0);
  ASSERT_TRUE(BiasScale(50, 47, scale));
  EXPECT_DOUBLE_EQ(scale, 3.0) << "the height decides";
  EXPECT_FALSE(BiasScale(0, 20, scale));
  EXPECT_FALSE(BiasScale(80, 0, scale));
  struct {
    const char *text;
    bool kept;
  } texts[] = {{"", false}, {" ", false}, {"  ", true}, {"项目", true}, {"a", true}};
  // A single blank counts as no text, but two blanks are kept, so the text is not trimmed.
  for (const auto &t : texts)
    EXPECT_EQ(KeepBiasText(t.text), t.kept) << "'" << t.text << "'";
}

} // namespace
} // namespace designer::surface
