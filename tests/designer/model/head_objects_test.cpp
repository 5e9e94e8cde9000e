/*
 * Checks how a sheet's head objects turn amounts into Chinese wording, answer hits on lines and
 * frames, take their size from measured text and share pictures by reference count. The first two
 * tests need no project; the object tests make a project, then a sheet from it, then objects on
 * that sheet. A fixed-width measure replaces real fonts, so the expected rectangles are plain
 * arithmetic. The last test also writes the sheet's report to a stream and reads it back, tying
 * the designer's objects to their stored form.
 */
#include <gtest/gtest.h>

#include "designer/model/model_head_objects.h"
#include "designer/model/model_project.h"
#include "platform/rtl/streams.h"
#include "taskmodel/report_files/report_file.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

TEST(DesignerHeadTexts, MoneyAndUnitTexts) {
  struct {
    // The flag picks the formal numerals (壹, 贰) over the everyday ones. An amount below one drops
    // the 元 part, yet zero still gives 零元, and a gap in the digits gives a single 零.
    bool capital;
    double amount;
    const char *text;
  } money[] = {{false, 1234.5, "一千二百三十四元五角"},
               {true, -3, "负--叁元"},
               {true, 0.5, "伍角"},
               {true, 10000001, "壹仟万零壹元"},
               {false, 0, "零元"},
               {true, 1234.5, "壹仟贰佰叁拾肆元伍角"}};
  for (const auto &m : money)
    EXPECT_EQ(MoneyToChinese(m.capital, m.amount), m.text) << m.amount;
  // The unit's leading digits count, so "10000/x" gives 万. A unit with no number or with zero, a
  // switched-off unit, or a text without 单位 leaves the text unchanged.
  struct {
    const char *text;
    bool on;
    const char *unit;
    const char *out;
  } units[] = {
      {"单位：元", true, "10000/x", "单位：万元"}, {"单位：元", true, "1500", "单位：一千五百元"},
      {"单位：元", true, "abc", "单位：元"},       {"单位：元", true, "0", "单位：元"},
      {"单位：元", false, "10000", "单位：元"},    {"金额", true, "10000", "金额"}};
  for (const auto &u : units)
    EXPECT_EQ(UnitText(u.text, u.on, u.unit), u.out) << u.unit;
}

TEST(DesignerHeadLines, NormalisedHitRectsAndHandles) {
  const TRPLine line(50, 40, 10, 40);
  EXPECT_EQ((std::array{line.X1, line.X2}), (std::array{10, 50}));
  EXPECT_TRUE(line.IsHorizontal());
  // The hit area reaches 3 pixels to either side of the line but not past its ends.
  EXPECT_EQ(line.HitRect(), (taskmodel::TRect{10, 37, 50, 43}));
  EXPECT_TRUE(line.HitTest(30, 42));
  EXPECT_FALSE(line.HitTest(30, 44));
  EXPECT_EQ(line.HandleAt(10, 40), 5);
  EXPECT_EQ(line.HandleAt(50, 40), 6);
  EXPECT_EQ(line.HandleAt(30, 40), 0) << "the middle of a line is no handle";
  const TRPLine vertical(20, 90, 20, 10);
  EXPECT_EQ(vertical.HandleAt(20, 10), 7);
  EXPECT_EQ(vertical.HandleAt(20, 90), 8);
  const TRPLine diagonal(0, 0, 40, 40);
  // This corner of the bounding box is off the line itself, yet it still answers.
  EXPECT_EQ(diagonal.HandleAt(40, 0), 3) << "the raw handle";
  const TRPRectFrame frame({10, 10, 110, 60});
  EXPECT_EQ(frame.HandleAt(60, 35), 9);
  // On the left edge but away from its handles gives 10; the edge's middle, below, gives 5.
  EXPECT_EQ(frame.HandleAt(11, 20), 10);
  EXPECT_EQ(frame.HandleAt(11, 35), 5);
  EXPECT_EQ(frame.HandleAt(110, 60), 2);
  EXPECT_EQ(frame.HandleAt(200, 35), 0);
  TRPLabel label({0, 0, 10, 10}, "甲");
  label.XRatio = 0.25;
  label.YRatio = 0.55;
  taskmodel::TPoint at;
  ASSERT_TRUE(label.TextOrigin({100, 200, 140, 220}, at));
  // 100 + 0.25 * 40 = 110 and 200 + 0.55 * 20 = 211.
  EXPECT_EQ(at, (taskmodel::TPoint{110, 211}));
  EXPECT_FALSE(label.TextOrigin({100, 200, 90, 220}, at));
}

using DesignerHeadObjects = ModelTest;

// Eight pixels a byte, lines of 12 pixels.
class TFixedMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    // Counts bytes, not characters: 元 takes two bytes in this encoding, so it is 16 wide.
    return 8 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
};

TEST_F(DesignerHeadObjects, SizedToTheirTexts) {
  // Declared first so that it outlives the sheet and the objects.
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 2, 2);
  const TFixedMeasure measure;
  auto item = TRPDataHead::Create("HH7", hkDataItem, {10, 20, 30, 30}, *sheet);
  item->Data().Def()->EditExtras().Prefix = "@HH7@";
  item->Data().Def()->EditExtras().Suffix = "元";
  item->FitToText(100, measure);
  // The width adds the suffix (16) and the prefix (40) to the 100 asked for.
  EXPECT_EQ(item->Rect(), (taskmodel::TRect{10, 20, 10 + 100 + 16 + 40, 20 + 12 + 5}));
  // Returns a rectangle without storing it: the scaled one below still starts from the fitted 166
  // by 37 box.
  EXPECT_EQ(item->MeasureRect(measure), (taskmodel::TRect{10, 20, 10 + 40, 36}));
  // Printed at 3 across and 2 down: the box's text between the prefix
  // (40 + 7) and the suffix (16 + 7), 3 below the top and 1 above the
  // bottom, every margin scaled.
  EXPECT_EQ(item->ScaledTextRect(measure, 2, 3),
            (taskmodel::TRect{30 + 141, 40 + 6, 498 - 69, 74 - 2}));
  auto text = TRPDataHead::Create("HH8", hkText, {0, 0, 50, 50}, *sheet);
  EXPECT_EQ(text->MeasureRect(measure), (taskmodel::TRect{0, 0, 50, 29}));
  // Halves round up before they are applied: 3 * 1.5 = 4.5 gives 5 at the top, 5 * 1.5 = 7.5 gives
  // 8 on the right.
  EXPECT_EQ(text->ScaledTextRect(measure, 1.5, 1.5), (taskmodel::TRect{3, 5, 75 - 8, 75 - 2}))
      << "no prefix: 2 on the left, no suffix: 5 on the right";
  auto chart = TRPDataHead::Create("HH9", hkChart, {0, 0, 50, 50}, *sheet);
  EXPECT_EQ(chart->MeasureRect(measure), (taskmodel::TRect{0, 0, 50, 50}));
}

TEST_F(DesignerHeadObjects, ObjectsAreStoredAndSharePictures) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 2, 2);
  const int before = sheet->NextCellId();
  auto item = TRPDataHead::Create("HH1", hkDataItem, {10, 10, 110, 40}, *sheet);
  EXPECT_GT(item->Data().CellId(), before);
  EXPECT_EQ(item->Row(), -1);
  EXPECT_EQ(item->Layout().Font().Name, "宋体");
  EXPECT_TRUE(item->HitInside(60, 25));
  // One pixel outside the rectangle still belongs to the frame, and a click there selects the
  // object without opening its text.
  EXPECT_TRUE(item->HitFrame(9, 25));
  EXPECT_FALSE(item->HitInside(9, 25));
  item->SelectAt(9, 25);
  EXPECT_EQ((std::array{item->Focused, item->TextActive}), (std::array<std::uint8_t, 2>{1, 0}));
  EXPECT_FALSE(item->CopyFrom(*sheet->Grid().Cell(1, 1), false)) << "a grid cell is no object";
  // Lower case on purpose: the match with the name HH1 ignores case.
  item->Data().Def()->EditExtras().Prefix = "@hh1@";
  EXPECT_TRUE(item->IsSelfNamedVariable());

  TPictureList pictures;
  TRPpicture &picture = pictures.Add({"P1", 0, taskmodel::pkJpeg, "bytes"}, "a.jpg");
  auto first = TRPDataHead::Create("HH2", hkPicture, {0, 0, 50, 50}, *sheet);
  // Must come before the release below, since a picture whose last reference goes is dropped from
  // the list.
  first->SetPicture(&picture, pictures);
  pictures.Release(picture); // the list's own reference went to the object
  auto second = TRPDataHead::Create("HH3", hkPicture, {60, 0, 110, 50}, *sheet);
  ASSERT_TRUE(second->CopyFrom(*first, false));
  EXPECT_EQ(picture.UseCount, 2);
  DeleteHeadObject(std::move(first), pictures);
  EXPECT_EQ(picture.UseCount, 1);
  EXPECT_TRUE(pictures.Holds(&picture));
  DeleteHeadObject(std::move(second), pictures);
  EXPECT_EQ(pictures.Count(), 0);

  // The runtime's reader finds the object the designer made.
  rtl::TMemoryStream stream;
  taskmodel::WriteReportToStream(sheet->Report(), stream);
  // Writing leaves the position at the end, so reading has to start from a rewind.
  stream.SetPosition(0);
  taskmodel::TReport read(nullptr);
  taskmodel::ReadReportFromStream(read, stream);
  // The two picture objects were deleted above, which leaves HH1 alone in the report.
  ASSERT_EQ(read.HeadCells.size(), 1u);
  const taskmodel::THeadMainCell &head = *read.HeadCells[0]->HeadMainCell();
  EXPECT_EQ(head.Name, "HH1");
  EXPECT_EQ(head.Kind, taskmodel::ckData);
  EXPECT_EQ(head.Rect, (taskmodel::TRect{10, 10, 110, 40}));
}

} // namespace
} // namespace designer::model::testing
