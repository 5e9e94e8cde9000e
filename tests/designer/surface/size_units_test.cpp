/*
 * Checks the conversion between points and centimetres both ways, which typed texts pass as a size
 * or a count, and the wording of the errors.
 */
#include <gtest/gtest.h>

#include <limits>

#include "designer/surface/size_units.h"

namespace designer::surface {
namespace {

TEST(SizeUnits, PointsAndCentimetres) {
  // A point is 87/3300 cm, so 1000 points are 26.3636 cm, shown as 26.36.
  struct {
    int points;
    const char *cm;
  } shown[] = {{38, "1.00"}, {0, "0.00"}, {95, "2.50"}, {-38, "-1.00"}, {1000, "26.36"}};
  for (const auto &s : shown)
    EXPECT_EQ(PointsToCmText(s.points), s.cm) << s.points;
  // The way back multiplies by 3300/87, about 37.93, and rounds: 0.0145 cm is 0.55 points and
  // gives 1.
  struct {
    double cm;
    int points;
  } typed[] = {{1, 38}, {2.5, 95}, {0, 0}, {-1, -38}, {26.36, 1000}, {0.0145, 1}};
  for (const auto &t : typed)
    EXPECT_EQ(CmToPoints(t.cm), t.points) << t.cm;
  // A half goes to the even neighbour: 87/3300 × 2.5 points is exactly 2.5.
  EXPECT_EQ(CmToPoints(2.5 * 87 / 3300), 2);
  EXPECT_EQ(CmToPoints(3.5 * 87 / 3300), 4);
  EXPECT_EQ(CmToPoints(1e30), std::numeric_limits<int>::max()) << "no overflow";
}

TEST(SizeUnits, TextsTheDialogsAccept) {
  // 99999999999 does not fit an int, so it fails as points but passes as centimetres. Exponents
  // fail in both.
  struct {
    const char *text;
    bool points;
    bool cm;
  } cases[] = {{"38", true, true},          {"-5", true, true},    {"", false, false},
               {"-", false, false},         {"1.5", false, true},  {"1e2", false, false},
               {"1E2", false, false},       {"abc", false, false}, {"+3", false, true},
               {"99999999999", false, true}};
  for (const auto &c : cases) {
    EXPECT_EQ(IsPointsText(c.text), c.points) << c.text;
    EXPECT_EQ(IsCmText(c.text), c.cm) << c.text;
  }
  // A count passes from 1 to 254; a size needs at least 15 and still passes at 255.
  struct {
    const char *text;
    bool count;
    bool size;
  } sheet[] = {{"0", false, false},  {"1", true, false},   {"14", true, false},
               {"15", true, true},   {"254", true, true},  {"255", false, true},
               {"-3", false, false}, {"1.5", false, false}};
  for (const auto &s : sheet) {
    EXPECT_EQ(NewSheetCountAccepted(s.text), s.count) << s.text;
    EXPECT_EQ(NewSheetSizeAccepted(s.text), s.size) << s.text;
  }
  EXPECT_EQ(PointsErrorText("行高:"), "行高:(点数)必须为整数!");
  EXPECT_EQ(CmErrorText("行高:"), "行高:(厘米数)必须为数值!");
}

} // namespace
} // namespace designer::surface
